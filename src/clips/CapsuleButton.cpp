/*
 * Paints a capsule whose end radius is half its height, holding an optional 13-point icon, a
 * 6-point gap and the text, centred together as one block. sizeHint measures the same parts, so
 * the hint matches what is painted. setLook replaces the colours and font and asks for a new
 * layout. setBusy starts or stops the spinner's ticker, and while busy only the ring is painted.
 */
#include "clips/CapsuleButton.h"

#include "kit/Icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int glyphSize = 13;
constexpr int iconGap = 6;
} // namespace

CapsuleButton::CapsuleButton(const QString& text, const QString& iconName, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName), m_spin(this)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
}

void CapsuleButton::setLook(const Look& look)
{
    m_look = look;
    setFont(look.font);
    updateGeometry();
    update();
}

void CapsuleButton::setBusy(bool busy)
{
    // An unchanged state returns early, so the ticker is neither restarted nor stopped again.
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_spin.setRunning(busy);
    update();
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(m_look.font);
    int width = metrics.horizontalAdvance(text()) + 2 * m_look.padding;
    if (!m_iconName.isEmpty())
        width += glyphSize + iconGap;
    return {width, m_look.height};
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    // A border that is invalid or fully transparent draws no pen at all.
    p.setPen(m_look.border.isValid() && m_look.border.alpha() > 0 ? QPen(m_look.border, 1) : Qt::NoPen);
    p.setBrush(m_look.fill);
    p.drawRoundedRect(box, radius, radius);

    if (m_busy) {
        const QRectF ring(box.center() - QPointF(7, 7), QSizeF(14, 14));
        BusyIndicator::paint(p, ring, m_look.ink, BusyIndicator::arc(2), m_spin.angle());
        return;
    }
    const QFontMetrics metrics(m_look.font);
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + (m_iconName.isEmpty() ? 0 : glyphSize + iconGap);
    // Example: 80-point text with an icon makes content 99 wide; in a 140-wide button the box
    // centre is 70, so the icon starts at 70 − 49.5 = 20.5 and the text at 39.5.
    qreal x = box.center().x() - contentWidth / 2.0;
    if (!m_iconName.isEmpty()) {
        Icons::paint(p, QRectF(x, box.center().y() - glyphSize / 2.0, glyphSize, glyphSize), m_iconName, m_look.ink);
        x += glyphSize + iconGap;
    }
    p.setFont(m_look.font);
    p.setPen(m_look.ink);
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
