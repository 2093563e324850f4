/*
 * Sizes the pill from the text's advance plus 12 and the font height plus 4, anchors it inside the
 * picture's bottom-right corner, and draws the centred text on its rounded fill.
 */
#include "kit/MediaPill.h"

#include "kit/CardSurface.h"
#include "kit/Theme.h"
#include "kit/Tint.h"

#include <QFontMetricsF>
#include <QPainter>

namespace MediaPill {

void paint(QPainter& painter, const QRectF& picture, const QString& text, const QFont& font, qreal inset, qreal radius,
           int alpha, const Theme& theme)
{
    const QFontMetricsF metrics(font);
    // E.g. text 40 wide in a font 14 high gives a 52 by 18 pill.
    const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    const QRectF pill(picture.right() - inset - size.width(), picture.bottom() - inset - size.height(), size.width(),
                      size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tint::alpha(theme.mediaShade, alpha));
    painter.drawPath(CardSurface::shape(pill, radius));
    painter.setFont(font);
    painter.setPen(theme.onMedia);
    painter.drawText(pill, Qt::AlignCenter, text);
}

} // namespace MediaPill
