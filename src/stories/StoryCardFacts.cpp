/*
 * Works out from a ReelsStore what the stories list and its cards show: which entries a hub filter
 * keeps, the counts line, a card's cover clip and thumbnail path, its duration text and its state
 * line. Every function reads the store's lists without changing them. A story's renders come from
 * rendersFor(), and "shared" always means hasShare() for the story.
 */
#include "stories/StoryCardFacts.h"

#include "app/ClockFormat.h"
#include "library/APIClient.h"
#include "stories/ReelsStore.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace StoryCardFacts {

const QList<HubFilter>& hubFilters()
{
    // Built once on first call and returned by reference; the order here is the chip order.
    static const QList<HubFilter> filters{{u"all"_s, u"All"_s},
                                          {u"drafts"_s, u"Drafts"_s},
                                          {u"video"_s, u"Has video"_s},
                                          {u"shared"_s, u"Shared"_s},
                                          {u"unshared"_s, u"Not shared yet"_s}};
    return filters;
}

// Drafts and videos are split by render count alone, not by clip count. Unshared needs at least
// one render and no link, so a story without video is neither shared nor unshared.
bool matchesHubFilter(const ReelsStore& store, const ProjectSummary& summary, const QString& filter)
{
    const qsizetype videos = store.rendersFor(summary.id).size();
    if (filter == u"drafts")
        return videos == 0;
    if (filter == u"video")
        return videos != 0;
    if (filter == u"shared")
        return store.hasShare(summary.id);
    if (filter == u"unshared")
        return videos != 0 && !store.hasShare(summary.id);
    return true;
}

QList<ProjectSummary> filteredSummaries(const ReelsStore& store, const QString& filter)
{
    QList<ProjectSummary> kept;
    for (const ProjectSummary& summary : store.summaries())
        if (matchesHubFilter(store, summary, filter))
            kept.append(summary);
    return kept;
}

QString countsLine(const ReelsStore& store)
{
    const qsizetype stories = store.summaries().size();
    if (stories == 0)
        return {};
    // Three entries and five renders give "3 stories · 5 completed"; one entry and no renders give
    // "1 story".
    QString line = QString::number(stories) + (stories == 1 ? u" story"_s : u" stories"_s);
    if (!store.renders().isEmpty())
        line += u" · "_s + QString::number(store.renders().size()) + u" completed"_s;
    return line;
}

std::optional<PoolClip> coverClip(const ProjectSummary& summary, const QList<PoolClip>& pool)
{
    // A cover needs a flight id; a cover without one names no clip.
    if (!summary.cover || !summary.cover->flightId)
        return std::nullopt;
    // An absent clip id on either side compares as "", so a cover without clip id matches a pool
    // clip without one from the same flight.
    const QString clipId = summary.cover->clipId.value_or(QString());
    for (const PoolClip& clip : pool)
        if (clip.flightId == *summary.cover->flightId && clip.clipId.value_or(QString()) == clipId)
            return clip;
    return std::nullopt;
}

std::optional<QString> thumbPath(const ProjectSummary& summary, const std::optional<PoolClip>& cover)
{
    if (cover && cover->thumb)
        return cover->thumb;
    // Falls back to the flight's own thumbnail when the pool has no matching clip or the clip has
    // no thumb.
    if (summary.cover && summary.cover->flightId) {
        QString path = APIClient::thumbPath(*summary.cover->flightId);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

QString durationText(double seconds)
{
    // 2^63 as a double: anything at or beyond it cannot be held as whole seconds.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= limit)
        return u"–"_s;
    return formatClock(seconds);
}

StateLine stateLine(const ReelsStore& store, const ProjectSummary& summary)
{
    const QList<RenderEntry> videos = store.rendersFor(summary.id);
    // A story with no clips reads "empty" even when it still has renders.
    if (summary.count == 0)
        return {StateLine::Kind::empty, u"empty — add clips"_s};
    if (videos.isEmpty())
        return {StateLine::Kind::draft, u"draft — no video yet"_s};
    StateLine line{StateLine::Kind::videos,
                   QString::number(videos.size()) + (videos.size() == 1 ? u" video"_s : u" videos"_s)};
    line.shared = store.hasShare(summary.id);
    // Stale is read from the first render in the store's order, the same one the cards treat as
    // the latest.
    line.stale = videos.first().stale.value_or(false);
    return line;
}

} // namespace StoryCardFacts
