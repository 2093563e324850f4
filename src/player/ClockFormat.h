#pragma once

#include <QString>

// The clock texts of every time read-out: minutes without an hours field, then seconds. Negative and
// undefined times show as zero. Pure; callable from any thread.

// "%d:%02d": whole seconds, the fraction dropped (59.9 s is "0:59").
QString formatClock(double seconds);

// "%d:%04.1f": seconds with tenths. The minutes are split off before the tenths are rounded, so 59.96 s
// reads "0:60.0" and nothing is carried into the minutes.
QString formatClockTenths(double seconds);
