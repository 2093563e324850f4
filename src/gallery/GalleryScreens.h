#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class APIClient;
class GalleryModel;
struct Flight;
struct ProjectSummary;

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
// editor belong to other folders, which the shell puts in.
struct GalleryScreens {
    std::function<QWidget*(const Flight&, std::shared_ptr<const APIClient>, PlayerReports)> player;
    std::function<QWidget*(const ProjectSummary&, std::shared_ptr<const APIClient>, std::function<void()> close)>
        storyEditor;
    std::function<QWidget*(GalleryModel&)> map = &makeGalleryMap;
    bool openFilters = false; // the developer switch that opens the filter popover as the bar shows
};
