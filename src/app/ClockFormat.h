#pragma once

#include <QString>

// The clock texts of every time read-out: minutes without an hours field, then seconds. Negative and
// undefined times show as zero. Pure; callable from any thread.
//
// The whole-second form counts the seconds that have passed, as a playing video's own controls do, so that the
// read-outs over, beside and under one video never differ by the rounding: 299.97 s is "4:59" everywhere until
// the five minutes are full.

// "%d:%02d": whole seconds, the fraction dropped (59.9 s is "0:59").
QString formatClock(double seconds);

// "%d:%02d.%d": seconds rounded to tenths, carried into the minutes (59.96 s is "1:00.0", never "0:60.0").
QString formatClockTenths(double seconds);
