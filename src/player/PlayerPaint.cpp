/*
 * Implements the player's drawing helpers: clamped rounded paths, layered drop shadows, inside
 * strokes and font measures. The two painting helpers save and restore the painter around their
 * pen and brush changes.
 */
#include "player/PlayerPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

QPainterPath PlayerPaint::rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // The radius is clamped to half the shorter side, so a 40×20 rectangle with radius 15 gets 10.
    // A negative radius becomes 0.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

void PlayerPaint::paintShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur,
                              qreal dy)
{
    // A fully transparent colour draws nothing.
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    // Always at least one layer. A blur of 4.2 gives 5.
    const int steps = std::max(1, int(std::ceil(blur)));
    // Nested outlines, each a little wider and fainter: a cheap stand-in for a gaussian blur.
    const qreal layerAlpha = color.alphaF() * 2.2 / steps;
    for (int i = steps; i >= 1; --i) {
        // With blur 4 and 4 steps, i=4 grows by 2 at weight 0.25, and i=1 insets by 1 at weight 1.
        // Wider layers are fainter.
        const qreal grow = blur * i / steps - blur / 2;
        const qreal weight = 1.0 - qreal(i - 1) / steps;
        // The colour is rebuilt opaque, so withAlpha sets the alpha to the layer opacity alone.
        painter.setBrush(withAlpha(QColor(color.red(), color.green(), color.blue()), layerAlpha * weight * 0.6));
        painter.drawPath(
            rounded(rect.translated(0, dy).adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow)));
    }
    painter.restore();
}

void PlayerPaint::strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    const qreal h = width / 2;
    // Inset by half the pen width, so the stroke lies wholly inside rect. The radius shrinks by
    // the same amount to stay concentric.
    painter.drawPath(rounded(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h)));
    painter.restore();
}

QFont PlayerPaint::tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

qreal PlayerPaint::textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}
