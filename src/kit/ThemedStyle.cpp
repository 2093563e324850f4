#include "kit/ThemedStyle.h"

#include "kit/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionSlider>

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

void ThemedStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !widget || !(bar->subControls & SC_ScrollBarSlider)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The style draws the handle from the button colour, a shade off the track it derives from the same colour:
    // on the light palette the handle hardly shows. The track and arrows stay as drawn; the handle takes the
    // theme's faint ink, and its muted ink while pointed at or dragged.
    QStyleOptionSlider rest = *bar;
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if (slider.isEmpty())
        return;
    const Theme theme = Theme::of(widget);
    const bool active = bar->activeSubControls & SC_ScrollBarSlider && bar->state & (State_MouseOver | State_Sunken);
    const QRectF handle = QRectF(slider).adjusted(2, 2, -2, -2);
    const qreal radius = std::min(handle.width(), handle.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? theme.muted : theme.faint);
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}
