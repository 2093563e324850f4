/*
 * Styling helpers and painted widgets for the story-output sheets. A SlidingBusyBar runs its slide
 * animation only while it is busy and painted, and falls back to the style's bar once it has a
 * range. A Divider fills its one-pixel height with the colour its owner sets. A FillButton paints
 * its own rounded fill, optional border, symbol and text, and shows a spinner in their place while
 * busy. Its owner supplies colours, font and padding through setLook.
 */
#include "output/OutputWidgets.h"

#include "kit/Icons.h"
#include "kit/Theme.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace OutputWidgets {

void style(QLabel* label, const QFont& font, const QColor& color)
{
    // Plain text, so any markup characters in the label show literally instead of being parsed as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    // Both roles are set so the colour holds whichever role the style paints the label with.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QColor warningColor(bool dark)
{
    // Takes the attention colour of the theme chosen by the flag, not of the current palette.
    return (dark ? Theme::dark() : Theme::light()).attention;
}

void tintTrack(QWidget* bar, const QColor& faint)
{
    QColor track = faint;
    // A 35% opacity copy of the faint colour, so the track shows over light, dark, plain or
    // alternate row backgrounds.
    track.setAlphaF(0.35f);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Base, track);
    bar->setPalette(palette);
}

} // namespace OutputWidgets

SlidingBusyBar::SlidingBusyBar(QWidget* parent) : QProgressBar(parent)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    // One pass from 0 to 1 takes 1400 ms, and a loop count of -1 repeats it until it is stopped.
    m_animation.setDuration(1400);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_slide = value.toReal();
        update();
    });
}

void SlidingBusyBar::paintEvent(QPaintEvent* event)
{
    // With a real range there is nothing to slide, so the loop stops and the style draws the bar.
    if (!busy()) {
        m_animation.stop();
        QProgressBar::paintEvent(event);
        return;
    }
    // Runs only while the busy bar is painted: a hidden or finished bar costs nothing.
    if (m_animation.state() != QAbstractAnimation::Running)
        m_animation.start();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The half-pixel inset keeps the antialiased rounded edges inside the widget rectangle.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(track, radius, radius);
    // A third of the track, entering at the left and leaving at the right.
    const qreal length = track.width() / 3;
    // The segment travels from fully left of the track to fully right of it. With width 300 the
    // length is 100: slide 0 puts x at left−100, slide 0.5 puts x at left+100 (centred), and slide
    // 1 puts x at left+300.
    const qreal x = track.left() - length + (track.width() + length) * m_slide;
    // Intersecting with the track and clipping keep the segment's ends from painting outside the
    // rounded track.
    const QRectF segment = QRectF(x, track.top(), length, track.height()).intersected(track);
    p.setClipRect(track);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawRoundedRect(segment, radius, radius);
}

void SlidingBusyBar::hideEvent(QHideEvent* event)
{
    // Stopped on hide; paintEvent starts it again when the bar is shown and still busy.
    m_animation.stop();
    QProgressBar::hideEvent(event);
}

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    // One pixel high, stretching across whatever width the layout gives.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_color);
}

FillButton::FillButton(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_spin(this)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
}

void FillButton::setLook(const Look& look)
{
    m_look = look;
    setFont(look.font);
    updateGeometry();
    update();
}

void FillButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void FillButton::setBusy(bool busy)
{
    // Setting the same state again returns early, so the spinner is not restarted.
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_spin.setRunning(busy);
    update();
}

void FillButton::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is masked off so that the number-pad Enter counts as a plain press.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
        !event->isAutoRepeat()) {
        // The event is accepted even when the button is disabled, so Return never passes to the
        // parent. Auto-repeat is refused, so a held key clicks only once.
        event->accept();
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize FillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A symbolSize of 0 means a symbol as tall as the font.
    const int symbol = m_look.symbolSize > 0 ? m_look.symbolSize : metrics.height();
    // Width is the padding on both sides, plus the symbol, plus a 6-pixel gap when there are both
    // symbol and text, plus the text's advance. With padding 12, symbol 16 and text 40 that gives
    // 24+16+6+40 = 86. Height is never below 32.
    int w = 2 * m_look.horizontalPadding + (m_symbol.isEmpty() ? 0 : symbol);
    if (!text().isEmpty())
        w += (m_symbol.isEmpty() ? 0 : 6) + metrics.horizontalAdvance(text());
    return {w, std::max(32, metrics.height() + 12)};
}

void FillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The radius is capped at half the height: a 32-high button asking for radius 20 gets 16,
    // which makes a capsule.
    const qreal radius = std::min<qreal>(m_look.radius, height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    QColor fill = m_look.fill;
    // While pressed, the fill is drawn darker by a factor of 115.
    if (isDown())
        fill = fill.darker(115);
    p.fillPath(path, fill);
    if (m_look.border.isValid()) {
        QPainterPath inner;
        // The border path is inset half a pixel so the 1-pixel pen lies wholly inside the widget.
        inner.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(QPen(m_look.border, 1));
        p.drawPath(inner);
    }
    // When disabled, only what follows (spinner, symbol and text) is dimmed to 60%. The fill and
    // border keep their full colour.
    if (!isEnabled())
        p.setOpacity(0.6);

    if (m_busy) {
        // The spinner is at most 18 pixels and 10 less than the height, centred. The early return
        // leaves the symbol and text undrawn.
        const int size = std::min(18, height() - 10);
        const QRectF spinner((width() - size) / 2.0, (height() - size) / 2.0, size, size);
        BusyIndicator::paint(p, spinner, m_look.foreground, BusyIndicator::arc(2.2), m_spin.angle());
        return;
    }
    const QFontMetrics metrics(font());
    const int symbol = m_look.symbolSize > 0 ? m_look.symbolSize : metrics.height();
    const int symbolWidth = m_symbol.isEmpty() ? 0 : symbol;
    const int gap = m_symbol.isEmpty() || text().isEmpty() ? 0 : 6;
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    // Centres the symbol, gap and text as one group within the button's width.
    const int x = (width() - symbolWidth - gap - textWidth) / 2;
    if (!m_symbol.isEmpty())
        Icons::paint(p, QRect(x, (height() - symbol) / 2, symbol, symbol), m_symbol, m_look.foreground);
    if (!text().isEmpty()) {
        p.setPen(m_look.foreground);
        // One pixel is added to the text rectangle's width so the last glyph is not cut off by the
        // rectangle.
        p.drawText(QRect(x + symbolWidth + gap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}
