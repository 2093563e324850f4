#pragma once

#include "library/FlightRecords.h"

#include <QList>
#include <cmath>

namespace PlayerTest {

// A realistic altitude profile: a climb, a wavy cruise and a descent over `seconds`, one point every `step`.
inline QList<AltPoint> flightProfile(double seconds, double step = 2, double peak = 380)
{
    QList<AltPoint> points;
    for (double t = 0; t <= seconds; t += step) {
        const double phase = t / seconds;
        double alt = peak * std::min({1.0, phase * 6, (1 - phase) * 5});
        alt *= 0.8 + 0.2 * std::sin(t / 37.0) * std::cos(t / 91.0);
        points.append({points.size(), t, std::max(0.0, alt)});
    }
    return points;
}

} // namespace PlayerTest
