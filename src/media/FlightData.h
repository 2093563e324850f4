#pragma once

#include "core/WireFields.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// The local flight record "flight.json": a summary and the telemetry track of one processed flight.
// Reading throws Json::DecodeError; writing throws Json::EncodeError on a real that is NaN or infinite.

// A JSON scalar kept in the form the recording gave it: a fraction text such as "1/100", or a number.
class RawJSON {
public:
    static RawJSON string(QString text) { return RawJSON(std::move(text)); }
    static RawJSON number(double value) { return RawJSON(value); }

    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isNumber() const { return std::holds_alternative<double>(m_value); }
    // The payload of the case the value holds; asking for the other case gives an empty text or 0.
    QString text() const;
    double numberValue() const;

    // Same case and equal payload; numbers compare numerically.
    bool operator==(const RawJSON&) const = default;

    QJsonValue toJson() const;
    // A string gives the string case, a number the number case; anything else fails.
    static RawJSON fromJson(const QJsonValue& value);

private:
    explicit RawJSON(QString text) : m_value(std::move(text)) {}
    explicit RawJSON(double value) : m_value(value) {}

    std::variant<QString, double> m_value;
};

struct FlightBounds {
    double minLat = 0;
    double maxLat = 0;
    double minLon = 0;
    double maxLon = 0;

    QJsonObject toJson() const;
    static FlightBounds fromJson(const QJsonObject& object);
};

struct FlightCentroid {
    double lat = 0;
    double lon = 0;

    QJsonObject toJson() const;
    static FlightCentroid fromJson(const QJsonObject& object);
};

struct FlightRelAlt {
    double min = 0;
    double max = 0;

    QJsonObject toJson() const;
    static FlightRelAlt fromJson(const QJsonObject& object);
};

struct FlightVideo {
    qint64 w = 0;
    qint64 h = 0;
    bool vertical = false;

    QJsonObject toJson() const;
    static FlightVideo fromJson(const QJsonObject& object);
};

// One telemetry point. Optional fields are written as null when absent (see its description below).
struct TelemetrySample {
    double t = 0; // seconds from the start of the recording
    double lat = 0;
    double lon = 0;
    std::optional<double> relAlt;
    std::optional<double> absAlt;
    std::optional<double> yaw;
    std::optional<double> pitch;
    std::optional<double> roll;
    std::optional<double> gimbalYaw;
    std::optional<double> gimbalPitch;
    std::optional<double> iso;
    std::optional<RawJSON> shutter;
    std::optional<double> fnum;
    double speed = 0; // m/s, derived
    double climb = 0; // m/s, derived

    QJsonObject toJson() const;
    static TelemetrySample fromJson(const QJsonObject& object);
};

struct FlightMeta {
    QString model;
    double duration = 0;
    qint64 samples = 0;
    std::optional<FlightBounds> bounds;     // written as null when absent
    std::optional<FlightCentroid> centroid; // written as null when absent
    std::optional<FlightRelAlt> relAlt;     // written as null when absent
    double maxSpeed = 0;
    double pathLength = 0;
    QString source;
    std::optional<QString> created;   // key left out when absent
    std::optional<QString> place;     // key left out when absent
    std::optional<FlightVideo> video; // key left out when absent

    QJsonObject toJson() const;
    static FlightMeta fromJson(const QJsonObject& object);
};

struct FlightData {
    FlightMeta meta;
    QList<TelemetrySample> track; // in time order

    QJsonObject toJson() const;
    static FlightData fromJson(const QJsonObject& object);

    // The UTF-8 JSON text of "flight.json".
    QByteArray encode() const;
    static FlightData decode(const QByteArray& bytes);
};

// How each record travels in "flight.json", in the order the reader checks the keys.
template <> struct Wire::Fields<FlightBounds> {
    static constexpr auto all = std::tuple{
        field("minLat", &FlightBounds::minLat),
        field("maxLat", &FlightBounds::maxLat),
        field("minLon", &FlightBounds::minLon),
        field("maxLon", &FlightBounds::maxLon),
    };
};

template <> struct Wire::Fields<FlightCentroid> {
    static constexpr auto all = std::tuple{field("lat", &FlightCentroid::lat), field("lon", &FlightCentroid::lon)};
};

template <> struct Wire::Fields<FlightRelAlt> {
    static constexpr auto all = std::tuple{field("min", &FlightRelAlt::min), field("max", &FlightRelAlt::max)};
};

template <> struct Wire::Fields<FlightVideo> {
    static constexpr auto all = std::tuple{
        field("w", &FlightVideo::w),
        field("h", &FlightVideo::h),
        field("vertical", &FlightVideo::vertical),
    };
};

template <> struct Wire::Fields<TelemetrySample> {
    static constexpr auto all = std::tuple{
        field("t", &TelemetrySample::t),
        field("lat", &TelemetrySample::lat),
        field("lon", &TelemetrySample::lon),
        field("relAlt", &TelemetrySample::relAlt, Absent::null),
        field("absAlt", &TelemetrySample::absAlt, Absent::null),
        field("yaw", &TelemetrySample::yaw, Absent::null),
        field("pitch", &TelemetrySample::pitch, Absent::null),
        field("roll", &TelemetrySample::roll, Absent::null),
        field("gimbalYaw", &TelemetrySample::gimbalYaw, Absent::null),
        field("gimbalPitch", &TelemetrySample::gimbalPitch, Absent::null),
        field("iso", &TelemetrySample::iso, Absent::null),
        field("shutter", &TelemetrySample::shutter, Absent::null),
        field("fnum", &TelemetrySample::fnum, Absent::null),
        field("speed", &TelemetrySample::speed),
        field("climb", &TelemetrySample::climb),
    };
};

template <> struct Wire::Fields<FlightMeta> {
    static constexpr auto all = std::tuple{
        field("model", &FlightMeta::model),
        field("duration", &FlightMeta::duration),
        field("samples", &FlightMeta::samples),
        field("bounds", &FlightMeta::bounds, Absent::null),
        field("centroid", &FlightMeta::centroid, Absent::null),
        field("relAlt", &FlightMeta::relAlt, Absent::null),
        field("maxSpeed", &FlightMeta::maxSpeed),
        field("pathLength", &FlightMeta::pathLength),
        field("source", &FlightMeta::source),
        field("created", &FlightMeta::created),
        field("place", &FlightMeta::place),
        field("video", &FlightMeta::video),
    };
};

template <> struct Wire::Fields<FlightData> {
    static constexpr auto all = std::tuple{field("meta", &FlightData::meta), field("track", &FlightData::track)};
};
