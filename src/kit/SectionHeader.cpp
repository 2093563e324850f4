/*
 * Measures and paints a two-line section header. height adds the configured spacings to both
 * fonts' line heights, and paint places the two lines at those same offsets, so the two methods
 * must stay in step.
 */
#include "kit/SectionHeader.h"

#include "kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

qreal SectionHeader::height() const
{
    return top + QFontMetricsF(titleFont).height() + gap + QFontMetricsF(lineFont).height() + bottom;
}

void SectionHeader::paint(QPainter& painter, const QRectF& rect, const QMargins& margins, const Theme& theme,
                          const QString& title, const QString& line) const
{
    painter.fillRect(rect, theme.screenBg);
    const qreal left = rect.left() + margins.left();
    const qreal width = rect.width() - margins.left() - margins.right();
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    painter.setFont(titleFont);
    painter.setPen(theme.text);
    painter.drawText(QRectF(left, rect.top() + top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, width));
    painter.setFont(lineFont);
    painter.setPen(theme.muted);
    // Unlike the title, the second line is not elided.
    painter.drawText(QRectF(left, rect.top() + top + titleHeight + gap, width, QFontMetricsF(lineFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
}
