#pragma once

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace FirstFrame {
// Calls `then` once `widget`'s window has painted its first frame on screen: at once when it already has, or has
// no native window, or is never on screen; after `longestWait` at the latest (none: no limit), or when the window
// goes first. Not once `context` is gone.
void after(QWidget* widget, QObject* context, std::function<void()> then,
           std::optional<std::chrono::milliseconds> longestWait = std::chrono::seconds(1));
} // namespace FirstFrame
