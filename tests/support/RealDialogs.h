#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTest>
#include <QWidget>
#include <chrono>

class QFileDialog;
class QMessageBox;

// Answers the application's real dialogs as a pilot would: the open dialog is found among the top-level widgets,
// and its buttons are clicked or a path is typed into it. Nothing is injected, so the dialog code itself runs.
namespace RealDialogs {

using namespace std::chrono_literals;

// The most recently shown visible top-level dialog of type T, or nullptr.
template <class T> T* current()
{
    T* found = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<T*>(window); dialog && dialog->isVisible())
            found = dialog;
    }
    return found;
}

// Waits, running the event loop, until a dialog of type T is shown; nullptr when none comes in time.
template <class T> T* waitFor(std::chrono::milliseconds timeout = 5s)
{
    T* dialog = nullptr;
    (void)QTest::qWaitFor([&dialog] { return (dialog = current<T>()) != nullptr; }, int(timeout.count()));
    return dialog;
}

QMessageBox* waitForMessageBox(std::chrono::milliseconds timeout = 5s);
QFileDialog* waitForFileDialog(std::chrono::milliseconds timeout = 5s);

// Waits until no dialog of type T is visible any more.
template <class T> bool waitUntilGone(std::chrono::milliseconds timeout = 5s)
{
    return QTest::qWaitFor([] { return current<T>() == nullptr; }, int(timeout.count()));
}

// The texts of a dialog's push buttons, mnemonics ("&") removed: what a pilot reads.
QStringList buttonTexts(QDialog* dialog);
// Clicks the push button whose text (mnemonics removed) is `text` with the mouse; false when there is none or
// it is disabled.
bool click(QDialog* dialog, const QString& text);
// Presses Return in the dialog: what its default button does.
void pressReturn(QDialog* dialog);
// Presses Escape in the dialog.
void pressEscape(QDialog* dialog);
// The text of the dialog's default push button (where Return goes), or an empty text.
QString defaultButtonText(QDialog* dialog);

// Puts `path` into a file dialog's name field and clicks its accept button, as a pilot pasting a full path does.
// False when the dialog has no name field (a native dialog, which tests cannot drive).
bool acceptPath(QFileDialog* dialog, const QString& path);
// The folder a file dialog shows when it opens.
QString shownFolder(QFileDialog* dialog);

} // namespace RealDialogs
