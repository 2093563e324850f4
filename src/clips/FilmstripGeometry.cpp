/*
 * Pure functions that map between seconds and x positions on a filmstrip of a given width, and
 * choose its window, frame count, frame times and trim handles.
 */
#include "clips/FilmstripGeometry.h"

#include <algorithm>
#include <cmath>

namespace FilmstripGeometry {

ClipRange visibleRange(ClipRange saved, double assetDuration)
{
    // Pads by at least 6 seconds or half the clip: saved 10–30 gives 0–40, and a 35-second video
    // cuts that to 0–34.95.
    const double pad = std::max(6.0, saved.length() * 0.5);
    const double lo = std::max(0.0, saved.start - pad);
    double hi = saved.end + pad;
    if (std::isfinite(assetDuration))
        hi = std::max(std::min(hi, assetDuration - 0.05), lo + 1);
    return {lo, hi};
}

double x(double seconds, ClipRange window, double width)
{
    // An empty or reversed window gets a tiny span instead of dividing by zero; the fraction is
    // clamped into the strip.
    const double span = window.length() > 0.001 ? window.length() : 0.001;
    const double f = (seconds - window.start) / span;
    return width * (std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0));
}

double time(double atX, ClipRange window, double width)
{
    // A width of 1 or less takes atX as an already-made fraction.
    const double f = width > 1 ? atX / width : atX;
    return window.start + window.length() * (std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0));
}

int frameCount(double width, double height)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(width))
        return 0;
    // Frames are 16:9 at the strip's height: 800 wide by 45 tall gives 10, kept between 6 and
    // 1000.
    const double tiles = std::ceil(width / (height * 16.0 / 9.0));
    return tiles >= 6 ? int(std::min(tiles, 1000.0)) : 6;
}

double frameTime(int i, int n, ClipRange window)
{
    // Each frame is taken at the middle of its slice: window 0–10 with 5 frames gives 1, 3, 5, 7,
    // 9.
    return window.start + (i + 0.5) * window.length() / n;
}

QString frameTaskIdentity(const QString& flightId, ClipRange window, double width)
{
    // Times are written in truncated tenths of a second, clamped to fit qint64.
    const auto whole = [](double v) { return QString::number(qint64(std::trunc(std::clamp(v, -9e15, 9e15)))); };
    return flightId + u'/' + whole(window.start * 10) + u'-' + whole(window.end * 10) + u'-' + whole(width);
}

std::optional<TrimPoint> handleAt(double pressX, ClipRange shown, ClipRange window, double width)
{
    const double dIn = std::abs(pressX - x(shown.start, window, width));
    const double dOut = std::abs(pressX - x(shown.end, window, width));
    if (std::min(dIn, dOut) > handleReach)
        return std::nullopt;
    // When both handles are equally near, the in point wins.
    return dOut < dIn ? TrimPoint::outPoint : TrimPoint::inPoint;
}

ClipRange dragHandle(TrimPoint point, double seconds, ClipRange shown, double minClip, double assetDuration)
{
    const double videoEnd = std::isfinite(assetDuration) ? assetDuration : INFINITY;
    if (point == TrimPoint::inPoint) {
        // The in point stays at least minClip before the end and never below zero.
        const double latest = std::max(0.0, shown.end - minClip);
        return {std::clamp(std::min(seconds, shown.end - minClip), 0.0, latest), shown.end};
    }
    const double earliest = std::min(shown.start + minClip, videoEnd);
    return {shown.start, std::clamp(std::max(seconds, shown.start + minClip), earliest, std::max(earliest, videoEnd))};
}

double scrubTarget(double seconds, ClipRange shown)
{
    // The result stays at or after the start and at least scrubEndMargin before the end.
    return std::min(std::max(seconds, shown.start), shown.end - scrubEndMargin);
}

} // namespace FilmstripGeometry
