#include "player/FlightMapView.h"

#include "kit/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

FlightMapView::FlightMapView(const QList<GeoCoordinate>& path, const Inputs& inputs, QWidget* parent,
                             TileLoader* loader, TileSource source)
    : TileMapView(parent, loader, std::move(source)), m_path(path), m_trackColor(inputs.trackColor),
      m_puckColor(inputs.puckColor)
{
    setObjectName(QStringLiteral("flightMap"));
    setAccessibleName(QStringLiteral("Flight map"));
    setDarkBasemap(inputs.darkBasemap);
    if (path.size() >= 2) {
        m_track = addPolyline(path, withAlpha(m_trackColor, 0.9), 4);
        fitView();
    }
    m_puckAt = inputs.coord;
    m_marker = addImageMarker(drawPuck(m_puckColor, puckSide, 0, devicePixelRatioF()), inputs.coord);
    ++m_puckDraws;
}

int FlightMapView::headingBucket(double heading)
{
    const double half = std::round(heading * 0.5); // std::round takes halves away from zero
    if (!std::isfinite(half))
        return 0;
    return static_cast<int>(std::clamp(half, -1e9, 1e9));
}

QPolygonF FlightMapView::arrowPath(qreal s)
{
    return QPolygonF({QPointF(0.5 * s, 0.22 * s), QPointF(0.72 * s, 0.74 * s), QPointF(0.5 * s, 0.6 * s),
                      QPointF(0.28 * s, 0.74 * s)});
}

QImage FlightMapView::drawPuck(const QColor& colour, qreal side, double heading, qreal devicePixelRatio)
{
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1, 1, side - 2, side - 2);
    // Over map tiles, so the same in both palettes.
    const QColor ink = Theme::dark().onMedia;
    p.setBrush(colour);
    p.setPen(QPen(ink, 2));
    p.drawEllipse(circle);
    p.translate(side / 2, side / 2);
    p.rotate(heading);
    p.translate(-side / 2, -side / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(arrowPath(side));
    return image;
}

void FlightMapView::fitView()
{
    if (m_path.size() < 2)
        return;
    // A short flight fills the map too: as close as the map goes, not the gallery's overview limit.
    fitCoordinates(m_path, QMargins(fitPadding, fitPadding, fitPadding, fitPadding), false, maxZoom());
}

void FlightMapView::fitToTrack()
{
    m_pilotMoved = false;
    fitView();
}

void FlightMapView::resizeEvent(QResizeEvent* event)
{
    TileMapView::resizeEvent(event);
    if (!m_pilotMoved)
        fitView();
}

void FlightMapView::wheelEvent(QWheelEvent* event)
{
    m_pilotMoved = true;
    TileMapView::wheelEvent(event);
}

void FlightMapView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        m_pilotMoved = true;
    TileMapView::mouseMoveEvent(event);
}

void FlightMapView::setPuckImage(double heading)
{
    setImageMarkerImage(m_marker, drawPuck(m_puckColor, puckSide, heading, devicePixelRatioF()));
    ++m_puckDraws;
}

void FlightMapView::apply(const Inputs& inputs)
{
    if (inputs.darkBasemap != darkBasemap())
        setDarkBasemap(inputs.darkBasemap);

    if (inputs.trackColor != m_trackColor || inputs.puckColor != m_puckColor) {
        m_trackColor = inputs.trackColor;
        m_puckColor = inputs.puckColor;
        if (m_track)
            setPolylineStyle(*m_track, withAlpha(m_trackColor, 0.9), 4);
        if (m_highlight)
            setPolylineStyle(*m_highlight, m_trackColor, 7);
        // The arrow keeps the heading it showed: a new palette does not turn the drone.
        setPuckImage(m_headingBucket == std::numeric_limits<int>::min() ? 0.0 : m_headingBucket * 2.0);
    }

    // Only a change of length replaces the stretch: its points move with every tick of a range being marked.
    if (inputs.highlight.size() != m_highlightCount) {
        m_highlightCount = inputs.highlight.size();
        if (m_highlight)
            removePolyline(*m_highlight);
        m_highlight.reset();
        // Drawn over the track where the map shows it: a stretch of a second or two is a few metres, and a map
        // zoomed to it would show no streets and no tiles, nor where on the flight it lies.
        if (m_highlightCount >= 2)
            m_highlight = addPolyline(inputs.highlight, m_trackColor, 7);
    }

    if (!inputs.coord) {
        // A request made while the position is unknown is used up, not kept for later.
        m_lastRecenter = inputs.recenterToken;
        return;
    }
    if (m_puckAt != inputs.coord) {
        m_puckAt = inputs.coord;
        setImageMarkerCoordinate(m_marker, inputs.coord);
    }
    const int bucket = headingBucket(inputs.heading);
    if (bucket != m_headingBucket) {
        m_headingBucket = bucket;
        setPuckImage(bucket * 2.0);
    }
    if (inputs.recenterToken != m_lastRecenter) {
        m_lastRecenter = inputs.recenterToken;
        centreOn(*inputs.coord, true);
    }
}
