/*
 * Holds one process-wide weak pointer to a main window, set a turn of the event loop later; a
 * window deleted before then cancels its timer and never becomes the reference.
 */
#include "app/MainWindowCapture.h"

#include <QTimer>

namespace MainWindowCapture {

namespace {
QPointer<QWidget>& reference()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* window()
{
    return reference().data();
}

void windowMade(QWidget* mainWindow)
{
    QTimer::singleShot(0, mainWindow, [mainWindow] { reference() = mainWindow; });
}

void windowUpdated(QWidget* mainWindow)
{
    QTimer::singleShot(0, mainWindow, [mainWindow] {
        if (!reference())
            reference() = mainWindow;
    });
}

bool bringForward()
{
    QWidget* target = window();
    if (!target)
        return false;
    // A minimized window needs showNormal to be restored; show alone would leave it minimized.
    if (target->isMinimized())
        target->showNormal();
    else
        target->show();
    target->raise();
    target->activateWindow();
    return true;
}

} // namespace MainWindowCapture
