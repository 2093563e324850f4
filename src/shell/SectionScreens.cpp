/*
 * Builds the screens that the main view and the gallery host. Each public `make…` function calls
 * one of the builders in the anonymous namespace with `DevSwitches::none()`. `mainViewScreens`
 * binds those same builders to the switches it is given and fills the `MainViewScreens` slots with
 * them. Both flight-player paths end in `makeGalleryPlayer`, which connects the report callbacks
 * to the player's signals. The story editor gets a store of its own, made in its loading state.
 */
#include "shell/SectionScreens.h"

#include "clips/ClipsBrowserView.h"
#include "core/DevSwitches.h"
#include "library/Flight.h"
#include "library/FlightFacts.h"
#include "library/StoryRecords.h"
#include "player/FlightPlayerView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/ReelsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QWidget* clipsSection(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated,
                      const DevSwitches& switches)
{
    auto* view = new ClipsBrowserView(std::move(client), std::move(onStoryCreated));
    // Only this switch reaches the Clips section; the view itself gets just the client and the
    // callback.
    view->setOpensFirstClip(switches.openFirstClip);
    return view;
}

QWidget* storiesSection(std::shared_ptr<const APIClient> client, const DevSwitches& switches)
{
    auto* list = new ReelsListView(std::move(client));
    // The switches go to the list's store, not to the view, so they act on what the store loads.
    list->store()->setSwitches(switches);
    return list;
}

QWidget* flightPlayer(const Flight& flight, std::shared_ptr<const APIClient> client, PlayerReports reports,
                      const DevSwitches& switches)
{
    FlightPlayerOptions options;
    // Only `markRange` comes from the switches; every other option keeps its default, and `close`
    // is set later from the reports.
    options.context.markRange = switches.markRange;
    return SectionScreens::makeGalleryPlayer(flight, std::move(client), std::move(reports), std::move(options));
}

QWidget* storyEditor(const ProjectSummary& summary, std::shared_ptr<const APIClient> client,
                     std::function<void()> close, const DevSwitches& switches)
{
    // The editor gets a new store made in its loading state, separate from the store of any
    // Stories list on screen.
    auto store = ReelsStore::makeLoading(std::move(client));
    store->setSwitches(switches);
    return new ReelDetailView(summary, std::move(store), std::move(close), u"‹ Back"_s);
}

} // namespace

QWidget* SectionScreens::makeClipsSection(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated)
{
    return clipsSection(std::move(client), std::move(onStoryCreated), DevSwitches::none());
}

QWidget* SectionScreens::makeStoriesSection(std::shared_ptr<const APIClient> client)
{
    return storiesSection(std::move(client), DevSwitches::none());
}

QWidget* SectionScreens::makeFlightPlayer(const Flight& flight, std::shared_ptr<const APIClient> client,
                                          PlayerReports reports)
{
    return flightPlayer(flight, std::move(client), std::move(reports), DevSwitches::none());
}

QWidget* SectionScreens::makeGalleryPlayer(const Flight& flight, std::shared_ptr<const APIClient> client,
                                           PlayerReports reports, FlightPlayerOptions options)
{
    // Any close action already in `options` is overwritten, even when `reports.close` is empty.
    options.close = std::move(reports.close);
    auto* player = new FlightPlayerView(flight, std::move(client), std::move(options));
    // The player is the connection's context, so the callbacks stop when it is destroyed; empty
    // callbacks are never connected.
    if (reports.clipsCounted)
        QObject::connect(player, &FlightPlayerView::userClipsChanged, player, std::move(reports.clipsCounted));
    if (reports.flightGone)
        QObject::connect(player, &FlightPlayerView::flightGone, player, std::move(reports.flightGone));
    return player;
}

QWidget* SectionScreens::makeStoryEditor(const ProjectSummary& summary, std::shared_ptr<const APIClient> client,
                                         std::function<void()> close)
{
    return storyEditor(summary, std::move(client), std::move(close), DevSwitches::none());
}

MainViewScreens SectionScreens::mainViewScreens(const DevSwitches& switches)
{
    using namespace std::placeholders;
    MainViewScreens screens;
    // `std::bind` keeps its own copy of `switches` made here, so later changes to the caller's
    // switches do not reach these factories; `_1` and `_2` pass the client and the story-created
    // callback through.
    screens.clips = std::bind(&clipsSection, _1, _2, switches);
    screens.stories = std::bind(&storiesSection, _1, switches);
    screens.gallery.player = std::bind(&flightPlayer, _1, _2, _3, switches);
    screens.gallery.storyEditor = std::bind(&storyEditor, _1, _2, _3, switches);
    screens.gallery.openFilters = switches.openFilters;
    return screens;
}
