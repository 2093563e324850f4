#pragma once

#include "library/FlightRecords.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <optional>

// Where everything of the altitude chart lies for one plot size, altitude series and flight length. No
// widgets: the plot widget, its tests and its benchmark share it. Points are in the display unit.
//
// The plot keeps 40 points left for the altitude labels, 22 below for the time labels and 6 above and
// right; width, height and time span never fall below 1 and the altitude ceiling never below 100.
class TimelineGeometry {
public:
    static constexpr double topInset = 6;
    static constexpr double rightInset = 6;
    static constexpr double leftGutter = 40;
    static constexpr double bottomGutter = 22;
    static constexpr double chipCentreY = 10;

    TimelineGeometry(QSizeF size, const QList<AltPoint>& points, double duration);

    double plotWidth() const { return m_w; }         // W
    double plotHeight() const { return m_h; }        // H
    double bottom() const { return topInset + m_h; } // B
    double span() const { return m_span; }           // S, seconds
    double ceiling() const { return m_ceiling; }     // C, display unit
    QRectF plotRect() const { return {leftGutter, topInset, m_w, m_h}; }

    double x(double t) const { return leftGutter + t / m_span * m_w; }
    double y(double alt) const { return topInset + (1 - alt / m_ceiling) * m_h; }
    // The playhead is held to the span's end but not raised to 0.
    double playheadTime(double current) const { return std::min(current, m_span); }
    // A band cut to the plot, at least 2 points wide, full plot height.
    QRectF bandRect(double lo, double hi) const;
    // The time under a pointer x, within 0 … S.
    double scrubTime(double pointerX) const;

    struct TimeLabel {
        QString text;
        double anchorX = 0;
        Qt::Alignment align; // AlignLeft: leading edge at anchorX; AlignRight: trailing; AlignHCenter: centre
    };
    QList<TimeLabel> timeLabels() const;
    double timeLabelTop() const { return bottom() + 6; }

    struct AltitudeLabel {
        QString text;
        double centreY = 0; // trailing edge at x = 34
    };
    QList<AltitudeLabel> altitudeLabels(bool metric) const;
    static constexpr double altitudeLabelRight = 34;

    struct MarkLabels {
        std::optional<QPointF> in;
        std::optional<QPointF> out;
    };
    // The centres of the in and out labels: beside their lines inside the plot, the in label lifted when the
    // two would overlap.
    MarkLabels markLabelCentres(std::optional<double> markIn, std::optional<double> markOut) const;
    // The altitude chip follows the playhead x but stays 26 points inside either end.
    double chipCentreX(double playheadX) const;

    static double ceilingOf(const QList<AltPoint>& points);
    static double spanOf(const QList<AltPoint>& points, double duration);
    // Linear between the neighbours of t (the series is sorted by time); the end values outside it.
    static double altitudeAt(const QList<AltPoint>& points, double t);
    // The chip's figure: rounded half away from zero.
    static QString chipText(double altitude);
    static QString unitWord(bool metric);

private:
    QSizeF m_size;
    double m_w;
    double m_h;
    double m_span;
    double m_ceiling;
};
