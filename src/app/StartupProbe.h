#pragma once

class QWidget;

// For the start-up benchmark: with ALTIVARDEN_STARTUP_PROBE set, the first time `window` is painted on screen
// the process prints "first-paint <nanoseconds since the epoch>" and quits. Otherwise nothing happens.
namespace StartupProbe {
void watchFirstPaint(QWidget* window);
}
