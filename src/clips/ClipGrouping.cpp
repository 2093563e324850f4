#include "clips/ClipGrouping.h"

#include "app/ClockFormat.h"
#include "library/APIClient.h"

#include <QDate>
#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ClipGrouping {

namespace {

constexpr auto filterLabels = std::to_array<Named<ClipsFilter>>({
    {ClipsFilter::all, u"All"},
    {ClipsFilter::mine, u"Yours"},
    {ClipsFilter::suggested, u"Suggested"},
});
constexpr auto groupModeLabels = std::to_array<Named<ClipsGroupMode>>({
    {ClipsGroupMode::place, u"Place"},
    {ClipsGroupMode::month, u"Month"},
    {ClipsGroupMode::flat, u"All"},
});

} // namespace

QString name(ClipsFilter filter)
{
    return EnumText::text(filterNames, filter);
}

QString name(ClipsGroupMode mode)
{
    return EnumText::text(groupModeNames, mode);
}

QString label(ClipsFilter filter)
{
    return EnumText::text(filterLabels, filter);
}

QString label(ClipsGroupMode mode)
{
    return EnumText::text(groupModeLabels, mode);
}

ClipsFilter filterFromName(const QString& text)
{
    return EnumText::value(filterNames, text).value_or(ClipsFilter::all);
}

ClipsGroupMode groupModeFromName(const QString& text)
{
    return EnumText::value(groupModeNames, text).value_or(ClipsGroupMode::place);
}

QList<qsizetype> filtered(const ClipPoolIndex& pool, ClipsFilter filter)
{
    QList<qsizetype> shown;
    const qsizetype count = pool.suggested.size();
    shown.reserve(filter == ClipsFilter::all         ? count
                  : filter == ClipsFilter::suggested ? pool.suggestedCount
                                                     : count - pool.suggestedCount);
    for (qsizetype i = 0; i < count; ++i) {
        if (filter == ClipsFilter::all || (filter == ClipsFilter::suggested) == pool.suggested[i])
            shown.append(i);
    }
    return shown;
}

QByteArray textOrderKey(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toUtf8();
}

namespace {

// Whether the first `count` characters of a text are single code units: plain ASCII other than CR (which
// joins a following LF), followed by an ASCII unit or the end, so that nothing combines with the last of them.
bool asciiPrefix(const QString& text, int count)
{
    const qsizetype end = std::min<qsizetype>(text.size(), count + 1);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x80 || unit == u'\r')
            return false;
    }
    return true;
}

} // namespace

QString leadingCharacters(const QString& text, int count)
{
    if (asciiPrefix(text, count))
        return text.left(count);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

int characterCount(const QString& text, int limit)
{
    if (asciiPrefix(text, limit))
        return int(std::min<qsizetype>(text.size(), limit + 1));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int counted = 0;
    while (counted <= limit && finder.toNextBoundary() >= 0)
        ++counted;
    return counted;
}

QString monthLabel(const QString& key, const QLocale& locale)
{
    if (characterCount(key, 7) != 7)
        return u"Unknown date"_s;
    const QDate month = QDate::fromString(key, u"yyyy-MM"_s);
    return month.isValid() ? locale.toString(month, u"MMMM yyyy"_s) : key;
}

double clipLength(const PoolClip& clip)
{
    const double length = clip.end - clip.start;
    return length > 0 ? length : 0;
}

QString footageSummary(qsizetype count, double totalSeconds)
{
    return QString::number(count) + (count == 1 ? u" clip"_s : u" clips"_s) + u" · "_s + formatClock(totalSeconds) +
           u" of footage"_s;
}

QString durationPill(const PoolClip& clip)
{
    const double rounded = std::round(clipLength(clip));
    return (rounded < 1e15 ? QString::number(qint64(rounded)) : QString::number(rounded, 'f', 0)) + u's';
}

QString poolSummary(const ClipPoolIndex& pool)
{
    const qsizetype places = pool.namedPlaces;
    return QString::number(pool.suggested.size()) + u" clips · "_s + QString::number(pool.suggestedCount) +
           u" suggested · "_s + QString::number(places) + (places == 1 ? u" place"_s : u" places"_s);
}

QString placeDateLine(const PoolClip& clip)
{
    const QString place = clip.place ? *clip.place : u"Unknown place"_s;
    return place + u" · "_s + (clip.date ? leadingCharacters(*clip.date, 10) : QString());
}

QString tileTitle(const PoolClip& clip)
{
    return clip.label.isEmpty() ? u"(no label)"_s : clip.label;
}

QString spokenTile(const PoolClip& clip)
{
    QStringList parts{tileTitle(clip), clip.place.value_or(u"Unknown place"_s)};
    if (const QString day = clip.dateText(); !day.isEmpty())
        parts << day;
    const QString seconds = durationPill(clip).chopped(1);
    parts << seconds + (seconds == u"1"_s ? u" second"_s : u" seconds"_s);
    return parts.join(u", "_s);
}

QString thumbnailPath(const PoolClip& clip)
{
    return clip.thumb ? *clip.thumb : APIClient::thumbPath(clip.flightId);
}

namespace {

// Gives each distinct key a number, in order of first appearance.
class KeyNumbers {
public:
    qint32 number(const QString& key, QStringList& keys)
    {
        // Neighbours in pool order mostly share their key, often the very same text: the last one is checked
        // before the table, by address first.
        if (m_last >= 0 && ((keys[m_last].constData() == key.constData() && keys[m_last].size() == key.size()) ||
                            keys[m_last] == key))
            return m_last;
        auto found = m_numbers.constFind(key);
        if (found == m_numbers.constEnd()) {
            found = m_numbers.insert(key, qint32(keys.size()));
            keys.append(key);
        }
        return m_last = *found;
    }

private:
    QHash<QString, qint32> m_numbers;
    qint32 m_last = -1;
};

QList<QByteArray> orderKeys(const QStringList& keys)
{
    QList<QByteArray> out;
    out.reserve(keys.size());
    for (const QString& key : keys)
        out.append(textOrderKey(key));
    return out;
}

// The month key of a date: its first seven characters. Neighbours in pool order mostly share their date (a
// flight's clips) or at least their month, so a date is read only when it is not the previous one, and copied
// only when its month is not the previous one's.
class MonthKeys {
public:
    // Valid until the next call: a copy would count references on every clip.
    const QString& key(const std::optional<QString>& date)
    {
        if (!date)
            return m_none;
        if (m_lastDate && m_lastDate->isSharedWith(*date))
            return m_last;
        m_lastDate = &*date;
        if (asciiPrefix(*date, 7)) {
            const QStringView key = QStringView(*date).left(7);
            if (key != m_last)
                m_last = key.toString();
            return m_last;
        }
        return m_last = leadingCharacters(*date, 7);
    }

private:
    const QString* m_lastDate = nullptr; // in the pool, which outlives this
    QString m_last;
    const QString m_none;
};

// The groups of the shown clips by their key numbers (`keyOf` numbers the clips in the pool), ordered by
// `before` over the key numbers: each group's clips in the order of the shown list, and their footage.
template <typename Before>
QList<ClipGroup> bucket(const ClipPoolIndex& pool, const QList<qsizetype>& shown, const QList<qint32>& keyOf,
                        const QStringList& keys, Before before)
{
    QList<qsizetype> counts(keys.size(), 0);
    QList<qint32> present; // in order of first appearance, which decides between keys of one text order
    for (qsizetype at : shown)
        if (++counts[keyOf[at]] == 1)
            present.append(keyOf[at]);
    std::stable_sort(present.begin(), present.end(), [&](qint32 a, qint32 b) { return before(a, b, counts); });
    QList<qint32> groupOf(keys.size(), -1);
    QList<ClipGroup> out;
    out.reserve(present.size());
    for (qint32 key : present) {
        groupOf[key] = qint32(out.size());
        out.append(ClipGroup{keys[key], keys[key], {}, {}});
        out.last().items.reserve(counts[key]);
    }
    QList<double> footage(out.size(), 0.0);
    for (qsizetype position = 0; position < shown.size(); ++position) {
        const qint32 group = groupOf[keyOf[shown[position]]];
        out[group].items.append(position);
        footage[group] += pool.length[shown[position]];
    }
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].summary = footageSummary(out[i].items.size(), footage[i]);
    return out;
}

} // namespace

ClipPoolIndex indexPool(const QList<PoolClip>& all)
{
    ClipPoolIndex pool;
    const qsizetype count = all.size();
    pool.suggested.reserve(count);
    pool.place.reserve(count);
    pool.month.reserve(count);
    pool.length.reserve(count);
    KeyNumbers places;
    KeyNumbers months;
    QList<bool> named;
    const QString unknownPlace = u"Unknown place"_s;
    MonthKeys monthOf;
    // The date texts lie wherever the decoder put them, in no order the pool's has: each is asked for a few
    // clips ahead of its reading.
    constexpr qsizetype ahead = 8;
    for (qsizetype i = 0; i < count; ++i) {
        if (i + ahead < count && all[i + ahead].date)
            __builtin_prefetch(all[i + ahead].date->constData());
        const PoolClip& clip = all[i];
        const bool suggested = clip.isAuto.value_or(false);
        pool.suggested.append(suggested);
        pool.suggestedCount += suggested ? 1 : 0;
        const qint32 place = places.number(clip.place ? *clip.place : unknownPlace, pool.placeKeys);
        pool.place.append(place);
        if (clip.place) {
            named.resize(pool.placeKeys.size(), false);
            if (!named[place]) {
                named[place] = true;
                ++pool.namedPlaces;
            }
        }
        pool.month.append(months.number(monthOf.key(clip.date), pool.monthKeys));
        pool.length.append(clipLength(clip));
    }
    pool.placeOrder = orderKeys(pool.placeKeys);
    pool.monthOrder = orderKeys(pool.monthKeys);
    return pool;
}

QList<ClipGroup> groups(const ClipPoolIndex& pool, const QList<qsizetype>& shown, ClipsGroupMode mode,
                        const QLocale& locale)
{
    if (mode == ClipsGroupMode::flat) {
        ClipGroup group{u"all"_s, u"All clips"_s, {}, {}};
        group.items.reserve(shown.size());
        double total = 0;
        for (qsizetype position = 0; position < shown.size(); ++position) {
            group.items.append(position);
            total += pool.length[shown[position]];
        }
        group.summary = footageSummary(group.items.size(), total);
        return {std::move(group)};
    }
    if (mode == ClipsGroupMode::place) {
        // More clips first, then by the keys' text order.
        return bucket(pool, shown, pool.place, pool.placeKeys, [&pool](qint32 a, qint32 b, const auto& counts) {
            return counts[a] != counts[b] ? counts[a] > counts[b] : pool.placeOrder[a] < pool.placeOrder[b];
        });
    }
    QList<ClipGroup> out = bucket(pool, shown, pool.month, pool.monthKeys, [&pool](qint32 a, qint32 b, const auto&) {
        return pool.monthOrder[a] > pool.monthOrder[b];
    });
    for (ClipGroup& group : out)
        group.label = monthLabel(group.id, locale);
    return out;
}

} // namespace ClipGrouping
