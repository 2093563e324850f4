#include "GalleryTestSupport.h"
#include "library/DateFormatter.h"
#include "library/FlightFacts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>

using namespace GalleryTest;

namespace {

TEST(GalleryIndexTest, DatesReadAsTheFlightDateFormatterReadsThem)
{
    const QString texts[] = {
        u"2024-03-01T10:00:00"_s,
        u"1999-12-31T23:59:59"_s,
        u"2024-02-29T12:00:00"_s,
        u"2023-02-29T12:00:00"_s,
        u"2024-13-01T10:00:00"_s,
        u"2024-03-01T24:00:00"_s,
        u"2024-3-01T10:00:00"_s,
        u"2024-03-01 10:00:00"_s,
        u"2024-03-01T10:00:00Z"_s,
        u"2024-03-01T10:00"_s,
        u""_s,
        u"２０２４-03-01T10:00:00"_s,
        u"0000-01-01T00:00:00"_s,
        u"abcd-ef-ghTij:kl:mn"_s,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(GalleryDates::parse(text), isoDateFormatter().parse(text));
    }
}

TEST(GalleryIndexTest, TimeOfDayMatchesTheFlightFactsAndRepeatedIdentifiersTakeTheFirst)
{
    const QList<Flight> flights = {
        FlightBuilder(u"noon"_s).date(u"2024-06-21T12:00:00"_s).at(46.0, 14.0),
        FlightBuilder(u"dusk"_s).date(u"2024-06-21T20:00:00"_s).at(46.0, 14.0),
        FlightBuilder(u"night"_s).date(u"2024-06-21T23:50:00"_s).at(46.0, 14.0),
        FlightBuilder(u"west"_s).date(u"2024-01-10T07:30:00"_s).at(40.7, -74.0),
        FlightBuilder(u"loose"_s).date(u"2024-06-21T23:50:00.5"_s).at(46.0, 14.0),
        FlightBuilder(u"odd"_s).date(u"2024-6-21T23:50:00"_s).at(46.0, 14.0),
        FlightBuilder(u"nowhere"_s).date(u"2024-06-21T23:50:00"_s),
        FlightBuilder(u"undated"_s).at(46.0, 14.0),
        FlightBuilder(u"noon"_s).date(u"2024-06-21T23:50:00"_s).at(46.0, 14.0),
    };
    const GalleryIndex index = GalleryIndex::build(flights);
    for (qsizetype i = 0; i + 1 < flights.size(); ++i) {
        SCOPED_TRACE(flights.at(i).id.toStdString());
        EXPECT_EQ(index.entries()[i].tod, FlightFacts::timeOfDay(flights.at(i)));
    }
    EXPECT_EQ(index.entries()[1].tod, TimeOfDayFilter::golden);
    EXPECT_EQ(index.entries()[2].tod, TimeOfDayFilter::night);
    EXPECT_EQ(index.entries()[5].tod, TimeOfDayFilter::night); // read the loose way, as the facts do
    EXPECT_EQ(index.entries()[8].tod, TimeOfDayFilter::day);   // the first "noon" decides
}

TEST(GalleryIndexTest, SearchTextJoinsDateModelPlaceAndIdentifierLowerCased)
{
    const Flight dated =
        FlightBuilder(u"ID-7"_s).date(u"2024-03-01T10:05:00"_s).model(u" DJI Mavic 3 "_s).place(u"Écluse"_s);
    const Flight bare = FlightBuilder(u"X"_s);
    const GalleryIndex index = GalleryIndex::build({dated, bare});
    const QString dateText = u"1 Mar 2024, 10:05"_s;
    EXPECT_EQ(index.entries()[0].dateText, dateText);
    EXPECT_EQ(index.searchText(0), (dateText + u"  DJI Mavic 3  Écluse ID-7"_s).toLower());
    EXPECT_EQ(index.searchText(1), u"unknown date   x"_s);
}

TEST(GalleryIndexTest, ModelChoicesAreTrimmedDistinctAndCaseSensitivelySorted)
{
    const GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).model(u"alpha"_s),
        FlightBuilder(u"b"_s).model(u"  Zeta\t"_s),
        FlightBuilder(u"c"_s).model(u"Zeta"_s),
        FlightBuilder(u"d"_s).model(u"   "_s),
        FlightBuilder(u"e"_s),
        FlightBuilder(u"f"_s).model(u"Mini\n"_s),
    });
    EXPECT_EQ(index.modelOptions(), (QStringList{u"Mini\n"_s, u"Zeta"_s, u"alpha"_s}));
}

TEST(GalleryIndexTest, RemovingAFlightRemovesEveryCopyAndKeepsTheOthersInOrder)
{
    GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).model(u"Solo"_s),
        FlightBuilder(u"b"_s).model(u"Pair"_s),
        FlightBuilder(u"a"_s).model(u"Solo"_s),
        FlightBuilder(u"c"_s).model(u"Pair"_s),
    });
    index.setHidden({u"c"_s});
    index.setClipCounts({{u"b"_s, 2}, {u"c"_s, 5}});
    index.remove(u"a"_s);
    EXPECT_EQ(idsAt(index, index.order(SortOrder::newest)), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(index.modelOptions(), QStringList{u"Pair"_s});
    EXPECT_FALSE(index.isHidden(0));
    EXPECT_TRUE(index.isHidden(1));
    EXPECT_EQ(index.clipCount(1), 5);
    EXPECT_EQ(index.searchText(0), u"unknown date pair  b"_s);
    EXPECT_EQ(index.searchText(1), u"unknown date pair  c"_s);
}

// Hides and clip counts that change between rankings reach the order on screen, an order ranked before and one
// ranked for the first time alike.
TEST(GalleryIndexTest, HiddenAndClipFlagsFollowChangesIntoEveryLaterRanking)
{
    GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).date(u"2024-01-01T10:00:00"_s).path(3),
        FlightBuilder(u"b"_s).date(u"2024-01-02T10:00:00"_s).path(1),
        FlightBuilder(u"c"_s).date(u"2024-01-03T10:00:00"_s).path(4),
        FlightBuilder(u"b"_s).date(u"2024-01-04T10:00:00"_s).path(2),
    });
    index.setHidden({u"a"_s});
    index.ranked(SortOrder::newest);
    index.ranked(SortOrder::longestPath);
    index.setHidden({u"b"_s});
    index.setHidden(u"c"_s, true);
    index.setHidden(u"c"_s, false);
    index.setClipCounts({{u"c"_s, 1}, {u"b"_s, 0}});
    using Ranked = GalleryIndex::Ranked;
    for (const SortOrder sort : {SortOrder::longestPath, SortOrder::newest, SortOrder::oldest}) {
        SCOPED_TRACE(rawValue(sort).toStdString());
        const Ranked& ranked = index.ranked(sort);
        QStringList hidden;
        QStringList withClips;
        for (qsizetype rank = 0; rank < index.size(); ++rank) {
            const QString& id = index.flights()[ranked.order[rank]].id;
            if (ranked.flags[std::size_t(rank)] & Ranked::hiddenFlag)
                hidden.append(id);
            if (ranked.flags[std::size_t(rank)] & Ranked::clipsFlag)
                withClips.append(id);
        }
        EXPECT_EQ(hidden, (QStringList{u"b"_s, u"b"_s}));
        EXPECT_EQ(withClips, QStringList{u"c"_s});
    }
}

// Typing on looks only at the last query's matches, and erasing goes back to kept ones: every step of typing and
// erasing finds what a plain search of each text finds, in the one pass through all texts and text by text alike,
// and so do a copy and an index that lost a flight.
TEST(GalleryIndexTest, TypedAndErasedSearchesMatchAPlainSearchOfEachText)
{
    QList<Flight> flights;
    for (const QString& place : {u"Lake Bay"_s, u"Bay Ridge"_s, u"Bayou"_s, u"Glen"_s})
        for (int i = 0; i < 6; ++i)
            flights.append(FlightBuilder(u"f%1%2"_s.arg(place.size()).arg(i)).place(place));
    flights.append(FlightBuilder(u"x"_s).place(u"Écluse 🚁"_s));
    GalleryIndex index = GalleryIndex::build(flights);
    const auto plain = [](const GalleryIndex& in, const QString& query) {
        std::vector<quint8> found;
        for (qsizetype p = 0; p < in.size(); ++p)
            found.push_back(in.searchText(p).contains(query) ? 1 : 0);
        return found;
    };
    const QString typed[] = {u"b"_s,  u"ba"_s, u"bay"_s, u"bayo"_s, u"bay"_s, u"bay r"_s, u"bay"_s,
                             u"ay"_s, u"y"_s,  u"g"_s,   u"gle"_s,  u"e"_s,   u"é"_s,     u"écluse"_s,
                             u"é"_s,  u"e"_s,  u""_s,    u"lake"_s, u"f4"_s,  u"f42"_s,   u"f4"_s};
    for (const QString& query : typed) {
        SCOPED_TRACE(query.toStdString());
        ASSERT_EQ(index.searchMatches(query), plain(index, query));
    }
    index.searchMatches(u"bay"_s);
    const GalleryIndex copy = index;
    EXPECT_EQ(copy.searchMatches(u"bayou"_s), plain(copy, u"bayou"_s));
    index.remove(u"f52"_s);
    EXPECT_EQ(index.searchMatches(u"bayou"_s), plain(index, u"bayou"_s));
    EXPECT_EQ(index.searchMatches(u"bay"_s), plain(index, u"bay"_s));
}

// The texts are searched as one: a match must lie within one flight's text, never across two.
TEST(GalleryIndexTest, SearchMatchesLieWithinOneFlightsText)
{
    const GalleryIndex index = GalleryIndex::build({FlightBuilder(u"ab"_s), FlightBuilder(u"cab"_s).place(u"x"_s),
                                                    FlightBuilder(u""_s), FlightBuilder(u"abab"_s)});
    ASSERT_EQ(index.searchText(0), u"unknown date   ab"_s);
    const struct {
        QString query;
        std::vector<quint8> matches;
    } cases[] = {
        {u"ab"_s, {1, 1, 0, 1}},
        {u"abunknown"_s, {0, 0, 0, 0}}, // the end of one text and the start of the next
        {u"ab unknown"_s, {0, 0, 0, 0}},
        {u"x cab"_s, {0, 1, 0, 0}}, // found after a match across texts was refused
        {u"  "_s, {1, 1, 1, 1}},
        {u"unknown date   "_s, {1, 0, 1, 1}}, // the empty identifier leaves the text ending in spaces
        {u"bab"_s, {0, 0, 0, 1}},
        {u"B"_s, {0, 0, 0, 0}}, // the texts are lower-cased, the query is taken as it is
        {u""_s, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(index.searchMatches(c.query), c.matches);
    }

    // Characters beyond ASCII, and texts or queries with an unpaired surrogate, match as QString::contains does.
    const QString lone(QChar(char16_t(0xD800)));
    for (const QString& second : {u"b"_s, u"b"_s + lone}) {
        const GalleryIndex other = GalleryIndex::build(
            {FlightBuilder(u"a"_s).place(u"Écluse 🚁"_s), FlightBuilder(second), FlightBuilder(u"c"_s)});
        EXPECT_EQ(other.searchMatches(u"écluse 🚁 a"_s), (std::vector<quint8>{1, 0, 0}));
        EXPECT_EQ(other.searchMatches(u"cluse"_s), (std::vector<quint8>{1, 0, 0}));
        EXPECT_EQ(other.searchMatches(u"\U0001F681"_s.first(1)), (std::vector<quint8>{1, 0, 0}));
        EXPECT_EQ(other.searchMatches(second), (std::vector<quint8>{0, 1, 0}));
        EXPECT_EQ(other.searchMatches(u" c"_s), (std::vector<quint8>{0, 0, 1}));
    }
    EXPECT_EQ(index.searchMatches(lone), (std::vector<quint8>{0, 0, 0, 0}));
}

// Every order against a plain stable sort of the entries, on libraries with many ties, negative numbers, -0,
// dates before 1970 and undated flights, and values a few units in the last place apart beside values of the
// widest range (sorted by the leading bits first, those need a second look: in a run of a thousand flights and
// of a dozen); also none and one flight. Each rank's values come from the flight at that rank.
TEST(GalleryIndexTest, RankingsAreStableSortsOfTheEntries)
{
    const QString dates[] = {u"1969-07-20T20:17:40"_s, u"2024-03-01T10:00:00"_s, u"2024-03-01T10:00:01"_s,
                             u"2038-01-19T03:14:08"_s, u""_s};
    const double near1 = std::nextafter(1.0, 2.0);
    const double near2 = std::nextafter(near1, 2.0);
    const double wide[] = {0.0, -0.0, -1.5, 1e300, 3.25, 1234.0, -1e-300, 7, 1.0, near1, near2, -1e300};
    const double narrow[] = {1.0, near2, near1, 1e300, -1e300};
    const auto library = [&](int size, std::span<const double> numbers) {
        QList<Flight> flights;
        const int count = int(numbers.size());
        for (int i = 0; i < size; ++i) {
            const auto pick = [i](int salt, int among) { return (i * 7919 + salt * 104729) % among; };
            FlightBuilder flight(u"f%1"_s.arg(i));
            if (const QString& date = dates[pick(1, 5)]; !date.isEmpty())
                flight.date(date);
            flights.append(flight.path(numbers[std::size_t(pick(2, count))])
                               .altitude(numbers[std::size_t(pick(3, count))])
                               .duration(numbers[std::size_t(pick(4, count))]));
        }
        return flights;
    };
    using Entry = GalleryIndex::Entry;
    const auto date = [](const Entry& e) { return e.hasDate ? e.sortDateMs : std::numeric_limits<qint64>::min(); };
    const struct {
        SortOrder sort;
        std::function<bool(const Entry&, const Entry&)> before;
    } cases[] = {
        {SortOrder::newest, [&](const Entry& a, const Entry& b) { return date(a) > date(b); }},
        {SortOrder::oldest, [&](const Entry& a, const Entry& b) { return date(a) < date(b); }},
        {SortOrder::longestPath, [](const Entry& a, const Entry& b) { return a.pathLength > b.pathLength; }},
        {SortOrder::highestAltitude, [](const Entry& a, const Entry& b) { return a.altitude > b.altitude; }},
        {SortOrder::longestDuration, [](const Entry& a, const Entry& b) { return a.duration > b.duration; }},
    };
    for (const QList<Flight>& flights : {library(3000, wide), library(40, narrow), library(1, wide), QList<Flight>()}) {
        SCOPED_TRACE(flights.size());
        const GalleryIndex index = GalleryIndex::build(flights);
        for (const auto& c : cases) {
            SCOPED_TRACE(rawValue(c.sort).toStdString());
            QList<qsizetype> expected;
            for (qsizetype p = 0; p < index.size(); ++p)
                expected.append(p);
            std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
                return c.before(index.entries()[std::size_t(a)], index.entries()[std::size_t(b)]);
            });
            const GalleryIndex::Ranked& ranked = index.ranked(c.sort);
            ASSERT_EQ(ranked.order, expected);
            for (std::size_t rank = 0; rank < std::size_t(index.size()); ++rank) {
                const Entry& e = index.entries()[std::size_t(expected[qsizetype(rank)])];
                ASSERT_EQ(ranked.rankOf[std::size_t(expected[qsizetype(rank)])], qint32(rank));
                ASSERT_EQ(ranked.duration[rank], e.duration);
                ASSERT_EQ(ranked.julianDay(rank), e.hasDate ? e.julianDay : GalleryIndex::Ranked::noDay);
                ASSERT_EQ(ranked.monthKey(rank), e.monthKey);
                ASSERT_EQ(ranked.dayKey[rank], e.dayKey);
            }
        }
    }
}

} // namespace

namespace {

// The cards read one short form of the locale: a medium date, and a time without seconds even where the locale's
// short time has them. The day headers keep one fixed pattern in every locale, with the locale's names.
TEST(GalleryIndexTest, CardsReadTheLocalesShortFormAndDayHeadersOneFixedPattern)
{
    const QDate friday(2024, 3, 1);
    const struct {
        QLocale locale;
        QString date, time, day;
    } cases[] = {
        {QLocale::c(), u"d MMM yyyy"_s, u"HH:mm"_s, u"Fri, Mar 1, 2024"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"MMM d, yyyy"_s, u"h:mm AP"_s, u"Fri, Mar 1, 2024"_s},
        {QLocale(QLocale::German, QLocale::Germany), u"d. MMM yyyy"_s, u"HH:mm"_s, u"Fr., März 1, 2024"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(DatePatterns::mediumDate(c.locale), c.date);
        EXPECT_EQ(DatePatterns::shortTime(c.locale), c.time);
        EXPECT_EQ(c.locale.toString(friday, GalleryDates::dayLabelPattern()), c.day);
    }
    // Built in the tests' C locale (LANG=C.UTF-8).
    const GalleryIndex index = GalleryIndex::build({FlightBuilder(u"a"_s).date(u"2024-06-15T06:42:10"_s)});
    EXPECT_EQ(index.entries()[0].dateText, u"15 Jun 2024, 06:42"_s);
    EXPECT_EQ(index.dayKeys()[index.entries()[0].dayKey].label, u"Sat, Jun 15, 2024"_s);
}

} // namespace
