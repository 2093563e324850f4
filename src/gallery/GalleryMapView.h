#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class GalleryModel;
class TileLoader;
class TileMapView;

// The gallery's map layout: a marker for each visible flight that has a location, clusters that zoom in when
// clicked, and a click on a marker opens its flight. Follows the theme's basemap style and primary colour.
class GalleryMapView : public QWidget {
    Q_OBJECT

public:
    // `loader` null: the process's tile loader.
    explicit GalleryMapView(GalleryModel& model, QWidget* parent = nullptr, TileLoader* loader = nullptr);

    TileMapView* map() const { return m_map; }
    // The flight of each marker, in marker order.
    const QStringList& markerFlights() const { return m_markerFlights; }

    static constexpr QMargins fitInsets{40, 60, 40, 40};     // left, top, right, bottom
    static constexpr QMargins clusterInsets{60, 80, 60, 60}; // left, top, right, bottom

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void applyTheme();
    void paintMarker(QPainter& painter, QPointF at, int count);
    const QPixmap& markerPixmap(int count);
    QString markerName(const QList<int>& members) const;

    GalleryModel& m_model;
    TileMapView* m_map;
    QStringList m_lastIDs;
    QStringList m_markerFlights;
    QStringList m_markerPlaces; // "" for a flight without one
    QStringList m_markerDates;
    bool m_synced = false;
    QColor m_tint;
    QHash<int, QPixmap> m_pixmaps; // by count; 1 is a flight's marker
};
