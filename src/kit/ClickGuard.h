#pragma once

class QWidget;

// A control that comes under the pointer as the result of a click (the next row sliding up under a removed
// one, "Stop" taking the place of "Start Upload") must not take the second click of a quick pair, which was
// aimed at what stood there a moment before. A guarded control ignores a press that comes within the
// double-click interval of the last press taken by any guarded control, at the same spot. Keys still work.
namespace ClickGuard {

// Guards `control` for as long as it lives.
void guard(QWidget* control);

} // namespace ClickGuard
