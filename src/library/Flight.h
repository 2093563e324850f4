#pragma once

#include "core/WireFields.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Picture size of a flight's recording.
struct VideoInfo {
    std::optional<qint64> w;
    std::optional<qint64> h;
    std::optional<bool> vertical;

    bool operator==(const VideoInfo&) const = default;
};

// Range of relative altitude over a flight, in metres.
struct RelAlt {
    std::optional<double> min;
    std::optional<double> max;

    bool operator==(const RelAlt&) const = default;
};

// Mean position of a flight's track, in degrees.
struct Centroid {
    double lat = 0;
    double lon = 0;

    bool operator==(const Centroid&) const = default;
};

// One flight of the library as the server lists it. Identity: id.
struct Flight {
    QString id;
    std::optional<QString> date; // "yyyy-MM-dd'T'HH:mm:ss", wall-clock time at the flight's place
    std::optional<QString> model;
    std::optional<double> duration;   // seconds
    std::optional<double> pathLength; // metres
    std::optional<double> maxSpeed;   // metres per second
    std::optional<RelAlt> relAlt;
    std::optional<Centroid> centroid;
    std::optional<QString> place;
    std::optional<VideoInfo> video;
    std::optional<qint64> samples;
    std::optional<bool> p480; // the server holds "proxy_480.mp4" beside "proxy.mp4"

    static Flight fromJson(const QJsonObject& object);
    bool operator==(const Flight&) const = default;
};

// The library index "manifest.json".
struct Manifest {
    QList<Flight> flights;

    static Manifest fromJson(const QJsonObject& object);
    bool operator==(const Manifest&) const = default;
};

template <> struct Wire::Fields<VideoInfo> {
    static constexpr auto all = std::tuple{
        field("w", &VideoInfo::w),
        field("h", &VideoInfo::h),
        field("vertical", &VideoInfo::vertical),
    };
};

template <> struct Wire::Fields<RelAlt> {
    static constexpr auto all = std::tuple{field("min", &RelAlt::min), field("max", &RelAlt::max)};
};

template <> struct Wire::Fields<Centroid> {
    static constexpr auto all = std::tuple{field("lat", &Centroid::lat), field("lon", &Centroid::lon)};
};

// A pilot flies few drones, and often at the same places.
template <> struct Wire::Fields<Flight> {
    static constexpr auto all = std::tuple{
        field("id", &Flight::id),
        field("date", &Flight::date),
        field("model", &Flight::model, Share::table),
        field("duration", &Flight::duration),
        field("pathLength", &Flight::pathLength),
        field("maxSpeed", &Flight::maxSpeed),
        field("relAlt", &Flight::relAlt),
        field("centroid", &Flight::centroid),
        field("place", &Flight::place, Share::table),
        field("video", &Flight::video),
        field("samples", &Flight::samples),
        field("p480", &Flight::p480),
    };
};

template <> struct Wire::Fields<Manifest> {
    static constexpr auto all = std::tuple{field("flights", &Manifest::flights)};
};

size_t qHash(const VideoInfo& value, size_t seed = 0);
size_t qHash(const RelAlt& value, size_t seed = 0);
size_t qHash(const Centroid& value, size_t seed = 0);
size_t qHash(const Flight& value, size_t seed = 0);
