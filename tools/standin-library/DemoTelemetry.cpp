/*
 * Generates synthetic drone telemetry and renders it as SRT subtitle text. fly samples a take-off,
 * a spiral that reaches out and comes back, and a landing, with seeded jitter so the same plan
 * always gives the same samples. srt turns those samples, in order, into cues timed from their t
 * values and stamped from a start clock.
 */
#include "DemoTelemetry.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace DemoTelemetry {

namespace {

// Metres per degree of latitude; longitude uses this times cos(latitude).
constexpr double metresPerDegree = 111'320.0;

double smooth(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    // Smoothstep: 0 at or below 0, 1 at or above 1, and 0.5 at 0.5. It has zero slope at both
    // ends, so climbs and descents start and end gently.
    return x * x * (3 - 2 * x);
}

QString timeCode(double seconds)
{
    // Rounds to whole milliseconds and then splits them: 3723.4567 s is 3723457 ms, giving
    // "01:02:03,457".
    const auto ms = static_cast<qint64>(std::llround(seconds * 1000));
    return u"%1:%2:%3,%4"_s.arg(ms / 3'600'000, 2, 10, QChar(u'0'))
        .arg(ms / 60'000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

} // namespace

QList<TelemetrySample> fly(const Plan& plan, double rate)
{
    QRandomGenerator random(plan.seed);
    const auto jitter = [&](double size) { return (random.generateDouble() - 0.5) * size; };
    // Climb and descent each take 15% of the flight, at most 15 s: a 40 s flight climbs for 6 s
    // and cruises for 28 s. cruiseTime is at least 1, so u never divides by zero.
    const double climbTime = std::min(15.0, plan.duration * 0.15);
    const double cruiseTime = std::max(plan.duration - 2 * climbTime, 1.0);
    // cos(lat) shrinks a degree of longitude in metres away from the equator.
    const double shrink = std::cos(plan.lat * std::numbers::pi / 180);
    const double wave = random.generateDouble() * 2 * std::numbers::pi;

    QList<TelemetrySample> samples;
    // Both ends are included: 40 s at 5 per second gives 201 samples, with t from 0 to 40.
    const auto count = static_cast<qsizetype>(std::floor(plan.duration * rate)) + 1;
    double heading = plan.heading;
    for (qsizetype i = 0; i < count; ++i) {
        const double t = std::min(double(i) / rate, plan.duration);
        // u runs from 0 to 1 across the cruise. reach = radius·sin(πu) is zero at both ends and
        // full at the middle, so the track goes out and returns while turning `turns` full
        // circles.
        const double u = std::clamp((t - climbTime) / cruiseTime, 0.0, 1.0);
        // lift rises over the first climbTime seconds and falls over the last. It scales height,
        // pitch and roll so all three are zero on the ground.
        const double lift = std::min(smooth(t / climbTime), smooth((plan.duration - t) / climbTime));
        // Height swings between 80% and 100% of cruise, two cycles across the cruise, with a phase
        // taken from the seed.
        const double height = plan.cruise * lift * (0.8 + 0.2 * std::sin(4 * std::numbers::pi * u + wave));
        const double reach = plan.radius * std::sin(std::numbers::pi * u);
        const double angle = (plan.heading + 360 * plan.turns * u) * std::numbers::pi / 180;
        const double east = reach * std::sin(angle) + jitter(0.6);
        const double north = reach * std::cos(angle) + jitter(0.6);

        TelemetrySample s;
        s.t = t;
        s.lat = plan.lat + north / metresPerDegree;
        s.lon = plan.lon + east / (metresPerDegree * shrink);
        s.relAlt = std::round(std::max(0.0, height + jitter(0.3) * lift) * 10) / 10;
        s.absAlt = std::round((plan.groundAlt + *s.relAlt) * 10) / 10;
        if (!samples.isEmpty()) {
            const TelemetrySample& last = samples.last();
            const double dx = (s.lon - last.lon) * metresPerDegree * shrink;
            const double dy = (s.lat - last.lat) * metresPerDegree;
            // Heading follows the direction of travel but only changes when a step exceeds 0.3 m,
            // so tiny jitter steps do not spin it. The first sample keeps the plan's heading.
            if (std::hypot(dx, dy) > 0.3)
                heading = std::atan2(dx, dy) * 180 / std::numbers::pi;
        }
        s.yaw = std::round(heading * 10) / 10;
        s.pitch = std::round((-6 * lift + jitter(1)) * 10) / 10;
        s.roll = std::round(jitter(4) * lift * 10) / 10;
        s.gimbalYaw = s.yaw;
        s.gimbalPitch = std::round((-30 + 12 * std::sin(2 * std::numbers::pi * u)) * 10) / 10;
        s.iso = 100;
        s.shutter = RawJSON::string(u"1/500"_s);
        s.fnum = 2.8;
        samples.append(s);
    }
    return samples;
}

QString srt(const QList<TelemetrySample>& samples, const QDateTime& start)
{
    QString out;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const TelemetrySample& s = samples.at(i);
        // The last cue ends 0.1 s after its own time.
        const double next = i + 1 < samples.size() ? samples.at(i + 1).t : s.t + 0.1;
        const auto gapMs = std::llround((next - s.t) * 1000);
        out += u"%1\n%2 --> %3\n"_s.arg(i + 1).arg(timeCode(s.t), timeCode(next));
        out += u"<font size=\"28\">FrameCnt: %1, DiffTime: %2ms\n"_s.arg(i + 1).arg(gapMs);
        out += start.addMSecs(std::llround(s.t * 1000)).toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s) + u'\n';
        out +=
            u"[iso: %1] [shutter: %2.0] [fnum: %3] [ev: 0] [color_md: default] [focal_len: 24.00] "
            u"[latitude: %4] [longitude: %5] [rel_alt: %6 abs_alt: %7] [ct: 5600] </font>\n\n"_s.arg(
                QString::number(s.iso.value_or(100)), s.shutter ? s.shutter->text() : u"1/500"_s,
                QString::number(s.fnum.value_or(2.8)), QString::number(s.lat, 'f', 6), QString::number(s.lon, 'f', 6),
                QString::number(s.relAlt.value_or(0), 'f', 3), QString::number(s.absAlt.value_or(0), 'f', 3));
    }
    return out;
}

} // namespace DemoTelemetry
