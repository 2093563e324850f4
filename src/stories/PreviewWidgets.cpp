/*
 * Builds the pieces the preview sheets share: centred plain-text labels, and a painted button that
 * draws a symbol and optional text side by side on a rounded fill. The button's size hint and
 * paint step use the same layout. The symbol is a square as tall as a font line, then a 6-pixel
 * gap, then the text width, and the block is centred in whatever width the button gets.
 */
#include "stories/PreviewWidgets.h"

#include "kit/FocusRing.h"
#include "kit/Icons.h"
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

QLabel* previewLine(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    // Plain text, so characters that look like markup show as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

PreviewButton::PreviewButton(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PreviewButton::setLook(const Look& look)
{
    m_look = look;
    // The focus ring takes the same corner radius as the fill, and the new font changes the size
    // hint.
    FocusRing::setShape(this, FocusRing::rounded(look.radius));
    setFont(look.font);
    updateGeometry();
    update();
}

QSize PreviewButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    // With padding 14 and a 16-pixel line, a symbol alone is 44 wide, and text 40 wide makes it
    // 90; the height is always 38.
    int w = 2 * m_look.horizontalPadding + symbol;
    if (!text().isEmpty())
        w += 6 + metrics.horizontalAdvance(text());
    return {w, 38};
}

void PreviewButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press it as Space does, in a sheet that has no default button to give them to; a toggle
    // takes Space alone, as a check box does.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    // Modifiers other than keypad make the key fall through to the base handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && !isCheckable()) {
        if (!event->isAutoRepeat() && isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PreviewButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    // A pressed button darkens the fill by factor 115.
    p.fillPath(path, isDown() ? m_look.fill.darker(115) : m_look.fill);

    const QColor fg = isEnabled() ? m_look.foreground : m_look.disabledForeground;
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    const int textWidth = text().isEmpty() ? 0 : 6 + metrics.horizontalAdvance(text());
    // Half the spare width goes to each side, so symbol and text centre as one block.
    const int x = (width() - symbol - textWidth) / 2;
    Icons::paint(p, QRect(x, (height() - symbol) / 2, symbol, symbol), m_symbol, fg);
    if (!text().isEmpty()) {
        p.setPen(fg);
        p.drawText(QRect(x + symbol + 6, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}
