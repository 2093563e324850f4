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

// What the overlay sets share: they sit on `host` (which owns them), follow the model's position and track and
// the units preference, and take their places again whenever the host changes size.
class PlayerOverlay : public QObject {
    Q_OBJECT
protected:
    PlayerOverlay(QWidget* host, PlayerModel& model, UnitsPref& units);
    // Starts following; the last step of a subclass's constructor, once its widgets exist. Refreshes at once.
    void follow();
    virtual void refresh() = 0;
    virtual void place() = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* m_host;
    PlayerModel& m_model;
    UnitsPref& m_units;
};

// The read-outs over the player's video, installed as children of the video panel (`host`) and kept in its
// top corners: the altitude and speed chips at the top left (only while the flight has altitude points and
// a track) and the clock chip at the top right. They follow the model and the units preference, and let
// every click through to the video beneath. Owned by the host.
//
//   new VideoReadouts(videoPanel, model, UnitsPref::shared());
class VideoReadouts : public PlayerOverlay {
    Q_OBJECT
public:
    VideoReadouts(QWidget* host, PlayerModel& model, UnitsPref& units);

    QWidget* statsRow() const { return m_stats; }
    GlassChip* clockChip() const { return m_clock; }
    HUDStat* altitude() const { return m_altitude; }
    HUDStat* speed() const { return m_speed; }
    ChipText* clockText() const { return m_clockText; }
    // The read-outs Tab reaches, in their reading order.
    QList<QWidget*> readouts() const;

private:
    void refresh() override;
    void place() override;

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
class MapHUD : public PlayerOverlay {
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

private:
    void refresh() override;
    void place() override;

    GlassChip* m_info = nullptr;
    ChipText* m_infoText = nullptr;
    GlassChip* m_coord = nullptr;
    ChipText* m_coordText = nullptr;
    QAbstractButton* m_recenter = nullptr;
    QWidget* m_legend = nullptr;
};
