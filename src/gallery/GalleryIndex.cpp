#include "gallery/GalleryIndex.h"

#include "core/Text.h"
#include "library/DateFormatter.h"
#include "library/FlightFacts.h"

#include <QTimeZone>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace GalleryDates {

namespace {

int digits(const QChar* p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Year to second of the canonical text, or none when the text has another shape.
std::optional<std::pair<QDate, QTime>> canonical(const QString& text)
{
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':')
        return std::nullopt;
    const QChar* p = text.constData();
    const int parts[6] = {digits(p, 4),      digits(p + 5, 2),  digits(p + 8, 2),
                          digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2)};
    if (std::any_of(std::begin(parts), std::end(parts), [](int v) { return v < 0; }))
        return std::nullopt;
    return std::pair{QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5])};
}

} // namespace

std::optional<QDateTime> parse(const QString& text)
{
    if (const auto parts = canonical(text)) {
        if (!parts->first.isValid() || !parts->second.isValid())
            return std::nullopt;
        QDateTime local(parts->first, parts->second);
        // A wall-clock time that the time zone skips is left to the formatter's own reading.
        if (local.isValid() && local.date() == parts->first && local.time() == parts->second)
            return local;
    }
    return isoDateFormatter().parse(text);
}

QString dayLabelPattern(const QLocale& locale)
{
    return u"ddd, "_s + DatePatterns::mediumDate(locale);
}

} // namespace GalleryDates

namespace {

double finiteOrZero(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? *value : 0.0;
}

// The day's texts, formatted once per distinct day of a load.
struct DayTexts {
    qint32 dayKey;
    qint32 monthKey;
    QString datePart; // the date half of the user's date and time text, when it splits
};

// Reads the flights into entries, formatting each distinct day and minute once.
class Builder {
public:
    Builder(QList<GalleryIndex::GroupKey>& days, QList<GalleryIndex::GroupKey>& months,
            QList<GalleryIndex::GroupKey>& places)
        : m_days(days), m_months(months), m_places(places)
    {
        // A card's date is "<date>, <time>": the halves are formatted once per day and once per minute.
        const QLocale locale = dateTimeFormatter().locale();
        m_datePattern = DatePatterns::mediumDate(locale);
        m_timePattern = DatePatterns::shortTime(locale);
        m_dayPattern = GalleryDates::dayLabelPattern(locale);
        m_days.append({u"0000-00-00"_s, u"Unknown date"_s});
        m_months.append({u"0000-00"_s, u"Unknown date"_s});
    }

    void fillDate(GalleryIndex::Entry& entry, const std::optional<QString>& date)
    {
        const std::optional<QDateTime> instant = date ? GalleryDates::parse(*date) : std::nullopt;
        if (!instant) {
            entry.dateText = u"Unknown date"_s;
            return;
        }
        entry.hasDate = true;
        entry.sortDateMs = instant->toMSecsSinceEpoch();
        const QDate day = instant->date();
        entry.julianDay = day.toJulianDay();
        const DayTexts& texts = dayTexts(*instant);
        entry.dayKey = texts.dayKey;
        entry.monthKey = texts.monthKey;
        if (m_timePattern.isEmpty()) {
            entry.dateText = dateTimeFormatter().format(*instant);
            return;
        }
        const int minute = instant->time().hour() * 60 + instant->time().minute();
        auto time = m_times.find(minute);
        if (time == m_times.end())
            time = m_times.insert(minute, dateTimeFormatter().locale().toString(instant->time(), m_timePattern));
        entry.dateText = texts.datePart + u", "_s + *time;
    }

    qint32 placeKey(const std::optional<QString>& place)
    {
        const QString key = place.value_or(u"Unknown location"_s);
        auto it = m_placeKeys.find(key);
        if (it == m_placeKeys.end()) {
            it = m_placeKeys.insert(key, static_cast<qint32>(m_places.size()));
            m_places.append({key, key});
        }
        return *it;
    }

private:
    const DayTexts& dayTexts(const QDateTime& instant)
    {
        const qint64 jd = instant.date().toJulianDay();
        auto it = m_dayTexts.find(jd);
        if (it != m_dayTexts.end())
            return *it;
        DayTexts texts;
        texts.dayKey = static_cast<qint32>(m_days.size());
        m_days.append({dayKeyFormatter().format(instant),
                       dateTimeFormatter().locale().toString(instant.toLocalTime().date(), m_dayPattern)});
        const QString month = monthKeyFormatter().format(instant);
        auto m = m_monthKeys.find(month);
        if (m == m_monthKeys.end()) {
            m = m_monthKeys.insert(month, static_cast<qint32>(m_months.size()));
            m_months.append({month, monthLabelFormatter().format(instant)});
        }
        texts.monthKey = *m;
        if (!m_datePattern.isEmpty())
            texts.datePart = dateTimeFormatter().locale().toString(instant.toLocalTime().date(), m_datePattern);
        return *m_dayTexts.insert(jd, texts);
    }

    QList<GalleryIndex::GroupKey>& m_days;
    QList<GalleryIndex::GroupKey>& m_months;
    QList<GalleryIndex::GroupKey>& m_places;
    QString m_datePattern;
    QString m_timePattern;
    QString m_dayPattern;
    QHash<qint64, DayTexts> m_dayTexts;
    QHash<int, QString> m_times;
    QHash<QString, qint32> m_monthKeys;
    QHash<QString, qint32> m_placeKeys;
};

// The time of day as the flight facts give it, without their general date reading for the usual text.
TimeOfDayFilter timeOfDay(const Flight& flight)
{
    if (!flight.centroid || !flight.date)
        return TimeOfDayFilter::day;
    const QString& text = *flight.date;
    bool canonical = text.size() == 19;
    for (int i = 0; canonical && i < 19; ++i) {
        const QChar c = text[i];
        canonical = (i == 4 || i == 7)     ? c == u'-'
                    : i == 10              ? c == u'T'
                    : (i == 13 || i == 16) ? c == u':'
                                           : c.isDigit() && c.unicode() < 128;
    }
    if (!canonical)
        return FlightFacts::timeOfDay(flight);
    const QDate date(text.first(4).toInt(), text.sliced(5, 2).toInt(), text.sliced(8, 2).toInt());
    const QTime time(text.sliced(11, 2).toInt(), text.sliced(14, 2).toInt(), text.sliced(17, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return TimeOfDayFilter::day;
    const double hours = std::round(flight.centroid->lon / 15.0);
    const QDateTime instant = QDateTime(date, time, QTimeZone::utc()).addSecs(static_cast<qint64>(hours) * -3600);
    return FlightFacts::timeOfDayForElevation(
        FlightFacts::solarElevation(instant, flight.centroid->lat, flight.centroid->lon));
}

} // namespace

GalleryIndex GalleryIndex::build(QList<Flight> flights)
{
    GalleryIndex index;
    index.m_flights = std::move(flights);
    index.m_entries.resize(static_cast<std::size_t>(index.m_flights.size()));
    Builder builder(index.m_dayKeys, index.m_monthKeys, index.m_placeKeys);
    index.indexPositions();
    for (qsizetype i = 0; i < index.m_flights.size(); ++i) {
        const Flight& flight = index.m_flights.at(i);
        Entry& entry = index.m_entries[static_cast<std::size_t>(i)];
        builder.fillDate(entry, flight.date);
        entry.placeKey = builder.placeKey(flight.place);
        const QString model = Text::trimSpacesAndTabs(flight.model.value_or(QString()));
        auto key = index.m_modelKeys.find(model);
        if (key == index.m_modelKeys.end()) {
            key = index.m_modelKeys.insert(model, static_cast<qint32>(index.m_models.size()));
            index.m_models.append(model);
        }
        entry.modelKey = *key;
        entry.duration = finiteOrZero(flight.duration);
        entry.pathLength = finiteOrZero(flight.pathLength);
        entry.altitude = flight.relAlt ? finiteOrZero(flight.relAlt->max) : 0.0;
        // A repeated identifier takes the time of day of its first flight.
        const qsizetype first = index.m_positions.value(flight.id).value(0, i);
        entry.tod = first == i ? timeOfDay(flight) : index.m_entries[static_cast<std::size_t>(first)].tod;
        index.m_searchStart.push_back(index.m_search.size());
        index.m_search += (entry.dateText + u' ' + flight.model.value_or(QString()) + u' ' +
                           flight.place.value_or(QString()) + u' ' + flight.id)
                              .toLower();
    }
    index.m_searchStart.push_back(index.m_search.size());
    index.encodeSearchBytes();
    index.m_hidden.assign(index.m_entries.size(), false);
    index.m_clips.assign(index.m_entries.size(), 0);
    index.collectModelOptions();
    return index;
}

GalleryIndex::GalleryIndex(const GalleryIndex& other)
{
    *this = other;
}

GalleryIndex& GalleryIndex::operator=(const GalleryIndex& other)
{
    if (this == &other)
        return *this;
    m_flights = other.m_flights;
    m_entries = other.m_entries;
    m_hidden = other.m_hidden;
    m_clips = other.m_clips;
    m_positions = other.m_positions;
    m_dayKeys = other.m_dayKeys;
    m_monthKeys = other.m_monthKeys;
    m_placeKeys = other.m_placeKeys;
    m_models = other.m_models;
    m_modelKeys = other.m_modelKeys;
    m_modelOptions = other.m_modelOptions;
    m_search = other.m_search;
    m_searchStart = other.m_searchStart;
    m_searchBytes = other.m_searchBytes;
    m_searchByteStart = other.m_searchByteStart;
    m_searches.clear();
    // The rankings are changed in place by hides, so a copy gets its own.
    m_rankSources = other.m_rankSources;
    for (std::size_t sort = 0; sort < m_rankings.size(); ++sort) {
        const std::unique_ptr<Ranked>& theirs = other.m_rankings[sort];
        m_rankings[sort] = theirs ? std::make_unique<Ranked>(*theirs) : nullptr;
    }
    return *this;
}

void GalleryIndex::indexPositions()
{
    m_positions.clear();
    for (qsizetype i = 0; i < m_flights.size(); ++i)
        m_positions[m_flights.at(i).id].append(i);
}

void GalleryIndex::collectModelOptions()
{
    std::vector<bool> used(static_cast<std::size_t>(m_models.size()), false);
    for (const Entry& entry : m_entries)
        used[static_cast<std::size_t>(entry.modelKey)] = true;
    m_modelOptions.clear();
    for (qsizetype k = 0; k < m_models.size(); ++k) {
        if (used[static_cast<std::size_t>(k)] && !m_models.at(k).isEmpty())
            m_modelOptions.append(m_models.at(k));
    }
    std::sort(m_modelOptions.begin(), m_modelOptions.end()); // code-unit order: case-sensitive, no locale
}

namespace {

// Unsigned keys whose order is the values' order. A double has its sign bit flipped, and all its bits when
// negative; -0 is 0 first, as the two compare equal.
quint64 orderedBits(qint64 value)
{
    return static_cast<quint64>(value) ^ (quint64(1) << 63);
}

quint64 orderedBits(double value)
{
    const quint64 bits = std::bit_cast<quint64>(value + 0.0);
    return bits >> 63 ? ~bits : bits | (quint64(1) << 63);
}

// Items are a 32-bit key above a 32-bit position. Stable LSD radix sort by the key's low `bits` bits (the others
// are equal), at most eleven bits a pass; a digit that every item shares costs no pass.
void radixSortByKey(std::span<quint64> items, int bits, std::vector<quint64>& spare)
{
    if (bits <= 0 || items.size() < 2)
        return;
    constexpr int maxDigitBits = 11;
    const int passes = (bits + maxDigitBits - 1) / maxDigitBits;
    const int digitBits = (bits + passes - 1) / passes;
    const quint64 digitMask = (quint64(1) << digitBits) - 1;
    std::vector<std::size_t> counts(static_cast<std::size_t>(passes) << digitBits, 0);
    for (const quint64 item : items) {
        const quint64 key = item >> 32;
        for (int pass = 0; pass < passes; ++pass)
            ++counts[(static_cast<std::size_t>(pass) << digitBits) + (key >> (digitBits * pass) & digitMask)];
    }
    spare.resize(std::max(spare.size(), items.size()));
    std::span<quint64> from = items;
    std::span<quint64> to(spare.data(), items.size());
    for (int pass = 0; pass < passes; ++pass) {
        const auto starts =
            std::span(counts).subspan(static_cast<std::size_t>(pass) << digitBits, std::size_t(1) << digitBits);
        if (std::find(starts.begin(), starts.end(), items.size()) != starts.end())
            continue;
        std::size_t total = 0;
        for (std::size_t& start : starts)
            total += std::exchange(start, total);
        const int shift = 32 + digitBits * pass;
        for (const quint64 item : from)
            to[starts[item >> shift & digitMask]++] = item;
        std::swap(from, to);
    }
    if (from.data() != items.data())
        std::copy(from.begin(), from.end(), items.begin());
}

// Positions 0 … n-1 in the order of their keys, ties in position order, in the low 32 bits of `items`. The keys are
// sorted as eight-byte items by their 32 most significant varying bits (a sort of three passes at most, whatever the
// values), and only runs that share those and still differ are sorted again by the bits below. Keys are asked for
// again rather than kept: every array made here is fresh memory, whose first touch costs more than the asking.
template <typename KeyOf> void sortPositions(std::size_t n, KeyOf keyOf, std::vector<quint64>& items)
{
    quint64 low = std::numeric_limits<quint64>::max();
    quint64 high = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const quint64 key = keyOf(p);
        low = std::min(low, key);
        high = std::max(high, key);
    }
    const int width = n > 0 ? std::bit_width(high - low) : 0;
    const int shift = std::max(0, width - 32);
    items.resize(n);
    for (std::size_t p = 0; p < n; ++p)
        items[p] = (keyOf(p) - low) >> shift << 32 | p;
    std::vector<quint64> spare;
    radixSortByKey(items, width - shift, spare);
    const quint64 lowMask = (quint64(1) << shift) - 1;
    for (std::size_t first = 0; shift > 0 && first < n;) {
        std::size_t end = first + 1;
        while (end < n && items[end] >> 32 == items[first] >> 32)
            ++end;
        const std::span<quint64> run = std::span(items).subspan(first, end - first);
        first = end;
        if (run.size() == 1)
            continue;
        bool differ = false;
        for (quint64& item : run) {
            const quint64 p = item & 0xffffffffu;
            item = ((keyOf(p) - low) & lowMask) << 32 | p;
            differ = differ || item >> 32 != run.front() >> 32;
        }
        // Key and position in one number: sorting the numbers sorts by key and keeps ties in position order.
        if (differ && run.size() < 256)
            std::sort(run.begin(), run.end());
        else if (differ)
            radixSortByKey(run, shift, spare);
    }
}

// Positions in the sort order; ties keep the flights' order.
template <typename Sources> void sortedPositions(const Sources& sources, SortOrder sort, std::vector<quint64>& items)
{
    const std::size_t n = sources.records.size();
    // Undated flights sort as the distant past: just before the earliest date, so that they widen the keys' range
    // by one and not to the least qint64.
    qint64 undated = std::numeric_limits<qint64>::max();
    for (const qint64 date : sources.dates) {
        if (date != std::numeric_limits<qint64>::min())
            undated = std::min(undated, date);
    }
    undated = undated == std::numeric_limits<qint64>::min() ? undated : undated - 1;
    const auto date = [&](std::size_t p) {
        const qint64 value = sources.dates[p];
        return orderedBits(value == std::numeric_limits<qint64>::min() ? undated : value);
    };
    // Descending orders sort the complemented keys, which keeps ties in the flights' order.
    switch (sort) {
    case SortOrder::newest:
        return sortPositions(
            n, [&](std::size_t p) { return ~date(p); }, items);
    case SortOrder::oldest:
        return sortPositions(n, date, items);
    case SortOrder::longestPath:
        return sortPositions(
            n, [&](std::size_t p) { return ~orderedBits(sources.records[p].pathLength); }, items);
    case SortOrder::highestAltitude:
        return sortPositions(
            n, [&](std::size_t p) { return ~orderedBits(sources.altitudes[p]); }, items);
    case SortOrder::longestDuration:
        return sortPositions(
            n, [&](std::size_t p) { return ~orderedBits(sources.records[p].duration); }, items);
    }
    Q_UNREACHABLE();
}

} // namespace

const GalleryIndex::RankSources& GalleryIndex::rankSources() const
{
    RankSources& sources = m_rankSources;
    if (sources.records.size() == m_entries.size() && !sources.julianOfDay.empty())
        return sources;
    const std::size_t n = m_entries.size();
    sources.records.assign(n, RankSource{});
    sources.dates.resize(n);
    sources.altitudes.resize(n);
    sources.monthOfDay.assign(static_cast<std::size_t>(m_dayKeys.size()), 0);
    sources.julianOfDay.assign(static_cast<std::size_t>(m_dayKeys.size()), Ranked::noDay);
    for (std::size_t p = 0; p < n; ++p) {
        const Entry& e = m_entries[p];
        RankSource& s = sources.records[p];
        s.duration = e.duration;
        s.pathLength = e.pathLength;
        s.modelKey = e.modelKey;
        s.dayKey = e.dayKey;
        s.placeKey = e.placeKey;
        s.flags =
            static_cast<quint8>((m_hidden[p] ? Ranked::hiddenFlag : 0) | (m_clips[p] > 0 ? Ranked::clipsFlag : 0) |
                                static_cast<int>(e.tod) << Ranked::todShift);
        sources.dates[p] = e.hasDate ? e.sortDateMs : std::numeric_limits<qint64>::min();
        sources.altitudes[p] = e.altitude;
        // One day key stands for one day of one month; the unknown date (key 0) has neither.
        const auto day = static_cast<std::size_t>(e.dayKey);
        sources.monthOfDay[day] = e.monthKey;
        sources.julianOfDay[day] = e.hasDate ? e.julianDay : Ranked::noDay;
    }
    return sources;
}

const GalleryIndex::Ranked& GalleryIndex::ranked(SortOrder sort) const
{
    std::unique_ptr<Ranked>& slot = m_rankings[static_cast<std::size_t>(sort)];
    if (slot)
        return *slot;
    const RankSources& sources = rankSources();
    std::vector<quint64> items;
    sortedPositions(sources, sort, items);
    auto r = std::make_unique<Ranked>();
    const std::size_t n = items.size();
    r->order.resize(static_cast<qsizetype>(n));
    std::transform(items.begin(), items.end(), r->order.begin(),
                   [](quint64 item) { return static_cast<qsizetype>(item & 0xffffffffu); });
    std::vector<quint64>().swap(items);
    const qsizetype* const positions = r->order.constData();
    r->rankOf.resize(n);
    r->flags.resize(n);
    r->modelKey.resize(n);
    r->dayKey.resize(n);
    r->placeKey.resize(n);
    r->duration.resize(n);
    r->pathLength.resize(n);
    r->monthOfDay = sources.monthOfDay;
    r->julianOfDay = sources.julianOfDay;
    // Gathered in rank order, so that every column is written front to back; the flights' values are read at
    // positions that follow no pattern, so they are asked for a few ranks ahead.
    constexpr std::size_t ahead = 16;
    for (std::size_t rank = 0; rank < n; ++rank) {
        if (rank + ahead < n)
            __builtin_prefetch(&sources.records[static_cast<std::size_t>(positions[rank + ahead])]);
        const auto p = static_cast<std::size_t>(positions[rank]);
        const RankSource& s = sources.records[p];
        r->rankOf[p] = static_cast<qint32>(rank);
        r->flags[rank] = s.flags;
        r->modelKey[rank] = s.modelKey;
        r->dayKey[rank] = s.dayKey;
        r->placeKey[rank] = s.placeKey;
        r->duration[rank] = s.duration;
        r->pathLength[rank] = s.pathLength;
    }
    slot = std::move(r);
    return *slot;
}

void GalleryIndex::encodeSearchBytes()
{
    m_searchBytes.clear();
    m_searchByteStart.clear();
    if (!QStringView(m_search).isValidUtf16())
        return;
    std::vector<qsizetype> starts;
    starts.reserve(m_searchStart.size());
    qsizetype bytes = 0;
    qsizetype unit = 0;
    for (const qsizetype start : m_searchStart) {
        // Two halves of one pair in two texts: each text alone holds an unpaired surrogate.
        if (start > 0 && start < m_search.size() && m_search[start - 1].isHighSurrogate())
            return;
        for (; unit < start; ++unit) {
            const char16_t c = m_search[unit].unicode();
            bytes += c < 0x80 ? 1 : c < 0x800 || QChar::isSurrogate(c) ? 2 : 3;
        }
        starts.push_back(bytes);
    }
    m_searchBytes = m_search.toUtf8();
    m_searchByteStart = std::move(starts);
}

std::vector<quint8> GalleryIndex::searchMatches(const QString& query) const
{
    if (query.isEmpty())
        return std::vector<quint8>(m_entries.size(), 1);
    // Only the searches this query holds are of use: the way to it as it was typed.
    std::erase_if(m_searches, [&query](const Search& kept) { return !query.contains(kept.query); });
    if (!m_searches.empty() && m_searches.back().query == query)
        return m_searches.back().matches;
    constexpr std::size_t keptSearches = 16;
    if (m_searches.size() == keptSearches)
        m_searches.erase(m_searches.begin());
    // A text that holds the query holds every query it holds, so typing on looks only at the last one's matches.
    const std::vector<quint8>* within = m_searches.empty() ? nullptr : &m_searches.back().matches;
    m_searches.push_back({query, scan(query, within)});
    return m_searches.back().matches;
}

std::vector<quint8> GalleryIndex::scan(const QString& query, const std::vector<quint8>* within) const
{
    std::vector<quint8> matches(m_entries.size(), 0);
    const bool bytes = !m_searchByteStart.empty() && QStringView(query).isValidUtf16();
    const QByteArray needle = bytes ? query.toUtf8() : QByteArray();
    const auto holds = [&](std::size_t p) {
        if (!bytes)
            return searchText(static_cast<qsizetype>(p)).contains(query);
        const qsizetype start = m_searchByteStart[p];
        return memmem(m_searchBytes.constData() + start, std::size_t(m_searchByteStart[p + 1] - start),
                      needle.constData(), std::size_t(needle.size())) != nullptr;
    };
    // Text by text when few are left to look at; otherwise one search through them all.
    if (within && std::size_t(std::count(within->begin(), within->end(), 1)) * 4 < matches.size()) {
        for (std::size_t p = 0; p < matches.size(); ++p)
            matches[p] = (*within)[p] && holds(p) ? 1 : 0;
        return matches;
    }
    if (!bytes) {
        for (std::size_t p = 0; p < matches.size(); ++p)
            matches[p] = holds(p) ? 1 : 0;
        return matches;
    }
    // One search through all the texts at once instead of one call per flight, in UTF-8, where a valid needle
    // can only match whole characters, exactly where it matches in UTF-16. A match across the end of one text
    // into the next counts for neither.
    const char* const all = m_searchBytes.constData();
    const auto total = static_cast<std::size_t>(m_searchBytes.size());
    std::size_t p = 0;
    std::size_t from = 0;
    while (p < matches.size()) {
        const void* hit = memmem(all + from, total - from, needle.constData(), std::size_t(needle.size()));
        if (!hit)
            break;
        const auto at = static_cast<qsizetype>(static_cast<const char*>(hit) - all);
        while (m_searchByteStart[p + 1] <= at)
            ++p;
        const qsizetype end = m_searchByteStart[p + 1];
        if (at + needle.size() <= end) {
            matches[p] = 1;
            from = static_cast<std::size_t>(end);
            ++p;
        } else {
            from = static_cast<std::size_t>(at + 1);
        }
    }
    return matches;
}

std::optional<qint32> GalleryIndex::modelKey(const QString& trimmedModel) const
{
    const auto it = m_modelKeys.constFind(trimmedModel);
    if (it == m_modelKeys.constEnd())
        return std::nullopt;
    return *it;
}

void GalleryIndex::setHidden(const QSet<QString>& hiddenIDs)
{
    for (std::size_t p = 0; p < m_hidden.size(); ++p) {
        if (m_hidden[p])
            setRankFlag(p, Ranked::hiddenFlag, false);
    }
    std::fill(m_hidden.begin(), m_hidden.end(), false);
    for (const QString& id : hiddenIDs)
        setHidden(id, true);
}

void GalleryIndex::setHidden(const QString& id, bool hidden)
{
    for (const qsizetype position : m_positions.value(id)) {
        m_hidden[static_cast<std::size_t>(position)] = hidden;
        setRankFlag(static_cast<std::size_t>(position), Ranked::hiddenFlag, hidden);
    }
}

void GalleryIndex::setRankFlag(std::size_t position, quint8 flag, bool on)
{
    const auto set = [flag, on](quint8& flags) { flags = static_cast<quint8>(on ? flags | flag : flags & ~flag); };
    if (m_rankSources.records.size() == m_entries.size())
        set(m_rankSources.records[position].flags);
    for (const std::unique_ptr<Ranked>& ranking : m_rankings) {
        if (ranking)
            set(ranking->flags[static_cast<std::size_t>(ranking->rankOf[position])]);
    }
}

void GalleryIndex::setClipCounts(const QHash<QString, int>& counts)
{
    setClipsByPosition(clipsByPosition(m_flights, counts));
}

std::vector<int> GalleryIndex::clipsByPosition(const QList<Flight>& flights, const QHash<QString, int>& counts)
{
    std::vector<int> clips(static_cast<std::size_t>(flights.size()), 0);
    if (counts.isEmpty())
        return clips;
    for (qsizetype p = 0; p < flights.size(); ++p)
        clips[static_cast<std::size_t>(p)] = counts.value(flights.at(p).id, 0);
    return clips;
}

void GalleryIndex::setClipsByPosition(std::vector<int> clips)
{
    Q_ASSERT(clips.size() == m_entries.size());
    for (std::size_t p = 0; p < clips.size(); ++p) {
        if ((clips[p] > 0) != (m_clips[p] > 0))
            setRankFlag(p, Ranked::clipsFlag, clips[p] > 0);
    }
    m_clips = std::move(clips);
}

void GalleryIndex::setClipCount(const QString& id, int count)
{
    for (const qsizetype position : m_positions.value(id)) {
        const auto p = static_cast<std::size_t>(position);
        if ((count > 0) != (m_clips[p] > 0))
            setRankFlag(p, Ranked::clipsFlag, count > 0);
        m_clips[p] = count;
    }
}

void GalleryIndex::remove(const QString& id)
{
    const QList<qsizetype> gone = m_positions.value(id);
    if (gone.isEmpty())
        return;
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        const auto at = static_cast<std::size_t>(*it);
        m_flights.removeAt(*it);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
        m_hidden.erase(m_hidden.begin() + static_cast<std::ptrdiff_t>(at));
        m_clips.erase(m_clips.begin() + static_cast<std::ptrdiff_t>(at));
    }
    QString search;
    std::vector<qsizetype> starts;
    qsizetype next = 0;
    for (std::size_t p = 0; p + 1 < m_searchStart.size(); ++p) {
        if (next < gone.size() && static_cast<qsizetype>(p) == gone[next]) {
            ++next;
            continue;
        }
        starts.push_back(search.size());
        search += searchText(static_cast<qsizetype>(p));
    }
    starts.push_back(search.size());
    m_search = std::move(search);
    m_searchStart = std::move(starts);
    m_searches.clear();
    encodeSearchBytes();
    indexPositions();
    collectModelOptions();
    m_rankSources = {};
    m_rankings = {};
}
