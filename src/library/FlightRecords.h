#pragma once

#include "core/WireFields.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One clip of one flight, an entry of the flight's "clips.json". Identity: id.
struct Clip {
    QString id;
    double start = 0;           // "in", seconds into the flight's video
    double end = 0;             // "out"
    QString label;              // may be empty
    std::optional<bool> isAuto; // "auto": suggested by the server and not kept yet
    std::optional<QString> why; // the server's reason for a suggestion

    static Clip fromJson(const QJsonObject& object);
    bool operator==(const Clip&) const = default;
};

// One clip of the library reduced to what the gallery counts per flight.
struct ClipRef {
    std::optional<QString> flightId;
    std::optional<bool> isAuto; // "auto"

    bool operator==(const ClipRef&) const = default;
};

// The answer of "api/clips" as the gallery reads it.
struct ClipsResponse {
    QList<ClipRef> clips;

    static ClipsResponse fromJson(const QJsonObject& object);
    bool operator==(const ClipsResponse&) const = default;
};

// One detected moment of one flight, an entry of the flight's "moments.json".
struct Moment {
    std::optional<QString> mid; // "id"
    double start = 0;           // "in"
    double end = 0;             // "out"
    std::optional<double> score;
    std::optional<QString> why;

    static Moment fromJson(const QJsonObject& object);
    bool operator==(const Moment&) const = default;
    // mid when present, else start and end joined by "-" ("12.5-20.0").
    QString identity() const;
};

// One point of a flight's track as read back from its "flight.json"; other keys of a sample are ignored.
struct TrackSample {
    double t = 0;
    double lat = 0;
    double lon = 0;
    std::optional<double> relAlt;
    std::optional<double> yaw;
    std::optional<double> speed;
    std::optional<double> climb;

    static TrackSample fromJson(const QJsonObject& object);
    bool operator==(const TrackSample&) const = default;
};

// The answer of "api/samples": the library's sample flights.
struct SamplesStatus {
    qint64 count = 0;
    qint64 bytes = 0;
    qint64 restorable = 0;

    static SamplesStatus fromJson(const QJsonObject& object);
    bool operator==(const SamplesStatus&) const = default;
};

// One point of the flight player's altitude chart; made in memory, never coded. Identity: id.
struct AltPoint {
    qint64 id = 0; // position in the chart's list
    double t = 0;
    double alt = 0; // in the unit the chart shows
};

template <> struct Wire::Fields<Clip> {
    static constexpr auto all = std::tuple{
        field("id", &Clip::id),       field("in", &Clip::start),    field("out", &Clip::end),
        field("label", &Clip::label), field("auto", &Clip::isAuto), field("why", &Clip::why),
    };
};

// A flight's clips come together in the library's list.
template <> struct Wire::Fields<ClipRef> {
    static constexpr auto all =
        std::tuple{field("flightId", &ClipRef::flightId, Share::run), field("auto", &ClipRef::isAuto)};
};

template <> struct Wire::Fields<ClipsResponse> {
    static constexpr auto all = std::tuple{field("clips", &ClipsResponse::clips)};
};

template <> struct Wire::Fields<Moment> {
    static constexpr auto all = std::tuple{
        field("id", &Moment::mid),      field("in", &Moment::start), field("out", &Moment::end),
        field("score", &Moment::score), field("why", &Moment::why),
    };
};

template <> struct Wire::Fields<TrackSample> {
    static constexpr auto all = std::tuple{
        field("t", &TrackSample::t),           field("lat", &TrackSample::lat), field("lon", &TrackSample::lon),
        field("relAlt", &TrackSample::relAlt), field("yaw", &TrackSample::yaw), field("speed", &TrackSample::speed),
        field("climb", &TrackSample::climb),
    };
};

template <> struct Wire::Fields<SamplesStatus> {
    static constexpr auto all = std::tuple{field("count", &SamplesStatus::count), field("bytes", &SamplesStatus::bytes),
                                           field("restorable", &SamplesStatus::restorable)};
};

size_t qHash(const Clip& value, size_t seed = 0);
