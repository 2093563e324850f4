/*
 * Draws and drives the jog/shuttle bar: rows() stacks a time row, the REW label, the track with
 * its knob, the FWD label and a hint row. A mouse drag or the keys set m_displacement within -1 to
 * 1; the first change emits jogBegan, each change emits jogged with the new displacement, and
 * letting go emits jogEnded. After a drag a spring animation carries the knob back to the centre
 * on screen only, while keys hold it at whole notches until they bring it to zero, focus leaves or
 * releaseKeys is called. Every change refreshes the accessible reading, whose value is the
 * engine's speed within -4 to 4.
 */
#include "player/JogBarView.h"

#include "app/ClockFormat.h"
#include "kit/AccessibleNames.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Spring.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "player/JogShuttleEngine.h"
#include "player/PlayerPaint.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// Gap between rows, the bar's least height, the track's width and the knob's size, all in points.
constexpr double spacing = 8;
constexpr double minBarHeight = 80;
constexpr double trackWidth = 22;
constexpr QSizeF knobSize{50, 32};

// A spring of response 0.25 s and damping fraction 0.7 over `springSeconds`.
constexpr double springSeconds = 0.45;
// Easing for the knob's return, mapping the animation's progress through the spring curve.
qreal knobSpring(qreal progress)
{
    return springProgress(progress, 0.25, 0.7, springSeconds);
}

QFont labelFont()
{
    return tracked(Font::mono(10, QFont::Bold), 1);
}

// Ink for the bar's marks: white on the dark palette; a fixed faint brown on the light one.
QColor ink(const Theme& theme, qreal opacity)
{
    return theme.isDark ? withAlpha(theme.jogInk, opacity) : Tint::alpha(theme.jogInk, qRound(0.16 * 255));
}

} // namespace

// The five rows' rectangles, top to bottom.
struct JogBarView::Rows {
    QRectF time, rewind, bar, forward, hint;
};

JogBarView::JogBarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"jogBar"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    AccessibleNames::setReadout(this, u"Jog"_s, QAccessible::Slider);
    updateReading();
}

void JogBarView::updateReading()
{
    const auto [now, total] = timeTexts();
    const QString speed = knobLabel();
    // The reading joins the two time texts and, while active, the speed label, for example "1:15 /
    // 12:34, 2×▼"; its value is the engine's speed.
    AccessibleNames::setReading(this, now + u' ' + total + (speed.isEmpty() ? QString() : u", "_s + speed),
                                JogShuttleEngine::speedLabel(m_displacement).speed, -4, 4);
}

void JogBarView::setTimes(double current, double duration)
{
    if (current == m_current && duration == m_duration)
        return;
    m_current = current;
    m_duration = duration;
    updateReading();
    update(rows().time.toAlignedRect());
}

bool JogBarView::isActive(bool dragging, double displacement)
{
    // A drag shorter than a tenth of the travel in either direction counts as not yet active.
    return dragging && std::abs(displacement) >= 0.1;
}

double JogBarView::travel(double barHeight)
{
    // Half the bar height less the 32-point knob, at least 1: a 132-point bar gives the knob 50
    // points of travel each way.
    return std::max(1.0, (barHeight - 32) / 2);
}

double JogBarView::displacementFor(double translationY, double barHeight)
{
    // With 50 points of travel, dragging 25 points down gives 0.5; 80 points down clamps to 1.
    return std::clamp(translationY / travel(barHeight), -1.0, 1.0);
}

JogBarView::Rows JogBarView::rows() const
{
    // Whole points, so that the bar's height (and the knob's travel) is exact.
    const double timeH = std::ceil(QFontMetricsF(Font::mono(18, QFont::Bold)).height());
    // Each label row holds two lines of label text with one point between them.
    const double labelH = std::ceil(2 * QFontMetricsF(labelFont()).height() + 1);
    const double hintH = std::ceil(QFontMetricsF(Font::system(12, QFont::Medium)).height());
    const double fixed = timeH + 2 * labelH + hintH + 4 * spacing;
    // The bar takes the height the other rows leave, but never less than 80.
    const double barH = std::max(minBarHeight, height() - fixed);
    // Centred when the widget is taller than its rows need (only with the bar at its minimum).
    double y = std::floor(std::max(0.0, (height() - fixed - barH) / 2));
    const double w = width();
    Rows r;
    r.time = QRectF(0, y, w, timeH);
    y += timeH + spacing;
    r.rewind = QRectF(0, y, w, labelH);
    y += labelH + spacing;
    r.bar = QRectF(0, y, w, barH);
    y += barH + spacing;
    r.forward = QRectF(0, y, w, labelH);
    y += labelH + spacing;
    r.hint = QRectF(0, y, w, hintH);
    return r;
}

QRectF JogBarView::barRect() const
{
    return rows().bar;
}

QString JogBarView::knobLabel() const
{
    if (!isActive())
        return {};
    // Down, positive displacement, adds ▼; up, negative, adds ▲.
    return JogShuttleEngine::speedLabel(m_displacement).label + (m_displacement > 0 ? u"▼"_s : u"▲"_s);
}

QString JogBarView::hintText() const
{
    return isActive() ? u"Scrubbing"_s : u"Drag"_s;
}

QSize JogBarView::sizeHint() const
{
    // Preferred: 104 wide and 40 points taller than the minimum, giving the bar room beyond its
    // least height.
    return {104, minimumSizeHint().height() + 40};
}

QSize JogBarView::minimumSizeHint() const
{
    const double timeH = std::ceil(QFontMetricsF(Font::mono(18, QFont::Bold)).height());
    const double labelH = std::ceil(2 * QFontMetricsF(labelFont()).height() + 1);
    const double hintH = std::ceil(QFontMetricsF(Font::system(12, QFont::Medium)).height());
    // The same sum rows() uses with the bar at its least height, so the minimum fits every row.
    return {60, int(std::ceil(timeH + 2 * labelH + hintH + 4 * spacing + minBarHeight))};
}

bool JogBarView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

void JogBarView::change(double translationY)
{
    // A new drag stops a knob still springing back, so the hand takes it where it is.
    if (m_spring)
        m_spring->stop();
    // jogBegan goes out once per drag, on its first change.
    if (!m_dragging) {
        m_dragging = true;
        Q_EMIT jogBegan();
    }
    m_displacement = displacementFor(translationY, barRect().height());
    updateReading();
    update();
    Q_EMIT jogged(m_displacement);
}

void JogBarView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on the bar starts a drag, and not while one is already under way.
    if (event->button() != Qt::LeftButton || !barRect().contains(event->position()) || m_dragging)
        return QWidget::mousePressEvent(event);
    // The hand takes the knob from the keys.
    m_keyHeld = false;
    m_pressY = event->position().y();
    // The displacement is measured from the press point, so every drag starts at zero wherever on
    // the bar it began.
    change(0);
}

void JogBarView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    change(event->position().y() - m_pressY);
}

void JogBarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    auto* spring = new QVariantAnimation(this);
    m_spring = spring;
    spring->setStartValue(m_displacement);
    spring->setEndValue(0.0);
    // The spring runs for 450 ms, animating the displacement from where the hand let go back to 0.
    spring->setDuration(int(springSeconds * 1000));
    QEasingCurve curve;
    curve.setCustomType(knobSpring);
    spring->setEasingCurve(curve);
    connect(spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_displacement = value.toDouble();
        updateReading();
        update();
    });
    connect(spring, &QVariantAnimation::finished, this, [this] {
        // The end sets exactly 0, whatever value the last animation step left.
        m_displacement = 0;
        updateReading();
        update();
    });
    spring->start(QAbstractAnimation::DeleteWhenStopped);
    update();
    // jogEnded goes out at once; the spring only moves the drawing and the reading.
    Q_EMIT jogEnded();
}

void JogBarView::keyPressEvent(QKeyEvent* event)
{
    // A key with any modifier other than the keypad's is passed on.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return QWidget::keyPressEvent(event);
    // The number of whole notches each way; a notch of 0.25, for instance, gives 4.
    const int notches = int(std::lround(1 / keyNotch));
    // Keys start from the knob's current notch only while they hold it; after a drag or at rest
    // they start from the centre.
    int notch = m_keyHeld ? int(std::lround(m_displacement / keyNotch)) : 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        --notch;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        ++notch;
        break;
    case Qt::Key_Home:
        notch = -notches;
        break;
    case Qt::Key_End:
        notch = notches;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // The keys above are still consumed during a drag, but the knob stays with the mouse.
    if (m_dragging)
        return; // the hand has the knob
    // The new position is clamped to the full travel, so Home and End and repeated steps stop at
    // ±1.
    holdAt(std::clamp(notch, -notches, notches) * keyNotch);
}

void JogBarView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A shuttle nobody hears about any more stops.
    if (m_keyHeld)
        holdAt(0);
}

void JogBarView::holdAt(double displacement)
{
    if (m_spring)
        m_spring->stop();
    // Any position other than 0 counts as held; repeating the current position does nothing.
    const bool held = displacement != 0;
    if (held == m_keyHeld && displacement == m_displacement)
        return;
    // jogBegan is emitted only when the keys first take the knob.
    if (held && !m_keyHeld) {
        m_keyHeld = true;
        Q_EMIT jogBegan();
    }
    m_displacement = displacement;
    updateReading();
    update();
    if (held) {
        Q_EMIT jogged(m_displacement);
    } else {
        m_keyHeld = false;
        Q_EMIT jogEnded();
    }
    // The new speed is announced only when the bar has focus.
    if (hasFocus()) {
        QAccessibleValueChangeEvent moved(this, JogShuttleEngine::speedLabel(m_displacement).speed);
        QAccessible::updateAccessibility(&moved);
    }
}

// Returns a key-held knob to the centre without emitting any signal.
void JogBarView::releaseKeys()
{
    if (!m_keyHeld)
        return;
    m_keyHeld = false;
    m_displacement = 0;
    updateReading();
    update();
}

void JogBarView::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Rows r = rows();
    paintTime(p, theme, r.time);
    paintLabel(p, theme, r.rewind, true);
    paintBar(p, theme, r.bar);
    paintLabel(p, theme, r.forward, false);
    paintHint(p, theme, r.hint);
}

std::pair<QString, QString> JogBarView::timeTexts() const
{
    return {formatClock(m_current), u"/ "_s + formatClock(m_duration)};
}

void JogBarView::paintTime(QPainter& p, const Theme& theme, const QRectF& row) const
{
    const QFont big = Font::mono(18, QFont::Bold);
    const QFont small = Font::mono(10, QFont::Medium);
    const auto [now, total] = timeTexts();
    const double wBig = textWidth(big, now);
    const double wSmall = textWidth(small, total);
    const double full = wBig + 3 + wSmall;
    // The time shrinks to fit the row, by at most 30%: a 104-point row and 130 points of text give
    // 0.8; below 0.7 the text runs past the edges.
    const double scale = std::clamp(row.width() / std::max(1.0, full), 0.7, 1.0);
    p.save();
    const double baseline = row.top() + QFontMetricsF(big).ascent();
    // Scaling after moving to the row's centre at the baseline shrinks the text around that
    // centre.
    p.translate(row.center().x(), baseline);
    p.scale(scale, scale);
    p.translate(-full / 2, 0);
    p.setFont(big);
    p.setPen(theme.text);
    p.drawText(QPointF(0, 0), now);
    p.setFont(small);
    p.setPen(theme.faint);
    p.drawText(QPointF(wBig + 3, 0), total);
    p.restore();
}

void JogBarView::paintLabel(QPainter& p, const Theme& theme, const QRectF& row, bool rewind) const
{
    // A label is lit only while active and displaced in its direction: up for rewind, down for
    // forward.
    const bool lit = isActive() && (rewind ? m_displacement < 0 : m_displacement > 0);
    p.setFont(labelFont());
    p.setPen(lit ? theme.accent : theme.faint);
    const double lineH = QFontMetricsF(labelFont()).height();
    const QRectF first(row.left(), row.top(), row.width(), lineH);
    const QRectF second(row.left(), row.top() + lineH + 1, row.width(), lineH);
    // The rewind row reads ▲ over REW; the forward row reads FWD over ▼.
    p.drawText(first, Qt::AlignCenter, rewind ? u"▲"_s : u"FWD"_s);
    p.drawText(second, Qt::AlignCenter, rewind ? u"REW"_s : u"▼"_s);
}

void JogBarView::paintBar(QPainter& p, const Theme& theme, const QRectF& bar) const
{
    const double half = travel(bar.height());
    const QPointF centre = bar.center();
    const QRectF track(centre.x() - trackWidth / 2, bar.top(), trackWidth, bar.height());
    p.setPen(Qt::NoPen);
    p.setBrush(theme.surface2);
    p.drawPath(rounded(track, 11));
    strokeInside(p, track, 11, theme.hairline);
    // A short tick marks the centre, where the knob rests.
    p.fillRect(QRectF(centre.x() - 7, centre.y() - 1, 14, 2), ink(theme, 0.18));
    if (isActive()) {
        const double h = std::abs(m_displacement) * half;
        // The tint runs from the centre to the knob's centre: with displacement 0.5 and 50 points
        // of travel it is 25 points tall, starting at the centre and going down; a negative
        // displacement mirrors it upward.
        const QRectF fill(centre.x() - trackWidth / 2, centre.y() - h / 2 + m_displacement * half / 2, trackWidth, h);
        p.fillRect(fill, withAlpha(theme.accent, theme.isDark ? 0.2 : 0.18));
    }
    // The knob's centre sits displacement × travel points from the bar's centre.
    const QRectF knob(
        QPointF(centre.x() - knobSize.width() / 2, centre.y() - knobSize.height() / 2 + m_displacement * half),
        knobSize);
    paintKnob(p, theme, knob);
}

void JogBarView::paintKnob(QPainter& p, const Theme& theme, const QRectF& knob) const
{
    const bool active = isActive();
    paintShadow(p, knob, 10, Tint::alpha(theme.knobShadow, qRound((theme.isDark ? 0.4 : 0.16) * 255)), 3.5, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.knob);
    p.drawPath(rounded(knob, 10));
    if (active)
        strokeInside(p, knob, 10, theme.accent, 1.5);
    else
        strokeInside(p, knob, 10, ink(theme, 0.14), 1);
    if (active) {
        const QFont speedFont = Font::mono(13, QFont::Bold);
        const QFont arrowFont = Font::system(9);
        const QString speed = JogShuttleEngine::speedLabel(m_displacement).label;
        const QString arrow = m_displacement > 0 ? u"▼"_s : u"▲"_s;
        const double w = textWidth(speedFont, speed) + 2 + textWidth(arrowFont, arrow);
        const QFontMetricsF fm(speedFont);
        // The baseline sits so that the glyphs' ascent and descent centre on the knob.
        const double baseline = knob.center().y() + (fm.ascent() - fm.descent()) / 2;
        const double x = knob.center().x() - w / 2;
        p.setPen(theme.accent);
        p.setFont(speedFont);
        p.drawText(QPointF(x, baseline), speed);
        p.setFont(arrowFont);
        p.drawText(QPointF(x + textWidth(speedFont, speed) + 2, baseline), arrow);
        return;
    }
    const QColor grip = theme.knobGrip;
    p.setBrush(grip);
    // When idle the knob shows three grip lines, 5 points apart.
    for (int i = -1; i <= 1; ++i)
        p.drawPath(rounded(QRectF(knob.center().x() - 10, knob.center().y() - 1 + i * 5, 20, 2), 1));
}

void JogBarView::paintHint(QPainter& p, const Theme& theme, const QRectF& row) const
{
    const bool active = isActive();
    const QColor colour = active ? theme.accent : theme.muted;
    const QFont font = Font::system(12, QFont::Medium);
    const QString text = hintText();
    const double iconSize = 11;
    const double w = textWidth(font, text) + 3 + iconSize;
    const double x = row.center().x() - w / 2;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(x, row.top(), w, row.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The icon takes the right end of the centred text-and-icon span.
    Icons::paint(p, QRectF(x + w - iconSize, row.center().y() - iconSize / 2, iconSize, iconSize),
                 active ? u"chevron.right.2"_s : u"arrow.up.and.down"_s, colour);
}
