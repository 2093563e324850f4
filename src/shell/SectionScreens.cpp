#include "shell/SectionScreens.h"

#include "clips/ClipsBrowserView.h"
#include "library/Flight.h"
#include "library/FlightFacts.h"
#include "library/StoryRecords.h"
#include "player/FlightPlayerView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/ReelsStore.h"

using namespace Qt::Literals::StringLiterals;

QWidget* SectionScreens::makeClipsSection(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated)
{
    return new ClipsBrowserView(std::move(client), std::move(onStoryCreated));
}

QWidget* SectionScreens::makeStoriesSection(std::shared_ptr<const APIClient> client)
{
    return new ReelsListView(std::move(client));
}

QWidget* SectionScreens::makeFlightPlayer(const Flight& flight, std::shared_ptr<const APIClient> client,
                                          std::function<void()> close)
{
    FlightPlayerOptions options;
    options.close = std::move(close);
    return new FlightPlayerView(flight, std::move(client), std::move(options));
}

QWidget* SectionScreens::makeStoryEditor(const ProjectSummary& summary, std::shared_ptr<const APIClient> client,
                                         std::function<void()> close)
{
    return new ReelDetailView(summary, ReelsStore::makeLoading(std::move(client)), std::move(close), u"‹ Back"_s);
}
