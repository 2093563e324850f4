/*
 * A pannable, zoomable tile map widget. Its camera is a projected world centre and a zoom, and
 * every change goes through moveCamera. That method clamps and constrains the camera, asks the
 * TileLoader for the visible tiles and drops tiles no longer in view, then repaints. Tiles are
 * requested by URL in m_requested and kept by TileKey in m_tiles. Their PNG bytes are decoded on a
 * worker thread at the current pixel size. m_layer is bumped whenever all tiles are dropped, so
 * decodes that finish late are ignored. Polylines, image markers and clustered markers are stored
 * in world coordinates and drawn on whichever copy of the horizontally repeating world is nearest
 * the view. Mouse, wheel and gesture events feed zoomAround, dragging and hitTest.
 */
#include "TileMapView.h"

#include "platform/TileMapViewAccessible.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using MapGeometry::Camera;
using MapGeometry::TileKey;

namespace {

// Length of animateTo's eased camera move, in milliseconds.
constexpr int animationMs = 450;
// Each moveCamera that changes the zoom restarts this single-shot timer, so a continuous wheel or
// pinch re-decodes tiles once, this long after its last step, not at every step.
constexpr int settleMs = 120;
// Once m_tiles holds more than this, updateTiles trims it to three quarters of it. For example,
// 200 tiles lose their 56 oldest and keep 144.
constexpr int keptTiles = 192;
// A press that moves less than this many points before release still counts as a click, not a
// drag.
constexpr qreal clickSlop = 4;

// A soft black shadow under an image: its alpha at 0.35, blurred by a radius of 2 points, offset zero.
QImage shadowOf(const QImage& image)
{
    const qreal dpr = image.devicePixelRatio();
    // The blur radius is 2 points in device pixels, at least 1: a ratio of 1 gives 2, and 1.25
    // gives lround(2.5) = 3. The padding of twice the radius leaves room for the blur to spread
    // past the image's edge.
    const int radius = std::max(1, static_cast<int>(std::lround(2 * dpr)));
    const int pad = radius * 2;
    QImage alpha(image.width() + 2 * pad, image.height() + 2 * pad, QImage::Format_Alpha8);
    alpha.fill(0);
    // Converted so that each scanline can be read as QRgb whatever the input format was.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = alpha.scanLine(y + pad) + pad;
        for (int x = 0; x < argb.width(); ++x)
            out[x] = static_cast<uchar>(qAlpha(in[x]) * 35 / 100);
    }
    // Two box passes in each direction come close to a Gaussian.
    std::vector<int> line;
    // Passes 0 and 2 run along rows, passes 1 and 3 along columns.
    for (int pass = 0; pass < 4; ++pass) {
        const bool horizontal = pass % 2 == 0;
        const int lines = horizontal ? alpha.height() : alpha.width();
        const int length = horizontal ? alpha.width() : alpha.height();
        // Each row or column is copied out first, so the box sums read this pass's input and not
        // values already written back.
        line.resize(static_cast<std::size_t>(length));
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& { return horizontal ? alpha.scanLine(l)[i] : alpha.scanLine(i)[l]; };
            for (int i = 0; i < length; ++i)
                line[static_cast<std::size_t>(i)] = at(i);
            for (int i = 0; i < length; ++i) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += line[static_cast<std::size_t>(std::clamp(i + k, 0, length - 1))];
                // Mean of 2r+1 taps: a radius of 2 divides by 5.
                at(i) = static_cast<uchar>(sum / (2 * radius + 1));
            }
        }
    }
    // Black with alpha gives the same pixel values premultiplied or not, so qRgba(0, 0, 0, a) is
    // correct in this format.
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* in = alpha.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            out[x] = qRgba(0, 0, 0, in[x]);
    }
    // The source's pixel ratio, so the shadow paints at the same logical size as the image.
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

// A blue disc with a white rim: radius 8 for one marker, 14 for a cluster, which also shows its
// count centred.
void defaultMarker(QPainter& painter, const TileMapView::MarkerPaint& paint)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0x0a, 0x84, 0xff));
    const qreal r = paint.count > 1 ? 14 : 8;
    painter.drawEllipse(paint.at, r, r);
    if (paint.count > 1)
        painter.drawText(QRectF(paint.at.x() - r, paint.at.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                         QString::number(paint.count));
}

} // namespace

// A null loader means the process's shared one. The loaded and failed signals carry every tile
// that loader fetches, including other views' tiles, so the slots below filter by m_requested.
TileMapView::TileMapView(QWidget* parent, TileLoader* loader, TileSource source)
    : QWidget(parent), m_loader(loader ? loader : &TileLoader::shared()), m_source(std::move(source)),
      m_markerPainter(defaultMarker), m_animation(new QVariantAnimation(this))
{
    // Qt skips erasing the background before each paint, so painting must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    TileMapViewAccessible::install();
    connect(m_loader, &TileLoader::loaded, this, &TileMapView::tileLoaded);
    connect(m_loader, &TileLoader::failed, this, &TileMapView::tileFailed);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &TileMapView::decodeVisibleTiles);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The eased value runs from 0 to 1, and centre and zoom are blended linearly in it: halfway
    // from zoom 3 to 5 gives 4. Each frame goes through moveCamera, so limits and constraints
    // apply throughout.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const QPointF from = m_animationFrom.centre, to = m_animationTo.centre;
        moveCamera({from + (to - from) * t, m_animationFrom.zoom + (m_animationTo.zoom - m_animationFrom.zoom) * t});
    });
    // A zoom into a cluster under the keyboard ends on one of its markers: a reader hears which, once it is there.
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        // Announced only when the animation actually moved the keyboard's marker.
        if (m_keyMarker != m_keyMarkerBeforeAnimation)
            tellKeyMarker(false);
    });
}

TileMapView::~TileMapView()
{
    // Releasing every outstanding request lowers the loader's asker counts, so a shared loader
    // that outlives the view can end replies nobody wants.
    dropTiles();
}

QString TileMapView::style() const
{
    // The style is a segment of every tile URL, so switching it changes every address.
    return m_dark ? u"dark_all"_s : u"light_all"_s;
}

void TileMapView::setDarkBasemap(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    // m_tiles is keyed by TileKey and not by URL, so tiles of the old style would otherwise stay
    // on screen under the new one.
    dropTiles();
    updateTiles();
    update();
}

// Each URL in m_requested was requested once, so it is released once here. The layer bump makes
// decodes still running discard their results.
void TileMapView::dropTiles()
{
    if (m_loader)
        for (auto it = m_requested.cbegin(); it != m_requested.cend(); ++it)
            m_loader->release(it.key());
    m_requested.clear();
    m_tiles.clear();
    ++m_layer;
}

// Camera

void TileMapView::setCamera(const Camera& camera)
{
    // Stopping the animation keeps its next frame from overwriting this camera.
    m_animation->stop();
    moveCamera(camera);
}

MapGeometry::GeoCoordinate TileMapView::centre() const
{
    return MapGeometry::unproject(m_camera.centre);
}

void TileMapView::setCentre(GeoCoordinate centre, double zoom)
{
    setCamera({MapGeometry::project(centre), zoom});
}

void TileMapView::setZoomLimits(double minZoom, double maxZoom)
{
    // The minimum is never negative, and the maximum never below the minimum. Re-applying the
    // current camera then brings it inside the new limits.
    m_minZoom = std::max(0.0, minZoom);
    m_maxZoom = std::max(m_minZoom, maxZoom);
    moveCamera(m_camera);
}

// Further out the world would be narrower than the view and repeat across it.
double TileMapView::lowestZoom() const
{
    // The zoom at which one world width fills the view: 1024 points across 256-point tiles gives
    // log2(4) = 2. A zero width gives 0.
    const double filling = width() > 0 ? std::log2(width() / MapGeometry::tilePoints) : 0.0;
    // Never below m_minZoom. m_maxZoom wins when the filling zoom would exceed it.
    return std::min(std::max(m_minZoom, filling), m_maxZoom);
}

void TileMapView::moveCamera(Camera camera)
{
    camera.zoom = std::clamp(camera.zoom, lowestZoom(), m_maxZoom);
    camera = MapGeometry::constrained(camera, size());
    // An unchanged camera returns early, so no tiles are re-requested and no signal is emitted.
    if (camera == m_camera)
        return;
    const bool zoomed = camera.zoom != m_camera.zoom;
    m_camera = camera;
    updateTiles();
    // Only a zoom change alters tile pixel size, so panning never restarts the settle timer.
    if (zoomed)
        m_settle.start();
    followKeyMarker();
    update();
    Q_EMIT cameraChanged();
}

void TileMapView::animateTo(Camera target)
{
    target.zoom = std::clamp(target.zoom, lowestZoom(), m_maxZoom);
    m_animation->stop();
    m_keyMarkerBeforeAnimation = m_keyMarker;
    m_animationFrom = m_camera;
    // The shorter way round the world.
    target.centre.setX(MapGeometry::nearestCopy(target.centre.x(), m_camera.centre.x()));
    m_animationTo = target;
    m_animation->start();
}

bool TileMapView::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void TileMapView::fitCoordinates(const QList<GeoCoordinate>& coordinates, QMargins insets, bool animated,
                                 double maxZoom)
{
    std::vector<QPointF> world;
    world.reserve(static_cast<std::size_t>(coordinates.size()));
    for (const GeoCoordinate& c : coordinates)
        world.push_back(MapGeometry::project(c));
    fitWorld(std::move(world), insets, animated, maxZoom);
}

void TileMapView::fitWorld(std::vector<QPointF> world, QMargins insets, bool animated, double maxZoom)
{
    if (world.empty())
        return;
    // A hidden view may not have its final size, so the fit is stored and replayed by showEvent or
    // resizeEvent. A later fit replaces an earlier stored one.
    if (!isVisible()) {
        m_pendingFit = PendingFit{std::move(world), insets, maxZoom};
        return;
    }
    m_pendingFit.reset();
    // The zoom is capped at the lower of the caller's limit and the view's.
    const auto camera = MapGeometry::fit(world, size(), QMarginsF(insets), lowestZoom(), std::min(maxZoom, m_maxZoom));
    if (animated)
        animateTo(*camera);
    else
        setCamera(*camera);
}

void TileMapView::fitMarkers(const QList<int>& markers, QMargins insets, bool animated, double maxZoom)
{
    QList<GeoCoordinate> coordinates;
    // Indices out of range are skipped. If none remain, fitWorld returns and leaves the camera as
    // it is.
    for (int i : markers)
        if (i >= 0 && i < m_markers.size())
            coordinates.append(m_markers.at(i).coordinate);
    fitCoordinates(coordinates, insets, animated, maxZoom);
}

void TileMapView::centreOn(GeoCoordinate coordinate, bool animated)
{
    const Camera target{MapGeometry::project(coordinate), m_camera.zoom};
    if (animated)
        animateTo(target);
    else
        setCamera(target);
}

QPointF TileMapView::toScreen(GeoCoordinate coordinate) const
{
    const QPointF world = MapGeometry::project(coordinate);
    // Positions are taken on the world copy nearest the view centre, so a point just across the
    // antimeridian is not placed a whole world width away.
    return MapGeometry::toScreen(m_camera, size(),
                                 {MapGeometry::nearestCopy(world.x(), m_camera.centre.x()), world.y()});
}

void TileMapView::zoomAround(QPointF pos, double delta)
{
    m_animation->stop();
    const QPointF anchor = MapGeometry::toWorld(m_camera, size(), pos);
    const double zoom = std::clamp(m_camera.zoom + delta, lowestZoom(), m_maxZoom);
    // Keep the world point under the cursor where it is.
    const double s = MapGeometry::scale(zoom);
    // The new centre is the anchor minus the cursor's offset from the view centre at the new
    // scale. A cursor 100 points right of centre gives a centre 100/s world units left of the
    // anchor, so the anchor stays under the cursor.
    const QPointF centre(anchor.x() - (pos.x() - width() / 2.0) / s, anchor.y() - (pos.y() - height() / 2.0) / s);
    moveCamera({centre, zoom});
}

// Tiles

int TileMapView::tilePixels() const
{
    const int level = MapGeometry::tileLevel(m_camera.zoom, m_maxTileLevel);
    // Scale is points per world width, and a level has 2^level tiles across, so this is device
    // pixels per tile edge. For example, 1024 points at level 2 gives 256 points, or 512 pixels at
    // a ratio of 2.
    return static_cast<int>(std::ceil(MapGeometry::scale(m_camera.zoom) / (1 << level) * devicePixelRatioF()));
}

void TileMapView::updateTiles()
{
    // Nothing is fetched while hidden or empty. showEvent and resizeEvent call this again.
    if (!m_loader || !isVisible() || width() <= 0 || height() <= 0)
        return;
    const int level = MapGeometry::tileLevel(m_camera.zoom, m_maxTileLevel);
    QSet<QUrl> wanted;
    for (const MapGeometry::VisibleTile& visible : MapGeometry::visibleTiles(m_camera, size(), level)) {
        const TileKey& key = visible.key;
        const QUrl url = m_source.url(style(), key.z, key.x, key.y);
        wanted.insert(url);
        const auto it = m_tiles.constFind(key);
        // Tiles that already hold bytes, have failed, or are already on their way are not asked
        // for again. A failed tile is retried only after it leaves m_tiles.
        if ((it != m_tiles.cend() && (!it->png.isEmpty() || it->failed)) || m_requested.contains(url))
            continue;
        m_requested.insert(url, key);
        m_loader->request(url);
    }
    // Tiles scrolled or zoomed away are no longer worth the wait.
    for (auto it = m_requested.begin(); it != m_requested.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        m_loader->release(it.key());
        it = m_requested.erase(it);
    }
    if (m_tiles.size() > keptTiles) {
        QList<std::pair<quint64, TileKey>> byAge;
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            byAge.append({it->used, it.key()});
        std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Sorted oldest-first by their used stamp, tiles are removed until three quarters of
        // keptTiles remain.
        for (qsizetype i = 0; i < byAge.size() - keptTiles * 3 / 4; ++i)
            m_tiles.remove(byAge.at(i).second);
    }
    // The view may now show different tiles, so the reported failure is recomputed.
    refreshTileFailure();
}

void TileMapView::decode(const TileKey& key, Tile& tile, int pixels)
{
    // A decode already running at this size is not started twice. decodingPixels is cleared once
    // that decode finishes.
    if (tile.decodingPixels == pixels)
        return;
    tile.decodingPixels = pixels;
    const qreal dpr = devicePixelRatioF();
    // Captured so a result that arrives after dropTiles can be recognised as stale.
    const quint64 layer = m_layer;
    // The watcher goes with the view, so a decode that outlives it reports to nobody.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, pixels, layer] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        // The tile is looked up again because trimming or dropTiles may have removed it in the
        // meantime.
        const auto it = m_tiles.find(key);
        if (layer != m_layer || it == m_tiles.end())
            return;
        // The marker is cleared only if no decode at another size was started since this one.
        if (it->decodingPixels == pixels)
            it->decodingPixels = 0;
        // Bytes that do not decode make the tile count as failed, and the failure shows through
        // refreshTileFailure.
        if (image.isNull()) {
            it->failed = true;
            it->failure = ByteReader::Failure::of(ByteReader::Failure::Kind::BadAnswer, 0, {},
                                                  QStringLiteral("the tile is not a PNG picture"));
            refreshTileFailure();
            return;
        }
        it->image = image;
        update();
    });
    // The worker touches only captured values, never the view.
    watcher->setFuture(QtConcurrent::run([png = tile.png, pixels, dpr] {
        QBuffer buffer;
        buffer.setData(png);
        QImageReader reader(&buffer, "png");
        // Asking the reader for a scaled size decodes directly at the tile's on-screen pixel size.
        reader.setScaledSize(QSize(pixels, pixels));
        QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        return image;
    }));
}

void TileMapView::tileLoaded(const QUrl& url, const QByteArray& bytes)
{
    // Results for URLs this view released, or never asked for, are ignored.
    const auto it = m_requested.constFind(url);
    if (it == m_requested.cend())
        return;
    const TileKey key = it.value();
    m_requested.erase(it);
    Tile& tile = m_tiles[key];
    tile.png = bytes;
    // Stamped with the paint count so that trimming can tell old tiles from recent ones.
    tile.used = m_paintCount;
    decode(key, tile, tilePixels());
    update();
}

void TileMapView::tileFailed(const QUrl& url, const ByteReader::Failure& why)
{
    const auto it = m_requested.constFind(url);
    if (it == m_requested.cend())
        return;
    Tile& tile = m_tiles[it.value()];
    // Marked failed so updateTiles does not request the tile again while it is kept.
    tile.failed = true;
    tile.failure = why;
    m_requested.erase(it);
    refreshTileFailure();
}

void TileMapView::refreshTileFailure()
{
    // Stays at its default unless a visible tile has failed. The first failed tile in
    // visibleTiles' order is reported.
    ByteReader::Failure now;
    if (isVisible() && width() > 0 && height() > 0) {
        const int level = MapGeometry::tileLevel(m_camera.zoom, m_maxTileLevel);
        for (const MapGeometry::VisibleTile& visible : MapGeometry::visibleTiles(m_camera, size(), level)) {
            const auto it = m_tiles.constFind(visible.key);
            if (it != m_tiles.cend() && it->failed) {
                now = it->failure;
                break;
            }
        }
    }
    // Only kind and status are compared, so a change in the other fields alone emits nothing.
    if (now.kind == m_tileFailure.kind && now.status == m_tileFailure.status)
        return;
    m_tileFailure = now;
    Q_EMIT tileFailureChanged();
}

void TileMapView::decodeVisibleTiles()
{
    const int level = MapGeometry::tileLevel(m_camera.zoom, m_maxTileLevel);
    const int pixels = tilePixels();
    for (const MapGeometry::VisibleTile& visible : MapGeometry::visibleTiles(m_camera, size(), level)) {
        auto it = m_tiles.find(visible.key);
        // Re-decodes tiles whose image width differs from the current pixel size. An image not
        // decoded yet has width 0 and is included.
        if (it != m_tiles.end() && !it->png.isEmpty() && it->image.width() != pixels)
            decode(visible.key, *it, pixels);
    }
}

int TileMapView::loadedTileCount() const
{
    return static_cast<int>(
        std::count_if(m_tiles.cbegin(), m_tiles.cend(), [](const Tile& t) { return !t.image.isNull(); }));
}

// Overlays

int TileMapView::addPolyline(const QList<GeoCoordinate>& path, const QColor& colour, qreal width)
{
    // Polylines and image markers take their ids from the same counter.
    Polyline line{m_nextId++, {}, colour, width};
    line.world.reserve(static_cast<std::size_t>(path.size()));
    for (const GeoCoordinate& c : path) {
        QPointF p = MapGeometry::project(c);
        // Each point is placed on the copy nearest the previous one, so a path across the
        // antimeridian continues instead of jumping back across the world.
        if (!line.world.empty())
            p.setX(MapGeometry::nearestCopy(p.x(), line.world.back().x()));
        line.world.push_back(p);
    }
    m_polylines.push_back(std::move(line));
    update();
    return m_polylines.back().id;
}

void TileMapView::setPolylineStyle(int id, const QColor& colour, qreal width)
{
    // Every polyline with this id is changed, not only the first.
    for (Polyline& line : m_polylines)
        if (line.id == id) {
            line.colour = colour;
            line.width = width;
            update();
        }
}

void TileMapView::removePolyline(int id)
{
    std::erase_if(m_polylines, [id](const Polyline& line) { return line.id == id; });
    update();
}

int TileMapView::addImageMarker(const QImage& image, std::optional<GeoCoordinate> coordinate)
{
    // The shadow is computed once here and again only when the image changes.
    ImageMarker marker{m_nextId++, {}, image, shadowOf(image)};
    if (coordinate)
        marker.world = MapGeometry::project(*coordinate);
    m_imageMarkers.push_back(std::move(marker));
    update();
    return m_imageMarkers.back().id;
}

void TileMapView::setImageMarkerImage(int id, const QImage& image)
{
    for (ImageMarker& marker : m_imageMarkers)
        if (marker.id == id) {
            marker.image = image;
            marker.shadow = shadowOf(image);
            update();
        }
}

void TileMapView::setImageMarkerCoordinate(int id, std::optional<GeoCoordinate> coordinate)
{
    for (ImageMarker& marker : m_imageMarkers)
        if (marker.id == id) {
            // With no coordinate the marker stays in the list but has no position.
            marker.world = coordinate ? std::optional(MapGeometry::project(*coordinate)) : std::nullopt;
            update();
        }
}

void TileMapView::removeImageMarker(int id)
{
    std::erase_if(m_imageMarkers, [id](const ImageMarker& marker) { return marker.id == id; });
    update();
}

void TileMapView::setMarkers(QList<Marker> markers)
{
    m_markers = std::move(markers);
    // m_markerWorld is parallel to m_markers, index for index. Cached clusters refer to those
    // indices, so they are cleared.
    m_markerWorld.clear();
    m_markerWorld.reserve(static_cast<std::size_t>(m_markers.size()));
    for (const Marker& marker : std::as_const(m_markers))
        m_markerWorld.push_back(MapGeometry::project(marker.coordinate));
    m_clusters.clear();
    update();
}

void TileMapView::setMarkerPainter(MarkerPainter painter)
{
    m_markerPainter = painter ? std::move(painter) : MarkerPainter(defaultMarker);
    update();
}

void TileMapView::setClusterCell(qreal points)
{
    // Cells are at least 1 point wide.
    m_clusterCell = std::max<qreal>(1, points);
    m_clusters.clear();
    update();
}

int TileMapView::clusterLevel() const
{
    // Clusters change only at whole zoom levels: 5.7 clusters as level 5.
    return std::clamp(static_cast<int>(std::floor(m_camera.zoom)), 0, 24);
}

const MarkerClustering::Clusters& TileMapView::clusters() const
{
    const int level = clusterLevel();
    auto it = m_clusters.find(level);
    if (it == m_clusters.end()) {
        // Few levels are visited in one sitting; keep them, but not without bound.
        if (m_clusters.size() > 6)
            m_clusters.clear();
        it = m_clusters.emplace(level, MarkerClustering::cluster(m_markerWorld, level, m_clusterCell)).first;
    }
    return it->second;
}

QList<double> TileMapView::visibleCopies(double x, qreal margin) const
{
    QList<double> copies;
    const double s = MapGeometry::scale(m_camera.zoom);
    const double left = m_camera.centre.x() - (width() / 2.0 + margin) / s;
    const double right = m_camera.centre.x() + (width() / 2.0 + margin) / s;
    // The first copy is the smallest x + k not left of the view. With x = 0.3, left = -0.2 and
    // right = 1.4, the copies are 0.3 and 1.3.
    for (double copy = x + std::ceil(left - x); copy <= right; copy += 1)
        copies.append(copy);
    return copies;
}

std::optional<TileMapView::Hit> TileMapView::hitTest(QPointF pos) const
{
    if (m_markers.isEmpty())
        return std::nullopt;
    const MarkerClustering::Clusters& all = clusters();
    const double s = MapGeometry::scale(m_camera.zoom);
    const QPointF world = MapGeometry::toWorld(m_camera, size(), pos);
    // m_markerRadius is converted from points to world units. Only clusters within that distance
    // can be hit.
    const double reach = m_markerRadius / s;
    std::optional<Hit> best;
    double bestDistance = reach;
    for (const MarkerClustering::Cluster& cluster : all.clusters) {
        const double dx = MapGeometry::nearestCopy(cluster.world.x(), world.x()) - world.x();
        const double dy = cluster.world.y() - world.y();
        const double distance = std::hypot(dx, dy);
        // An equally near cluster found later replaces the earlier one.
        if (distance > bestDistance)
            continue;
        bestDistance = distance;
        Hit hit;
        // The cluster's screen position: the pointer plus the world offset scaled back to points.
        hit.at = pos + QPointF(dx, dy) * s;
        const auto members = all.membersOf(cluster);
        // Callers tell a single marker from a cluster by marker >= 0.
        if (members.size() == 1)
            hit.marker = members.front();
        else
            hit.members = QList<int>(members.begin(), members.end());
        best = std::move(hit);
    }
    return best;
}

// Input

bool TileMapView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // A pinch value is a relative scale change and log2 turns the factor into zoom levels:
            // 0.1 gives about +0.14. The floor of 0.1 keeps log2 finite, bottoming out near -3.32.
            zoomAround(gesture->position(), std::log2(std::max(0.1, 1 + gesture->value())));
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto hit = hitTest(help->pos());
        // Tooltips show only for single markers with text. A cluster or an empty spot hides any
        // tooltip.
        if (hit && hit->marker >= 0 && !m_markers.at(hit->marker).toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), m_markers.at(hit->marker).toolTip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TileMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A fit stored while hidden runs once the view is visible at its new size.
    if (m_pendingFit && isVisible()) {
        PendingFit fit = std::move(*m_pendingFit);
        fitWorld(std::move(fit.world), fit.insets, false, fit.maxZoom);
    }
    // The lowest zoom depends on the width, so the camera is clamped again for the new size.
    moveCamera(m_camera);
    updateTiles();
}

void TileMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pendingFit) {
        PendingFit fit = std::move(*m_pendingFit);
        fitWorld(std::move(fit.world), fit.insets, false, fit.maxZoom);
    }
    updateTiles();
}

void TileMapView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // A 120-unit wheel notch zooms half a level. Horizontal scrolling is ignored but still
    // accepted, so it does not reach the parent.
    if (angle.y() != 0)
        zoomAround(event->position(), angle.y() / 120.0 * 0.5);
    event->accept();
}

void TileMapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_animation->stop();
    // A set m_pressPos marks a left press in progress for mouseMoveEvent and mouseReleaseEvent.
    m_pressPos = event->position();
    m_lastDragPos = event->position();
    m_dragged = false;
}

void TileMapView::mouseMoveEvent(QMouseEvent* event)
{
    // With no left press held, moving only updates the hover cursor.
    if (!m_pressPos) {
        const auto hit = hitTest(event->position());
        setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    // Movement inside the slop is ignored. Once it turns into a drag it never counts as a click
    // again.
    if (!m_dragged && QLineF(*m_pressPos, event->position()).length() < clickSlop)
        return;
    m_dragged = true;
    setCursor(Qt::ClosedHandCursor);
    // The first move past the slop is measured from the press, so the map catches up with the
    // distance covered inside it.
    const QPointF delta = event->position() - m_lastDragPos;
    m_lastDragPos = event->position();
    // Subtracting the delta makes the map content follow the pointer.
    moveCamera({m_camera.centre - delta / MapGeometry::scale(m_camera.zoom), m_camera.zoom});
}

void TileMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressPos)
        return QWidget::mouseReleaseEvent(event);
    const bool click = !m_dragged;
    m_pressPos.reset();
    m_dragged = false;
    setCursor(Qt::ArrowCursor);
    if (!click)
        return;
    // Clicks test the release position. A click on empty map emits nothing.
    if (const auto hit = hitTest(event->position())) {
        if (hit->marker >= 0)
            Q_EMIT markerClicked(hit->marker);
        else
            Q_EMIT clusterClicked(hit->members);
    }
}

void TileMapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !hitTest(event->position())) {
        const QPointF anchor = MapGeometry::toWorld(m_camera, size(), event->position());
        // The point under a double click on empty map becomes the centre, at the next whole zoom
        // level: 4.6 goes to 5, capped at m_maxZoom.
        animateTo({anchor, std::min(m_maxZoom, std::floor(m_camera.zoom) + 1)});
    }
}
