/*
 * Paints two pieces of the marking row: a chip that centres a caption above a value in a rounded
 * box, and a mark button that centres a symbol beside its title. Both take their colours from a
 * static colours() table keyed by their look and read the theme afresh at each paint. The chip's
 * size follows from its texts, and set() asks for new geometry only when the caption, value or
 * look changes. The filled chip's shadow is not painted here: paintShadow() draws it for the
 * caller, and shadowReach() says how far it spreads.
 */
#include "player/MarkControls.h"

#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "player/PlayerPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// Both constants feed shadowReach() and paintShadow(), so the reported margins match the shadow
// that is drawn.
constexpr qreal shadowBlur = 12;
constexpr qreal shadowDrop = 6;
QFont captionFont()
{
    return tracked(Font::mono(9, QFont::Medium), 0.6);
}
QFont valueFont()
{
    return Font::mono(19, QFont::Bold);
}

} // namespace

TimerChip::TimerChip(QString caption, QString value, TimerStyle style, QWidget* parent)
    : QWidget(parent), m_caption(std::move(caption)), m_value(std::move(value)), m_style(style)
{
    // The chip only shows a time, so clicks pass through to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TimerChip::set(const QString& caption, const QString& value, TimerStyle style)
{
    // Unchanged inputs return early, so layouts are not asked to redo their work for nothing.
    if (caption == m_caption && value == m_value && style == m_style)
        return;
    m_caption = caption;
    m_value = value;
    m_style = style;
    updateGeometry();
    update();
}

QSizeF TimerChip::chipSize() const
{
    // A 60-point floor on the text width, plus 24 points of padding, keeps every chip at least 84
    // points wide. The height is the caption line, a 3-point gap, the value line and 16 points of
    // padding.
    const double textW = std::max({60.0, textWidth(captionFont(), m_caption), textWidth(valueFont(), m_value)});
    const double textH = QFontMetricsF(captionFont()).height() + 3 + QFontMetricsF(valueFont()).height();
    return {textW + 24, textH + 16};
}

QSize TimerChip::sizeHint() const
{
    const QSizeF chip = chipSize();
    return {int(std::ceil(chip.width())), int(std::ceil(chip.height()))};
}

QRectF TimerChip::chipRect() const
{
    const QSizeF chip = chipSize();
    // Centred, so a widget larger than the chip spreads the extra space evenly around it.
    return {(width() - chip.width()) / 2, (height() - chip.height()) / 2, chip.width(), chip.height()};
}

TimerChip::Colours TimerChip::colours(TimerStyle style, const Theme& theme)
{
    switch (style) {
    case TimerStyle::outlined:
        // The fields are caption, value, fill, border and shadow. Only the filled look has a
        // visible shadow, and only the other two have a visible border.
        return {theme.accent, theme.text, theme.surface, withAlpha(theme.accent, 0.65), Qt::transparent};
    case TimerStyle::filled:
        return {withAlpha(theme.onPrimary, 0.85), theme.onPrimary, theme.primary, Qt::transparent,
                withAlpha(theme.primary, 0.7)};
    case TimerStyle::muted:
        break;
    }
    // The muted look, and any value outside the three cases, ends up here.
    return {theme.faint, theme.muted, theme.surface2, theme.hairline, Qt::transparent};
}

QMargins TimerChip::shadowReach()
{
    // The widest layer grows by half the blur, and all of them drop; one more point for the antialiased edge.
    const int grow = int(std::ceil(shadowBlur / 2)) + 1;
    // With a blur of 12 and a drop of 6, grow is 6 + 1 = 7, so the margins are left 7, top max(0,
    // 1) = 1, right 7 and bottom 7 + 6 = 13.
    return {grow, std::max(0, grow - int(shadowDrop)), grow, grow + int(std::ceil(shadowDrop))};
}

void TimerChip::paintShadow(QPainter& painter, const QRectF& chip) const
{
    const Theme theme = Theme::of(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PlayerPaint::paintShadow(painter, chip, theme.rChip, colours(m_style, theme).shadow, shadowBlur, shadowDrop);
}

void TimerChip::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    const Colours c = colours(m_style, theme);
    const QRectF chip = chipRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    p.drawPath(rounded(chip, theme.rChip));
    // Only a look whose border is not transparent is stroked.
    if (c.border.alpha() > 0)
        strokeInside(p, chip, theme.rChip, c.border, 1.5);
    const QFontMetricsF cm(captionFont());
    // These insets of 12 and 8 points take back the 24 and 16 points that chipSize() added.
    const QRectF inner = chip.adjusted(12, 8, -12, -8);
    p.setFont(captionFont());
    p.setPen(c.caption);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), cm.height()), Qt::AlignCenter, m_caption);
    p.setFont(valueFont());
    p.setPen(c.value);
    // The value row starts below the caption height plus the same 3-point gap that chipSize()
    // counted.
    p.drawText(QRectF(inner.left(), inner.top() + cm.height() + 3, inner.width(), QFontMetricsF(valueFont()).height()),
               Qt::AlignCenter, m_value);
}

MarkButton::MarkButton(QString title, QString systemImage, bool filled, bool enabled, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(std::move(systemImage)), m_filled(filled)
{
    setText(title);
    setEnabled(enabled);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click gives it no focus, so Space and the marking keys stay the screen's.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setShape(this, FocusRing::rounded(Theme::of(this).rButton));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MarkButton::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

MarkButton::Colours MarkButton::colours(bool filled, bool enabled, const Theme& theme)
{
    // A filled button looks the same whether enabled or not. Only an unfilled button's label dims
    // to faint when it is disabled.
    if (filled)
        return {theme.accent, theme.onAccent, Qt::transparent};
    return {theme.surface2, enabled ? theme.text : theme.faint, theme.hairline};
}

QSize MarkButton::sizeHint() const
{
    const QFont font = Font::system(17, QFont::DemiBold);
    // 22 points of padding, an 18-point symbol, an 8-point gap, the title and 22 more points of
    // padding; a 30-point title gives 100 × 56.
    return {int(std::ceil(22 + 18 + 8 + textWidth(font, text()) + 22)), 56};
}

void MarkButton::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    const Colours c = colours(m_filled, isEnabled(), theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    p.drawPath(rounded(box, theme.rButton));
    if (c.border.alpha() > 0)
        strokeInside(p, box, theme.rButton, c.border);
    const QFont font = Font::system(17, QFont::DemiBold);
    // The symbol and title are centred together as one block. The text starts 26 points after the
    // symbol's left edge (18 for the symbol plus the 8-point gap), with one spare point so
    // rounding does not clip it.
    const double w = 18 + 8 + textWidth(font, text());
    const double x = box.center().x() - w / 2;
    Icons::paint(p, QRectF(x, box.center().y() - 9, 18, 18), m_systemImage, c.label);
    p.setFont(font);
    p.setPen(c.label);
    p.drawText(QRectF(x + 26, 0, w - 26 + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
