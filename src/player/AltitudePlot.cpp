#include "player/AltitudePlot.h"

#include "app/Font.h"
#include "app/Theme.h"
#include "player/ClockFormat.h"
#include "player/PlayerPaint.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

const QColor momentColour(163, 113, 247);
const QColor clipColour(63, 185, 80);

bool samePoints(const QList<AltPoint>& a, const QList<AltPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].t != b[i].t || a[i].alt != b[i].alt)
            return false;
    }
    return true;
}

// A pill of text centred on a point, at its natural size.
QRectF pillAround(QPointF centre, QSizeF content, qreal padX, qreal padY)
{
    const QSizeF size(content.width() + 2 * padX, content.height() + 2 * padY);
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

bool AltitudePlot::Chart::operator==(const Chart& other) const
{
    return duration == other.duration && metric == other.metric && clipBands == other.clipBands &&
           suggestedBands == other.suggestedBands && momentBands == other.momentBands &&
           samePoints(points, other.points);
}

AltitudePlot::AltitudePlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"altitudePlot"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void AltitudePlot::setChart(const Chart& chart)
{
    if (chart == m_chart)
        return;
    m_chart = chart;
    invalidate();
}

void AltitudePlot::setMarks(std::optional<double> markIn, std::optional<double> markOut)
{
    if (markIn == m_markIn && markOut == m_markOut)
        return;
    m_markIn = markIn;
    m_markOut = markOut;
    invalidate();
}

void AltitudePlot::setCurrent(double seconds)
{
    if (seconds == m_current)
        return;
    const QRegion dirty = playheadRegion(m_current, seconds);
    m_current = seconds;
    update(dirty);
}

QRegion AltitudePlot::playheadRegion(double from, double to) const
{
    const TimelineGeometry g = geometry();
    const double x0 = g.x(g.playheadTime(from));
    const double x1 = g.x(g.playheadTime(to));
    QRegion region;
    for (const double x : {x0, x1}) {
        // The line with its knob (and the knob's shadow), and the chip that follows along the top.
        region += QRectF(x - 10, 0, 20, height()).toAlignedRect();
        region += QRectF(g.chipCentreX(x) - 60, 0, 120, 2 * TimelineGeometry::chipCentreY + 6).toAlignedRect();
    }
    if (showsElapsed())
        region += QRectF(std::min(x0, x1) - 1, 0, std::abs(x1 - x0) + 2, height()).toAlignedRect();
    return region & rect();
}

void AltitudePlot::setJogging(bool jogging)
{
    if (jogging == m_jogging)
        return;
    m_jogging = jogging;
    update();
}

TimelineGeometry AltitudePlot::geometry() const
{
    return TimelineGeometry(size(), m_chart.points, m_chart.duration);
}

QString AltitudePlot::chipText() const
{
    const TimelineGeometry g = geometry();
    return TimelineGeometry::chipText(TimelineGeometry::altitudeAt(m_chart.points, g.playheadTime(m_current)));
}

QPointF AltitudePlot::knobCentre() const
{
    const TimelineGeometry g = geometry();
    const double p = g.playheadTime(m_current);
    return {g.x(p), g.y(TimelineGeometry::altitudeAt(m_chart.points, p))};
}

void AltitudePlot::invalidate()
{
    m_staticValid = false;
    update();
}

bool AltitudePlot::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        invalidate();
    return QWidget::event(event);
}

void AltitudePlot::resizeEvent(QResizeEvent* event)
{
    m_staticValid = false;
    QWidget::resizeEvent(event);
}

void AltitudePlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_scrubbing = true;
    update();
    Q_EMIT seekRequested(geometry().scrubTime(event->position().x()));
}

void AltitudePlot::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_scrubbing)
        return QWidget::mouseMoveEvent(event);
    Q_EMIT seekRequested(geometry().scrubTime(event->position().x()));
}

void AltitudePlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_scrubbing || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_scrubbing = false;
    update();
    Q_EMIT seekEnded();
}

void AltitudePlot::renderStatic(const Theme& theme)
{
    const qreal dpr = devicePixelRatioF();
    m_static = QPixmap((QSizeF(size()) * dpr).toSize());
    m_static.setDevicePixelRatio(dpr);
    m_static.fill(Qt::transparent);
    ++m_staticRenders;
    m_staticValid = true;
    if (m_chart.points.size() < 2)
        return;
    QPainter p(&m_static);
    p.setRenderHint(QPainter::Antialiasing);
    const TimelineGeometry g = geometry();
    paintGridAndLabels(p, theme, g);
    paintBands(p, g);
    paintProfile(p, theme, g);
    paintMarks(p, theme, g);
}

void AltitudePlot::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    if (!m_staticValid || m_static.devicePixelRatio() != devicePixelRatioF())
        renderStatic(theme);
    QPainter p(this);
    p.drawPixmap(0, 0, m_static);
    p.setRenderHint(QPainter::Antialiasing);
    const TimelineGeometry g = geometry();
    const double playhead = g.playheadTime(m_current);
    const double x = g.x(playhead);
    if (m_chart.points.size() >= 2) {
        if (showsElapsed())
            p.fillRect(QRectF(TimelineGeometry::leftGutter, TimelineGeometry::topInset,
                              x - TimelineGeometry::leftGutter, g.plotHeight()),
                       withAlpha(theme.primary, theme.isDark ? 0.06 : 0.05));
        p.setPen(QPen(theme.primary, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, TimelineGeometry::topInset), QPointF(x, g.bottom()));
    }
    paintMarkLabels(p, theme, g);
    paintKnob(p, theme, QPointF(x, g.y(TimelineGeometry::altitudeAt(m_chart.points, playhead))));
    paintChip(p, theme, g, x);
}

void AltitudePlot::paintGridAndLabels(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    const double right = TimelineGeometry::leftGutter + g.plotWidth();
    const double c = g.ceiling();
    p.setPen(QPen(withAlpha(theme.hairline, 0.7), 1));
    p.drawLine(QPointF(TimelineGeometry::leftGutter, g.y(c)), QPointF(right, g.y(c)));
    p.drawLine(QPointF(TimelineGeometry::leftGutter, g.y(c / 2)), QPointF(right, g.y(c / 2)));
    p.setPen(QPen(theme.hairline, 1));
    p.drawLine(QPointF(TimelineGeometry::leftGutter, g.y(0)), QPointF(right, g.y(0)));

    const QFont font = Font::mono(10, QFont::Medium);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(theme.faint);
    for (const auto& label : g.altitudeLabels(m_chart.metric)) {
        const QRectF box(0, label.centreY - fm.height() / 2, TimelineGeometry::altitudeLabelRight, fm.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label.text);
    }
    for (const auto& label : g.timeLabels()) {
        const double w = fm.horizontalAdvance(label.text);
        double left = label.anchorX - w / 2;
        if (label.align & Qt::AlignLeft)
            left = label.anchorX;
        else if (label.align & Qt::AlignRight)
            left = label.anchorX - w;
        p.drawText(QPointF(left, g.timeLabelTop() + fm.ascent()), label.text);
    }
}

namespace {

// Bands of one kind that do not overlap are filled as one path: one pass of the rasteriser instead of one per
// band, which is what makes a flight with hundreds of clips cheap to redraw. Overlapping bands are filled one
// by one so that their tints add up.
void fillBands(QPainter& p, const TimelineGeometry& g, const QList<TimelineBand>& bands, const QColor& colour)
{
    QList<QRectF> rects;
    rects.reserve(bands.size());
    for (const TimelineBand& band : bands)
        rects.append(g.bandRect(band.start, band.end));
    std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    bool overlapping = false;
    for (qsizetype i = 1; i < rects.size() && !overlapping; ++i)
        overlapping = rects[i].left() < rects[i - 1].right();
    if (overlapping) {
        for (const QRectF& rect : rects)
            p.fillRect(rect, colour);
        return;
    }
    // Whole device pixels and no antialiasing: the rasteriser's fast rectangle fill.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal dpr = p.device()->devicePixelRatioF();
    QPainterPath path;
    for (const QRectF& rect : rects) {
        const QRectF px(std::round(rect.left() * dpr) / dpr, std::round(rect.top() * dpr) / dpr,
                        std::max(1.0, std::round(rect.width() * dpr)) / dpr, std::round(rect.height() * dpr) / dpr);
        path.addRect(px);
    }
    p.fillPath(path, colour);
    p.restore();
}

} // namespace

void AltitudePlot::paintBands(QPainter& p, const TimelineGeometry& g) const
{
    fillBands(p, g, m_chart.momentBands, withAlpha(momentColour, 0.14));
    fillBands(p, g, m_chart.clipBands, withAlpha(clipColour, 0.2));
    fillBands(p, g, m_chart.suggestedBands, withAlpha(clipColour, 0.08));
    QPen dashed(withAlpha(clipColour, 0.55), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({4 / 1.5, 3 / 1.5});
    dashed.setMiterLimit(10);
    for (const TimelineBand& band : m_chart.suggestedBands) {
        const QRectF rect = g.bandRect(band.start, band.end);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect);
    }
}

void AltitudePlot::paintProfile(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    const QList<AltPoint>& points = m_chart.points;
    QPainterPath line;
    line.moveTo(g.x(points.first().t), g.y(points.first().alt));
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(g.x(points[i].t), g.y(points[i].alt));

    QPainterPath area;
    area.moveTo(g.x(points.first().t), g.bottom());
    area.connectPath(line);
    area.lineTo(g.x(points.last().t), g.bottom());
    area.closeSubpath();
    QLinearGradient gradient(QPointF(0, TimelineGeometry::topInset), QPointF(0, g.bottom()));
    gradient.setColorAt(0, withAlpha(theme.track, 0.3));
    gradient.setColorAt(1, withAlpha(theme.track, 0.03));
    p.fillPath(area, gradient);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.track, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
}

void AltitudePlot::paintMarks(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    if (m_markIn && m_markOut) {
        const double x0 = g.x(*m_markIn);
        p.fillRect(QRectF(x0, TimelineGeometry::topInset, g.x(*m_markOut) - x0, g.plotHeight()),
                   withAlpha(theme.accent, 0.14));
    }
    QPen dashed(theme.accent, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({5 / 1.5, 4 / 1.5});
    dashed.setMiterLimit(10);
    for (const std::optional<double>& mark : {m_markIn, m_markOut}) {
        if (!mark)
            continue;
        const double x = g.x(*mark);
        p.setPen(dashed);
        p.drawLine(QPointF(x, TimelineGeometry::topInset), QPointF(x, g.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(theme.accent);
        p.drawEllipse(QPointF(x, g.bottom()), 7, 7);
        p.setBrush(theme.primary);
        p.drawEllipse(QPointF(x, g.bottom()), 3.5, 3.5);
    }
}

void AltitudePlot::paintMarkLabels(QPainter& p, const Theme& theme, const TimelineGeometry& g) const
{
    const auto centres = g.markLabelCentres(m_markIn, m_markOut);
    const QFont tagFont = Font::mono(9, QFont::Bold);
    const QFont timeFont = Font::mono(10, QFont::Medium);
    const QFontMetricsF timeMetrics(timeFont);
    // The in label first, so that the out label lies over it.
    const std::pair<const std::optional<QPointF>*, std::pair<QString, std::optional<double>>> labels[] = {
        {&centres.in, {u"IN"_s, m_markIn}}, {&centres.out, {u"OUT"_s, m_markOut}}};
    for (const auto& [centre, content] : labels) {
        if (!*centre)
            continue;
        const QString time = formatClockTenths(*content.second);
        const double tagW = textWidth(tagFont, content.first);
        const double timeW = textWidth(timeFont, time);
        const QRectF pill = pillAround(**centre, QSizeF(tagW + 5 + timeW, timeMetrics.height()), 7, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.accent);
        p.drawPath(rounded(pill, 7));
        p.setPen(theme.onAccent);
        const QRectF inner = pill.adjusted(7, 3, -7, -3);
        p.setFont(tagFont);
        p.drawText(QRectF(inner.left(), inner.top(), tagW, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   content.first);
        p.setFont(timeFont);
        p.drawText(QRectF(inner.left() + tagW + 5, inner.top(), timeW, inner.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, time);
    }
}

void AltitudePlot::paintKnob(QPainter& p, const Theme& theme, QPointF centre) const
{
    const QRectF circle(centre.x() - 6.5, centre.y() - 6.5, 13, 13);
    if (!theme.isDark)
        paintShadow(p, circle, 6.5, QColor(60, 50, 35, qRound(0.35 * 255)), 2, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    p.drawEllipse(circle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.isDark ? theme.surface : QColor(Qt::white), 2.5));
    p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
    if (theme.isDark) {
        p.setPen(QPen(withAlpha(Qt::white, 0.3), 1));
        p.drawEllipse(circle);
    }
}

void AltitudePlot::paintChip(QPainter& p, const Theme& theme, const TimelineGeometry& g, double playheadX) const
{
    const QString figure =
        TimelineGeometry::chipText(TimelineGeometry::altitudeAt(m_chart.points, g.playheadTime(m_current)));
    const QString unit = TimelineGeometry::unitWord(m_chart.metric);
    const QFont figureFont = Font::mono(12, QFont::Bold);
    const QFont unitFont = Font::mono(9);
    const QFontMetricsF fm(figureFont);
    const double figureW = textWidth(figureFont, figure);
    const double w = figureW + 3 + textWidth(unitFont, unit);
    const QRectF pill =
        pillAround(QPointF(g.chipCentreX(playheadX), TimelineGeometry::chipCentreY), QSizeF(w, fm.height()), 8, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    p.drawPath(rounded(pill, 9));
    const double baseline = pill.top() + 4 + fm.ascent();
    p.setPen(theme.onPrimary);
    p.setFont(figureFont);
    p.drawText(QPointF(pill.left() + 8, baseline), figure);
    p.setPen(withAlpha(theme.onPrimary, 0.85));
    p.setFont(unitFont);
    p.drawText(QPointF(pill.left() + 8 + figureW + 3, baseline), unit);
}
