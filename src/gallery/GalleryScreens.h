#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class APIClient;
class GalleryModel;
struct Flight;
struct ProjectSummary;

// A stand-in screen: its name centred (also its object name), a detail line, and with `close` a back button
// that the Escape key presses too.
QWidget* makeStandInScreen(const QString& name, const QString& detail, std::function<void()> close = {});

// The gallery's map layout.
QWidget* makeGalleryMap(GalleryModel& model);

// What the player of a flight opened from the gallery tells the gallery, so that its cards follow what the pilot did
// there without a reload. Whoever makes the player connects it to these; any may be empty.
struct PlayerReports {
    std::function<void()> close; // back to the gallery as it was
    // The number of the pilot's own clips, each time the flight's clip list was read or saved.
    std::function<void(const QString& flightId, int count)> clipsCounted;
    // The server no longer has the flight.
    std::function<void(const QString& flightId)> flightGone;
};

// What the gallery makes of its destinations; `close` returns to the gallery as it was. The player and the story
// editor belong to other folders, which the shell puts in: until then each is a stand-in of its name.
struct GalleryScreens {
    std::function<QWidget*(const Flight&, std::shared_ptr<const APIClient>, PlayerReports)> player =
        [](const Flight&, std::shared_ptr<const APIClient>, PlayerReports reports) {
            return makeStandInScreen(QStringLiteral("FlightPlayerView"), {}, std::move(reports.close));
        };
    std::function<QWidget*(const ProjectSummary&, std::shared_ptr<const APIClient>, std::function<void()> close)>
        storyEditor = [](const ProjectSummary&, std::shared_ptr<const APIClient>, std::function<void()> close) {
            return makeStandInScreen(QStringLiteral("ReelDetailView"), {}, std::move(close));
        };
    std::function<QWidget*(GalleryModel&)> map = &makeGalleryMap;
    bool openFilters = false; // the developer switch that opens the filter popover as the bar shows
};
