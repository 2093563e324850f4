#pragma once

#include <QAccessible>
#include <optional>

class QAbstractButton;
class QLabel;
class QWidget;

// What Qt's own interfaces of a few standard widgets tell a screen reader on Linux, made to read as elsewhere:
// a combo box reads by its label (Qt reads it there by its current choice, which then stands for its name), a tab
// bar's tabs say which one is chosen, a stack of pages is a plain container (not a "layered pane" named at every
// move of the focus), a popup opened by a control hangs in the tree under that control (Qt leaves popups out of the
// application's windows, so a reader meets their controls with no way to them), and a text field reads whole, its
// focus told first (kit/AccessibleLineEdit).
namespace AccessibleNames {

// Makes combo boxes, tab bars and text fields answer as above; once per process, before their interfaces are first
// asked for.
void install();

// Puts `popup` (a Qt::Popup window, named by its accessible name) under `anchor` in the accessible tree while it
// is showing. Called before either's interface is first asked for.
void setPopupAnchor(QWidget* popup, QAbstractButton* anchor);

// Makes a label that holds one link read and used as that link: a link named by its text whose press opens it, as a
// click on it does; one Tab stop, opened by Return or Space. Called before the label's interface is first asked for.
void setLink(QLabel* label);

// Makes a painted read-out (a figure over the video, a chart's playhead) a read-only object a reader can reach:
// text with its label for a plain read-out, or a slider with its value. Its reading changes quietly: a reader
// reads it when it gets there, not at every frame.
void setReadout(QWidget* widget, const QString& label, QAccessible::Role role = QAccessible::StaticText);
// The read-out's text ("120 ft"), and for a slider its value in its range.
void setReading(QWidget* widget, const QString& text, std::optional<double> value = std::nullopt, double minimum = 0,
                double maximum = 0);

} // namespace AccessibleNames
