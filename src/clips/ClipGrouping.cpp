#include "clips/ClipGrouping.h"

#include "player/ClockFormat.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ClipGrouping {

QString name(ClipsFilter filter)
{
    switch (filter) {
    case ClipsFilter::all:
        return u"all"_s;
    case ClipsFilter::mine:
        return u"mine"_s;
    case ClipsFilter::suggested:
        return u"suggested"_s;
    }
    return u"all"_s;
}

QString name(ClipsGroupMode mode)
{
    switch (mode) {
    case ClipsGroupMode::place:
        return u"place"_s;
    case ClipsGroupMode::month:
        return u"month"_s;
    case ClipsGroupMode::flat:
        return u"flat"_s;
    }
    return u"place"_s;
}

QString label(ClipsFilter filter)
{
    switch (filter) {
    case ClipsFilter::all:
        return u"All"_s;
    case ClipsFilter::mine:
        return u"Yours"_s;
    case ClipsFilter::suggested:
        return u"Suggested"_s;
    }
    return {};
}

QString label(ClipsGroupMode mode)
{
    switch (mode) {
    case ClipsGroupMode::place:
        return u"Place"_s;
    case ClipsGroupMode::month:
        return u"Month"_s;
    case ClipsGroupMode::flat:
        return u"All"_s;
    }
    return {};
}

ClipsFilter filterFromName(const QString& text)
{
    for (ClipsFilter filter : filters)
        if (name(filter) == text)
            return filter;
    return ClipsFilter::all;
}

ClipsGroupMode groupModeFromName(const QString& text)
{
    for (ClipsGroupMode mode : groupModes)
        if (name(mode) == text)
            return mode;
    return ClipsGroupMode::place;
}

QList<qsizetype> filtered(const QList<PoolClip>& all, ClipsFilter filter)
{
    QList<qsizetype> shown;
    shown.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const bool suggested = all[i].isAuto.value_or(false);
        if (filter == ClipsFilter::all || (filter == ClipsFilter::suggested) == suggested)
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

QString poolSummary(const QList<PoolClip>& all)
{
    qsizetype suggested = 0;
    QSet<QString> places;
    for (const PoolClip& clip : all) {
        if (clip.isAuto.value_or(false))
            ++suggested;
        if (clip.place)
            places.insert(*clip.place);
    }
    return QString::number(all.size()) + u" clips · "_s + QString::number(suggested) + u" suggested · "_s +
           QString::number(places.size()) + (places.size() == 1 ? u" place"_s : u" places"_s);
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

QString thumbnailPath(const PoolClip& clip)
{
    return clip.thumb ? *clip.thumb : u"flights/"_s + clip.flightId + u"/thumb.jpg"_s;
}

namespace {

QString groupKey(const PoolClip& clip, ClipsGroupMode mode)
{
    if (mode == ClipsGroupMode::place)
        return clip.place ? *clip.place : u"Unknown place"_s;
    return clip.date ? leadingCharacters(*clip.date, 7) : QString();
}

// Groups in order of first appearance, each key's clips in the order of the shown list.
QList<ClipGroup> collect(const QList<PoolClip>& all, const QList<qsizetype>& shown, ClipsGroupMode mode)
{
    QList<ClipGroup> out;
    QHash<QString, qsizetype> byKey;
    for (qsizetype position = 0; position < shown.size(); ++position) {
        QString key = groupKey(all[shown[position]], mode);
        auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            found = byKey.insert(key, out.size());
            out.append(ClipGroup{key, key, {}, {}});
        }
        out[*found].items.append(position);
    }
    return out;
}

} // namespace

QList<ClipGroup> groups(const QList<PoolClip>& all, const QList<qsizetype>& shown, ClipsGroupMode mode,
                        const QLocale& locale)
{
    QList<ClipGroup> out;
    if (mode == ClipsGroupMode::flat) {
        ClipGroup group{u"all"_s, u"All clips"_s, {}, {}};
        group.items.reserve(shown.size());
        for (qsizetype position = 0; position < shown.size(); ++position)
            group.items.append(position);
        out.append(std::move(group));
    } else {
        out = collect(all, shown, mode);
        // Each key normalised once, then the groups ordered by their keys.
        QList<std::pair<QByteArray, qsizetype>> keyed;
        keyed.reserve(out.size());
        for (qsizetype i = 0; i < out.size(); ++i)
            keyed.append({textOrderKey(out[i].id), i});
        if (mode == ClipsGroupMode::place) {
            std::stable_sort(keyed.begin(), keyed.end(), [&out](const auto& a, const auto& b) {
                const qsizetype countA = out[a.second].items.size();
                const qsizetype countB = out[b.second].items.size();
                return countA != countB ? countA > countB : a.first < b.first;
            });
        } else {
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
        }
        QList<ClipGroup> sorted;
        sorted.reserve(out.size());
        for (const auto& [key, index] : keyed)
            sorted.append(std::move(out[index]));
        out = std::move(sorted);
        if (mode == ClipsGroupMode::month)
            for (ClipGroup& group : out)
                group.label = monthLabel(group.id, locale);
    }
    for (ClipGroup& group : out) {
        double total = 0;
        for (qsizetype position : group.items)
            total += clipLength(all[shown[position]]);
        group.summary = footageSummary(group.items.size(), total);
    }
    return out;
}

} // namespace ClipGrouping
