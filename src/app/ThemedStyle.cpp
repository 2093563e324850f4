#include "app/ThemedStyle.h"

#include "app/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

void ThemedStyle::install()
{
    if (qobject_cast<ThemedStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ThemedStyle(QApplication::style()->name()));
}

void ThemedStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !widget)
        return;
    const Theme theme = Theme::of(widget);
    // The box's edge is drawn a shade darker than the window, which on a dark window leaves an unchecked box
    // hardly seen. The keyboard-focus edge stays as drawn.
    if (!theme.isDark || (option->state & State_HasFocus && option->state & State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(theme.faint, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}
