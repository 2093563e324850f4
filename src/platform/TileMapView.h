#pragma once

#include "platform/MapGeometry.h"
#include "platform/MarkerClustering.h"
#include "platform/TileLoader.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QVariantAnimation;

// A slippy map: Web Mercator raster tiles of a light or dark style, with polylines, image markers and
// clustered markers painted by the caller on top. Fractional zoom by wheel and pinch, drag to pan; no
// rotation or pitch. Used on the main thread.
class TileMapView : public QWidget {
    Q_OBJECT

public:
    using GeoCoordinate = MapGeometry::GeoCoordinate;

    // A marker of the clustered layer.
    struct Marker {
        GeoCoordinate coordinate;
        QString toolTip;
    };
    // What a marker painter draws: one marker (count 1, `marker` its index) or a cluster of `count`.
    struct MarkerPaint {
        QPointF at;
        int count = 1;
        int marker = -1;
    };
    using MarkerPainter = std::function<void(QPainter&, const MarkerPaint&)>;

    // A click on the clustered layer: one marker or a cluster's members (marker indices).
    struct Hit {
        int marker = -1;
        QList<int> members;
        QPointF at;
    };

    explicit TileMapView(QWidget* parent = nullptr, TileLoader* loader = nullptr,
                         TileSource source = TileSource::fromEnvironment());
    ~TileMapView() override;

    // Basemap: "light_all" or "dark_all". Changing it drops the old style's tiles.
    void setDarkBasemap(bool dark);
    bool darkBasemap() const { return m_dark; }
    QString style() const;
    const TileSource& source() const { return m_source; }
    // Shown where no tile has arrived yet.
    void setBackground(const QColor& colour);

    // Camera.
    MapGeometry::Camera camera() const { return m_camera; }
    void setCamera(const MapGeometry::Camera& camera);
    GeoCoordinate centre() const;
    double zoom() const { return m_camera.zoom; }
    void setCentre(GeoCoordinate centre, double zoom);
    void setZoomLimits(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }
    // The zoom the view stops at going out: the set minimum, or where the world fills the view's width.
    double lowestZoom() const;
    double maxZoom() const { return m_maxZoom; }
    // Shows all coordinates inside the view less `insets`; a single point gets `maxZoom`. No coordinates: the
    // camera stays.
    void fitCoordinates(const QList<GeoCoordinate>& coordinates, QMargins insets, bool animated, double maxZoom = 15);
    // Fits the markers with these indices.
    void fitMarkers(const QList<int>& markers, QMargins insets, bool animated, double maxZoom = 15);
    // Moves the centre to `coordinate` at the same zoom.
    void centreOn(GeoCoordinate coordinate, bool animated = true);
    bool animating() const;
    QPointF toScreen(GeoCoordinate coordinate) const;

    // Polylines, drawn in the order they were added, with round caps and joins.
    int addPolyline(const QList<GeoCoordinate>& path, const QColor& colour, qreal width);
    void setPolylineStyle(int id, const QColor& colour, qreal width);
    void removePolyline(int id);
    int polylineCount() const { return static_cast<int>(m_polylines.size()); }

    // Image markers, centred on their coordinate and drawn above everything else with a soft shadow; a marker
    // without a coordinate is not drawn.
    int addImageMarker(const QImage& image, std::optional<GeoCoordinate> coordinate);
    void setImageMarkerImage(int id, const QImage& image);
    void setImageMarkerCoordinate(int id, std::optional<GeoCoordinate> coordinate);
    void removeImageMarker(int id);

    // The clustered marker layer.
    void setMarkers(QList<Marker> markers);
    const QList<Marker>& markers() const { return m_markers; }
    void setMarkerPainter(MarkerPainter painter);
    // How near a click must be to a marker's centre, and the width of the clustering grid's cells, in points.
    void setMarkerRadius(qreal radius) { m_markerRadius = radius; }
    void setClusterCell(qreal points);
    std::optional<Hit> hitTest(QPointF pos) const;
    // The clusters of the current zoom, for tests and benchmarks.
    const MarkerClustering::Clusters& clusters() const;

    // What screen readers find on the map: each marker or cluster on screen as a button, named by the namer
    // (by default a marker's tool tip, "3 markers" for a cluster), whose press does what a click on it does.
    struct ShownMarkers {
        QPointF at;
        QList<int> members; // marker indices; one for a single marker
    };
    QList<ShownMarkers> shownMarkers() const;
    using MarkerNamer = std::function<QString(const QList<int>& members)>;
    void setMarkerNamer(MarkerNamer namer) { m_markerNamer = std::move(namer); }
    QString markerName(const QList<int>& members) const;
    // The marker or cluster the keyboard is on (its members), empty before the arrows reach one. Tab reaches the
    // map; the arrows move between the markers on screen, left to right, and Return (or Space) opens one as a
    // click does.
    const QList<int>& keyMarker() const { return m_keyMarker; }
    void activateMarkers(const QList<int>& members);
    qreal markerRadius() const { return m_markerRadius; }

    // Why a tile on screen did not come (the first such tile's reason), Kind::None while every tile on screen came or
    // is on its way: what the map's host says over the grey, in its own words.
    const ByteReader::Failure& tileFailure() const { return m_tileFailure; }

    // Tiles, for tests.
    int loadedTileCount() const;
    int pendingTileCount() const { return static_cast<int>(m_requested.size()); }

Q_SIGNALS:
    void markerClicked(int marker);
    void clusterClicked(const QList<int>& members);
    void cameraChanged();
    void tileFailureChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The markers on screen in the order the arrows walk them.
    QList<ShownMarkers> keyOrder() const;
    // Puts the keyboard on the marker `step` places from the current one (the first when none is current).
    void moveKeyMarker(int step);
    // Tells screen readers the keyboard's marker has the focus; `later`: after what Qt says of the map.
    void tellKeyMarker(bool later);
    // Keeps the keyboard on the markers it stood for as the camera moves: a cluster that parts leaves it on the
    // first marker on screen that holds one of them, and markers that gather take it into their cluster.
    void followKeyMarker();
    void paintKeyMarker(QPainter& painter);

    struct Tile {
        QByteArray png;
        QImage image;
        quint64 used = 0;
        int decodingPixels = 0; // the size a decode under way makes, if any
        bool failed = false;
        ByteReader::Failure failure;
    };
    struct Polyline {
        int id = 0;
        std::vector<QPointF> world; // x unwrapped so that the line never jumps across the antimeridian
        QColor colour;
        qreal width = 1;
    };
    struct ImageMarker {
        int id = 0;
        std::optional<QPointF> world;
        QImage image;
        QImage shadow;
    };

    void moveCamera(MapGeometry::Camera camera);
    void animateTo(MapGeometry::Camera target);
    void zoomAround(QPointF pos, double delta);
    void updateTiles();
    void tileLoaded(const QUrl& url, const QByteArray& bytes);
    void tileFailed(const QUrl& url, const ByteReader::Failure& why);
    void refreshTileFailure();
    void decodeVisibleTiles();
    int tilePixels() const;
    // Decodes off the main thread; the image replaces the tile's when it comes.
    void decode(const MapGeometry::TileKey& key, Tile& tile, int pixels);
    void dropTiles();
    void paintTiles(QPainter& painter);
    bool paintFallback(QPainter& painter, const MapGeometry::TileKey& key, const QRectF& rect);
    void paintPolylines(QPainter& painter);
    void paintMarkers(QPainter& painter);
    void paintImageMarkers(QPainter& painter);
    void paintAttribution(QPainter& painter);
    int clusterLevel() const;
    // The copies of a world x that fall inside the viewport widened by `margin` points.
    QList<double> visibleCopies(double x, qreal margin) const;

    QPointer<TileLoader> m_loader;
    TileSource m_source;
    bool m_dark = false;
    std::optional<QColor> m_background;
    MapGeometry::Camera m_camera{{0.5, 0.5}, 1};
    double m_minZoom = 0;
    double m_maxZoom = 19;
    int m_maxTileLevel = 20;

    QHash<MapGeometry::TileKey, Tile> m_tiles;
    QHash<QUrl, MapGeometry::TileKey> m_requested;
    quint64 m_paintCount = 0;
    quint64 m_layer = 0; // counts the tile layers dropped, so that a late decode of an old one is ignored
    QTimer m_settle;     // re-decodes tiles at the sharp size once the zoom stops changing
    ByteReader::Failure m_tileFailure;

    std::vector<Polyline> m_polylines;
    std::vector<ImageMarker> m_imageMarkers;
    int m_nextId = 1;

    QList<Marker> m_markers;
    std::vector<QPointF> m_markerWorld;
    MarkerPainter m_markerPainter;
    MarkerNamer m_markerNamer;
    qreal m_markerRadius = 16;
    QList<int> m_keyMarker;
    QList<int> m_keyMarkerBeforeAnimation; // told to readers again if an animation moved the keyboard off it
    qreal m_clusterCell = 56;
    mutable std::map<int, MarkerClustering::Clusters> m_clusters;

    // A fit asked for before the view had its size, made once it is shown.
    struct PendingFit {
        std::vector<QPointF> world;
        QMargins insets;
        double maxZoom = 0;
    };
    void fitWorld(std::vector<QPointF> world, QMargins insets, bool animated, double maxZoom);
    std::optional<PendingFit> m_pendingFit;

    QVariantAnimation* m_animation;
    MapGeometry::Camera m_animationFrom;
    MapGeometry::Camera m_animationTo;

    std::optional<QPointF> m_pressPos;
    QPointF m_lastDragPos;
    bool m_dragged = false;
};
