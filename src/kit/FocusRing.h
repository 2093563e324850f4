#pragma once

#include "kit/Theme.h"

#include <QMargins>
#include <QPainter>
#include <QRectF>
#include <QWidget>

class QAbstractButton;
class QToolBar;
#include <algorithm>

// The ring around the control that has the keyboard focus: the theme's focus colour, two pixels wide, just inside
// the control's shape. One painter draws it for every control that takes the focus, standard or painted, once
// install() has run (ThemedRoot does it); a control that rings only a part of itself (a tile, a tab) paints its
// own with paint() and says so with paintsOwn().
//
// The same place holds the keys every control shares: Return and Enter press a focused button outside dialogs
// (where they stay the default button's, unless the button takes them itself: takesReturn()), and Shift+F10 opens the
// focused control's context menu, as the Menu key does.
//
//   FocusRing::setShape(button, FocusRing::rounded(8));
//   FocusRing::ringAround(lineEdit, capsuleFrame, FocusRing::capsule());
namespace FocusRing {

// Whether a control shows its ring: it has the focus and the focus last moved by the keyboard, as standard
// controls decide, so a click or the window's first focus draws none.
inline bool shown(const QWidget* control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

// A hairline of the window's colour runs inside the ring, so that it stands out even on a control filled with
// the focus colour itself (the light palette's accent buttons).
inline void paint(QPainter& painter, const QRectF& shape, qreal radius, const Theme& theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = shape.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(theme.focusRing, 2));
    painter.drawRoundedRect(ring, std::max<qreal>(radius - 1, 0), std::max<qreal>(radius - 1, 0));
    const QRectF gap = shape.adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(theme.screenBg, 1));
    painter.drawRoundedRect(gap, std::max<qreal>(radius - 2.5, 0), std::max<qreal>(radius - 2.5, 0));
    painter.restore();
}

// Where the shared ring lies on a control: its rectangle less `inset`, or `area` when that is set, with
// rounded corners (a capsule takes half the height).
struct Shape {
    QMargins inset;
    QRect area;
    qreal radius = 6;
    bool capsule = false;
};
inline Shape capsule(const QMargins& inset = {})
{
    Shape shape;
    shape.inset = inset;
    shape.capsule = true;
    return shape;
}
inline Shape rounded(qreal radius, const QRect& area = {})
{
    Shape shape;
    shape.radius = radius;
    shape.area = area;
    return shape;
}

// Starts the shared painter and keys for the whole application; later calls do nothing.
void install();
void setShape(QWidget* control, const Shape& shape);
// While `control` has the focus the ring goes round `frame` (an ancestor that draws the control's visible
// shape, such as the capsule around a search field).
void ringAround(QWidget* control, QWidget* frame, const Shape& shape);
// What the shared ring goes round while `control` has the focus: the frame it was given, else itself.
QWidget* ringedWidget(QWidget* control);
// The control draws its own ring; the shared painter leaves it alone.
void paintsOwn(QWidget* control);
// A toolbar keeps its buttons out of the Tab order; this lets Tab reach those it holds now (each named after its
// action).
void reachButtons(QToolBar* toolbar);

// Return and Enter press `button` when it has the focus in a dialog too: a sheet with no default button to give them
// to (its "Done", a video's play button).
void takesReturn(QAbstractButton* button);

} // namespace FocusRing
