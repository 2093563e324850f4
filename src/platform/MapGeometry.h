#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <span>
#include <vector>

// Web Mercator without widgets. "World" coordinates are the unit square: x grows east from the antimeridian,
// y grows south from the northern limit of the projection. At zoom z the world is 256 × 2^z points wide.
namespace MapGeometry {

inline constexpr double tilePoints = 256;
inline constexpr double maxLatitude = 85.0511287798066;

struct GeoCoordinate {
    double lat = 0;
    double lon = 0;
    bool operator==(const GeoCoordinate&) const = default;
};

// What the map shows: the world point at the viewport's centre and the zoom.
struct Camera {
    QPointF centre{0.5, 0.5};
    double zoom = 0;
    bool operator==(const Camera&) const = default;
};

// Latitudes beyond the projection's limits are clamped; longitudes wrap into [0, 1).
QPointF project(GeoCoordinate coordinate);
GeoCoordinate unproject(QPointF world);
double wrapX(double x);

// Points per world unit at a zoom.
double scale(double zoom);
// Viewport point ↔ world, for a viewport of `size` points. The world x is not wrapped.
QPointF toScreen(const Camera& camera, QSizeF size, QPointF world);
QPointF toWorld(const Camera& camera, QSizeF size, QPointF screen);
// The world x of the copy of `x` nearest to the camera's centre.
double nearestCopy(double x, double centreX);

// Keeps the centre's y so that the world covers the viewport vertically where it can, and wraps its x.
Camera constrained(Camera camera, QSizeF size);

struct TileKey {
    int z = 0;
    int x = 0; // wrapped into [0, 2^z)
    int y = 0;
    bool operator==(const TileKey&) const = default;
    std::optional<TileKey> parent() const;
};
size_t qHash(const TileKey& key, size_t seed = 0);

struct VisibleTile {
    TileKey key;
    int column = 0; // unwrapped: where the tile is drawn
};

// The tile level that a zoom draws with: the nearest level, within [0, maxLevel].
int tileLevel(double zoom, int maxLevel);
// The tiles that cover the viewport at `level`, nearest to the centre first.
QList<VisibleTile> visibleTiles(const Camera& camera, QSizeF size, int level);
// Where a tile is drawn, in viewport points.
QRectF tileRect(const Camera& camera, QSizeF size, int level, int column, int row);

// The camera that shows every coordinate inside the viewport less its insets, the zoom at most `maxZoom` (what
// a single point gets) and at least `minZoom`. Spans across the antimeridian when that is shorter. None for
// no coordinates.
std::optional<Camera> fit(std::span<const QPointF> worldPoints, QSizeF size, QMarginsF insets, double minZoom,
                          double maxZoom);
std::optional<Camera> fit(const QList<GeoCoordinate>& coordinates, QSizeF size, QMarginsF insets, double minZoom,
                          double maxZoom);

} // namespace MapGeometry
