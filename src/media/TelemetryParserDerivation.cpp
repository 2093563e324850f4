#include "media/TelemetryParser.h"

#include <algorithm>
#include <cmath>

namespace TelemetryParser {
namespace {

constexpr double kStartTime = -1.0;
constexpr double kWindow = 0.5;               // s: a reference sample lies less than this before the current one
constexpr double kEarthDiameter = 12742000.0; // m
constexpr double kMovement = 0.5;             // m: below this a step gives no heading
constexpr double kPi = 3.141592653589793;

// Multiplying before dividing keeps the results bit-identical with the published examples.
double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

double squared(double x)
{
    return x * x;
}

// Haversine distance in metres.
double distance(const TelemetrySample& a, const TelemetrySample& b)
{
    const double phiA = radians(a.lat);
    const double phiB = radians(b.lat);
    const double dPhi = (b.lat - a.lat) * kPi / 180.0;
    const double dLambda = (b.lon - a.lon) * kPi / 180.0;
    const double h = squared(std::sin(dPhi * 0.5)) + std::cos(phiA) * std::cos(phiB) * squared(std::sin(dLambda * 0.5));
    return std::asin(std::sqrt(h)) * kEarthDiameter;
}

// Initial bearing in degrees between -180 and 180, 0 north, 90 east.
double bearing(const TelemetrySample& a, const TelemetrySample& b)
{
    const double phiA = radians(a.lat);
    const double phiB = radians(b.lat);
    const double dLambda = (b.lon - a.lon) * kPi / 180.0;
    const double theta =
        std::atan2(std::sin(dLambda) * std::cos(phiB),
                   std::cos(phiA) * std::sin(phiB) - std::sin(phiA) * std::cos(phiB) * std::cos(dLambda));
    return theta * 180.0 / kPi;
}

} // namespace

FlightData buildFlightData(QList<TelemetrySample> samples, const QString& model, std::optional<double> duration,
                           const QString& source, bool fillHeading)
{
    // Time filter, in place: a sample stays only when it is later than the last one kept.
    qsizetype n = 0;
    {
        TelemetrySample* s = samples.data();
        double lastKept = kStartTime;
        for (qsizetype i = 0; i < samples.size(); ++i) {
            if (s[i].t > lastKept) {
                lastKept = s[i].t;
                if (n != i)
                    s[n] = std::move(s[i]);
                ++n;
            }
        }
        samples.remove(n, samples.size() - n);
    }
    // The readers never hand over such a list; refusing it keeps the summary's arithmetic defined.
    if (n == 0)
        throw TelemetryError::noTelemetry(source);

    TelemetrySample* s = samples.data();
    for (qsizetype i = 0; i < n; ++i) {
        // Times strictly increase, so walking back finds the earliest sample still inside the window.
        qsizetype r = i;
        for (qsizetype j = i - 1; j >= 0 && s[i].t - s[j].t < kWindow; --j)
            r = j;
        if (r == i && i > 0)
            r = i - 1;

        const double dt = s[i].t - s[r].t;
        double d = 0;
        if (dt <= 0) {
            s[i].speed = 0;
            s[i].climb = 0;
        } else {
            d = distance(s[r], s[i]);
            s[i].speed = d / dt;
            s[i].climb = (s[i].relAlt.value_or(0.0) - s[r].relAlt.value_or(0.0)) / dt;
        }

        if (fillHeading && !s[i].yaw) {
            if (dt > 0 && d > kMovement)
                s[i].yaw = bearing(s[r], s[i]);
            else if (i > 0)
                s[i].yaw = s[i - 1].yaw; // hovering keeps the last heading
        }
    }

    if (fillHeading) {
        qsizetype first = 0;
        while (first < n && !s[first].yaw)
            ++first;
        const double heading = first < n ? *s[first].yaw : 0.0;
        for (qsizetype k = 0; k < first; ++k)
            s[k].yaw = heading;
    }

    FlightMeta meta;
    meta.model = model;
    meta.source = source;
    meta.duration = duration && *duration != 0 ? *duration : s[n - 1].t;
    meta.samples = n;

    FlightBounds bounds{s[0].lat, s[0].lat, s[0].lon, s[0].lon};
    double latSum = 0;
    double lonSum = 0;
    std::optional<FlightRelAlt> relAlt;
    double maxSpeed = s[0].speed;
    double pathLength = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const TelemetrySample& sample = s[k];
        bounds.minLat = std::min(bounds.minLat, sample.lat);
        bounds.maxLat = std::max(bounds.maxLat, sample.lat);
        bounds.minLon = std::min(bounds.minLon, sample.lon);
        bounds.maxLon = std::max(bounds.maxLon, sample.lon);
        latSum += sample.lat;
        lonSum += sample.lon;
        if (sample.relAlt) {
            if (!relAlt)
                relAlt = FlightRelAlt{*sample.relAlt, *sample.relAlt};
            relAlt->min = std::min(relAlt->min, *sample.relAlt);
            relAlt->max = std::max(relAlt->max, *sample.relAlt);
        }
        maxSpeed = std::max(maxSpeed, sample.speed);
        if (k > 0)
            pathLength += distance(s[k - 1], sample);
    }
    meta.bounds = bounds;
    meta.centroid = FlightCentroid{latSum / double(n), lonSum / double(n)};
    meta.relAlt = relAlt;
    meta.maxSpeed = maxSpeed;
    meta.pathLength = pathLength;

    return FlightData{std::move(meta), std::move(samples)};
}

} // namespace TelemetryParser
