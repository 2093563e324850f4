#pragma once

#include "gallery/GalleryScreens.h"

#include <QWidget>
#include <functional>
#include <memory>

class APIClient;
struct DevSwitches;
struct Flight;
struct FlightPlayerOptions;
struct ProjectSummary;

// The screens that the main view and the gallery host but other folders bring: one function each, so the
// main view and the gallery name no widget class of theirs and tests can put their own in.
namespace SectionScreens {

// The Clips section; `onStoryCreated` switches the main view to Stories.
QWidget* makeClipsSection(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated);
// The Stories section, the root of its own navigation.
QWidget* makeStoriesSection(std::shared_ptr<const APIClient> client);
// The player of a flight opened from the gallery, shown inside the gallery under the section bar; its back button
// returns to the gallery as it was, and what the pilot changes there reaches the gallery's cards.
QWidget* makeFlightPlayer(const Flight& flight, std::shared_ptr<const APIClient> client, PlayerReports reports);
// The same player made with `options` (whose close action the reports' replaces).
QWidget* makeGalleryPlayer(const Flight& flight, std::shared_ptr<const APIClient> client, PlayerReports reports,
                           FlightPlayerOptions options);
// The story editor of a story made by an auto-story, shown inside the gallery like the player.
QWidget* makeStoryEditor(const ProjectSummary& summary, std::shared_ptr<const APIClient> client,
                         std::function<void()> close);

} // namespace SectionScreens

// What the main view makes of its sections.
struct MainViewScreens {
    std::function<QWidget*(std::shared_ptr<const APIClient>, std::function<void()>)> clips =
        &SectionScreens::makeClipsSection;
    std::function<QWidget*(std::shared_ptr<const APIClient>)> stories = &SectionScreens::makeStoriesSection;
    GalleryScreens gallery{.player = &SectionScreens::makeFlightPlayer,
                           .storyEditor = &SectionScreens::makeStoryEditor};
};

namespace SectionScreens {
// The sections as the application makes them, opened as the developer switches ask.
MainViewScreens mainViewScreens(const DevSwitches& switches);
} // namespace SectionScreens
