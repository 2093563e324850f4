#pragma once

#include "media/FlightData.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Plausible telemetry for generated recordings: a take-off, a spiral out over the scenery and back, a landing.
namespace DemoTelemetry {

struct Plan {
    double lat = 0; // the take-off point, degrees
    double lon = 0;
    double groundAlt = 0; // metres above sea level at the take-off point
    double duration = 0;  // seconds
    double radius = 200;  // how far out the flight goes, metres
    double cruise = 80;   // cruising height above the take-off point, metres
    double heading = 0;   // direction of the way out, degrees from north
    double turns = 1;     // full turns of the spiral
    quint32 seed = 1;
};

// Raw samples, `rate` per second, from 0 to the plan's duration; speed and climb are left to the derivation.
QList<TelemetrySample> fly(const Plan& plan, double rate);

// The samples as a DJI SRT subtitle file: one cue per sample, the first at `start` (the camera's clock).
QString srt(const QList<TelemetrySample>& samples, const QDateTime& start);

} // namespace DemoTelemetry
