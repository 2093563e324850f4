#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// The one confirmation of the application, before anything that cannot be undone: a window-modal box on the
// parent's window with the question in bold, the consequence below it, the confirming button in the theme's
// destructive red and Cancel as the default button, so Return and Escape both keep things as they are.
namespace ConfirmDialog {

struct Question {
    QString title;   // the question, also the window's title ("Delete this flight?")
    QString message; // what follows from yes; none when empty
    QString confirm; // the destructive button ("Delete Flight")
    QString cancel = QStringLiteral("Cancel");
    QString objectName; // of the box, and of its two buttons, for whoever must find them
    QString confirmName;
    QString cancelName;
};

// Opens the box and returns it; it deletes itself once closed. `answered` runs once, with true only when the
// confirming button was clicked (any other way of closing it answers false).
QMessageBox* ask(QWidget* parent, const Question& question, std::function<void(bool confirmed)> answered);

} // namespace ConfirmDialog
