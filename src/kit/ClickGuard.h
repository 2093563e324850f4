#pragma once

class QWidget;

// The second click of a quick pair was aimed at what stood under the pointer before the first one acted: "Stop" in
// the place of the run button, the screen that Back uncovered, the same button that has just opened a window. A
// guarded control, once pressed, has its window ignore a left press that comes within the double-click interval of
// that press, at the same spot, whatever control lies there by then. Other windows are left alone: a window that
// has come up under the pointer takes the click, as does every window whose controls are not guarded. Keys are not
// touched, but a key pressed between two presses makes them no pair.
namespace ClickGuard {

// Guards `control` for as long as it lives.
void guard(QWidget* control);

// `window` has just been brought forward, by the last guarded press for all the guard knows. The window manager
// raises the window under the pointer on every press it sees, the ignored second one too: that press brings this
// window forward again, so that the window a control opened is in front when the pilot's clicks end.
void opened(QWidget* window);

} // namespace ClickGuard
