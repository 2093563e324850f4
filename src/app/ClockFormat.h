#pragma once

#include <QString>

// The clock texts of every time read-out: minutes without an hours field, then seconds. Negative and
// undefined times show as zero. Pure; callable from any thread.
//
// Both forms read the time rounded to the nearest tenth of a second, so that one time never shows two ways:
// 80.97 s is "1:21" and "1:21.0", never "1:20" beside "1:21.0"; 59.96 s is "1:00" and "1:00.0".

// "%d:%02d": whole seconds of the time rounded to tenths (59.9 s is "0:59").
QString formatClock(double seconds);

// "%d:%02d.%d": seconds with tenths, carried into the minutes (59.96 s is "1:00.0").
QString formatClockTenths(double seconds);
