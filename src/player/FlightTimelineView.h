#pragma once

#include "kit/CardSurface.h"
#include "player/AltitudePlot.h"

#include <QPointer>
#include <QString>
#include <optional>

class JogBarView;
class PlayerModel;
class UnitsPref;

// The player's timeline card: a header (title, optional subtitle), the altitude chart with the jog/shuttle
// bar at its right, and a row of flight statistics (PEAK, DIST, SPEED). It owns no data: the creator gives it
// plain values and connects its signals; it follows the units preference for its unit words.
//
//   auto* timeline = new FlightTimelineView(UnitsPref::shared(), parent);
//   timeline->setValues(FlightTimelineView::valuesFrom(model, UnitsPref::shared().metric()));
//   timeline->setCurrent(model.current());      // at every tick: repaints only the playhead layer
//   connect(timeline, &FlightTimelineView::seekRequested, &model, &PlayerModel::seek);
//   connect(timeline, &FlightTimelineView::seekEnded, [&] { model.player().play(); });
//   connect(timeline, &FlightTimelineView::jogBegan, &model, &PlayerModel::beginJog);   // and jogged, jogEnded
class FlightTimelineView : public CardFrame {
    Q_OBJECT
public:
    struct Values {
        QList<AltPoint> points; // in the display unit (feet, or metres when metric), sorted by time
        double duration = 0;
        double current = 0;
        std::optional<double> markIn;
        std::optional<double> markOut;
        QList<TimelineBand> clipBands;
        QList<TimelineBand> suggestedBands;
        QList<TimelineBand> momentBands;
        int peak = 0;    // display unit
        double dist = 0; // miles, or kilometres when metric
        int speed = 0;   // mph, or km/h when metric
        QString title;
        std::optional<QString> subtitle;
        bool showStats = true;
        bool showJogBar = true;
        bool isJogging = false;
    };

    explicit FlightTimelineView(UnitsPref& units, QWidget* parent = nullptr);

    // Applies every value; only what changed is redrawn (a new playhead alone costs one cached blit).
    void setValues(const Values& values);
    const Values& values() const { return m_values; }
    void setCurrent(double seconds);
    void setJogging(bool jogging);

    // The values of the player's timeline for a model: its altitude points converted to the display unit,
    // its bands, marks and statistics, titled "FLIGHT TIMELINE" with the duration as subtitle.
    static Values valuesFrom(const PlayerModel& model, bool metric);
    // The statistics row's texts: label, value, unit.
    struct Stat {
        QString label, value, unit;
    };
    static QList<Stat> stats(int peak, double dist, int speed, bool metric);

    AltitudePlot* plot() const { return m_plot; }
    JogBarView* jogBar() const { return m_jogBar; }
    // Its read-outs in their reading order: the position, the jog and the statistics.
    QList<QWidget*> readouts() const;

Q_SIGNALS:
    void seekRequested(double seconds);
    void seekEnded();
    void jogBegan();
    void jogged(double position);
    void jogEnded();

private:
    void applyUnits();

    UnitsPref& m_units;
    Values m_values;
    QWidget* m_header = nullptr;
    AltitudePlot* m_plot = nullptr;
    QWidget* m_jogColumn = nullptr;
    JogBarView* m_jogBar = nullptr;
    QWidget* m_stats = nullptr;
};
