#pragma once

#include <QRectF>
#include <QSizeF>

// Where the player screen puts its sections, from the window's size, the mode and what the flight has. Pure
// geometry: heights of the sections that size themselves come in, frames go out; an empty frame means the
// section is not shown in that layout.
namespace PlayerLayout {

enum class Kind {
    stacked,    // marking, window not wider than high
    sideBySide, // marking, window wider than high
    range,      // both marks set
};

struct Input {
    QSizeF window;
    bool hasRange = false;
    bool hasPath = false;      // the track has positions: the map is shown
    bool hasAltPoints = false; // the timeline has a profile
    // Natural heights of the sections that size themselves.
    qreal marksRow = 0;
    qreal marksRowWidth = 0; // the least width that shows the mark buttons and the three chips whole
    qreal clipStrip = 0;
    qreal timeline = 0;
    qreal timelineMin = 0; // the least the timeline card can show in full: the video gives way to it
    qreal rangeChips = 0;
    qreal nameCard = 0;
};

struct Frames {
    Kind kind = Kind::stacked;
    QRectF header;
    QRectF video;
    QRectF marksRow;
    QRectF map;
    QRectF timeline;
    QRectF clipStrip;
    QRectF rangeChips;
    QRectF nameCard;
    QRectF rangeTimeline;
    // Stacked: the part of the window under the video in which the sections below it scroll, and the height that
    // their frames and the room around them span from its top (more than its own height when they do not fit). The
    // frames are those of the part scrolled to its top. Empty in the other layouts.
    QRectF scrolled;
    qreal scrolledHeight = 0;
};

constexpr qreal headerHeight = 64;
constexpr qreal spacing = 12;
constexpr qreal sidePadding = 16;
constexpr qreal bottomPadding = 12;
constexpr qreal sideColumnWidth = 400;
constexpr qreal rangeTimelineHeight = 242;

constexpr qreal minStackedWidth = 420;
// Stacked: the room between the video and the top of the part that scrolls.
constexpr qreal stackedSeam = 6;

// The least window of the layout in use. Its width is the stacked layout's; its height follows the window's width:
// two columns show each section in full, the stacked layout as much as each section needs to be seen whole by
// scrolling.
QSizeF minimumWindow(const Input& input);
// The least width of the side-by-side layout.
qreal sideBySideWidth(const Input& input);

// Side by side when the window is wider than high and at least `sideBySideLeast` wide; stacked otherwise.
Kind kindFor(QSizeF window, bool hasRange, qreal sideBySideLeast = 0);
Frames compute(const Input& input);

} // namespace PlayerLayout
