/*
 * Exercises GalleryDerived's pure functions over a GalleryIndex built from FlightBuilder flights:
 * visibleFlights filters and sorts into index positions, groups splits those positions into titled
 * sections, groupSubtitle and stats total them, and activeChips and filtersActive read the
 * settings. Results are positions in build order, which idsAt maps back to identifiers for
 * comparison. Several cases give flights the same identifier or equal values, so the expected
 * order also shows how ties and duplicates are kept.
 */
#include "gallery/GalleryDerived.h"
#include "GalleryTestSupport.h"
#include "library/DateFormatter.h"
#include "library/FlightFacts.h"

using namespace GalleryTest;
using GalleryDerived::Filter;

namespace {

// Positions turned back into identifiers; a repeated identifier appears once per flight carrying
// it.
QStringList visibleIds(const GalleryIndex& index, const Filter& filter, SortOrder sort = SortOrder::newest)
{
    return idsAt(index, GalleryDerived::visibleFlights(index, filter, sort));
}

// A filter left at its defaults except for the search text.
Filter searchFor(const QString& text)
{
    Filter f;
    f.search = text;
    return f;
}

TEST(GalleryDerivedTest, SearchMatchesTheJoinedTextAsThePilotTypesIt)
{
    const GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"lake-1"_s).date(u"2024-03-01T10:00:00"_s).model(u"DJI Mavic 3"_s).place(u"Lakeside Park"_s),
        FlightBuilder(u"undated"_s).model(u"Mini"_s).place(u"Harbor"_s),
        FlightBuilder(u"bad-date"_s).date(u"2024-02-30T10:00:00"_s).place(u"Éclair"_s),
    });
    // The month name comes from the running locale, so the case matches whatever language the date
    // text uses.
    const QString march = QLocale().monthName(3, QLocale::ShortFormat);
    const struct {
        const char* name;
        QString search;
        QStringList ids;
    } cases[] = {
        {"spaces only filter nothing", u"   "_s, {u"lake-1"_s, u"undated"_s, u"bad-date"_s}},
        {"capitals with spaces around", u"  MAVIC  "_s, {u"lake-1"_s}},
        {"tabs are trimmed", u"\tmavic\t"_s, {u"lake-1"_s}},
        {"a line break is not trimmed", u"mavic\n"_s, {}},
        {"unknown date in any case", u"UNKNOWN Date"_s, {u"undated"_s, u"bad-date"_s}},
        {"the identifier", u"lake-1"_s, {u"lake-1"_s}},
        {"part of the place", u"side pa"_s, {u"lake-1"_s}},
        {"the month name", march, {u"lake-1"_s}},
        {"across model and place", u"3 lakeside"_s, {u"lake-1"_s}},
        {"across place and identifier", u"harbor undated"_s, {u"undated"_s}},
        {"accents are not folded", u"eclair"_s, {}},
        {"accented capitals lower-case", u"ÉCLAIR"_s, {u"bad-date"_s}},
    };
    // A February 30 date cannot be parsed and so reads as an unknown date; "3 lakeside" matches
    // only because the model and place are searched as one joined text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleIds(index, searchFor(c.search), SortOrder::longestPath), c.ids);
    }
}

TEST(GalleryDerivedTest, FiltersKeepWhatTheyShouldAndStack)
{
    // Two flights share identifier a, so hiding a or giving it clips applies to both.
    GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).model(u" Air 3 "_s).date(u"2024-06-21T12:00:00"_s).at(46, 14),
        FlightBuilder(u"b"_s).model(u"Air 3"_s).date(u"2024-06-21T23:50:00"_s).at(46, 14),
        FlightBuilder(u"c"_s).model(u"all"_s),
        FlightBuilder(u"d"_s),
        FlightBuilder(u"a"_s).model(u"Mini"_s),
    });
    index.setHidden({u"c"_s, u"a"_s});
    // Flight d's count of 0 counts as no clips, and the a flights are hidden, so clips-only leaves
    // b alone.
    index.setClipCounts({{u"b"_s, 2}, {u"d"_s, 0}, {u"a"_s, 1}});
    // Builds a filter by applying one change to the defaults.
    const auto with = [](auto change) {
        Filter f;
        change(f);
        return f;
    };
    const struct {
        const char* name;
        Filter filter;
        QStringList ids;
    } cases[] = {
        {"no filter hides the hidden", Filter{}, {u"b"_s, u"d"_s}},
        {"hidden only shows exactly the hidden",
         with([](Filter& f) { f.showHidden = true; }),
         {u"a"_s, u"c"_s, u"a"_s}},
        {"clips only; a missing or zero count is none", with([](Filter& f) { f.clipsOnly = true; }), {u"b"_s}},
        {"night", with([](Filter& f) { f.tod = TimeOfDayFilter::night; }), {u"b"_s}},
        {"day includes the undated and placeless", with([](Filter& f) { f.tod = TimeOfDayFilter::day; }), {u"d"_s}},
        {"model matches trimmed", with([](Filter& f) { f.modelFilter = u"Air 3"_s; }), {u"b"_s}},
        {"a model no flight has", with([](Filter& f) { f.modelFilter = u"Avata"_s; }), {}},
        {"the empty model is the flights without one", with([](Filter& f) { f.modelFilter = u""_s; }), {u"d"_s}},
        {"a model named all is no filter", with([](Filter& f) { f.modelFilter = u"all"_s; }), {u"b"_s, u"d"_s}},
        {"filters apply to hidden flights too",
         with([](Filter& f) {
             f.showHidden = true;
             f.modelFilter = u"Air 3"_s;
         }),
         {u"a"_s}},
    };
    // All paths are equal, so longestPath keeps build order: the hidden-only case lists a, c, a as
    // positions 0, 2 and 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleIds(index, c.filter, SortOrder::longestPath), c.ids);
    }
}

// Hundreds of models: the filter tells apart those past the first few hundred as well as the others.
TEST(GalleryDerivedTest, EveryModelOfAManyModelLibraryFiltersExactly)
{
    // Models M000 to M299; every seventh also goes on a second flight with a leading space, which
    // the filter must still match.
    constexpr int models = 300;
    QList<Flight> flights;
    for (int i = 0; i < models; ++i) {
        const QString model = u"M%1"_s.arg(i, 3, 10, QChar(u'0'));
        flights.append(FlightBuilder(u"first %1"_s.arg(i)).model(model));
        if (i % 7 == 0)
            flights.append(FlightBuilder(u"second %1"_s.arg(i)).model(u' ' + model));
    }
    const GalleryIndex index = GalleryIndex::build(flights);
    for (int i = 0; i < models; ++i) {
        Filter filter;
        filter.modelFilter = u"M%1"_s.arg(i, 3, 10, QChar(u'0'));
        // Order is not under test here, so both lists are sorted before comparing.
        QStringList ids = visibleIds(index, filter);
        ids.sort();
        QStringList expected{u"first %1"_s.arg(i)};
        if (i % 7 == 0)
            expected.prepend(u"second %1"_s.arg(i));
        expected.sort();
        ASSERT_EQ(ids, expected) << filter.modelFilter.toStdString();
    }
}

// A generated library whose flights carry their models with stray white space: the visible list under every model
// choice, alone and beside the other filters, in two orders, is the list a plain test of each flight keeps; also
// after hides and clip counts change a ranked index, in a copy, and after a removal.
TEST(GalleryDerivedTest, ModelFilterKeepsWhatAPlainTestOfEachFlightKeeps)
{
    // A fixed seed, so every run builds the same library; below(n) takes bits above the lowest
    // eight modulo n.
    quint32 state = 71;
    const auto below = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(n));
    };
    // Each flight's model is one of these with white space around it, or none: the trimmed model is known by
    // construction. "Air 3\n" keeps its line break, which is not trimmed, and "air 3" differs in case.
    QStringList bases{u"Air 3"_s, u"air 3"_s, u"Air 3\n"_s, u"Mini 4 Pro"_s, u"all"_s, QString()};
    for (int i = 0; i < 300; ++i) // more models than a byte can number
        bases.append(u"M%1"_s.arg(i, 3, 10, QChar(u'0')));
    // One of five paddings goes on each side, a no-break space among them, while the expected
    // model is the base itself.
    const QString paddings[] = {QString(), u" "_s, u"\t"_s, u"\u00A0"_s, u" \t "_s};
    QList<Flight> flights;
    QStringList trimmed; // by position
    for (int i = 0; i < 3000; ++i) {
        // One flight in four draws from every base, the M models included; the rest from the first
        // six.
        const QString base = below(4) == 0 ? bases.at(below(int(bases.size()))) : bases.at(below(6));
        // One identifier in ten reuses an earlier number, so some flights share one.
        FlightBuilder flight(u"F%1"_s.arg(below(10) == 0 ? below(i + 1) : i)); // a few repeated identifiers
        // A flight with no base gets a padding-only model half the time and no model otherwise;
        // both count as the empty model.
        if (!base.isEmpty() || below(2) == 0)
            flight.model(paddings[below(5)] + base + paddings[below(5)]);
        // Days stay within 1 to 28 so every date is valid; paths are multiples of 100 m, so the
        // longestPath ranking has many ties.
        flight
            .date(QDateTime(QDate(2024, 1 + below(12), 1 + below(28)), QTime(below(24), below(60)))
                      .toString(u"yyyy-MM-dd'T'HH:mm:ss"_s))
            .at(below(120) - 60, below(340) - 170)
            .path(below(5) * 100.0);
        flights.append(flight);
        trimmed.append(base);
    }
    QSet<QString> hidden;
    QHash<QString, int> clips;
    // Hides and clip counts are keyed by identifier, so flights sharing one share them.
    for (const Flight& flight : std::as_const(flights)) {
        if (below(20) == 0)
            hidden.insert(flight.id);
        if (below(5) == 0)
            clips.insert(flight.id, 1 + below(3));
    }
    GalleryIndex index = GalleryIndex::build(flights);
    index.setHidden(hidden);
    index.setClipCounts(clips);

    const auto check = [&](const GalleryIndex& checked, const char* stage) {
        SCOPED_TRACE(stage);
        // The models named above, every tenth of the others (keys past a byte among them), the flights without one,
        // one no flight has and one untrimmed.
        QStringList choices{QString(), u"Avata"_s, u" Air 3"_s};
        // k counts within the options, so every tenth M model is chosen by its position in the
        // list.
        for (qsizetype k = 0; k < checked.modelOptions().size(); ++k) {
            const QString& model = checked.modelOptions().at(k);
            if (!model.startsWith(u'M') || k % 10 == 0)
                choices.append(model);
        }
        // Per-position flags rebuilt from the identifier sets on each call, since hides and clip
        // counts change between stages.
        std::vector<bool> isHidden;
        std::vector<bool> hasClips;
        for (const Flight& flight : checked.flights()) {
            isHidden.push_back(hidden.contains(flight.id));
            hasClips.push_back(clips.value(flight.id) > 0);
        }
        // A flight is kept only when its hidden state equals showHidden exactly, so hidden-only
        // shows the hidden and nothing else.
        const auto plainlyKept = [&](qsizetype p, const Filter& f) {
            const auto i = static_cast<std::size_t>(p);
            return isHidden[i] == f.showHidden && (!f.clipsOnly || hasClips[i]) &&
                   (f.tod == TimeOfDayFilter::all || checked.entries()[i].tod == f.tod) &&
                   (f.modelFilter == u"all" || trimmed.at(p) == f.modelFilter);
        };
        for (const SortOrder sort : {SortOrder::newest, SortOrder::longestPath}) {
            for (const QString& model : std::as_const(choices)) {
                Filter alone;
                alone.modelFilter = model;
                Filter stacked = alone;
                stacked.showHidden = true;
                Filter withOthers = alone;
                withOthers.clipsOnly = true;
                withOthers.tod = TimeOfDayFilter::night;
                for (const Filter& filter : {alone, stacked, withOthers}) {
                    QList<qsizetype> expected;
                    // The expected list is the index's own order with flights dropped, so
                    // visibleFlights must keep that order and only remove.
                    for (const qsizetype p : checked.order(sort)) {
                        if (plainlyKept(p, filter))
                            expected.append(p);
                    }
                    ASSERT_EQ(GalleryDerived::visibleFlights(checked, filter, sort), expected)
                        << model.toStdString() << " hidden " << filter.showHidden << " clips " << filter.clipsOnly;
                }
            }
        }
    };
    check(index, "fresh");
    // The rankings exist now: hides and clip counts change them in place.
    for (int i = 0; i < 200; ++i) {
        const QString id = flights.at(below(int(flights.size()))).id;
        const bool hide = below(2) == 0;
        index.setHidden(id, hide);
        if (hide)
            hidden.insert(id);
        else
            hidden.remove(id);
        const int count = below(2);
        index.setClipCount(id, count);
        clips.insert(id, count);
    }
    check(index, "after hides and clip counts");
    check(GalleryIndex(index), "a copy");
    // The identifier may be shared, so every position carrying it leaves both lists, walked from
    // the end so removals do not shift the positions still to visit.
    const QString removed = flights.at(1234).id;
    index.remove(removed);
    for (qsizetype p = flights.size() - 1; p >= 0; --p) {
        if (flights.at(p).id == removed) {
            flights.removeAt(p);
            trimmed.removeAt(p);
        }
    }
    check(index, "after a removal");
}

TEST(GalleryDerivedTest, SortOrdersAreStableWithMissingValuesAsDocumented)
{
    // Equal values keep build order, as mar before mar-twin shows; a missing or bad date sorts as
    // newest-last and oldest-first, while NaN and negative values go last in the numeric orders.
    const GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"undated"_s).path(100).duration(5),
        FlightBuilder(u"mar"_s).date(u"2024-03-01T10:00:00"_s).path(500).altitude(50).duration(5),
        FlightBuilder(u"feb"_s).date(u"2024-02-01T10:00:00"_s).altitude(std::nullopt).duration(60),
        FlightBuilder(u"mar-twin"_s).date(u"2024-03-01T10:00:00"_s).path(500).altitude(120),
        FlightBuilder(u"nan"_s).date(u"bad"_s).path(std::nan("")).altitude(std::nan("")).duration(std::nan("")),
        FlightBuilder(u"neg"_s).date(u"2020-01-01T00:00:00"_s).path(-1),
    });
    const struct {
        SortOrder sort;
        QStringList ids;
    } cases[] = {
        {SortOrder::newest, {u"mar"_s, u"mar-twin"_s, u"feb"_s, u"neg"_s, u"undated"_s, u"nan"_s}},
        {SortOrder::oldest, {u"undated"_s, u"nan"_s, u"neg"_s, u"feb"_s, u"mar"_s, u"mar-twin"_s}},
        {SortOrder::longestPath, {u"mar"_s, u"mar-twin"_s, u"undated"_s, u"feb"_s, u"nan"_s, u"neg"_s}},
        {SortOrder::highestAltitude, {u"mar-twin"_s, u"mar"_s, u"undated"_s, u"feb"_s, u"nan"_s, u"neg"_s}},
        {SortOrder::longestDuration, {u"feb"_s, u"undated"_s, u"mar"_s, u"mar-twin"_s, u"nan"_s, u"neg"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.sort).toStdString());
        EXPECT_EQ(visibleIds(index, Filter{}, c.sort), c.ids);
    }
}

// Group reduced to comparable parts; PrintTo lets a failed comparison print each group as
// id|label|ids.
struct GroupView {
    QString id;
    QString label;
    QStringList ids;
    bool operator==(const GroupView&) const = default;
    friend void PrintTo(const GroupView& g, std::ostream* out)
    {
        *out << g.id.toStdString() << "|" << g.label.toStdString() << "|" << g.ids.join(u',').toStdString();
    }
};

// Groups every flight, with no filter, in the given sort.
QList<GroupView> groupsOf(const GalleryIndex& index, GroupMode mode, SortOrder sort)
{
    QList<GroupView> out;
    const QList<qsizetype> visible = GalleryDerived::visibleFlights(index, Filter{}, sort);
    for (const GalleryDerived::FlightGroup& g : GalleryDerived::groups(index, visible, mode, sort, true))
        out.append({g.id, g.label, idsAt(index, g.items)});
    return out;
}

TEST(GalleryDerivedTest, DateSectionsRunNewestFirstExceptUnderOldest)
{
    const GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"m1"_s).date(u"2024-03-01T10:00:00"_s).path(10),
        FlightBuilder(u"m2"_s).date(u"2024-03-01T18:30:00"_s).path(30),
        FlightBuilder(u"f"_s).date(u"2024-02-28T09:00:00"_s).path(20),
        FlightBuilder(u"none"_s),
    });
    // The day headers' fixed pattern, in the tests' C locale.
    const QString mar1 = u"Fri, Mar 1, 2024"_s;
    const QString feb28 = u"Wed, Feb 28, 2024"_s;
    // Within the day the 18:30 flight comes before the 10:00 one under newest first.
    const GroupView dayMar{u"2024-03-01"_s, mar1, {u"m2"_s, u"m1"_s}};
    const GroupView dayFeb{u"2024-02-28"_s, feb28, {u"f"_s}};
    // Flights without a date group under a fixed id that comes last under newest and first under
    // oldest.
    const GroupView dayUnknown{u"0000-00-00"_s, u"Unknown date"_s, {u"none"_s}};
    EXPECT_EQ(groupsOf(index, GroupMode::day, SortOrder::newest), (QList<GroupView>{dayMar, dayFeb, dayUnknown}));
    EXPECT_EQ(groupsOf(index, GroupMode::day, SortOrder::oldest),
              (QList<GroupView>{dayUnknown, dayFeb, {u"2024-03-01"_s, mar1, {u"m1"_s, u"m2"_s}}}));
    // A sort that is not by date keeps newest-first sections; inside, the flights follow the sort.
    EXPECT_EQ(groupsOf(index, GroupMode::day, SortOrder::longestPath),
              (QList<GroupView>{{u"2024-03-01"_s, mar1, {u"m2"_s, u"m1"_s}}, dayFeb, dayUnknown}));
    const auto months = groupsOf(index, GroupMode::month, SortOrder::highestAltitude);
    ASSERT_EQ(months.size(), 3);
    EXPECT_EQ(months[0].id, u"2024-03"_s);
    // The month label comes from the same formatter the gallery uses, not a fixed string.
    EXPECT_EQ(months[0].label, monthLabelFormatter().format(*isoDateFormatter().parse(u"2024-03-01T10:00:00"_s)));
    EXPECT_EQ(months[2], (GroupView{u"0000-00"_s, u"Unknown date"_s, {u"none"_s}}));
}

TEST(GalleryDerivedTest, PlaceSectionsRunByCountThenLabelAndFlatIsOneGroup)
{
    QList<Flight> flights;
    for (int i = 0; i < 2; ++i) {
        flights.append(FlightBuilder(u"l%1"_s.arg(i)).place(u"Lakeside"_s));
        flights.append(FlightBuilder(u"h%1"_s.arg(i)).place(u"Harbor"_s));
        flights.append(FlightBuilder(u"u%1"_s.arg(i)));
    }
    flights.append(FlightBuilder(u"lower"_s).place(u"harbor"_s));
    flights.append(FlightBuilder(u"empty"_s).place(u""_s));
    const GalleryIndex index = GalleryIndex::build(flights);
    // Harbor, Lakeside and the unknown location have two flights each, ordered by label; then the
    // empty place and lower-case harbor with one each, the case keeping harbor apart from Harbor.
    EXPECT_EQ(groupsOf(index, GroupMode::place, SortOrder::newest),
              (QList<GroupView>{{u"Harbor"_s, u"Harbor"_s, {u"h0"_s, u"h1"_s}},
                                {u"Lakeside"_s, u"Lakeside"_s, {u"l0"_s, u"l1"_s}},
                                {u"Unknown location"_s, u"Unknown location"_s, {u"u0"_s, u"u1"_s}},
                                {u""_s, u""_s, {u"empty"_s}},
                                {u"harbor"_s, u"harbor"_s, {u"lower"_s}}}));
    const auto flat = groupsOf(index, GroupMode::flat, SortOrder::newest);
    ASSERT_EQ(flat.size(), 1);
    EXPECT_EQ(flat[0].id, u"all"_s);
    EXPECT_EQ(flat[0].ids.size(), flights.size());

    // An empty library still has the one flat group, but no date or place sections.
    const GalleryIndex empty;
    EXPECT_EQ(GalleryDerived::groups(empty, {}, GroupMode::flat, SortOrder::newest, true).size(), 1);
    for (const GroupMode mode : {GroupMode::day, GroupMode::month, GroupMode::place})
        EXPECT_TRUE(GalleryDerived::groups(empty, {}, mode, SortOrder::newest, true).isEmpty());
}

TEST(GalleryDerivedTest, SubtitleRoundsMinutesHalfAwayFromZero)
{
    const struct {
        QList<double> durations;
        QList<double> paths;
        bool metric;
        QString text;
    } cases[] = {
        {{600, 700, 230}, {1000, 2500, 800}, true, u"3 flights · 26 min · 4.3 km"_s},
        {{600, 700, 230}, {1000, 2500, 800}, false, u"3 flights · 26 min · 2.7 mi"_s},
        {{89}, {0}, true, u"1 flight · 1 min · 0.0 km"_s},
        {{29}, {0}, true, u"1 flight · 0 min · 0.0 km"_s},
        {{1000, 470}, {0, 0}, true, u"2 flights · 25 min · 0.0 km"_s},
        {{}, {}, false, u"0 flights · 0 min · 0.0 mi"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<Flight> flights;
        for (qsizetype i = 0; i < c.durations.size(); ++i)
            flights.append(FlightBuilder(QString::number(i)).duration(c.durations[i]).path(c.paths[i]));
        const GalleryIndex index = GalleryIndex::build(flights);
        QList<qsizetype> all;
        for (qsizetype i = 0; i < flights.size(); ++i)
            all.append(i);
        EXPECT_EQ(GalleryDerived::groupSubtitle(index, all, c.metric), c.text);
    }
}

TEST(GalleryDerivedTest, SubtitleDistancesReadAsQtFormatsThem)
{
    // The text must equal QString::number with one decimal for every value, negative zero and
    // 1e300 included; 90 s is 1.5 min, which rounds to 2.
    for (const double metres : {50.0, 150.0, 250.0, 750.0, 1049.999, 0.0, -0.0, -250.0, 123456789.125, 1e300}) {
        for (const bool metric : {true, false}) {
            SCOPED_TRACE(metres);
            const GalleryIndex index = GalleryIndex::build({FlightBuilder(u"a"_s).duration(90).path(metres)});
            const double distance = metres * (metric ? 0.001 : 0.000621371);
            EXPECT_EQ(GalleryDerived::groupSubtitle(index, {0}, metric),
                      u"1 flight · 2 min · "_s + QString::number(distance, 'f', 1) + (metric ? u" km"_s : u" mi"_s));
        }
    }
}

TEST(GalleryDerivedTest, StatisticsSumTheVisibleFlightsAndSpanTheirMonths)
{
    const GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).date(u"2023-03-05T10:00:00"_s).duration(7000.9).path(12345),
        FlightBuilder(u"b"_s).date(u"2024-06-01T10:00:00"_s).duration(5300).path(600),
        FlightBuilder(u"c"_s).date(u"not a date"_s),
    });
    const QString mar23 = QLocale().toString(QDate(2023, 3, 5), u"MMM yyyy"_s);
    const QString jun24 = QLocale().toString(QDate(2024, 6, 1), u"MMM yyyy"_s);
    using Item = GalleryDerived::StatItem;
    // 7000.9 + 5300 s is 205 whole minutes, 3h 25m; 12945 m reads 13 km; the undated flight adds
    // no month to the span.
    EXPECT_EQ(GalleryDerived::stats(index, {0, 1, 2}, true, true).items,
              (QList<Item>{{u"3 of 3"_s, u"flights"_s},
                           {u"3h 25m"_s, u"airtime"_s},
                           {u"13"_s, u"km"_s},
                           {mar23 + u" – "_s + jun24, QString()}}));
    // One flight: 7000.9 s is 116 minutes, 1h 56m, and 12345 m is 7.67 mi, read as 8; with the
    // first flag off the count has no total.
    EXPECT_EQ(
        GalleryDerived::stats(index, {0}, false, false).items,
        (QList<Item>{{u"1"_s, u"flights"_s}, {u"1h 56m"_s, u"airtime"_s}, {u"8"_s, u"mi"_s}, {mar23, QString()}}));
    // A flight with no figures still reads 0h 0m and 0 km, and an undated one gives no month item.
    EXPECT_EQ(GalleryDerived::stats(index, {2}, false, true).items,
              (QList<Item>{{u"1"_s, u"flights"_s}, {u"0h 0m"_s, u"airtime"_s}, {u"0"_s, u"km"_s}}));
}

TEST(GalleryDerivedTest, ChipsCountTheFiveFiltersButNeverTheSearch)
{
    GallerySettings all;
    all.group = GroupMode::day;
    all.tod = TimeOfDayFilter::golden;
    all.clipsOnly = true;
    all.modelFilter = u"Mavic 3"_s;
    all.search = u"lake"_s;
    using Chip = GalleryDerived::Chip;
    // The hidden chip carries the hidden count passed in, 3 here; the search never makes a chip.
    EXPECT_EQ(GalleryDerived::activeChips(all, true, 3), (QList<Chip>{{u"group"_s, u"Grouped: Day"_s},
                                                                      {u"tod"_s, u"Golden hour"_s},
                                                                      {u"clips"_s, u"★ Clips only"_s},
                                                                      {u"model"_s, u"Mavic 3"_s},
                                                                      {u"hidden"_s, u"Hidden only (3)"_s}}));
    GallerySettings searchOnly;
    searchOnly.search = u"lake"_s;
    searchOnly.sort = SortOrder::oldest;
    EXPECT_TRUE(GalleryDerived::activeChips(searchOnly, false, 2).isEmpty());
    // The search alone makes no chip yet still counts as an active filter.
    EXPECT_TRUE(GalleryDerived::filtersActive(searchOnly, false));
    searchOnly.search = u" \t "_s;
    // A search of only white space counts as none.
    EXPECT_FALSE(GalleryDerived::filtersActive(searchOnly, false));
    GallerySettings grouped;
    grouped.group = GroupMode::flat;
    grouped.tod = TimeOfDayFilter::day;
    // Flat grouping and daytime each make a chip, even though neither hides a flight.
    EXPECT_EQ(GalleryDerived::activeChips(grouped, false, 0),
              (QList<Chip>{{u"group"_s, u"Grouped: Flat"_s}, {u"tod"_s, u"Daytime"_s}}));
    grouped.tod = TimeOfDayFilter::all;
    EXPECT_FALSE(GalleryDerived::filtersActive(grouped, false)); // grouping alone is not a filter here
}

} // namespace
