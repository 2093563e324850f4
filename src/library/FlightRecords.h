#pragma once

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
    // Absent optionals leave their keys out; a NaN or infinite point fails later, in Json::encode.
    QJsonObject toJson() const;
    bool operator==(const Clip&) const = default;
};

// One clip of the library reduced to what the gallery counts per flight.
struct ClipRef {
    std::optional<QString> flightId;
    std::optional<bool> isAuto; // "auto"

    static ClipRef fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// The answer of "api/clips" as the gallery reads it.
struct ClipsResponse {
    QList<ClipRef> clips;

    static ClipsResponse fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// One detected moment of one flight, an entry of the flight's "moments.json".
struct Moment {
    std::optional<QString> mid; // "id"
    double start = 0;           // "in"
    double end = 0;             // "out"
    std::optional<double> score;
    std::optional<QString> why;

    static Moment fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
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
    QJsonObject toJson() const;
};

// The answer of "api/samples": the library's sample flights.
struct SamplesStatus {
    qint64 count = 0;
    qint64 bytes = 0;
    qint64 restorable = 0;

    static SamplesStatus fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// One point of the flight player's altitude chart; made in memory, never coded. Identity: id.
struct AltPoint {
    qint64 id = 0; // position in the chart's list
    double t = 0;
    double alt = 0; // in the unit the chart shows
};

size_t qHash(const Clip& value, size_t seed = 0);
