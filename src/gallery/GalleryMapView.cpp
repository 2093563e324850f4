/*
 * Shows the model's visible flights as markers on a tile map and keeps them in step with the
 * model. sync() reads the flights and the visible positions, builds one marker for each flight
 * with a centroid, and fills three parallel lists (flight id, place, date text) indexed by marker
 * number. The click handler and markerName() read those lists back. The map calls paintMarker()
 * for each marker or cluster, which draws a pixmap cached by member count; applyTheme() clears
 * that cache when the primary colour changes. A click on a cluster zooms in on its members and
 * announces the result to screen readers.
 */
#include "GalleryMapView.h"

#include "gallery/GalleryModel.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/MapFailureNotice.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "platform/TileMapView.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Radius, in device-independent pixels, of a single flight's disc. A cluster's disc uses
// clusterRadius, which is also the radius given to the map.
constexpr qreal markerRadius = 14;
constexpr qreal clusterRadius = 17;

} // namespace

GalleryMapView::GalleryMapView(GalleryModel& model, QWidget* parent, TileLoader* loader)
    : QWidget(parent), m_model(model), m_map(new TileMapView(this, loader))
{
    setObjectName(u"galleryMap"_s);
    m_map->setObjectName(u"galleryTileMap"_s);
    m_map->setAccessibleName(u"Map of flights"_s);
    // The map passes the marker indices it holds, and markerName() looks them up in the lists that
    // sync() fills.
    m_map->setMarkerNamer([this](const QList<int>& members) { return markerName(members); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map);
    new MapFailureNotice(m_map);
    m_map->setMarkerRadius(clusterRadius);
    // Every marker is drawn by this widget; the map supplies only the point and the member count.
    m_map->setMarkerPainter([this](QPainter& painter, const TileMapView::MarkerPaint& paint) {
        paintMarker(painter, paint.at, paint.count);
    });
    connect(m_map, &TileMapView::markerClicked, this, [this](int marker) {
        // An index outside the current list is ignored. An index inside it picks the flight id at
        // the same position as the marker given to setMarkers().
        if (marker >= 0 && marker < m_markerFlights.size())
            m_model.openFlight(m_markerFlights.at(marker));
    });
    // As far in as the map goes: flights a few metres apart part only at the closest zooms. A reader hears what
    // the press did; the keyboard then stays on the markers it parts into.
    connect(m_map, &TileMapView::clusterClicked, this, [this](const QList<int>& members) {
        // Read before fitMarkers() changes the zoom. A cluster that is pressed at maximum zoom
        // cannot come apart, so the announcement says so instead of claiming a zoom-in.
        const bool closest = m_map->zoom() >= m_map->maxZoom();
        m_map->fitMarkers(members, clusterInsets, true, m_map->maxZoom());
        Announce::say(this, closest ? u"%1 flights in one place, as close as the map goes"_s.arg(members.size())
                                    : u"Zoomed in on %1 flights"_s.arg(members.size()));
    });
    // Both signals lead to sync(), which does nothing more when the ordered identifiers are
    // unchanged.
    connect(&m_model, &GalleryModel::visibleFlightsChanged, this, &GalleryMapView::sync);
    connect(&m_model, &GalleryModel::flightsChanged, this, &GalleryMapView::sync);
    applyTheme();
    // m_synced is still false here, so this first call always sets markers, even when no flight is
    // visible.
    sync();
}

void GalleryMapView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Theme::of reads from this widget, so a palette change reapplies the basemap and the tint.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void GalleryMapView::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_map->setDarkBasemap(theme.mapDarkBasemap);
    m_map->setBackground(theme.mapLand);
    // The cached pixmaps have the tint drawn into them, so only a change of primary colour clears
    // them and repaints the map. The basemap settings are passed on every call.
    if (theme.primary != m_tint) {
        m_tint = theme.primary;
        m_pixmaps.clear();
        m_map->update();
    }
}

// Rebuilds the markers and refits only when the ordered identifiers of the visible flights change; other
// changes of the same flights leave the markers and the map as they are.
void GalleryMapView::sync()
{
    const QList<Flight>& flights = m_model.flights();
    const QList<qsizetype>& positions = m_model.visibleFlights();
    QStringList ids;
    ids.reserve(positions.size());
    for (qsizetype position : positions)
        ids.append(flights.at(position).id);
    // m_synced lets the first call go ahead even when the id list is empty and so equals the
    // default m_lastIDs.
    if (m_synced && ids == m_lastIDs)
        return;
    m_synced = true;
    m_lastIDs = ids;
    QList<TileMapView::Marker> markers;
    QList<TileMapView::GeoCoordinate> coordinates;
    m_markerFlights.clear();
    m_markerPlaces.clear();
    m_markerDates.clear();
    for (qsizetype position : positions) {
        const Flight& flight = flights.at(position);
        // A flight without a centroid gets no marker, so marker indices can differ from visible
        // positions; m_markerFlights maps each marker back to its flight.
        if (!flight.centroid)
            continue;
        const TileMapView::GeoCoordinate at{flight.centroid->lat, flight.centroid->lon};
        // The tooltip is the index entry's date text at the same position that indexes flights().
        markers.append({at, m_model.index().entries()[static_cast<std::size_t>(position)].dateText});
        coordinates.append(at);
        m_markerFlights.append(flight.id);
        m_markerPlaces.append(flight.place.value_or(QString()));
        // Read back from the marker just built, so the spoken date matches the tooltip.
        m_markerDates.append(markers.constLast().toolTip);
    }
    m_map->setMarkers(std::move(markers));
    // With no points the region stays as it was.
    m_map->fitCoordinates(coordinates, fitInsets, false);
}

// A flight by its place and date; a cluster by its places and how many flights it holds.
QString GalleryMapView::markerName(const QList<int>& members) const
{
    // Places are kept once each, in member order, and empty ones are skipped, so "Unknown place"
    // appears only when no member has a place.
    QStringList places;
    for (const int each : members) {
        // QList::value gives an empty string for an index outside the list, which the empty check
        // then skips.
        const QString place = m_markerPlaces.value(each);
        if (!place.isEmpty() && !places.contains(place))
            places << place;
    }
    if (members.size() == 1) {
        const QString date = m_markerDates.value(members.front());
        // A single member with place "Oslo" reads "Oslo, " followed by its date text; without a
        // place it reads the date text alone.
        return places.isEmpty() ? date : places.front() + u", "_s + date;
    }
    QString where = places.isEmpty() ? u"Unknown place"_s : places.front();
    // Members in Oslo, Oslo and Bergen leave two places, so the name reads "Oslo and 1 other
    // place, 3 flights".
    if (places.size() > 1)
        where += places.size() == 2 ? u" and 1 other place"_s : u" and %1 other places"_s.arg(places.size() - 1);
    return where + u", %1 flights"_s.arg(members.size());
}

// Returns a reference into the cache; paintMarker() uses it at once, before any later insert or
// clear.
const QPixmap& GalleryMapView::markerPixmap(int count)
{
    const auto found = m_pixmaps.constFind(count);
    if (found != m_pixmaps.cend())
        return found.value();
    // Once more than 512 distinct counts are stored, the whole cache is dropped and refilled on
    // demand.
    if (m_pixmaps.size() > 512)
        m_pixmaps.clear();
    const qreal r = count == 1 ? markerRadius : clusterRadius;
    const qreal dpr = devicePixelRatioF();
    const Theme theme = Theme::of(this);
    // The side covers the disc's diameter plus room for the pen and the shadow's offset, in device
    // pixels. A single marker at ratio 2 gives ceil((28 + 6) × 2) = 68; a cluster at ratio 1 gives
    // 40.
    const int side = static_cast<int>(std::ceil((2 * r + 6) * dpr));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is in logical units: 68 / 2 / 2 = 17 for the example above.
    const QPointF centre(side / dpr / 2, side / dpr / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tint::alpha(theme.mediaShade, 60));
    // A translucent shadow, one unit larger and one unit lower, sits behind the disc.
    painter.drawEllipse(centre + QPointF(0, 1), r + 1, r + 1);
    painter.setPen(QPen(theme.onMedia, 2));
    painter.setBrush(m_tint);
    painter.drawEllipse(centre, r, r);
    if (count == 1) {
        const qreal glyph = r * 1.1;
        Icons::paint(painter, QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph), u"airplane"_s,
                     theme.onMedia);
    } else {
        painter.setPen(theme.onMedia);
        // Counts of four digits or more get the smaller font so that they fit inside the disc.
        painter.setFont(Font::mono(count >= 1000 ? 10 : 12, QFont::Bold));
        painter.drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(count));
    }
    painter.end();
    // insert() returns an iterator to the stored copy, and a reference to that copy is returned.
    return *m_pixmaps.insert(count, pixmap);
}

void GalleryMapView::paintMarker(QPainter& painter, QPointF at, int count)
{
    const QPixmap& pixmap = markerPixmap(count);
    const QSizeF size = pixmap.deviceIndependentSize();
    // Subtracting half the logical size centres the pixmap on the point; toPoint() rounds it to
    // whole pixels.
    painter.drawPixmap((at - QPointF(size.width(), size.height()) / 2).toPoint(), pixmap);
}
