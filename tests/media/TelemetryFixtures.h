#pragma once

// Generated telemetry in the forms the drones and exiftool write, for tests and benchmarks. Header-only, so the
// benchmarks can use it without the test library.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TelemetryFixtures {

// A flight on a circle of `radius` metres around the start point at `speed` m/s, climbing at 2 m/s to `ceiling`.
struct Flight {
    double lat0 = 47.376887;
    double lon0 = 8.541694;
    double radius = 150.0;
    double speed = 8.0;
    double ceiling = 60.0;
    double absAlt0 = 432.5;

    static constexpr double kPi = 3.141592653589793;
    static constexpr double kMetresPerDegree = 6371000.0 * kPi / 180.0;

    double lat(double t) const { return lat0 + radius * std::sin(speed * t / radius) / kMetresPerDegree; }
    double lon(double t) const
    {
        return lon0 + radius * (1 - std::cos(speed * t / radius)) / (kMetresPerDegree * std::cos(lat0 * kPi / 180));
    }
    double relAlt(double t) const { return std::min(2.0 * t, ceiling); }
};

struct SrtSpec {
    int seconds = 180;
    int fps = 30;
    bool crlf = true;
    int zeroCues = 45; // cues written at 0,0 before the GPS lock
    Flight flight;
};

// A subtitle file as the newer DJI drones write it: cue number, time code, a font tag around a frame counter,
// a clock line and one line of bracketed fields, then a blank line.
inline QString djiSrt(const SrtSpec& spec = {})
{
    const char* eol = spec.crlf ? "\r\n" : "\n";
    const long long cues = static_cast<long long>(spec.seconds) * spec.fps;
    QString text;
    text.reserve(static_cast<qsizetype>(cues) * 300);
    char buffer[640];
    const auto timeCode = [](long long ms, char* out, size_t size) {
        std::snprintf(out, size, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                      ms % 1000);
    };
    for (long long i = 0; i < cues; ++i) {
        const long long startMs = i * 1000 / spec.fps;
        const long long endMs = (i + 1) * 1000 / spec.fps;
        char start[32];
        char end[32];
        timeCode(startMs, start, sizeof start);
        timeCode(endMs, end, sizeof end);
        const double t = double(startMs) / 1000;
        const bool locked = i >= spec.zeroCues;
        const double lat = locked ? spec.flight.lat(t) : 0.0;
        const double lon = locked ? spec.flight.lon(t) : 0.0;
        const double rel = spec.flight.relAlt(t);
        const long long clockMs = 38430000 + startMs; // 10:40:30 on the flight's day
        const int n =
            std::snprintf(buffer, sizeof buffer,
                          "%lld%s%s --> %s%s<font size=\"28\">FrameCnt: %lld, DiffTime: %lldms%s"
                          "2024-05-01 %02lld:%02lld:%02lld.%03lld%s"
                          "[iso: 100] [shutter: 1/%d.0] [fnum: 1.7] [ev: 0] [color_md: default] [focal_len: 24.00] "
                          "[latitude: %.6f] [longitude: %.6f] [rel_alt: %.3f abs_alt: %.3f] [ct: 5495] </font>%s%s",
                          i + 1, eol, start, end, eol, i + 1, endMs - startMs, eol, clockMs / 3600000,
                          clockMs / 60000 % 60, clockMs / 1000 % 60, clockMs % 1000, eol, i % 600 < 300 ? 1000 : 640,
                          lat, lon, rel, spec.flight.absAlt0 + rel, eol, eol);
        text.append(QLatin1StringView(buffer, n));
    }
    return text;
}

// exiftool's -ee3 -G3 -j output for one video with `documents` embedded telemetry records at 30 per second:
// positions in degrees, minutes and seconds, sample times in exiftool's forms, altitudes with signs.
inline QByteArray exifToolJson(int documents, const Flight& flight = {})
{
    QByteArray json;
    json.reserve(static_cast<qsizetype>(documents) * 700 + 1024);
    json += "[{\n  \"SourceFile\": \"DJI_20240501104030_0001_D.MP4\",\n"
            "  \"Main:ExifToolVersion\": 13.59,\n"
            "  \"Main:FileName\": \"DJI_20240501104030_0001_D.MP4\",\n"
            "  \"Main:MIMEType\": \"video/mp4\",\n"
            "  \"Main:Encoder\": \"DJI Mini4Pro\",\n"
            "  \"Main:Duration\": \"0:11:06\",\n"
            "  \"Main:ImageWidth\": 3840,\n"
            "  \"Main:ImageHeight\": 2160";
    const auto dms = [](double value, char positive, char negative, char* out, size_t size) {
        const char hemisphere = value < 0 ? negative : positive;
        value = std::fabs(value);
        const int degrees = int(value);
        const double minutesTotal = (value - degrees) * 60;
        const int minutes = int(minutesTotal);
        const double seconds = (minutesTotal - minutes) * 60;
        std::snprintf(out, size, "%d deg %d' %.2f\\\" %c", degrees, minutes, seconds, hemisphere);
    };
    char buffer[1024];
    for (int doc = 1; doc <= documents; ++doc) {
        const double t = double(doc - 1) / 30;
        char sampleTime[32];
        if (t < 30) {
            std::snprintf(sampleTime, sizeof sampleTime, "%.2f s", t);
        } else {
            const int whole = int(t);
            std::snprintf(sampleTime, sizeof sampleTime, "%d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
        }
        char lat[48];
        char lon[48];
        dms(flight.lat(t), 'N', 'S', lat, sizeof lat);
        dms(flight.lon(t), 'E', 'W', lon, sizeof lon);
        const double rel = flight.relAlt(t);
        const int n = std::snprintf(
            buffer, sizeof buffer,
            ",\n  \"Doc%d:SampleTime\": \"%s\",\n  \"Doc%d:GPSLatitude\": \"%s\",\n  \"Doc%d:GPSLongitude\": \"%s\","
            "\n  \"Doc%d:AbsoluteAltitude\": %.3f,\n  \"Doc%d:RelativeAltitude\": \"%+.3f\","
            "\n  \"Doc%d:DroneYaw\": %.1f,\n  \"Doc%d:DronePitch\": -2.1,\n  \"Doc%d:DroneRoll\": 0.4,"
            "\n  \"Doc%d:GimbalYaw\": %.1f,\n  \"Doc%d:GimbalPitch\": -15.0,\n  \"Doc%d:ISO\": 100,"
            "\n  \"Doc%d:ShutterSpeed\": \"1/1000\",\n  \"Doc%d:FNumber\": 1.7,\n  \"Doc%d:DigitalZoomRatio\": 1,"
            "\n  \"Doc%d:ColorTemperature\": 5495",
            doc, sampleTime, doc, lat, doc, lon, doc, flight.absAlt0 + rel, doc, rel, doc,
            std::fmod(flight.speed * t / flight.radius * 180 / Flight::kPi, 360.0) - 180, doc, doc, doc,
            std::fmod(flight.speed * t / flight.radius * 180 / Flight::kPi, 360.0) - 180, doc, doc, doc, doc, doc, doc);
        json.append(buffer, n);
    }
    json += "\n}]\n";
    return json;
}

} // namespace TelemetryFixtures
