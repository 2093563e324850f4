/*
 * Web Mercator arithmetic on a world square of side 1, where x runs west to east and wraps, and y
 * runs north to south and does not wrap. project and unproject convert between coordinates and
 * world points. A Camera (world centre and zoom) maps world points to screen points through scale,
 * which doubles with each zoom step. At level n, tiles split the square into 2^n per side.
 * visibleTiles and tileRect choose and place the tiles a camera shows, constrained keeps the
 * camera inside the square vertically, and fit picks a camera that frames a set of points inside
 * insets.
 */
#include "MapGeometry.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace MapGeometry {

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

QPointF project(GeoCoordinate coordinate)
{
    // The tangent below diverges at the poles, so latitude is clamped first to keep y finite.
    const double lat = std::clamp(coordinate.lat, -maxLatitude, maxLatitude) * pi / 180;
    const double x = wrapX((coordinate.lon + 180) / 360);
    // Latitude 0 gives tan(pi/4) = 1 and log 0, so y = 0.5; northern latitudes give y below 0.5.
    const double y = 0.5 - std::log(std::tan(pi / 4 + lat / 2)) / (2 * pi);
    return {x, std::clamp(y, 0.0, 1.0)};
}

GeoCoordinate unproject(QPointF world)
{
    const double lon = wrapX(world.x()) * 360 - 180;
    // This inverts project's y: y = 0.5 gives sinh(0) = 0 and latitude 0. y is not clamped here.
    const double lat = std::atan(std::sinh(pi * (1 - 2 * world.y()))) * 180 / pi;
    return {lat, lon};
}

double wrapX(double x)
{
    const double wrapped = x - std::floor(x);
    // For a tiny negative x, x - floor(x) can round up to exactly 1.0, so 1 is folded to 0.
    // Examples: 1.25 gives 0.25, and -0.25 gives 0.75.
    return wrapped >= 1 ? 0 : wrapped;
}

double scale(double zoom)
{
    // This is screen points per world unit: tilePoints at zoom 0, twice that at zoom 1.
    return tilePoints * std::exp2(zoom);
}

QPointF toScreen(const Camera& camera, QSizeF size, QPointF world)
{
    const double s = scale(camera.zoom);
    return {(world.x() - camera.centre.x()) * s + size.width() / 2,
            (world.y() - camera.centre.y()) * s + size.height() / 2};
}

QPointF toWorld(const Camera& camera, QSizeF size, QPointF screen)
{
    const double s = scale(camera.zoom);
    return {camera.centre.x() + (screen.x() - size.width() / 2) / s,
            camera.centre.y() + (screen.y() - size.height() / 2) / s};
}

double nearestCopy(double x, double centreX)
{
    // Moves x by whole worlds to the copy nearest centreX. With x 0.9 and centre 0.1, round(-0.8)
    // is -1, giving -0.1.
    return x + std::round(centreX - x);
}

Camera constrained(Camera camera, QSizeF size)
{
    // This is half the viewport height in world units. From 0.5 up, the whole square fits and is
    // centred; otherwise the centre is kept where neither the top nor the bottom edge leaves the
    // square.
    const double halfHeight = size.height() / 2 / scale(camera.zoom);
    double y = camera.centre.y();
    if (halfHeight >= 0.5)
        y = 0.5;
    else
        y = std::clamp(y, halfHeight, 1 - halfHeight);
    camera.centre = {wrapX(camera.centre.x()), y};
    return camera;
}

std::optional<TileKey> TileKey::parent() const
{
    if (z == 0)
        return std::nullopt;
    // Integer halving: (3, 5, 6) has parent (2, 2, 3).
    return TileKey{z - 1, x / 2, y / 2};
}

size_t qHash(const TileKey& key, size_t seed)
{
    return ::qHashMulti(seed, key.z, key.x, key.y);
}

int tileLevel(double zoom, int maxLevel)
{
    // lround rounds halves away from zero, so zoom 2.5 uses level 3.
    return std::clamp(static_cast<int>(std::lround(zoom)), 0, maxLevel);
}

QList<VisibleTile> visibleTiles(const Camera& camera, QSizeF size, int level)
{
    const int count = 1 << level;
    const QPointF topLeft = toWorld(camera, size, {0, 0});
    const QPointF bottomRight = toWorld(camera, size, {size.width(), size.height()});
    // Columns are not wrapped and may be negative or at least count, so a screen spanning the
    // antimeridian lists each copy of a tile. Rows are clamped because y does not wrap.
    const int c0 = static_cast<int>(std::floor(topLeft.x() * count));
    const int c1 = static_cast<int>(std::ceil(bottomRight.x() * count)) - 1;
    const int r0 = std::max(0, static_cast<int>(std::floor(topLeft.y() * count)));
    const int r1 = std::min(count - 1, static_cast<int>(std::ceil(bottomRight.y() * count)) - 1);
    QList<VisibleTile> tiles;
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
            tiles.append({TileKey{level, ((column % count) + count) % count, row}, column});
    // Tile indices name top-left corners, so subtracting 0.5 measures distances from tile centres.
    // The stable sort puts the nearest tiles first and keeps row-major order on ties.
    const double cx = camera.centre.x() * count - 0.5;
    const double cy = camera.centre.y() * count - 0.5;
    std::stable_sort(tiles.begin(), tiles.end(), [&](const VisibleTile& a, const VisibleTile& b) {
        return std::hypot(a.column - cx, a.key.y - cy) < std::hypot(b.column - cx, b.key.y - cy);
    });
    return tiles;
}

QRectF tileRect(const Camera& camera, QSizeF size, int level, int column, int row)
{
    const double count = 1 << level;
    const QPointF topLeft = toScreen(camera, size, {column / count, row / count});
    const double side = scale(camera.zoom) / count;
    return {topLeft, QSizeF(side, side)};
}

std::optional<Camera> fit(std::span<const QPointF> worldPoints, QSizeF size, QMarginsF insets, double minZoom,
                          double maxZoom)
{
    if (worldPoints.empty())
        return std::nullopt;
    std::vector<double> xs;
    xs.reserve(worldPoints.size());
    double top = 1, bottom = 0;
    for (const QPointF& p : worldPoints) {
        xs.push_back(wrapX(p.x()));
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    std::sort(xs.begin(), xs.end());
    // The span leaves out the widest gap between neighbours, which may be the one across the antimeridian.
    double left = xs.front(), right = xs.back();
    // The first gap tried is the one across the antimeridian. For xs 0.1 and 0.9, the inner gap of
    // 0.8 beats the wrap gap of 0.2, so the span runs from 0.9 to 1.1.
    double widestGap = xs.front() + 1 - xs.back();
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (xs[i] - xs[i - 1] > widestGap) {
            widestGap = xs[i] - xs[i - 1];
            left = xs[i];
            right = xs[i - 1] + 1;
        }
    }
    const double room = 1; // points: insets wider than the viewport still leave a usable area
    const double width = std::max(room, size.width() - insets.left() - insets.right());
    const double height = std::max(room, size.height() - insets.top() - insets.bottom());
    double zoom = maxZoom;
    // A zero span (one point, or points sharing x) leaves this axis at maxZoom. Doubling the span
    // lowers the zoom by one.
    if (right - left > 0)
        zoom = std::min(zoom, std::log2(width / ((right - left) * tilePoints)));
    if (bottom - top > 0)
        zoom = std::min(zoom, std::log2(height / ((bottom - top) * tilePoints)));
    // minZoom is applied last, so it wins if it exceeds maxZoom.
    zoom = std::max(zoom, minZoom);
    const double s = scale(zoom);
    // The box's centre goes to the centre of the inset area.
    const QPointF areaOffset((insets.left() - insets.right()) / 2, (insets.top() - insets.bottom()) / 2);
    // With insets left 100 and right 0, the offset is 50 points, so the box lands 50 points right
    // of the screen centre, in the middle of the inset area.
    const QPointF centre((left + right) / 2 - areaOffset.x() / s, (top + bottom) / 2 - areaOffset.y() / s);
    // y is left unconstrained here.
    return Camera{{wrapX(centre.x()), centre.y()}, zoom};
}

std::optional<Camera> fit(const QList<GeoCoordinate>& coordinates, QSizeF size, QMarginsF insets, double minZoom,
                          double maxZoom)
{
    std::vector<QPointF> points;
    points.reserve(coordinates.size());
    for (const GeoCoordinate& c : coordinates)
        points.push_back(project(c));
    return fit(points, size, insets, minZoom, maxZoom);
}

} // namespace MapGeometry
