#include "media/FlightData.h"

#include "core/Json.h"

using namespace Qt::StringLiterals;

namespace {

QJsonValue orNull(const std::optional<double>& value)
{
    return value ? Json::real(*value) : QJsonValue(QJsonValue::Null);
}

template <typename Record> QJsonValue recordOrNull(const std::optional<Record>& value)
{
    return value ? QJsonValue(value->toJson()) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString RawJSON::text() const
{
    const QString* text = std::get_if<QString>(&m_value);
    return text ? *text : QString();
}

double RawJSON::numberValue() const
{
    const double* number = std::get_if<double>(&m_value);
    return number ? *number : 0.0;
}

QJsonValue RawJSON::toJson() const
{
    if (const QString* text = std::get_if<QString>(&m_value))
        return QJsonValue(*text);
    return Json::real(std::get<double>(m_value));
}

RawJSON RawJSON::fromJson(const QJsonValue& value)
{
    if (const std::optional<double> number = Json::realValue(value))
        return RawJSON::number(*number);
    if (value.isString())
        return RawJSON::string(value.toString());
    throw Json::DecodeError(u"expected a string or a number"_s);
}

QJsonObject FlightBounds::toJson() const
{
    return QJsonObject{{"minLat"_L1, Json::real(minLat)},
                       {"maxLat"_L1, Json::real(maxLat)},
                       {"minLon"_L1, Json::real(minLon)},
                       {"maxLon"_L1, Json::real(maxLon)}};
}

FlightBounds FlightBounds::fromJson(const QJsonObject& object)
{
    return {
        .minLat = Json::requireDouble(object, "minLat"_L1),
        .maxLat = Json::requireDouble(object, "maxLat"_L1),
        .minLon = Json::requireDouble(object, "minLon"_L1),
        .maxLon = Json::requireDouble(object, "maxLon"_L1),
    };
}

QJsonObject FlightCentroid::toJson() const
{
    return QJsonObject{{"lat"_L1, Json::real(lat)}, {"lon"_L1, Json::real(lon)}};
}

FlightCentroid FlightCentroid::fromJson(const QJsonObject& object)
{
    return {.lat = Json::requireDouble(object, "lat"_L1), .lon = Json::requireDouble(object, "lon"_L1)};
}

QJsonObject FlightRelAlt::toJson() const
{
    return QJsonObject{{"min"_L1, Json::real(min)}, {"max"_L1, Json::real(max)}};
}

FlightRelAlt FlightRelAlt::fromJson(const QJsonObject& object)
{
    return {.min = Json::requireDouble(object, "min"_L1), .max = Json::requireDouble(object, "max"_L1)};
}

QJsonObject FlightVideo::toJson() const
{
    return QJsonObject{{"w"_L1, w}, {"h"_L1, h}, {"vertical"_L1, vertical}};
}

FlightVideo FlightVideo::fromJson(const QJsonObject& object)
{
    return {
        .w = Json::requireInt(object, "w"_L1),
        .h = Json::requireInt(object, "h"_L1),
        .vertical = Json::requireBool(object, "vertical"_L1),
    };
}

QJsonObject TelemetrySample::toJson() const
{
    return QJsonObject{
        {"t"_L1, Json::real(t)},
        {"lat"_L1, Json::real(lat)},
        {"lon"_L1, Json::real(lon)},
        {"relAlt"_L1, orNull(relAlt)},
        {"absAlt"_L1, orNull(absAlt)},
        {"yaw"_L1, orNull(yaw)},
        {"pitch"_L1, orNull(pitch)},
        {"roll"_L1, orNull(roll)},
        {"gimbalYaw"_L1, orNull(gimbalYaw)},
        {"gimbalPitch"_L1, orNull(gimbalPitch)},
        {"iso"_L1, orNull(iso)},
        {"shutter"_L1, shutter ? shutter->toJson() : QJsonValue(QJsonValue::Null)},
        {"fnum"_L1, orNull(fnum)},
        {"speed"_L1, Json::real(speed)},
        {"climb"_L1, Json::real(climb)},
    };
}

TelemetrySample TelemetrySample::fromJson(const QJsonObject& object)
{
    TelemetrySample sample;
    sample.t = Json::requireDouble(object, "t"_L1);
    sample.lat = Json::requireDouble(object, "lat"_L1);
    sample.lon = Json::requireDouble(object, "lon"_L1);
    sample.relAlt = Json::optDouble(object, "relAlt"_L1);
    sample.absAlt = Json::optDouble(object, "absAlt"_L1);
    sample.yaw = Json::optDouble(object, "yaw"_L1);
    sample.pitch = Json::optDouble(object, "pitch"_L1);
    sample.roll = Json::optDouble(object, "roll"_L1);
    sample.gimbalYaw = Json::optDouble(object, "gimbalYaw"_L1);
    sample.gimbalPitch = Json::optDouble(object, "gimbalPitch"_L1);
    sample.iso = Json::optDouble(object, "iso"_L1);
    const QJsonValue shutter = object.value("shutter"_L1);
    if (!shutter.isUndefined() && !shutter.isNull()) {
        try {
            sample.shutter = RawJSON::fromJson(shutter);
        } catch (const Json::DecodeError& e) {
            throw Json::DecodeError(u"key \"shutter\": %1"_s.arg(e.message()));
        }
    }
    sample.fnum = Json::optDouble(object, "fnum"_L1);
    sample.speed = Json::requireDouble(object, "speed"_L1);
    sample.climb = Json::requireDouble(object, "climb"_L1);
    return sample;
}

QJsonObject FlightMeta::toJson() const
{
    QJsonObject object{
        {"model"_L1, model},
        {"duration"_L1, Json::real(duration)},
        {"samples"_L1, samples},
        {"bounds"_L1, recordOrNull(bounds)},
        {"centroid"_L1, recordOrNull(centroid)},
        {"relAlt"_L1, recordOrNull(relAlt)},
        {"maxSpeed"_L1, Json::real(maxSpeed)},
        {"pathLength"_L1, Json::real(pathLength)},
        {"source"_L1, source},
    };
    Json::putOptional(object, "created"_L1, created);
    Json::putOptional(object, "place"_L1, place);
    if (video)
        object.insert("video"_L1, video->toJson());
    return object;
}

FlightMeta FlightMeta::fromJson(const QJsonObject& object)
{
    FlightMeta meta;
    meta.model = Json::requireString(object, "model"_L1);
    meta.duration = Json::requireDouble(object, "duration"_L1);
    meta.samples = Json::requireInt(object, "samples"_L1);
    meta.bounds = Json::optRecord<FlightBounds>(object, "bounds"_L1);
    meta.centroid = Json::optRecord<FlightCentroid>(object, "centroid"_L1);
    meta.relAlt = Json::optRecord<FlightRelAlt>(object, "relAlt"_L1);
    meta.maxSpeed = Json::requireDouble(object, "maxSpeed"_L1);
    meta.pathLength = Json::requireDouble(object, "pathLength"_L1);
    meta.source = Json::requireString(object, "source"_L1);
    meta.created = Json::optString(object, "created"_L1);
    meta.place = Json::optString(object, "place"_L1);
    meta.video = Json::optRecord<FlightVideo>(object, "video"_L1);
    return meta;
}

QJsonObject FlightData::toJson() const
{
    QJsonArray samples;
    for (const TelemetrySample& sample : track)
        samples.append(sample.toJson());
    return QJsonObject{{"meta"_L1, meta.toJson()}, {"track"_L1, samples}};
}

FlightData FlightData::fromJson(const QJsonObject& object)
{
    FlightData data;
    data.meta = Json::requireRecord<FlightMeta>(object, "meta"_L1);
    data.track = Json::decodeList<TelemetrySample>(Json::requireArray(object, "track"_L1), "track"_L1,
                                                   &TelemetrySample::fromJson);
    return data;
}

QByteArray FlightData::encode() const
{
    return Json::encode(toJson());
}

FlightData FlightData::decode(const QByteArray& bytes)
{
    return fromJson(Json::parseObject(bytes));
}
