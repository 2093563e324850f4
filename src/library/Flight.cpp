#include "library/Flight.h"

#include "core/Json.h"
#include "library/WireCoding.h"

using namespace Qt::Literals::StringLiterals;
using Json::optRecord;
using WireCoding::hashOpt;

VideoInfo VideoInfo::fromJson(const QJsonObject& o)
{
    return {.w = Json::optInt(o, "w"_L1), .h = Json::optInt(o, "h"_L1), .vertical = Json::optBool(o, "vertical"_L1)};
}

QJsonObject VideoInfo::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "w"_L1, w);
    Json::putOptional(o, "h"_L1, h);
    Json::putOptional(o, "vertical"_L1, vertical);
    return o;
}

RelAlt RelAlt::fromJson(const QJsonObject& o)
{
    return {.min = Json::optDouble(o, "min"_L1), .max = Json::optDouble(o, "max"_L1)};
}

QJsonObject RelAlt::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "min"_L1, min);
    Json::putOptional(o, "max"_L1, max);
    return o;
}

Centroid Centroid::fromJson(const QJsonObject& o)
{
    return {.lat = Json::requireDouble(o, "lat"_L1), .lon = Json::requireDouble(o, "lon"_L1)};
}

QJsonObject Centroid::toJson() const
{
    return QJsonObject{{"lat"_L1, Json::real(lat)}, {"lon"_L1, Json::real(lon)}};
}

Flight Flight::fromJson(const QJsonObject& o)
{
    return {
        .id = Json::requireString(o, "id"_L1),
        .date = Json::optString(o, "date"_L1),
        .model = Json::optString(o, "model"_L1),
        .duration = Json::optDouble(o, "duration"_L1),
        .pathLength = Json::optDouble(o, "pathLength"_L1),
        .maxSpeed = Json::optDouble(o, "maxSpeed"_L1),
        .relAlt = optRecord<RelAlt>(o, "relAlt"_L1),
        .centroid = optRecord<Centroid>(o, "centroid"_L1),
        .place = Json::optString(o, "place"_L1),
        .video = optRecord<VideoInfo>(o, "video"_L1),
        .samples = Json::optInt(o, "samples"_L1),
        .p480 = Json::optBool(o, "p480"_L1),
    };
}

QJsonObject Flight::toJson() const
{
    QJsonObject o{{"id"_L1, id}};
    Json::putOptional(o, "date"_L1, date);
    Json::putOptional(o, "model"_L1, model);
    Json::putOptional(o, "duration"_L1, duration);
    Json::putOptional(o, "pathLength"_L1, pathLength);
    Json::putOptional(o, "maxSpeed"_L1, maxSpeed);
    WireCoding::putRecord(o, "relAlt"_L1, relAlt);
    WireCoding::putRecord(o, "centroid"_L1, centroid);
    Json::putOptional(o, "place"_L1, place);
    WireCoding::putRecord(o, "video"_L1, video);
    Json::putOptional(o, "samples"_L1, samples);
    Json::putOptional(o, "p480"_L1, p480);
    return o;
}

Manifest Manifest::fromJson(const QJsonObject& o)
{
    return {.flights = Json::decodeList<Flight>(Json::requireArray(o, "flights"_L1), "flights"_L1, &Flight::fromJson)};
}

QJsonObject Manifest::toJson() const
{
    return QJsonObject{{"flights"_L1, WireCoding::toArray(flights)}};
}

size_t qHash(const VideoInfo& v, size_t seed)
{
    return qHashMulti(seed, hashOpt(v.w), hashOpt(v.h), hashOpt(v.vertical));
}

size_t qHash(const RelAlt& v, size_t seed)
{
    return qHashMulti(seed, hashOpt(v.min), hashOpt(v.max));
}

size_t qHash(const Centroid& v, size_t seed)
{
    return qHashMulti(seed, v.lat, v.lon);
}

size_t qHash(const Flight& f, size_t seed)
{
    return qHashMulti(seed, f.id, hashOpt(f.date), hashOpt(f.model), hashOpt(f.duration), hashOpt(f.pathLength),
                      hashOpt(f.maxSpeed), hashOpt(f.relAlt), hashOpt(f.centroid), hashOpt(f.place), hashOpt(f.video),
                      hashOpt(f.samples), hashOpt(f.p480));
}
