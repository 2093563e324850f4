#pragma once

#include <functional>

class QObject;
class QWidget;

namespace FirstFrame {
// Calls `then` once `widget`'s window has painted its first frame on screen: at once when it already has, or has
// no native window, or is never on screen; after a second at the latest, or when the window goes first. Not once
// `context` is gone.
void after(QWidget* widget, QObject* context, std::function<void()> then);
} // namespace FirstFrame
