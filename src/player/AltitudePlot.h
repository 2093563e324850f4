#pragma once

#include "library/FlightRecords.h"
#include "player/TimelineGeometry.h"

#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <optional>

struct Theme;

// A closed range of flight time drawn as a band on the altitude chart.
struct TimelineBand {
    double start = 0;
    double end = 0;
    bool operator==(const TimelineBand&) const = default;
};

// The altitude-over-time chart of the timeline card: grid, labels, the moment, clip and suggestion bands, the
// profile, the in and out marks, the playhead with its knob riding the profile and the altitude chip, and
// the scrub gesture (seekRequested from the press on, seekEnded when released). Focused, it is a slider of the
// playhead's time: the arrows move it five seconds, Page Up and Page Down thirty, Home and End to the flight's ends,
// as a scrub does (seekRequested and stepped as the key goes down, seekEnded when it is let go).
//
// Everything but the playhead is drawn once into a cached pixmap; moving the playhead (setCurrent) or
// changing the jogging flag repaints only the cached picture and the few things that follow the playhead.
class AltitudePlot : public QWidget {
    Q_OBJECT
public:
    struct Chart {
        QList<AltPoint> points; // in the display unit, sorted by time
        double duration = 0;
        QList<TimelineBand> clipBands;
        QList<TimelineBand> suggestedBands;
        QList<TimelineBand> momentBands;
        bool metric = false;
        bool operator==(const Chart& other) const;
    };

    explicit AltitudePlot(QWidget* parent = nullptr);

    void setChart(const Chart& chart);
    const Chart& chart() const { return m_chart; }
    void setMarks(std::optional<double> markIn, std::optional<double> markOut);
    void setCurrent(double seconds);
    void setJogging(bool jogging);
    double current() const { return m_current; }
    bool isScrubbing() const { return m_scrubbing; }
    // Whether the elapsed part of the plot is shaded now.
    bool showsElapsed() const { return m_scrubbing || m_jogging; }

    TimelineGeometry geometry() const;
    // The altitude chip's text and the knob's centre for the current playhead.
    QString chipText() const;
    QPointF knobCentre() const;
    // What a playhead move from one time to another repaints: the two playhead columns, the chip's strip
    // along the top and, while the elapsed part is shaded, the stretch between them.
    QRegion playheadRegion(double from, double to) const;
    // How many times the cached layers were drawn (the benchmark and tests watch it).
    int staticRenders() const { return m_staticRenders; }

    QSize minimumSizeHint() const override { return {160, 110}; }
    QSize sizeHint() const override { return {400, 160}; }

    static constexpr double keyStep = 5;
    static constexpr double keyPage = 30;

Q_SIGNALS:
    void seekRequested(double seconds);
    void seekEnded();
    // A key moved the playhead there.
    void stepped(double seconds);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::optional<double> keyTarget(const QKeyEvent* event) const;
    void invalidate();
    void renderStatic(const Theme& theme);
    void paintGridAndLabels(QPainter& p, const Theme& theme, const TimelineGeometry& g) const;
    void paintBands(QPainter& p, const TimelineGeometry& g) const;
    void paintProfile(QPainter& p, const Theme& theme, const TimelineGeometry& g) const;
    void paintMarks(QPainter& p, const Theme& theme, const TimelineGeometry& g) const;
    void paintMarkLabels(QPainter& p, const Theme& theme, const TimelineGeometry& g) const;
    void paintKnob(QPainter& p, const Theme& theme, QPointF centre) const;
    void paintChip(QPainter& p, const Theme& theme, const TimelineGeometry& g, double playheadX) const;

    Chart m_chart;
    std::optional<double> m_markIn;
    std::optional<double> m_markOut;
    double m_current = 0;
    bool m_jogging = false;
    bool m_scrubbing = false;
    bool m_keySeeking = false; // a key moved the playhead and is still down
    QPixmap m_static;
    bool m_staticValid = false;
    int m_staticRenders = 0;
};
