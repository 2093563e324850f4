#pragma once

class QWidget;

// For the start-up benchmark (ALTIVARDEN_STARTUP_PROBE): the first time `window` is painted on screen the process
// prints "first-paint <nanoseconds since the epoch>" and quits.
namespace StartupProbe {
void watchFirstPaint(QWidget* window);
}
