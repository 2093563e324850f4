#pragma once

#include "kit/Theme.h"

#include <QPainter>
#include <QRectF>
#include <QWidget>

// The ring around the control that has the keyboard focus, for painted controls: the theme's focus colour, two
// pixels wide, just outside the control's shape. Standard controls get theirs from the palette's highlight.
namespace FocusRing {

// Whether a control shows its ring: it has the focus and the focus last moved by the keyboard, as standard
// controls decide, so a click or the window's first focus draws none.
inline bool shown(const QWidget* control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

inline void paint(QPainter& painter, const QRectF& shape, qreal radius, const Theme& theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.focusRing, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = shape.adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, std::max<qreal>(radius - 1, 0), std::max<qreal>(radius - 1, 0));
    painter.restore();
}

} // namespace FocusRing
