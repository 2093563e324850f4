/*
 * Paints the map in layers, back to front. It fills the background, draws the tiles of the current
 * level (with a scaled ancestor for any tile not yet decoded), then the polylines, the clustered
 * markers through the caller's painter and the image markers. Last come the ring around the
 * keyboard's marker and the attribution box. Each paint increments m_paintCount and stamps every
 * tile it draws with that count. Screen positions come from MapGeometry's camera conversions, with
 * world x shifted so that what is drawn lands near the camera's centre.
 */
#include "TileMapView.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>

using namespace Qt::StringLiterals;
using MapGeometry::TileKey;

namespace {

// How many levels paintFallback climbs looking for a decoded ancestor. At the top level, the part
// it draws is 1/64 of the ancestor's width.
constexpr int fallbackLevels = 6;

} // namespace

void TileMapView::setBackground(const QColor& colour)
{
    m_background = colour;
    update();
}

void TileMapView::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter painter(this);
    // With no background set, a dark or light fill is chosen to match the basemap style.
    painter.fillRect(rect(), m_background.value_or(m_dark ? QColor(0x1d, 0x20, 0x24) : QColor(0xeb, 0xe7, 0xe1)));
    paintTiles(painter);
    paintPolylines(painter);
    paintMarkers(painter);
    paintImageMarkers(painter);
    paintKeyMarker(painter);
    paintAttribution(painter);
}

// A ring around the marker the keyboard is on, while the map has the keyboard.
void TileMapView::paintKeyMarker(QPainter& painter)
{
    if (!hasFocus() || m_keyMarker.isEmpty())
        return;
    for (const ShownMarkers& each : shownMarkers()) {
        if (each.members != m_keyMarker)
            continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        const qreal r = m_markerRadius + 4;
        painter.drawEllipse(each.at, r, r);
        painter.restore();
        return;
    }
}

void TileMapView::paintTiles(QPainter& painter)
{
    const int level = MapGeometry::tileLevel(m_camera.zoom, m_maxTileLevel);
    const qreal dpr = devicePixelRatioF();
    for (const MapGeometry::VisibleTile& visible : MapGeometry::visibleTiles(m_camera, size(), level)) {
        const QRectF exact = MapGeometry::tileRect(m_camera, size(), level, visible.column, visible.key.y);
        // Whole points, so that neighbouring tiles meet without seams.
        const QRect target(
            QPoint(static_cast<int>(std::lround(exact.left())), static_cast<int>(std::lround(exact.top()))),
            QPoint(static_cast<int>(std::lround(exact.right())) - 1,
                   static_cast<int>(std::lround(exact.bottom())) - 1));
        // A missing or undecoded tile is drawn from an ancestor. When no ancestor is decoded
        // either, the background fill shows through.
        auto it = m_tiles.find(visible.key);
        if (it == m_tiles.end() || it->image.isNull()) {
            paintFallback(painter, visible.key, target);
            continue;
        }
        // Records that the tile was drawn in this paint.
        it->used = m_paintCount;
        // Tiles are decoded at the size the zoom shows them, so panning only copies pixels.
        if (std::abs(it->image.width() - target.width() * dpr) <= 1)
            painter.drawImage(target.topLeft(), it->image);
        else
            painter.drawImage(target, it->image);
    }
}

// Draws the nearest loaded ancestor's part of the tile, scaled up, while the tile itself loads.
bool TileMapView::paintFallback(QPainter& painter, const TileKey& key, const QRectF& rect)
{
    // For example, key z 12, x 2051, y 1362 with up 2 gives the ancestor z 10, x 512, y 340. The
    // mask is 3, so the source square starts at column 3 and row 2 of side-sized cells. A
    // 256-pixel image gives a side of 64. The climb also stops at level 0.
    for (int up = 1; up <= fallbackLevels && up <= key.z; ++up) {
        const TileKey ancestor{key.z - up, key.x >> up, key.y >> up};
        const auto it = m_tiles.constFind(ancestor);
        if (it == m_tiles.cend() || it->image.isNull())
            continue;
        const qreal side = it->image.width() / qreal(1 << up);
        const int mask = (1 << up) - 1;
        const QRectF source((key.x & mask) * side, (key.y & mask) * side, side, side);
        painter.drawImage(rect, it->image, source);
        return true;
    }
    return false;
}

void TileMapView::paintPolylines(QPainter& painter)
{
    if (m_polylines.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const Polyline& line : m_polylines) {
        // A line needs at least two points to be drawn.
        if (line.world.size() < 2)
            continue;
        // Every point is moved by the same shift, taken from the first point. The line therefore
        // stays continuous while its start is brought to the copy nearest the camera's centre.
        const double shift =
            MapGeometry::nearestCopy(line.world.front().x(), m_camera.centre.x()) - line.world.front().x();
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(line.world.size()));
        for (const QPointF& p : line.world)
            polygon.append(MapGeometry::toScreen(m_camera, size(), {p.x() + shift, p.y()}));
        painter.setPen(QPen(line.colour, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(polygon);
    }
    painter.restore();
}

void TileMapView::paintMarkers(QPainter& painter)
{
    if (m_markers.isEmpty())
        return;
    const MarkerClustering::Clusters& all = clusters();
    // Projects inline rather than through toScreen: a world point times the scale s, plus offsets
    // that put the camera's centre at the widget's middle. The margin of twice the marker radius
    // keeps clusters just off screen painted, so their edges still show.
    const double s = MapGeometry::scale(m_camera.zoom);
    const double w = width(), h = height();
    const double margin = m_markerRadius * 2;
    const double halfW = w / 2 - m_camera.centre.x() * s;
    const double halfH = h / 2 - m_camera.centre.y() * s;
    for (const MarkerClustering::Cluster& cluster : all.clusters) {
        const double sy = cluster.world.y() * s + halfH;
        if (sy < -margin || sy > h + margin)
            continue;
        const double sx = cluster.world.x() * s + halfW;
        // Every copy of the world that shows this cluster.
        const auto k0 = static_cast<long>(std::ceil((-margin - sx) / s));
        const auto k1 = static_cast<long>(std::floor((w + margin - sx) / s));
        for (long k = k0; k <= k1; ++k) {
            MarkerPaint paint;
            paint.at = QPointF(sx + static_cast<double>(k) * s, sy);
            paint.count = cluster.count;
            // Only a single-marker cluster carries its marker index; a larger cluster passes -1
            // with its count.
            paint.marker = cluster.count == 1 ? all.members[static_cast<std::size_t>(cluster.firstMember)] : -1;
            // The painter's state is saved and restored around each call, so the caller's painter
            // may change pens, brushes or transforms freely.
            painter.save();
            m_markerPainter(painter, paint);
            painter.restore();
        }
    }
}

void TileMapView::paintImageMarkers(QPainter& painter)
{
    for (const ImageMarker& marker : m_imageMarkers) {
        if (!marker.world || marker.image.isNull())
            continue;
        const QPointF at = MapGeometry::toScreen(
            m_camera, size(), {MapGeometry::nearestCopy(marker.world->x(), m_camera.centre.x()), marker.world->y()});
        // The shadow is drawn first and both images are centred on the point. Their sizes are
        // taken in device-independent units, so high-DPI images are placed by their on-screen
        // size.
        const QSizeF shadowSize = marker.shadow.deviceIndependentSize();
        const QSizeF imageSize = marker.image.deviceIndependentSize();
        painter.drawImage(at - QPointF(shadowSize.width(), shadowSize.height()) / 2, marker.shadow);
        painter.drawImage(at - QPointF(imageSize.width(), imageSize.height()) / 2, marker.image);
    }
}

void TileMapView::paintAttribution(QPainter& painter)
{
    if (m_source.attribution.isEmpty())
        return;
    QFont font = painter.font();
    // The text is 10 pixels high, and the box pads it by 4 pixels on each side and 1 above and
    // below.
    font.setPixelSize(10);
    painter.setFont(font);
    const QRect text = painter.fontMetrics().boundingRect(m_source.attribution).adjusted(-4, -1, 4, 1);
    // QRect::bottomRight is one pixel inside the widget's size, so adding (1, 1) makes the box end
    // exactly at the widget's bottom-right edge.
    const QRect box(rect().bottomRight() - QPoint(text.width(), text.height()) + QPoint(1, 1), text.size());
    painter.fillRect(box, m_dark ? QColor(0, 0, 0, 140) : QColor(255, 255, 255, 170));
    painter.setPen(m_dark ? QColor(220, 220, 220) : QColor(60, 60, 60));
    painter.drawText(box, Qt::AlignCenter, m_source.attribution);
}
