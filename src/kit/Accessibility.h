#pragma once

#include <QAccessible>

class QAbstractButton;
class QMenu;
class QWidget;

// What screen readers find of the kit's painted widgets, beyond the names their owners give them.
namespace Accessibility {

// Keeps a widget, and what it holds, away from screen readers: a decoration drawn as a control, a control that
// is there for its keyboard shortcut alone. Both calls here come before anything names the widget: naming it makes
// its interface, which stays.
void hide(QWidget* widget);
bool isHidden(const QWidget* widget);
// Gives a plain widget that stands for a picture or the like the role that says what it is.
void setRole(QWidget* widget, QAccessible::Role role);
// Names such a widget without telling screen readers it changed: for a name that changes while the widget has the
// focus and whose change is said otherwise (an announcement). Readers speak a focused object's changed name as a
// message of their own, which on this platform reads the whole window around it.
void setQuietName(QWidget* widget, const QString& name);
// Names a widget whose name is worked out again on every refresh (a gauge, a row's buttons): each name set tells
// screen readers of a change, even to the same words, so it is set only when it changes.
void setName(QWidget* widget, const QString& name);
// Makes a button that stands for one of several choices (a section's tab, a filter chip) answer as one: a page
// tab that is selected, or a radio button that is checked, while its owner says it is the one chosen.
void setChoice(QAbstractButton* button, QAccessible::Role role);
// Whether that button is the choice made now; screen readers are told when it changes.
void setChosen(QAbstractButton* button, bool chosen);

// Tells screen readers that the focus is on segment `index` of a segmented control (a SegmentRow or a
// SegmentedPicker) that has the keyboard focus: the radio button a reader follows, as in a radio group. With `later`
// it is said after what Qt says of the control taking the focus, which comes after the control's own focus event.
void focusSegment(QWidget* control, int index, bool later = false);

// A menu that `button` opens: opened from the keyboard, its first item (in a menu of choices, the one checked) is
// highlighted as it shows, as in a menu bar's menus, so that a screen reader says where the keyboard is and the arrows
// go on from there. A click opens it as before, with nothing highlighted.
void highlightFirstWhenKeyed(QAbstractButton* button, QMenu* menu);
// Highlights that first item of a menu as it shows, whatever opened it (the Menu key, a reader's action).
void highlightFirst(QMenu* menu);

// Makes the kit's widgets answer with their own interfaces (hidden widgets, the segments of a SegmentRow or a
// SegmentedPicker); once per process, called by the widgets that need it.
void install();

} // namespace Accessibility
