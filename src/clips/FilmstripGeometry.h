#pragma once

#include "clips/ClipRange.h"

#include <QString>
#include <optional>

// The ends of a trimmed range.
enum class TrimPoint { inPoint, outPoint };

// The trim filmstrip's arithmetic, free of widgets: its time window, the mappings between time and position,
// its frames and what a press and a drag do. Positions are points from the strip's leading edge.
namespace FilmstripGeometry {

// A press this close to a handle drags it.
constexpr double handleReach = 18;
// A scrub stops this far before the range's end, so that the loop does not fire at once.
constexpr double scrubEndMargin = 0.05;

// The window around the saved range: max(6 s, half its length) on each side, never before 0, and, once the
// duration is known (finite), never past 0.05 s before the video's end, but at least 1 s long.
ClipRange visibleRange(ClipRange saved, double assetDuration);

// The position of a time (clamped into the window) and the time at a position.
double x(double seconds, ClipRange window, double width);
double time(double x, ClipRange window, double width);

// 16:9 tiles of the strip's height that cover its width, at least 6; none for a strip without width or height.
int frameCount(double width, double height);
// The time of frame i of n: the middle of its share of the window.
double frameTime(int i, int n, ClipRange window);
// The frames' identity: a new one loads new frames (the flight, the window in tenths, the width in points).
QString frameTaskIdentity(const QString& flightId, ClipRange window, double width);

// What a press at `x` drags: the nearer handle within reach (the in point on a tie), or nothing (a scrub).
std::optional<TrimPoint> handleAt(double pressX, ClipRange shown, ClipRange window, double width);

// The range after dragging `point` to `seconds`: the other end stays, the range keeps at least `minClip`, and
// both ends stay within the video (0 and a known duration). Where the video is shorter than that allows, the
// video's bounds win.
ClipRange dragHandle(TrimPoint point, double seconds, ClipRange shown, double minClip, double assetDuration);

// Where a scrub to `seconds` seeks: inside the range, short of its end.
double scrubTarget(double seconds, ClipRange shown);

} // namespace FilmstripGeometry
