#pragma once

// The second click of a quick pair was aimed at what stood under the pointer before the first one acted: the row
// that slid up under a removed one, "Stop" in the place of "Start Upload", the screen that Back uncovered, a window
// that came up over the pointer. Once installed, a press that comes within the double-click interval of the last
// press taken, at the same spot, is ignored when it would reach another control than that one did, or when a
// window has come up since. A window that comes up in that time has the pointer held for the application until the
// interval is over, so that the press cannot reach the window manager's frame of it (its close box) either. A
// double click on one control that stays where it was still reaches it; keys are not touched.
namespace ClickGuard {

// For the whole application, once; later calls do nothing.
void install();

} // namespace ClickGuard
