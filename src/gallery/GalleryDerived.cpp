#include "gallery/GalleryDerived.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "library/DateFormatter.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace GalleryDerived {

namespace {

const GalleryIndex::Entry& entryAt(const GalleryIndex& index, qsizetype position)
{
    return index.entries()[static_cast<std::size_t>(position)];
}

QString plural(qsizetype n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : u"s"_s);
}

const DateFormatter& monthYearFormatter()
{
    static const DateFormatter formatter(u"MMM yyyy"_s, QLocale());
    return formatter;
}

QString monthYear(const QDate& date)
{
    return monthYearFormatter().format(QDateTime(date, QTime(12, 0)));
}

} // namespace

qint64 clampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

Filter Filter::from(const GallerySettings& settings, bool showHidden)
{
    return {showHidden, settings.clipsOnly, settings.tod, settings.modelFilter, settings.search};
}

QString searchQuery(const QString& search)
{
    return Text::trimSpacesAndTabs(search.toLower());
}

QList<qsizetype> visibleFlights(const GalleryIndex& index, const Filter& filter, SortOrder sort)
{
    const QString query = searchQuery(filter.search);
    const bool byModel = filter.modelFilter != u"all";
    const std::optional<qint32> model = byModel ? index.modelKey(filter.modelFilter) : std::nullopt;
    if (byModel && !model)
        return {};
    QList<qsizetype> visible;
    for (const qsizetype position : index.order(sort)) {
        const GalleryIndex::Entry& entry = entryAt(index, position);
        if (index.isHidden(position) != filter.showHidden)
            continue;
        if (filter.clipsOnly && index.clipCount(position) <= 0)
            continue;
        if (filter.tod != TimeOfDayFilter::all && entry.tod != filter.tod)
            continue;
        if (byModel && entry.modelKey != *model)
            continue;
        if (!query.isEmpty() && !entry.searchText.contains(query))
            continue;
        visible.append(position);
    }
    return visible;
}

bool filtersActive(const GallerySettings& settings, bool showHidden)
{
    return settings.clipsOnly || showHidden || settings.tod != TimeOfDayFilter::all || settings.modelFilter != u"all" ||
           !Text::trimSpacesAndTabs(settings.search).isEmpty();
}

QString groupSubtitle(const GalleryIndex& index, const QList<qsizetype>& items, bool metric)
{
    double seconds = 0;
    double metres = 0;
    for (const qsizetype position : items) {
        seconds += entryAt(index, position).duration;
        metres += entryAt(index, position).pathLength;
    }
    const qint64 minutes = clampToInt64(std::round(seconds / 60.0)); // halves away from zero
    const double distance = metres * (metric ? 0.001 : 0.000621371);
    return plural(items.size(), u"flight"_s) + u" · "_s + QString::number(minutes) + u" min · "_s +
           Numbers::format(distance, 1) + u' ' + (metric ? u"km"_s : u"mi"_s);
}

QList<FlightGroup> groups(const GalleryIndex& index, const QList<qsizetype>& visible, GroupMode group, SortOrder sort,
                          bool metric)
{
    QList<FlightGroup> result;
    if (group == GroupMode::flat) {
        result.append({u"all"_s, QString(), visible, groupSubtitle(index, visible, metric)});
        return result;
    }
    const QList<GalleryIndex::GroupKey>& keys = group == GroupMode::day     ? index.dayKeys()
                                                : group == GroupMode::month ? index.monthKeys()
                                                                            : index.placeKeys();
    const auto keyOf = [group](const GalleryIndex::Entry& e) {
        return group == GroupMode::day ? e.dayKey : group == GroupMode::month ? e.monthKey : e.placeKey;
    };
    std::vector<qint32> slot(static_cast<std::size_t>(keys.size()), -1);
    for (const qsizetype position : visible) {
        const qint32 key = keyOf(entryAt(index, position));
        qint32& s = slot[static_cast<std::size_t>(key)];
        if (s < 0) {
            s = static_cast<qint32>(result.size());
            result.append({keys.at(key).id, keys.at(key).label, {}, {}});
        }
        result[s].items.append(position);
    }
    if (group == GroupMode::place) {
        std::stable_sort(result.begin(), result.end(), [](const FlightGroup& a, const FlightGroup& b) {
            if (a.items.size() != b.items.size())
                return a.items.size() > b.items.size();
            return a.label < b.label;
        });
    } else if (sort == SortOrder::oldest) {
        std::stable_sort(result.begin(), result.end(),
                         [](const FlightGroup& a, const FlightGroup& b) { return a.id < b.id; });
    } else {
        std::stable_sort(result.begin(), result.end(),
                         [](const FlightGroup& a, const FlightGroup& b) { return a.id > b.id; });
    }
    for (FlightGroup& g : result)
        g.subtitle = groupSubtitle(index, g.items, metric);
    return result;
}

Stats stats(const GalleryIndex& index, const QList<qsizetype>& visible, bool filtersActive, bool metric)
{
    Stats s;
    s.shown = visible.size();
    s.total = index.size();
    double seconds = 0;
    double metres = 0;
    qint64 earliest = std::numeric_limits<qint64>::max();
    qint64 latest = std::numeric_limits<qint64>::min();
    for (const qsizetype position : visible) {
        const GalleryIndex::Entry& e = entryAt(index, position);
        seconds += e.duration;
        metres += e.pathLength;
        if (e.hasDate) {
            earliest = std::min(earliest, e.julianDay);
            latest = std::max(latest, e.julianDay);
        }
    }
    const qint64 whole = clampToInt64(seconds);
    s.hours = whole / 3600;
    s.minutes = (whole % 3600) / 60;
    s.distance = metres * (metric ? 0.001 : 0.000621371);
    const QString shown = QString::number(s.shown);
    s.items.append({filtersActive ? shown + u" of "_s + QString::number(s.total) : shown, u"flights"_s});
    s.items.append({QString::number(s.hours) + u"h "_s + QString::number(s.minutes) + u'm', u"airtime"_s});
    s.items.append({Numbers::format(s.distance, 0), metric ? u"km"_s : u"mi"_s});
    if (latest >= earliest) {
        s.earliest = QDate::fromJulianDay(earliest);
        s.latest = QDate::fromJulianDay(latest);
        const QString from = monthYear(*s.earliest);
        const QString to = monthYear(*s.latest);
        s.items.append({from == to ? from : from + u" – "_s + to, QString()});
    }
    return s;
}

QList<Chip> activeChips(const GallerySettings& settings, bool showHidden, qsizetype hiddenCount)
{
    QList<Chip> chips;
    if (settings.group != GroupMode::place)
        chips.append({u"group"_s, u"Grouped: "_s + groupLabel(settings.group)});
    if (settings.tod != TimeOfDayFilter::all) {
        const QString label = settings.tod == TimeOfDayFilter::day      ? u"Daytime"_s
                              : settings.tod == TimeOfDayFilter::golden ? u"Golden hour"_s
                                                                        : u"Night"_s;
        chips.append({u"tod"_s, label});
    }
    if (settings.clipsOnly)
        chips.append({u"clips"_s, u"★ Clips only"_s});
    if (settings.modelFilter != u"all")
        chips.append({u"model"_s, settings.modelFilter});
    if (showHidden)
        chips.append({u"hidden"_s, u"Hidden only ("_s + QString::number(hiddenCount) + u')'});
    return chips;
}

QString sortLabel(SortOrder sort)
{
    switch (sort) {
    case SortOrder::newest:
        return u"Newest first"_s;
    case SortOrder::oldest:
        return u"Oldest first"_s;
    case SortOrder::longestPath:
        return u"Longest path"_s;
    case SortOrder::highestAltitude:
        return u"Highest altitude"_s;
    case SortOrder::longestDuration:
        return u"Longest duration"_s;
    }
    return {};
}

QString groupLabel(GroupMode group)
{
    switch (group) {
    case GroupMode::day:
        return u"Day"_s;
    case GroupMode::month:
        return u"Month"_s;
    case GroupMode::place:
        return u"Place"_s;
    case GroupMode::flat:
        return u"Flat"_s;
    }
    return {};
}

QString timeOfDayLabel(TimeOfDayFilter tod)
{
    switch (tod) {
    case TimeOfDayFilter::all:
        return u"All"_s;
    case TimeOfDayFilter::day:
        return u"Day"_s;
    case TimeOfDayFilter::golden:
        return u"Golden"_s;
    case TimeOfDayFilter::night:
        return u"Night"_s;
    }
    return {};
}

QString layoutLabel(GalleryLayout layout)
{
    return layout == GalleryLayout::grid ? u"Grid"_s : u"Map"_s;
}

} // namespace GalleryDerived
