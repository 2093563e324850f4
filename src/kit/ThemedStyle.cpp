#include "kit/ThemedStyle.h"

#include "kit/Destructive.h"
#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionMenuItem>
#include <QStyleOptionSlider>
#include <algorithm>

void ThemedStyle::install()
{
    if (qobject_cast<ThemedStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ThemedStyle(QApplication::style()->name()));
}

namespace {

void takeOpenersPalette(QWidget* window)
{
    if (QWidget* opener = window->parentWidget())
        window->setPalette(opener->window()->palette());
}

} // namespace

void ThemedStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (!widget->isWindow() || !widget->parentWidget())
        return;
    // A tooltip sets the application's tooltip palette on itself, and a window under a style sheet (the menu of a
    // styled button) inherits nothing: both take their opener's palette each time they show.
    if (widget->windowType() == Qt::ToolTip || widget->testAttribute(Qt::WA_StyleSheet)) {
        takeOpenersPalette(widget);
        widget->installEventFilter(this);
        return;
    }
    // From the parent now and at every later change of it, unless the window sets its own.
    widget->setAttribute(Qt::WA_WindowPropagation);
}

bool ThemedStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        takeOpenersPalette(static_cast<QWidget*>(watched));
    return QProxyStyle::eventFilter(watched, event);
}

int ThemedStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    // A picker's list drawn as a menu takes the palette of a parentless menu, the application's; as a list it
    // takes the picker's own.
    if (hint == SH_ComboBox_Popup)
        return 0;
    // Alt let go alone does not move the keyboard to the menu bar (Alt+F still opens File). Under a screen reader
    // Qt sends each key to the reader and replays it once the reader lets it go, so the release of one Alt+arrow
    // can come after the next Alt has gone down: the menu bar took it for Alt tapped alone and opened under the
    // pilot in the middle of moving a clip.
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon ThemedStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // The menu bar's overflow button asks for this in the bar's constructor: the platform style's answer reads
    // several picture files and starts the icon theme's loader before the first window is painted.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton) {
        const QPalette& palette = widget ? widget->palette() : QApplication::palette();
        return Icons::icon(QStringLiteral("chevron.right.2"), palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void ThemedStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* menu = qobject_cast<const QMenu*>(widget);
    const bool destructive = menu && Destructive::isMarked(menu->actionAt(item->rect.center()));
    const std::optional<Icons::Drawing> drawing = Icons::drawingOf(item->icon);
    if (!drawing && !destructive) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A menu's icons are drawn in the menu's own ink, which the icon's maker could not know: the menu may show in
    // another palette than the view that filled it, and changes with the theme while open. A coloured mark keeps
    // its colour, and a destructive item is red throughout, except on the highlight, where the highlight's ink
    // reads.
    const bool highlighted = item->state & State_Selected && item->state & State_Enabled;
    QColor ink = item->palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    QStyleOptionMenuItem inked = *item;
    if (destructive && !highlighted && item->state & State_Enabled) {
        const Theme theme = Theme::of(widget);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            inked.palette.setColor(role, theme.destructive);
        ink = theme.destructiveMark;
    } else if (drawing && !highlighted) {
        const QColor& own = drawing->color;
        const int chroma =
            std::max({own.red(), own.green(), own.blue()}) - std::min({own.red(), own.green(), own.blue()});
        if (chroma > 100)
            ink = own;
    }
    if (drawing)
        inked.icon = Icons::icon(drawing->name, ink);
    QProxyStyle::drawControl(element, &inked, painter, widget);
}

namespace {

// The edge of a check box or radio button: the style draws it a shade darker than the window, which leaves an
// unchecked control hardly seen on a dark window. This ink stands off both palettes' windows by well over 3:1.
QColor markEdge(const Theme& theme)
{
    return theme.isDark ? theme.faint : theme.muted;
}

bool keyboardFocused(const QStyleOption* option)
{
    return option->state & QStyle::State_HasFocus && option->state & QStyle::State_KeyboardFocusChange;
}

// A radio button drawn whole: the ring in the edge ink (the focus colour while the keyboard is on it), the dot in
// the accent colour, both plain on the field's fill.
void drawRadio(const QStyleOption* option, QPainter* painter, const Theme& theme)
{
    const QRectF bounds = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal side = std::min(bounds.width(), bounds.height());
    const QRectF ring(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const bool enabled = option->state & QStyle::State_Enabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(keyboardFocused(option) ? theme.focusRing : enabled ? markEdge(theme) : theme.faint, 1));
    painter->setBrush(option->palette.base());
    painter->drawEllipse(ring);
    if (option->state & QStyle::State_On) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? theme.accent : theme.faint);
        const qreal dot = side * 0.24;
        painter->drawEllipse(ring.center(), dot, dot);
    }
    painter->restore();
}

} // namespace

void ThemedStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element == PE_IndicatorRadioButton && widget) {
        drawRadio(option, painter, Theme::of(widget));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !widget)
        return;
    // The keyboard-focus edge stays as drawn.
    if (keyboardFocused(option))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(markEdge(Theme::of(widget)), 1));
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
