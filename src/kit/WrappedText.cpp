/*
 * Draws plain text wrapped at word boundaries, or inside a word when it must, and reports the
 * height those lines need. layOut is the single measure: heightForWidth (and sizeHint through it)
 * lays the text out at a trial width, and paintEvent lays it out again at the contents width
 * before drawing.
 */
#include "kit/WrappedText.h"

#include <QPainter>
#include <QTextOption>
#include <cmath>

WrappedText::WrappedText(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText); // messages are never read as markup
    // An ignored width lets the layout give any width, and heightForWidth then sets the height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::layOut(QTextLayout& layout, qreal width, qreal* height) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text());
    layout.setFont(font());
    layout.setTextOption(option);
    const qreal leading = fontMetrics().leading();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least 1, so a zero or negative width still yields lines.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    *height = std::max<qreal>(y - leading, fontMetrics().height());
}

int WrappedText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    qreal height = 0;
    layOut(layout, width - margins.left() - margins.right(), &height);
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize WrappedText::sizeHint() const
{
    // As wide as the text on one line; the layout narrows it and asks for the height that width needs.
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(text()) + 1 + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const
{
    return {0, fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom()};
}

void WrappedText::paintEvent(QPaintEvent*)
{
    const QRect room = contentsRect();
    QTextLayout layout;
    qreal height = 0;
    layOut(layout, room.width(), &height);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // A room 50 high holding text 20 high starts at top + 15; text taller than the room starts at
    // its top.
    const qreal top = alignment() & Qt::AlignVCenter ? room.top() + (room.height() - height) / 2 : room.top();
    layout.draw(&painter, QPointF(room.left(), std::max<qreal>(room.top(), top)));
}
