#include "media/TelemetryParser.h"

#include <algorithm>
#include <cmath>

namespace TelemetryParser {
namespace {

constexpr double startTime = -1.0;
constexpr double window = 0.5;               // s: a reference sample lies less than this before the current one
constexpr double earthDiameter = 12742000.0; // m
constexpr double movement = 0.5;             // m: below this a step gives no heading
constexpr double pi = 3.141592653589793;

// Multiplying before dividing keeps the results bit-identical with the published examples.
double radians(double degrees)
{
    return degrees * pi / 180.0;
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
    const double dPhi = (b.lat - a.lat) * pi / 180.0;
    const double dLambda = (b.lon - a.lon) * pi / 180.0;
    const double h = squared(std::sin(dPhi * 0.5)) + std::cos(phiA) * std::cos(phiB) * squared(std::sin(dLambda * 0.5));
    return std::asin(std::sqrt(h)) * earthDiameter;
}

// Initial bearing in degrees between -180 and 180, 0 north, 90 east.
double bearing(const TelemetrySample& a, const TelemetrySample& b)
{
    const double phiA = radians(a.lat);
    const double phiB = radians(b.lat);
    const double dLambda = (b.lon - a.lon) * pi / 180.0;
    const double theta =
        std::atan2(std::sin(dLambda) * std::cos(phiB),
                   std::cos(phiA) * std::sin(phiB) - std::sin(phiA) * std::cos(phiB) * std::cos(dLambda));
    return theta * 180.0 / pi;
}

// Keeps a sample only when it is later than the last one kept, in place.
void keepIncreasingTimes(QList<TelemetrySample>& samples)
{
    qsizetype n = 0;
    TelemetrySample* s = samples.data();
    double lastKept = startTime;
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

// Speed and climb of every sample over the window before it; with fillHeading, a heading where it has none.
void deriveMotion(QList<TelemetrySample>& samples, bool fillHeading)
{
    const qsizetype n = samples.size();
    TelemetrySample* s = samples.data();
    for (qsizetype i = 0; i < n; ++i) {
        // Times strictly increase, so walking back finds the earliest sample still inside the window.
        qsizetype r = i;
        for (qsizetype j = i - 1; j >= 0 && s[i].t - s[j].t < window; --j)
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
            if (dt > 0 && d > movement)
                s[i].yaw = bearing(s[r], s[i]);
            else if (i > 0)
                s[i].yaw = s[i - 1].yaw; // hovering keeps the last heading
        }
    }
}

// The samples before the first heading take that heading (0 when none has one).
void fillLeadingHeadings(QList<TelemetrySample>& samples)
{
    const qsizetype n = samples.size();
    TelemetrySample* s = samples.data();
    qsizetype first = 0;
    while (first < n && !s[first].yaw)
        ++first;
    const double heading = first < n ? *s[first].yaw : 0.0;
    for (qsizetype k = 0; k < first; ++k)
        s[k].yaw = heading;
}

// Bounds, centroid, altitude range, top speed and path length of a track that is not empty.
void summarise(const QList<TelemetrySample>& samples, FlightMeta& meta)
{
    const qsizetype n = samples.size();
    const TelemetrySample* s = samples.constData();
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
}

} // namespace

FlightData buildFlightData(QList<TelemetrySample> samples, const QString& model, std::optional<double> duration,
                           const QString& source, bool fillHeading)
{
    keepIncreasingTimes(samples);
    // The readers never hand over such a list; refusing it keeps the summary's arithmetic defined.
    if (samples.isEmpty())
        throw TelemetryError::noTelemetry(source);
    deriveMotion(samples, fillHeading);
    if (fillHeading)
        fillLeadingHeadings(samples);

    FlightMeta meta;
    meta.model = model;
    meta.source = source;
    meta.duration = duration && *duration != 0 ? *duration : samples.last().t;
    meta.samples = samples.size();
    summarise(samples, meta);
    return FlightData{std::move(meta), std::move(samples)};
}

} // namespace TelemetryParser
