#pragma once

#include <QObject>
#include <QPointer>

class ChipText;
class GlassChip;
class HUDStat;
class PlayerModel;
class QAbstractButton;
class QWidget;
class UnitsPref;

// The read-outs over the player's video, installed as children of the video panel (`host`) and kept in its
// top corners: the altitude and speed chips at the top left (only while the flight has altitude points and
// a track) and the clock chip at the top right. They follow the model and the units preference, and let
// every click through to the video beneath. Owned by the host.
//
//   new VideoReadouts(videoPanel, model, UnitsPref::shared());
class VideoReadouts : public QObject {
    Q_OBJECT
public:
    VideoReadouts(QWidget* host, PlayerModel& model, UnitsPref& units);

    QWidget* statsRow() const { return m_stats; }
    GlassChip* clockChip() const { return m_clock; }
    HUDStat* altitude() const { return m_altitude; }
    HUDStat* speed() const { return m_speed; }
    ChipText* clockText() const { return m_clockText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    QWidget* m_host;
    PlayerModel& m_model;
    UnitsPref& m_units;
    QWidget* m_stats = nullptr;
    HUDStat* m_altitude = nullptr;
    HUDStat* m_speed = nullptr;
    GlassChip* m_clock = nullptr;
    ChipText* m_clockText = nullptr;
};

// The map's corner overlays, installed as children of the map panel (`host`) 10 points inside its edges:
// the information chip (top left), the recenter button (top right), the drone's coordinates (bottom left)
// and the fixed scale legend (bottom right). Only the recenter button takes clicks; it emits
// recenterRequested(), and the screen adds 1 to its recenter token.
//
//   auto* hud = new MapHUD(mapPanel, model, UnitsPref::shared());
//   connect(hud, &MapHUD::recenterRequested, [&] { map->setRecenterToken(++token); });
class MapHUD : public QObject {
    Q_OBJECT
public:
    MapHUD(QWidget* host, PlayerModel& model, UnitsPref& units);

    ChipText* infoText() const { return m_infoText; }
    ChipText* coordinateText() const { return m_coordText; }
    QAbstractButton* recenterButton() const { return m_recenter; }
    QWidget* scaleLegend() const { return m_legend; }
    QList<QWidget*> overlays() const;

Q_SIGNALS:
    void recenterRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    QWidget* m_host;
    PlayerModel& m_model;
    UnitsPref& m_units;
    GlassChip* m_info = nullptr;
    ChipText* m_infoText = nullptr;
    GlassChip* m_coord = nullptr;
    ChipText* m_coordText = nullptr;
    QAbstractButton* m_recenter = nullptr;
    QWidget* m_legend = nullptr;
};
