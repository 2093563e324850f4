/*
 * Draws a spinner arc and keeps it turning: a Ticker's timer moves its angle on and repaints its
 * target, and paint() draws the arc at that angle, so the widget and any self-painting spinner
 * share one pace. The widget runs its ticker only while shown.
 */
#include "kit/BusyIndicator.h"

#include <QPainter>
#include <QPen>

namespace {

// One turn a second, in 30 steps.
constexpr int tickMs = 1000 / 30;
// Thirty steps of 12° make a whole turn; the tick rounds down to 33 ms, so a turn takes 990 ms.
constexpr int stepDegrees = 12;

} // namespace

BusyIndicator::Ticker::Ticker(QWidget* target)
{
    m_timer.setInterval(tickMs);
    QObject::connect(&m_timer, &QTimer::timeout, target, [this, target] {
        m_angle = (m_angle + stepDegrees) % 360;
        target->update();
    });
}

void BusyIndicator::Ticker::setRunning(bool running)
{
    // Guarded, because start() on an active timer would restart its interval.
    if (running && !m_timer.isActive())
        m_timer.start();
    else if (!running)
        m_timer.stop();
}

BusyIndicator::BusyIndicator(QWidget* parent) : BusyIndicator(28, Look{}, parent) {}

BusyIndicator::BusyIndicator(int side, const Look& look, QWidget* parent)
    : QWidget(parent), m_side(side), m_look(look), m_ticker(this)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(side, side);
}

void BusyIndicator::paint(QPainter& painter, const QRectF& circle, const QColor& colour, const Look& look, int angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QColor ink = colour;
    if (look.track) {
        ink.setAlphaF(0.2f);
        painter.setPen(QPen(ink, look.lineWidth));
        painter.drawEllipse(circle);
        ink.setAlphaF(0.7f);
    }
    painter.setPen(QPen(ink, look.lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree, counter-clockwise from three o'clock; the arc turns clockwise.
    painter.drawArc(circle, -angle * 16, (look.track ? 100 : 270) * 16);
    painter.restore();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = m_look.colour;
    if (!colour.isValid())
        colour = m_look.role ? Theme::of(this).*m_look.role : palette().color(QPalette::WindowText);
    QRectF circle(0, 0, m_look.diameter, m_look.diameter);
    circle.moveCenter(QRectF(rect()).center());
    paint(painter, circle, colour, m_look, m_ticker.angle());
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker.setRunning(true);
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticker.setRunning(false);
}
