/*
 * Works out what the gallery shows from the index's per-sort ranked columns. visibleRanks turns
 * the filters into one flag mask and wanted value, keeps the passing ranks without a branch per
 * flight, then narrows them by the search matches. The resulting ranks feed positionsAt,
 * groupsOfRanks and statsOfRanks, which derive runs in turn on a single rank list and sort order.
 * The entry points that take positions (groups, stats) first turn them back into ranks through
 * rankOf. The remaining functions build the filter bar's chips and the label of each choice.
 */
#include "gallery/GalleryDerived.h"

#include "core/EnumText.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "library/DateFormatter.h"

#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace GalleryDerived {

namespace {

const GalleryIndex::Entry& entryAt(const GalleryIndex& index, qsizetype position)
{
    // Entries are stored by position; the position is used unchecked, so it must lie within the
    // index.
    return index.entries()[static_cast<std::size_t>(position)];
}

QString plural(qsizetype n, const QString& word)
{
    // Only exactly one takes the singular: 1 gives "1 flight", while 0 and 2 give "0 flights" and
    // "2 flights".
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : u"s"_s);
}

const DateFormatter& monthYearFormatter()
{
    // A function-local static, built once on first use with the locale current then.
    static const DateFormatter formatter(u"MMM yyyy"_s, QLocale());
    return formatter;
}

QString monthYear(const QDate& date)
{
    return monthYearFormatter().format(QDateTime(date, QTime(12, 0)));
}

} // namespace

Filter Filter::from(const GallerySettings& settings, bool showHidden)
{
    // Brace order follows Filter's field order: showHidden, clipsOnly, tod, modelFilter, search.
    return {showHidden, settings.clipsOnly, settings.tod, settings.modelFilter, settings.search};
}

QString searchQuery(const QString& search)
{
    return Text::trimSpacesAndTabs(search.toLower());
}

namespace {

// The flags and, when filtering by model, the model key of a rank, tested without a branch. Which flights pass
// follows no pattern: a branch on the model (which `&&` makes) is mispredicted at every few flights, and each miss
// throws away the loads under way, which at 100,000 flights come from beyond the nearest caches. Only `ByModel`
// reads the keys.
template <bool ByModel> struct RankTest {
    const quint8* flags;
    const qint32* models;
    int mask;
    int want;
    qint32 model;

    // One flag byte per rank holds the hidden bit, the clips bit and the time-of-day bits; a rank
    // passes when its masked bits equal want exactly. For example, with mask hidden|clips and want
    // clips, an unhidden clip passes but a hidden clip fails.
    bool operator()(qsizetype rank) const
    {
        const bool flagsPass = (flags[rank] & mask) == want;
        if constexpr (ByModel)
            return flagsPass & (models[rank] == model);
        else
            return flagsPass;
    }
};

// The ranks that pass, in order. Every rank is written at the next free place and the count moves on only for those
// that pass: no growing list.
template <typename Test> QList<qsizetype> passingRanks(qsizetype n, Test passes)
{
    // Sized to n up front; since shown never exceeds rank, every write lands inside. Tracing
    // passes F,T,F,T over ranks 0..3: out becomes [1,3,…] with shown 2, then is cut to [1,3].
    QList<qsizetype> visible(n);
    qsizetype* const out = visible.data();
    qsizetype shown = 0;
    for (qsizetype rank = 0; rank < n; ++rank) {
        out[shown] = rank;
        shown += passes(rank) ? 1 : 0;
    }
    visible.resize(shown);
    return visible;
}

} // namespace

QList<qsizetype> visibleRanks(const GalleryIndex& index, const Filter& filter, SortOrder sort)
{
    const QString query = searchQuery(filter.search);
    // "all" turns the model test off; a model name the index has no key for leaves nothing
    // visible.
    const bool byModel = filter.modelFilter != u"all";
    const std::optional<qint32> model = byModel ? index.modelKey(filter.modelFilter) : std::nullopt;
    if (byModel && !model)
        return {};
    const GalleryIndex::Ranked& r = index.ranked(sort);
    const auto n = static_cast<qsizetype>(r.order.size());
    using Ranked = GalleryIndex::Ranked;
    // The hidden bit is always tested: without showHidden only unhidden flights pass, with it only
    // hidden ones.
    int mask = Ranked::hiddenFlag;
    int want = filter.showHidden ? Ranked::hiddenFlag : 0;
    if (filter.clipsOnly) {
        mask |= Ranked::clipsFlag;
        want |= Ranked::clipsFlag;
    }
    if (filter.tod != TimeOfDayFilter::all) {
        mask |= Ranked::todMask;
        // The wanted time of day is shifted into the flags' time-of-day bits.
        want |= static_cast<int>(filter.tod) << Ranked::todShift;
    }
    // The texts are searched in their own order, then looked up by rank.
    const std::vector<quint8> matches = query.isEmpty() ? std::vector<quint8>() : index.searchMatches(query);
    QList<qsizetype> visible =
        byModel ? passingRanks(n, RankTest<true>{r.flags.data(), r.modelKey.data(), mask, want, *model})
                : passingRanks(n, RankTest<false>{r.flags.data(), nullptr, mask, want, 0});
    // The same in-place compaction as passingRanks, with each flight's match byte added to the
    // kept count.
    if (!matches.empty()) {
        qsizetype* const out = visible.data();
        qsizetype kept = 0;
        for (qsizetype k = 0; k < visible.size(); ++k) {
            const qsizetype rank = out[k];
            out[kept] = rank;
            kept += matches[static_cast<std::size_t>(r.order[rank])];
        }
        visible.resize(kept);
    }
    return visible;
}

QList<qsizetype> positionsAt(const GalleryIndex& index, SortOrder sort, const QList<qsizetype>& ranks)
{
    // order maps a rank in this sort to a position in flights().
    const QList<qsizetype>& order = index.ranked(sort).order;
    QList<qsizetype> positions;
    positions.reserve(ranks.size());
    for (const qsizetype rank : ranks)
        positions.append(order[rank]);
    return positions;
}

QList<qsizetype> visibleFlights(const GalleryIndex& index, const Filter& filter, SortOrder sort)
{
    return positionsAt(index, sort, visibleRanks(index, filter, sort));
}

bool filtersActive(const GallerySettings& settings, bool showHidden)
{
    // The search counts as active only when something other than spaces and tabs is left.
    return settings.clipsOnly || showHidden || settings.tod != TimeOfDayFilter::all || settings.modelFilter != u"all" ||
           !Text::trimSpacesAndTabs(settings.search).isEmpty();
}

namespace {

// Written in Latin-1 pieces into one string: a day grouping makes thousands on every keystroke. The distance reads
// as QString::number(distance, 'f', 1) does: the exact value rounded to one decimal, which std::to_chars does as
// well but for exact halves (odd quarters), which it rounds to even; those, and signs, go through Qt.
QString subtitle(qsizetype n, double seconds, double metres, bool metric)
{
    // Rounded to whole minutes and clamped into qint64 range.
    const qint64 minutes = Numbers::saturating<qint64>(std::round(seconds / 60.0)); // halves away from zero
    // Metres to kilometres, or to miles.
    const double distance = metres * (metric ? 0.001 : 0.000621371);
    const double quarters = distance * 4;
    // Exact ties at one decimal are the odd quarters: for 1.25, quarters is 5, whole and odd, so
    // it goes through Qt. Zero, negative or NaN distances fail distance > 0 and also take the Qt
    // path.
    const bool half = quarters == std::floor(quarters) && std::fmod(quarters, 2) != 0;
    if (half || !(distance > 0))
        return plural(n, u"flight"_s) + u" · "_s + QString::number(minutes) + u" min · "_s +
               Numbers::format(distance, 1) + u' ' + (metric ? u"km"_s : u"mi"_s);
    // The largest finite double has 309 integer digits, which fits with its sign and one decimal.
    char number[400]; // the longest double in fixed notation with one decimal, and then some
    QString text;
    text.reserve(48);
    const auto append = [&](std::to_chars_result written) {
        // A failed conversion appends nothing rather than a partial number.
        text.append(QLatin1StringView(number, written.ec == std::errc() ? written.ptr - number : 0));
    };
    append(std::to_chars(number, number + sizeof number, n));
    text.append(n == 1 ? " flight \xB7 "_L1 : " flights \xB7 "_L1);
    append(std::to_chars(number, number + sizeof number, minutes));
    text.append(" min \xB7 "_L1);
    append(std::to_chars(number, number + sizeof number, distance, std::chars_format::fixed, 1));
    text.append(metric ? " km"_L1 : " mi"_L1);
    return text;
}

// Ranks in the given sort order of flights given by position.
QList<qsizetype> ranksOf(const GalleryIndex& index, SortOrder sort, const QList<qsizetype>& positions)
{
    const GalleryIndex::Ranked& r = index.ranked(sort);
    QList<qsizetype> ranks;
    ranks.reserve(positions.size());
    for (const qsizetype p : positions)
        ranks.append(r.rankOf[static_cast<std::size_t>(p)]);
    return ranks;
}

} // namespace

QString groupSubtitle(const GalleryIndex& index, const QList<qsizetype>& items, bool metric)
{
    double seconds = 0;
    double metres = 0;
    for (const qsizetype position : items) {
        // Duration is summed in seconds and path length in metres, as subtitle expects.
        seconds += entryAt(index, position).duration;
        metres += entryAt(index, position).pathLength;
    }
    return subtitle(items.size(), seconds, metres, metric);
}

QList<FlightGroup> groupsOfRanks(const GalleryIndex& index, const QList<qsizetype>& ranks, GroupMode group,
                                 SortOrder sort, bool metric)
{
    const GalleryIndex::Ranked& r = index.ranked(sort);
    struct Sums {
        double seconds = 0;
        double metres = 0;
    };
    QList<FlightGroup> result;
    std::vector<Sums> sums;
    // Flat mode yields a single section with id "all" and an empty label, whatever the ranks.
    if (group == GroupMode::flat) {
        Sums all;
        for (const qsizetype rank : ranks) {
            all.seconds += r.duration[static_cast<std::size_t>(rank)];
            all.metres += r.pathLength[static_cast<std::size_t>(rank)];
        }
        result.append({u"all"_s, QString(), positionsAt(index, sort, ranks),
                       subtitle(ranks.size(), all.seconds, all.metres, metric)});
        return result;
    }
    // Keys of the chosen grouping; the per-rank key values are indices into this list.
    const QList<GalleryIndex::GroupKey>& keys = group == GroupMode::day     ? index.dayKeys()
                                                : group == GroupMode::month ? index.monthKeys()
                                                                            : index.placeKeys();
    const auto keyAt = [&r, byPlace = group == GroupMode::place, byMonth = group == GroupMode::month](std::size_t i) {
        return byPlace ? r.placeKey[i] : byMonth ? r.monthKey(i) : r.dayKey[i];
    };
    // Two passes: the sections in order of first appearance with their sizes and sums, then their items, each
    // list made at its final size.
    std::vector<qint32> slot(static_cast<std::size_t>(keys.size()), -1);
    std::vector<qint32> slotOfRank(static_cast<std::size_t>(ranks.size()));
    std::vector<qsizetype> counts;
    for (qsizetype k = 0; k < ranks.size(); ++k) {
        const auto i = static_cast<std::size_t>(ranks[k]);
        const qint32 key = keyAt(i);
        // The key is used as an index unchecked, so it must be below keys.size().
        qint32& s = slot[static_cast<std::size_t>(key)];
        if (s < 0) {
            s = static_cast<qint32>(result.size());
            result.append({keys.at(key).id, keys.at(key).label, {}, {}});
            sums.emplace_back();
            counts.push_back(0);
        }
        slotOfRank[static_cast<std::size_t>(k)] = s;
        ++counts[static_cast<std::size_t>(s)];
        sums[static_cast<std::size_t>(s)].seconds += r.duration[i];
        sums[static_cast<std::size_t>(s)].metres += r.pathLength[i];
    }
    for (qsizetype g = 0; g < result.size(); ++g)
        result[g].items.reserve(counts[static_cast<std::size_t>(g)]);
    for (qsizetype k = 0; k < ranks.size(); ++k)
        result[slotOfRank[static_cast<std::size_t>(k)]].items.append(r.order[ranks[k]]);
    for (std::size_t g = 0; g < sums.size(); ++g) {
        result[static_cast<qsizetype>(g)].subtitle =
            subtitle(result[static_cast<qsizetype>(g)].items.size(), sums[g].seconds, sums[g].metres, metric);
    }
    // Under a date order the date sections come out in order already; checking costs one pass.
    const auto sortStable = [&result](auto before) {
        // The is_sorted check costs one pass; the stable sort keeps first-appearance order among
        // equal sections.
        if (!std::is_sorted(result.begin(), result.end(), before))
            std::stable_sort(result.begin(), result.end(), before);
    };
    if (group == GroupMode::place) {
        // Place sections run from most flights to fewest, ties ordered by label.
        sortStable([](const FlightGroup& a, const FlightGroup& b) {
            if (a.items.size() != b.items.size())
                return a.items.size() > b.items.size();
            return a.label < b.label;
        });
    } else if (sort == SortOrder::oldest) {
        // Under oldest, ids ascend; every other sort, path, altitude and duration included, puts
        // ids in descending order.
        sortStable([](const FlightGroup& a, const FlightGroup& b) { return a.id < b.id; });
    } else {
        sortStable([](const FlightGroup& a, const FlightGroup& b) { return a.id > b.id; });
    }
    return result;
}

QList<FlightGroup> groups(const GalleryIndex& index, const QList<qsizetype>& visible, GroupMode group, SortOrder sort,
                          bool metric)
{
    return groupsOfRanks(index, ranksOf(index, sort, visible), group, sort, metric);
}

Stats statsOfRanks(const GalleryIndex& index, SortOrder sort, const QList<qsizetype>& ranks, bool filtersActive,
                   bool metric)
{
    const GalleryIndex::Ranked& r = index.ranked(sort);
    Stats s;
    // shown counts the visible flights, total all flights in the index.
    s.shown = ranks.size();
    s.total = index.size();
    double seconds = 0;
    double metres = 0;
    // These sentinels stay crossed when no visible flight has a day, and then the date item is
    // left out.
    qint64 earliest = std::numeric_limits<qint64>::max();
    qint64 latest = std::numeric_limits<qint64>::min();
    for (const qsizetype rank : ranks) {
        const auto i = static_cast<std::size_t>(rank);
        seconds += r.duration[i];
        metres += r.pathLength[i];
        const qint64 day = r.julianDay(i);
        if (day != GalleryIndex::Ranked::noDay) {
            earliest = std::min(earliest, day);
            latest = std::max(latest, day);
        }
    }
    // Airtime is truncated to whole minutes: 5430 s gives 1 h (5430 / 3600) and 30 m (1830 / 60).
    const qint64 whole = Numbers::saturating<qint64>(seconds);
    s.hours = whole / 3600;
    s.minutes = (whole % 3600) / 60;
    s.distance = metres * (metric ? 0.001 : 0.000621371);
    const QString shown = QString::number(s.shown);
    // With filters active the count reads like "12 of 40 flights", otherwise just "12".
    s.items.append({filtersActive ? shown + u" of "_s + QString::number(s.total) : shown, u"flights"_s});
    s.items.append({QString::number(s.hours) + u"h "_s + QString::number(s.minutes) + u'm', u"airtime"_s});
    s.items.append({Numbers::format(s.distance, 0), metric ? u"km"_s : u"mi"_s});
    if (latest >= earliest) {
        s.earliest = QDate::fromJulianDay(earliest);
        s.latest = QDate::fromJulianDay(latest);
        const QString from = monthYear(*s.earliest);
        const QString to = monthYear(*s.latest);
        // One month alone when both ends fall in the same month, else a from–to range.
        s.items.append({from == to ? from : from + u" – "_s + to, QString()});
    }
    return s;
}

Stats stats(const GalleryIndex& index, const QList<qsizetype>& visible, bool filtersActive, bool metric)
{
    // Sums, minima and maxima do not depend on order, so any ranking serves as long as the ranks
    // and the table agree.
    return statsOfRanks(index, SortOrder::newest, ranksOf(index, SortOrder::newest, visible), filtersActive, metric);
}

Visible derive(const GalleryIndex& index, const GallerySettings& settings, bool showHidden, bool metric)
{
    Visible v;
    // The ranks are worked out once and reused by positions, groups and stats under the same sort.
    v.ranks = visibleRanks(index, Filter::from(settings, showHidden), settings.sort);
    v.positions = positionsAt(index, settings.sort, v.ranks);
    v.groups = groupsOfRanks(index, v.ranks, settings.group, settings.sort, metric);
    v.stats = statsOfRanks(index, settings.sort, v.ranks, filtersActive(settings, showHidden), metric);
    return v;
}

QList<Chip> activeChips(const GallerySettings& settings, bool showHidden, qsizetype hiddenCount)
{
    QList<Chip> chips;
    // A grouping chip shows whenever the grouping is not by place.
    if (settings.group != GroupMode::place)
        chips.append({u"group"_s, u"Grouped: "_s + groupLabel(settings.group)});
    if (settings.tod != TimeOfDayFilter::all) {
        // Any time-of-day filter other than day or golden is labelled Night.
        const QString label = settings.tod == TimeOfDayFilter::day      ? u"Daytime"_s
                              : settings.tod == TimeOfDayFilter::golden ? u"Golden hour"_s
                                                                        : u"Night"_s;
        chips.append({u"tod"_s, label});
    }
    if (settings.clipsOnly)
        chips.append({u"clips"_s, u"★ Clips only"_s});
    if (settings.modelFilter != u"all")
        chips.append({u"model"_s, settings.modelFilter});
    // The hidden chip carries the count of hidden flights passed in.
    if (showHidden)
        chips.append({u"hidden"_s, u"Hidden only ("_s + QString::number(hiddenCount) + u')'});
    return chips;
}

namespace {

// Each table pairs every value of its enum with the text EnumText::text returns for it.
constexpr auto sortLabels = std::to_array<Named<SortOrder>>({
    {SortOrder::newest, u"Newest first"},
    {SortOrder::oldest, u"Oldest first"},
    {SortOrder::longestPath, u"Longest path"},
    {SortOrder::highestAltitude, u"Highest altitude"},
    {SortOrder::longestDuration, u"Longest duration"},
});
constexpr auto groupLabels = std::to_array<Named<GroupMode>>({
    {GroupMode::day, u"Day"},
    {GroupMode::month, u"Month"},
    {GroupMode::place, u"Place"},
    {GroupMode::flat, u"Flat"},
});
constexpr auto timeOfDayLabels = std::to_array<Named<TimeOfDayFilter>>({
    {TimeOfDayFilter::all, u"All"},
    {TimeOfDayFilter::day, u"Day"},
    {TimeOfDayFilter::golden, u"Golden"},
    {TimeOfDayFilter::night, u"Night"},
});
constexpr auto layoutLabels = std::to_array<Named<GalleryLayout>>({
    {GalleryLayout::grid, u"Grid"},
    {GalleryLayout::map, u"Map"},
});

} // namespace

QString sortLabel(SortOrder sort)
{
    return EnumText::text(sortLabels, sort);
}

QString groupLabel(GroupMode group)
{
    return EnumText::text(groupLabels, group);
}

QString timeOfDayLabel(TimeOfDayFilter tod)
{
    return EnumText::text(timeOfDayLabels, tod);
}

QString layoutLabel(GalleryLayout layout)
{
    return EnumText::text(layoutLabels, layout);
}

} // namespace GalleryDerived
