#pragma once

#include "library/StoryRecords.h"

#include <QList>
#include <QString>
#include <optional>

class ReelsStore;

// What the stories list and its cards work out from the store: the hub filters, the counts line, a card's
// cover, duration and state line. Pure; recomputed at each build.
namespace StoryCardFacts {

struct HubFilter {
    QString key;
    QString label;
};
// "all", "drafts", "video", "shared", "unshared", in chip order.
const QList<HubFilter>& hubFilters();
inline const QString hubFilterKey = QStringLiteral("storyHubFilter");

// Any value other than the four filters keeps every story.
bool matchesHubFilter(const ReelsStore& store, const ProjectSummary& summary, const QString& filter);
QList<ProjectSummary> filteredSummaries(const ReelsStore& store, const QString& filter);

// "3 stories · 5 completed"; "" without stories.
QString countsLine(const ReelsStore& store);

// The pool clip named by the story's cover (an absent clip id counts as ""), or none.
std::optional<PoolClip> coverClip(const ProjectSummary& summary, const QList<PoolClip>& pool);
// The cover clip's thumb, else "flights/<flightId>/thumb.jpg" of the cover, else none.
std::optional<QString> thumbPath(const ProjectSummary& summary, const std::optional<PoolClip>& cover);

// "%d:%02d" of whole seconds; a dash for a duration that is not finite or beyond 64-bit seconds.
QString durationText(double seconds);

struct StateLine {
    enum class Kind { empty, draft, videos };
    Kind kind = Kind::draft;
    QString text; // "empty — add clips", "draft — no video yet", "1 video", "3 videos"
    bool shared = false;
    bool stale = false;
};
StateLine stateLine(const ReelsStore& store, const ProjectSummary& summary);

} // namespace StoryCardFacts
