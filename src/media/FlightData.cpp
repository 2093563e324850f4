/*
 * Converts the flight records to and from JSON. RawJSON holds either a string or a number; each
 * accessor returns an empty string or 0 when it holds the other kind, and toJson writes whichever
 * it holds. Each record type hands its toJson and fromJson to Wire::toJson and Wire::read, which
 * work from the type's description. FlightData adds encode and decode, which go between raw bytes
 * and the same object form.
 */
#include "media/FlightData.h"

#include "core/Json.h"
#include "core/WireRecord.h"

using namespace Qt::StringLiterals;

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
    // The number check comes first, so anything Json::realValue accepts is kept as a number; a
    // value that is neither that nor a string throws DecodeError.
    if (const std::optional<double> number = Json::realValue(value))
        return RawJSON::number(*number);
    if (value.isString())
        return RawJSON::string(value.toString());
    throw Json::DecodeError(u"expected a string or a number"_s);
}

// Every record reads and writes through its description in media/FlightData.h.

QJsonObject FlightBounds::toJson() const
{
    return Wire::toJson(*this);
}

FlightBounds FlightBounds::fromJson(const QJsonObject& object)
{
    return Wire::read<FlightBounds>(object);
}

QJsonObject FlightCentroid::toJson() const
{
    return Wire::toJson(*this);
}

FlightCentroid FlightCentroid::fromJson(const QJsonObject& object)
{
    return Wire::read<FlightCentroid>(object);
}

QJsonObject FlightRelAlt::toJson() const
{
    return Wire::toJson(*this);
}

FlightRelAlt FlightRelAlt::fromJson(const QJsonObject& object)
{
    return Wire::read<FlightRelAlt>(object);
}

QJsonObject FlightVideo::toJson() const
{
    return Wire::toJson(*this);
}

FlightVideo FlightVideo::fromJson(const QJsonObject& object)
{
    return Wire::read<FlightVideo>(object);
}

QJsonObject TelemetrySample::toJson() const
{
    return Wire::toJson(*this);
}

TelemetrySample TelemetrySample::fromJson(const QJsonObject& object)
{
    return Wire::read<TelemetrySample>(object);
}

QJsonObject FlightMeta::toJson() const
{
    return Wire::toJson(*this);
}

FlightMeta FlightMeta::fromJson(const QJsonObject& object)
{
    return Wire::read<FlightMeta>(object);
}

QJsonObject FlightData::toJson() const
{
    return Wire::toJson(*this);
}

FlightData FlightData::fromJson(const QJsonObject& object)
{
    return Wire::read<FlightData>(object);
}

QByteArray FlightData::encode() const
{
    return Json::encode(toJson());
}

FlightData FlightData::decode(const QByteArray& bytes)
{
    // The bytes are parsed to an object and then read field by field, as fromJson does for an
    // object already parsed.
    return fromJson(Json::parseObject(bytes));
}
