/*
 * Turns one plot size, altitude series and flight length into the coordinates the altitude chart
 * draws at. The constructor fixes plot width, height, time span and altitude ceiling once. Every
 * other member maps times and altitudes through x() and y(), or places labels and the chip
 * relative to those four values. The static helpers need no instance, and spanOf and ceilingOf are
 * also how the constructor derives its span and ceiling.
 */
#include "player/TimelineGeometry.h"

#include "app/ClockFormat.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

TimelineGeometry::TimelineGeometry(QSizeF size, const QList<AltPoint>& points, double duration)
    : m_size(size), m_w(std::max(1.0, size.width() - leftGutter - rightInset)),
      m_h(std::max(1.0, size.height() - topInset - bottomGutter)), m_span(spanOf(points, duration)),
      m_ceiling(ceilingOf(points))
{
}

double TimelineGeometry::spanOf(const QList<AltPoint>& points, double duration)
{
    double span = std::max(1.0, duration);
    // The longer of the duration and the last point's time wins, so a series running past the
    // stated length still fits: duration 90 with a last point at 120 gives 120.
    if (!points.isEmpty())
        span = std::max(span, points.last().t);
    return span;
}

double TimelineGeometry::ceilingOf(const QList<AltPoint>& points)
{
    if (points.isEmpty())
        return 100;
    double highest = points.first().alt;
    for (const AltPoint& p : points)
        highest = std::max(highest, p.alt);
    // Rounded up to the next hundred: a highest point of 3,420 gives 3,500, and 40 gives the floor
    // of 100.
    return std::max(100.0, std::ceil(highest / 100) * 100);
}

QRectF TimelineGeometry::bandRect(double lo, double hi) const
{
    const double x0 = x(std::clamp(lo, 0.0, m_span));
    const double x1 = x(std::clamp(hi, 0.0, m_span));
    return {x0, topInset, std::max(2.0, x1 - x0), m_h};
}

double TimelineGeometry::scrubTime(double pointerX) const
{
    // Inverse of x(): pointer 167 on a 254-wide plot spanning 120 s gives 127 / 254 × 120 = 60 s.
    return std::min(m_span, std::max(0.0, (pointerX - leftGutter) / m_w * m_span));
}

QList<TimelineGeometry::TimeLabel> TimelineGeometry::timeLabels() const
{
    const int n = m_w >= 260 ? 4 : 2;
    QList<TimeLabel> labels;
    for (int i = 0; i <= n; ++i) {
        const double t = m_span * i / n;
        const Qt::Alignment align = i == 0 ? Qt::AlignLeft : i == n ? Qt::AlignRight : Qt::AlignHCenter;
        labels.append({formatClock(t), x(t), align});
    }
    return labels;
}

QList<TimelineGeometry::AltitudeLabel> TimelineGeometry::altitudeLabels(bool metric) const
{
    return {
        {QString::number(qint64(m_ceiling)), y(m_ceiling)},
        {QString::number(qint64(m_ceiling / 2)), y(m_ceiling / 2)},
        {u"0 "_s + unitWord(metric), y(0)},
    };
}

TimelineGeometry::MarkLabels TimelineGeometry::markLabelCentres(std::optional<double> markIn,
                                                                std::optional<double> markOut) const
{
    MarkLabels labels;
    const double y = bottom() - 14;
    if (markIn) {
        const double xi = x(*markIn);
        labels.in = QPointF(xi - 71 >= leftGutter ? xi - 38 : xi + 38, y);
    }
    if (markOut) {
        const double xo = x(*markOut);
        labels.out = QPointF(xo + 71 <= leftGutter + m_w ? xo + 38 : xo - 38, y);
    }
    // Centres under 72 apart would overlap, so the in label rises 24 points.
    if (labels.in && labels.out && std::abs(labels.in->x() - labels.out->x()) < 72)
        labels.in->setY(bottom() - 38);
    return labels;
}

double TimelineGeometry::chipCentreX(double playheadX) const
{
    return std::min(std::max(playheadX, leftGutter + 26), leftGutter + m_w - 26);
}

double TimelineGeometry::altitudeAt(const QList<AltPoint>& points, double t)
{
    if (points.isEmpty())
        return 0;
    if (t <= points.first().t)
        return points.first().alt;
    if (t >= points.last().t)
        return points.last().alt;
    qsizetype lo = 0;
    qsizetype hi = points.size() - 1;
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (t >= points[mid].t)
            lo = mid;
        else
            hi = mid;
    }
    const AltPoint& a = points[lo];
    const AltPoint& b = points[hi];
    // Between (10 s, 1000) and (20 s, 2000), t = 15 gives 1500; the floor on the divisor covers
    // two points with equal times.
    return a.alt + (b.alt - a.alt) * (t - a.t) / std::max(0.000001, b.t - a.t);
}

QString TimelineGeometry::chipText(double altitude)
{
    const double rounded = std::round(altitude);
    // NaN or infinity shows 0; the clamp keeps the qint64 cast in range.
    if (!std::isfinite(rounded))
        return u"0"_s;
    return QString::number(qint64(std::clamp(rounded, -9.0e15, 9.0e15)));
}

QString TimelineGeometry::unitWord(bool metric)
{
    return metric ? u"m"_s : u"ft"_s;
}
