/*
 * Widget-free helpers for the story editor. They match an item to its pool clip and decide a
 * story's orientation by majority. They also build the short texts shown for items and clips, pick
 * thumbnail paths, filter clips by a typed search and reorder the cut list.
 */
#include "stories/StoryEditorFacts.h"

#include "app/ClockFormat.h"
#include "core/Text.h"
#include "library/APIClient.h"
#include "stories/ReelModel.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace StoryEditorFacts {

std::optional<PoolClip> poolClipFor(const ReelItem& item, const QList<PoolClip>& pool)
{
    // When several clips match, pool order decides: the first one wins, returned as a copy.
    for (const PoolClip& clip : pool)
        if (ReelModel::matches(item, clip))
            return clip;
    return std::nullopt;
}

bool storyVertical(const QList<ReelItem>& items, const QList<PoolClip>& pool)
{
    if (items.isEmpty())
        return false;
    qsizetype vertical = 0;
    for (const ReelItem& item : items) {
        const std::optional<PoolClip> clip = poolClipFor(item, pool);
        if (clip && clip->vertical.value_or(false))
            ++vertical;
    }
    // Integer halving makes this a strict majority: 2 of 3 vertical gives 2 > 1, true, while 1 of
    // 2 gives 1 > 1, false. Unmatched items count as not vertical.
    return vertical > items.size() / 2;
}

QString placeDateLine(const PoolClip& clip)
{
    QStringList parts;
    if (clip.place && !clip.place->isEmpty())
        parts << *clip.place;
    if (const QString date = clip.dateText(); !date.isEmpty())
        parts << date;
    return parts.join(u" · "_s);
}

QString subtitle(const ReelItem& item, const std::optional<PoolClip>& clip)
{
    if (!clip)
        return item.flightId.value_or(QString());
    return placeDateLine(*clip);
}

QString trimText(double start, double end)
{
    // A reversed range still shows its raw start and end, but the length is clamped: start 8, end
    // 5 gives a length of 0.
    return formatClock(start) + u" → "_s + formatClock(end) + u"  ·  "_s + formatClock(std::max(0.0, end - start));
}

QString countText(qsizetype count, double totalSeconds)
{
    return QString::number(count) + u" · "_s + formatClock(totalSeconds);
}

QString durationText(double start, double end)
{
    return formatClock(std::max(0.0, end - start));
}

QString thumbPath(const ReelItem& item, const std::optional<PoolClip>& clip)
{
    if (clip && clip->thumb)
        return *clip->thumb;
    return APIClient::thumbPath(item.flightId.value_or(QString()));
}

QString thumbPath(const PoolClip& clip)
{
    return clip.thumb ? *clip.thumb : APIClient::thumbPath(clip.flightId);
}

QString searchQuery(const QString& typed)
{
    return Text::trimSpacesAndTabs(typed.toLower());
}

bool matchesSearch(const PoolClip& clip, const QString& query)
{
    if (query.isEmpty())
        return true;
    // Place and date join the label with single spaces, so a query that spans two of them, with
    // one space between, can still match.
    const QString text = clip.label + u' ' + clip.place.value_or(QString()) + u' ' + clip.dateText();
    return text.toLower().contains(query);
}

QList<ReelItem> moveByOffsets(const QList<ReelItem>& items, QList<int> from, int to)
{
    std::sort(from.begin(), from.end());
    from.erase(std::unique(from.begin(), from.end()), from.end());
    // Sorting and removing duplicates first means a row listed twice is moved once; negative or
    // past-the-end rows are dropped here.
    from.removeIf([&](int i) { return i < 0 || i >= items.size(); });
    to = std::clamp(to, 0, int(items.size()));
    QList<ReelItem> moved;
    QList<ReelItem> rest;
    int insertAt = to;
    for (int i = 0; i < items.size(); ++i) {
        if (from.contains(i)) {
            moved.append(items.at(i));
            // Once removed, each moved row that stood before `to` pulls the target back by one.
            // For items A B C D, from {0, 2} and to 3, the rest is B D and insertAt becomes 1,
            // giving B A C D.
            if (i < to)
                --insertAt;
        } else {
            rest.append(items.at(i));
        }
    }
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(insertAt + i, moved.at(i));
    return rest;
}

} // namespace StoryEditorFacts
