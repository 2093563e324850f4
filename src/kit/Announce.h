#pragma once

#include <QString>

class QWidget;

// Tells a screen reader something that happened away from the focus: a clip shown after an arrow key, a row's
// status that changed. Qt has no announcement event on this platform, so the text is the name of a notification
// that appears anew in the window each time; readers speak a notification as it shows.
namespace Announce {

// Says `text` as a notification of `context`'s window. An empty text says nothing.
void say(QWidget* context, const QString& text);
// The notification of that window that said the last words: they are its accessible name. None before the first
// say().
QWidget* notice(const QWidget* context);

} // namespace Announce
