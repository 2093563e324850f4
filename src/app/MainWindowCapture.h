#pragma once

#include <QPointer>
#include <QWidget>

// A weak reference to a main window, which the import window's "Show My Flights" brings forward. It never keeps
// the window alive and reads as empty once that window is gone, until another main window is noted.
namespace MainWindowCapture {

QWidget* window();
// A main window was made: on the next turn of the event loop it becomes the reference.
void windowMade(QWidget* mainWindow);
// A main window changed or came forward: on the next turn it becomes the reference if there is none.
void windowUpdated(QWidget* mainWindow);
// Shows, raises and activates the referenced window, if any; returns whether there was one.
bool bringForward();

} // namespace MainWindowCapture
