#include "media/TelemetryParser.h"

#include <algorithm>
#include <array>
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

// The angles between two samples a fraction of a second apart are tiny (a step of 100 m is 8e-6 radians of
// latitude). Below this bound their sine, cosine and arc sine are their series to the fifth power, whose next term
// lies far below the last bit: the correctly rounded values, as the C library gives them (one arc sine in tens of
// millions differs from its result, and is the correctly rounded one), without its work for arguments of any size.
constexpr double small = 0x1p-14;

double sine(double x)
{
    if (std::abs(x) >= small)
        return std::sin(x);
    const double x2 = x * x;
    return x + x * (x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0)));
}

double cosine(double x)
{
    if (std::abs(x) >= small)
        return std::cos(x);
    const double x2 = x * x;
    return 1.0 + x2 * (-0.5 + x2 * (1.0 / 24.0));
}

double arcSine(double x)
{
    if (std::abs(x) >= small)
        return std::asin(x);
    const double x2 = x * x;
    return x + x * (x2 * (1.0 / 6.0 + x2 * (3.0 / 40.0)));
}

// The sine and cosine of a sample's latitude, which every distance and bearing from or to it needs.
struct Latitude {
    double sin = 0;
    double cos = 0;
};

Latitude latitudeOf(const TelemetrySample& s)
{
    const double phi = radians(s.lat);
    return {std::sin(phi), std::cos(phi)};
}

// Haversine distance in metres.
double distance(const TelemetrySample& a, const TelemetrySample& b, const Latitude& la, const Latitude& lb)
{
    const double dPhi = (b.lat - a.lat) * pi / 180.0;
    const double dLambda = (b.lon - a.lon) * pi / 180.0;
    const double h = squared(sine(dPhi * 0.5)) + la.cos * lb.cos * squared(sine(dLambda * 0.5));
    return arcSine(std::sqrt(h)) * earthDiameter;
}

// Initial bearing in degrees between -180 and 180, 0 north, 90 east.
double bearing(const TelemetrySample& a, const TelemetrySample& b, const Latitude& la, const Latitude& lb)
{
    const double dLambda = (b.lon - a.lon) * pi / 180.0;
    const double theta = std::atan2(sine(dLambda) * lb.cos, la.cos * lb.sin - la.sin * lb.cos * cosine(dLambda));
    return theta * 180.0 / pi;
}

// What one walk over the samples sums up besides their motion: bounds, centroid, altitude range and top speed.
struct Summary {
    FlightBounds bounds;
    double latSum = 0;
    double lonSum = 0;
    std::optional<FlightRelAlt> relAlt;
    double maxSpeed = 0;

    void add(const TelemetrySample& sample, bool first)
    {
        if (first) {
            bounds = FlightBounds{sample.lat, sample.lat, sample.lon, sample.lon};
            maxSpeed = sample.speed;
        }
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
    }
};

// In one walk, as a long track no longer fits in the processor's caches: keeps a sample only when it is later than
// the last one kept (in place), gives every kept sample its speed and climb over the window before it and, with
// fillHeading, a heading where it has none, and sums the track up. Returns the track's length.
double deriveMotion(QList<TelemetrySample>& samples, bool fillHeading, Summary& summary)
{
    TelemetrySample* s = samples.data();
    // The latitudes of the last samples kept: the window's start lies a few samples back, so each latitude's sine
    // and cosine are worked out once, with no memory beyond these.
    constexpr qsizetype kept = 128;
    std::array<Latitude, kept> recent;
    const auto latitude = [&](qsizetype k, qsizetype now) {
        return now - k < kept ? recent[size_t(k % kept)] : latitudeOf(s[k]);
    };
    double pathLength = 0;
    double lastKept = startTime;
    qsizetype i = 0; // the samples kept so far
    // The earliest sample less than the window before the current one. Times strictly increase, so it only ever
    // moves forward.
    qsizetype earliest = 0;
    for (qsizetype next = 0; next < samples.size(); ++next) {
        if (!(s[next].t > lastKept))
            continue;
        lastKept = s[next].t;
        if (i != next)
            s[i] = std::move(s[next]);

        recent[size_t(i % kept)] = latitudeOf(s[i]);
        const Latitude& here = recent[size_t(i % kept)];
        if (i > 0)
            pathLength += distance(s[i - 1], s[i], latitude(i - 1, i), here);

        while (earliest < i && !(s[i].t - s[earliest].t < window))
            ++earliest;
        const qsizetype r = earliest < i ? earliest : std::max<qsizetype>(i - 1, 0);
        const Latitude there = latitude(r, i);

        const double dt = s[i].t - s[r].t;
        double d = 0;
        if (dt <= 0) {
            s[i].speed = 0;
            s[i].climb = 0;
        } else {
            d = distance(s[r], s[i], there, here);
            s[i].speed = d / dt;
            s[i].climb = (s[i].relAlt.value_or(0.0) - s[r].relAlt.value_or(0.0)) / dt;
        }

        if (fillHeading && !s[i].yaw) {
            if (dt > 0 && d > movement)
                s[i].yaw = bearing(s[r], s[i], there, here);
            else if (i > 0)
                s[i].yaw = s[i - 1].yaw; // hovering keeps the last heading
        }
        summary.add(s[i], i == 0);
        ++i;
    }
    samples.remove(i, samples.size() - i);
    return pathLength;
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

} // namespace

FlightData buildFlightData(QList<TelemetrySample> samples, const QString& model, std::optional<double> duration,
                           const QString& source, bool fillHeading)
{
    Summary summary;
    const double pathLength = deriveMotion(samples, fillHeading, summary);
    // The readers never hand over such a list; refusing it keeps the summary's arithmetic defined.
    if (samples.isEmpty())
        throw TelemetryError::noTelemetry(source);
    if (fillHeading)
        fillLeadingHeadings(samples);

    FlightMeta meta;
    meta.model = model;
    meta.source = source;
    meta.duration = duration && *duration != 0 ? *duration : samples.last().t;
    meta.samples = samples.size();
    meta.pathLength = pathLength;
    meta.bounds = summary.bounds;
    meta.centroid = FlightCentroid{summary.latSum / double(meta.samples), summary.lonSum / double(meta.samples)};
    meta.relAlt = summary.relAlt;
    meta.maxSpeed = summary.maxSpeed;
    return FlightData{std::move(meta), std::move(samples)};
}

} // namespace TelemetryParser
