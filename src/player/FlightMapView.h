#pragma once

#include "platform/TileMapView.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <limits>
#include <optional>

// The player's flight-path map: the whole track as a line, the marked stretch as a wider line over it and the
// drone as a round puck whose arrow turns with its heading. The track is drawn once, from the path the map
// is made with; apply() then takes the inputs of every playback tick and touches only what changed.
// The map keeps the whole track in view, with the marked stretch drawn over it, fitted again when the map's size
// changes unless the pilot has panned or zoomed since; fitToTrack() fits it afresh, as a new map opens.
//
//   auto* map = new FlightMapView(path, inputs, panel);
//   map->apply(inputs);   // at every tick
class FlightMapView : public TileMapView {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<GeoCoordinate> coord; // the drone at the current time
        double heading = 0;                 // degrees clockwise from north
        bool darkBasemap = false;
        QColor trackColor;
        QColor puckColor;
        QList<GeoCoordinate> highlight; // the marked stretch; empty without a range
        int recenterToken = 0;          // each new value centres on the drone once
    };

    static constexpr qreal puckSide = 34;
    static constexpr int fitPadding = 24;

    FlightMapView(const QList<GeoCoordinate>& path, const Inputs& inputs, QWidget* parent = nullptr,
                  TileLoader* loader = nullptr, TileSource source = TileSource::fromEnvironment());

    void apply(const Inputs& inputs);
    // The whole track with its padding, forgetting the pilot's pan and zoom.
    void fitToTrack();

    // The heading in 2° steps: round(heading / 2), halves away from zero.
    static int headingBucket(double heading);
    // The puck: a filled circle with a white ring and a white arrow turned by `heading` degrees.
    static QImage drawPuck(const QColor& colour, qreal side, double heading, qreal devicePixelRatio = 2);
    // The arrowhead inside a puck of that side, pointing up, with a notch in its base.
    static QPolygonF arrowPath(qreal side);

    // What is drawn, for tests.
    std::optional<int> trackLine() const { return m_track; }
    std::optional<int> highlightLine() const { return m_highlight; }
    int puckDraws() const { return m_puckDraws; }
    int shownHeadingBucket() const { return m_headingBucket; }
    std::optional<GeoCoordinate> puckCoordinate() const { return m_puckAt; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setPuckImage(double heading);
    void fitView();

    QList<GeoCoordinate> m_path;
    bool m_pilotMoved = false;
    QColor m_trackColor;
    QColor m_puckColor;
    std::optional<int> m_track;
    std::optional<int> m_highlight;
    qsizetype m_highlightCount = 0;
    int m_marker = 0;
    std::optional<GeoCoordinate> m_puckAt;
    int m_lastRecenter = 0;
    int m_headingBucket = std::numeric_limits<int>::min();
    int m_puckDraws = 0;
};
