#pragma once

#include "core/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Strict JSON reading and writing. A required key that is missing, null or of the wrong type fails the
// whole decode; an optional key that is missing or null reads as absent; unknown keys are ignored.
namespace Json {

class DecodeError : public Error {
public:
    using Error::Error;
};

class EncodeError : public Error {
public:
    using Error::Error;
};

// Parses a whole document that must be an object (or an array for parseArray). A negative zero keeps its sign
// for the readers of numbers below.
QJsonObject parseObject(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);

QString requireString(const QJsonObject& object, QLatin1StringView key);
qint64 requireInt(const QJsonObject& object, QLatin1StringView key);
double requireDouble(const QJsonObject& object, QLatin1StringView key);
bool requireBool(const QJsonObject& object, QLatin1StringView key);
QJsonArray requireArray(const QJsonObject& object, QLatin1StringView key);
QJsonObject requireObject(const QJsonObject& object, QLatin1StringView key);

std::optional<QString> optString(const QJsonObject& object, QLatin1StringView key);
std::optional<qint64> optInt(const QJsonObject& object, QLatin1StringView key);
std::optional<double> optDouble(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> optBool(const QJsonObject& object, QLatin1StringView key);
std::optional<QJsonArray> optArray(const QJsonObject& object, QLatin1StringView key);
std::optional<QJsonObject> optObject(const QJsonObject& object, QLatin1StringView key);

// Element readers for arrays of plain values; `what` names the list in the message.
QString toString(const QJsonValue& value, QLatin1StringView what);
qint64 toInt(const QJsonValue& value, QLatin1StringView what);
double toDouble(const QJsonValue& value, QLatin1StringView what);
QJsonObject toObject(const QJsonValue& value, QLatin1StringView what);

// Decodes every element of an array with `decode(const QJsonObject&)`; one bad element fails the whole list.
template <typename T, typename Decode>
QList<T> decodeList(const QJsonArray& array, QLatin1StringView what, Decode decode)
{
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        if (!value.isObject())
            throw DecodeError(QStringLiteral("%1[%2] is not an object").arg(what).arg(i));
        try {
            out.append(decode(value.toObject()));
        } catch (const DecodeError& e) {
            throw DecodeError(QStringLiteral("%1[%2]: %3").arg(what).arg(i).arg(e.message()));
        }
    }
    return out;
}

QList<QString> toStringList(const QJsonArray& array, QLatin1StringView what);

// A nested record under `key`, decoded with `decode(const QJsonObject&)` (T::fromJson unless given); a failure
// names the key. requireRecord: the key must hold an object. optRecord: absent when missing or null, otherwise it
// must decode.
template <typename T, typename Decode> T nestedRecord(const QJsonObject& nested, QLatin1StringView key, Decode decode)
{
    try {
        return decode(nested);
    } catch (const DecodeError& e) {
        throw DecodeError(QStringLiteral("%1: %2").arg(key, e.message()));
    }
}

template <typename T, typename Decode = T (*)(const QJsonObject&)>
T requireRecord(const QJsonObject& object, QLatin1StringView key, Decode decode = &T::fromJson)
{
    return nestedRecord<T>(requireObject(object, key), key, decode);
}

template <typename T, typename Decode = T (*)(const QJsonObject&)>
std::optional<T> optRecord(const QJsonObject& object, QLatin1StringView key, Decode decode = &T::fromJson)
{
    const std::optional<QJsonObject> nested = optObject(object, key);
    if (!nested)
        return std::nullopt;
    return nestedRecord<T>(*nested, key, decode);
}

// A real as a JSON value that keeps the sign of a negative zero through encode() (written "-0.0"); every
// real that is written goes through it. realValue() reads one back (nothing for a value that is no number).
QJsonValue real(double value);
std::optional<double> realValue(const QJsonValue& value);

// Writing. An absent optional leaves its key out; it is never written as null.
template <typename T> void putOptional(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

inline void putOptional(QJsonObject& object, QLatin1StringView key, const std::optional<double>& value)
{
    if (value)
        object.insert(key, real(*value));
}

// Encodes compactly. Throws EncodeError when any number is NaN or infinite, before anything is sent.
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);

} // namespace Json
