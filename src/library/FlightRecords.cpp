#include "library/FlightRecords.h"

#include "core/Json.h"
#include "library/WireCoding.h"

using namespace Qt::Literals::StringLiterals;
using WireCoding::hashOpt;

Clip Clip::fromJson(const QJsonObject& o)
{
    return {
        .id = Json::requireString(o, "id"_L1),
        .start = Json::requireDouble(o, "in"_L1),
        .end = Json::requireDouble(o, "out"_L1),
        .label = Json::requireString(o, "label"_L1),
        .isAuto = Json::optBool(o, "auto"_L1),
        .why = Json::optString(o, "why"_L1),
    };
}

QJsonObject Clip::toJson() const
{
    QJsonObject o{{"id"_L1, id}, {"in"_L1, Json::real(start)}, {"out"_L1, Json::real(end)}, {"label"_L1, label}};
    Json::putOptional(o, "auto"_L1, isAuto);
    Json::putOptional(o, "why"_L1, why);
    return o;
}

size_t qHash(const Clip& c, size_t seed)
{
    return qHashMulti(seed, c.id, c.start, c.end, c.label, hashOpt(c.isAuto), hashOpt(c.why));
}

ClipRef ClipRef::fromJson(const QJsonObject& o)
{
    return {.flightId = Json::optString(o, "flightId"_L1), .isAuto = Json::optBool(o, "auto"_L1)};
}

QJsonObject ClipRef::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "flightId"_L1, flightId);
    Json::putOptional(o, "auto"_L1, isAuto);
    return o;
}

ClipsResponse ClipsResponse::fromJson(const QJsonObject& o)
{
    return {.clips = Json::decodeList<ClipRef>(Json::requireArray(o, "clips"_L1), "clips"_L1, &ClipRef::fromJson)};
}

QJsonObject ClipsResponse::toJson() const
{
    return QJsonObject{{"clips"_L1, WireCoding::toArray(clips)}};
}

Moment Moment::fromJson(const QJsonObject& o)
{
    return {
        .mid = Json::optString(o, "id"_L1),
        .start = Json::requireDouble(o, "in"_L1),
        .end = Json::requireDouble(o, "out"_L1),
        .score = Json::optDouble(o, "score"_L1),
        .why = Json::optString(o, "why"_L1),
    };
}

QJsonObject Moment::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "id"_L1, mid);
    o.insert("in"_L1, Json::real(start));
    o.insert("out"_L1, Json::real(end));
    Json::putOptional(o, "score"_L1, score);
    Json::putOptional(o, "why"_L1, why);
    return o;
}

QString Moment::identity() const
{
    if (mid)
        return *mid;
    return WireCoding::decimalText(start) + u'-' + WireCoding::decimalText(end);
}

TrackSample TrackSample::fromJson(const QJsonObject& o)
{
    return {
        .t = Json::requireDouble(o, "t"_L1),
        .lat = Json::requireDouble(o, "lat"_L1),
        .lon = Json::requireDouble(o, "lon"_L1),
        .relAlt = Json::optDouble(o, "relAlt"_L1),
        .yaw = Json::optDouble(o, "yaw"_L1),
        .speed = Json::optDouble(o, "speed"_L1),
        .climb = Json::optDouble(o, "climb"_L1),
    };
}

QJsonObject TrackSample::toJson() const
{
    QJsonObject o{{"t"_L1, Json::real(t)}, {"lat"_L1, Json::real(lat)}, {"lon"_L1, Json::real(lon)}};
    Json::putOptional(o, "relAlt"_L1, relAlt);
    Json::putOptional(o, "yaw"_L1, yaw);
    Json::putOptional(o, "speed"_L1, speed);
    Json::putOptional(o, "climb"_L1, climb);
    return o;
}

SamplesStatus SamplesStatus::fromJson(const QJsonObject& o)
{
    return {
        .count = Json::requireInt(o, "count"_L1),
        .bytes = Json::requireInt(o, "bytes"_L1),
        .restorable = Json::requireInt(o, "restorable"_L1),
    };
}

QJsonObject SamplesStatus::toJson() const
{
    return QJsonObject{{"count"_L1, count}, {"bytes"_L1, bytes}, {"restorable"_L1, restorable}};
}
