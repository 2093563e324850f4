#include "core/Json.h"

#include <cmath>
#include <cstring>

namespace Json {
namespace {

// Qt keeps no sign on a zero, neither in QJsonValue nor when it reads "-0.0", so a negative zero travels
// through Qt's objects as this text (two noncharacters around it) and is turned back at the edges:
// encode() writes it as -0.0 and parse() reads any negative zero as it.
const QString& negativeZeroMark()
{
    static const QString mark = QStringLiteral(u"\uFDD0-0.0\uFDD1");
    return mark;
}

bool isNegativeZero(const QJsonValue& value)
{
    return value.isString() && value.toString() == negativeZeroMark();
}

// The number token at `at` ("-0", "-0.000", "-0e7") when it is a negative zero: its length, else 0.
qsizetype negativeZeroLength(const QByteArray& bytes, qsizetype at)
{
    const qsizetype n = bytes.size();
    qsizetype i = at + 1;
    // The token must begin "-0"; "-1" or a lone "-" is not a negative zero.
    if (i >= n || bytes[i] != '0')
        return 0;
    ++i;
    if (i < n && bytes[i] == '.') {
        ++i;
        while (i < n && bytes[i] == '0')
            ++i;
        // A nonzero fraction digit, as in "-0.05", means the number is not zero, so nothing is
        // replaced.
        if (i < n && bytes[i] >= '1' && bytes[i] <= '9')
            return 0;
    }
    if (i < n && (bytes[i] == 'e' || bytes[i] == 'E')) {
        ++i;
        if (i < n && (bytes[i] == '+' || bytes[i] == '-'))
            ++i;
        while (i < n && bytes[i] >= '0' && bytes[i] <= '9')
            ++i;
    }
    // Example: "-0.0e+3," starting at 0 stops at the comma with i = 7, so the whole seven-byte
    // token is replaced.
    return i - at;
}

// Every negative zero outside strings becomes the mark, as a JSON string.
QByteArray markNegativeZeros(const QByteArray& bytes)
{
    // Text with no "-0" anywhere holds no negative zero and is returned unchanged.
    if (!bytes.contains("-0"))
        return bytes;
    // Quoted, so Qt reads the mark as an ordinary string value.
    const QByteArray mark = '"' + negativeZeroMark().toUtf8() + '"';
    QByteArray out;
    out.reserve(bytes.size() + 16);
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Inside a string every byte is copied; a backslash also copies the byte after it, so an
        // escaped quote does not end the string.
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < bytes.size())
                out += bytes[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        // The opening quote itself is still copied at the bottom of the loop.
        if (c == '"')
            inString = true;
        // A minus after an "e" belongs to an exponent ("8.5e-07"), not to a number of its own.
        if (c == '-' && !(i > 0 && (bytes[i - 1] == 'e' || bytes[i - 1] == 'E'))) {
            if (const qsizetype length = negativeZeroLength(bytes, i)) {
                out += mark;
                // Moves i to the token's last byte; the loop's ++i then steps past it.
                i += length - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QByteArray writeNegativeZeros(QByteArray json)
{
    const QByteArray mark = '"' + negativeZeroMark().toUtf8() + '"';
    // Each quoted mark, as real() stored it, becomes the bare number -0.0.
    if (json.contains(mark))
        json.replace(mark, QByteArrayLiteral("-0.0"));
    return json;
}

QString typeName(const QJsonValue& value)
{
    // To Qt the mark is a string, but it stands for a number, so messages call it one.
    if (isNegativeZero(value))
        return QStringLiteral("a number");
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        return QStringLiteral("missing");
    }
    return QStringLiteral("unknown");
}

[[noreturn]] void wrongType(QLatin1StringView key, const QJsonValue& value, const char* expected)
{
    // A missing key gets its own message; otherwise, for example, key "speed" holding true reads:
    // key "speed" is a boolean, expected a number.
    if (value.isUndefined())
        throw DecodeError(QStringLiteral("missing key \"%1\"").arg(key));
    throw DecodeError(
        QStringLiteral("key \"%1\" is %2, expected %3").arg(key, typeName(value), QString::fromLatin1(expected)));
}

// JSON has one number type; an integer is a number without a fractional part that fits 64 bits.
bool asInteger(const QJsonValue& value, qint64& out)
{
    // A negative zero is the integer 0.
    if (isNegativeZero(value)) {
        out = 0;
        return true;
    }
    if (!value.isDouble())
        return false;
    // toInteger returns the given default when the double is not a whole number that fits, so the
    // minimum serves as a "no" answer.
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    // The minimum is also a real answer when the number is exactly -2^63, so that case is checked
    // on its own; 2.5 fails, 3.0 gives 3.
    if (exact != std::numeric_limits<qint64>::min() || value.toDouble() == -9223372036854775808.0) {
        out = exact;
        return true;
    }
    return false;
}

void checkFinite(const QJsonValue& value, const QString& where)
{
    // `where` is the path to the value; for {"a":[1,NaN]} the message names "a[1]", and a bare
    // top-level number is called "value".
    if (value.isDouble()) {
        if (!std::isfinite(value.toDouble()))
            throw EncodeError(
                QStringLiteral("%1 is not a finite number").arg(where.isEmpty() ? QStringLiteral("value") : where));
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            checkFinite(array.at(i), QStringLiteral("%1[%2]").arg(where).arg(i));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            checkFinite(it.value(), where.isEmpty() ? it.key() : where + u'.' + it.key());
    }
}

QJsonDocument parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    // Negative zeros are marked before Qt reads the text, since Qt would lose their sign.
    QJsonDocument doc = QJsonDocument::fromJson(markNegativeZeros(bytes), &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    return doc;
}

} // namespace

QJsonObject parseObject(const QByteArray& bytes)
{
    const QJsonDocument doc = parse(bytes);
    if (!doc.isObject())
        throw DecodeError(QStringLiteral("expected a JSON object"));
    return doc.object();
}

QJsonArray parseArray(const QByteArray& bytes)
{
    const QJsonDocument doc = parse(bytes);
    if (!doc.isArray())
        throw DecodeError(QStringLiteral("expected a JSON array"));
    return doc.array();
}

QString requireString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // The mark is a string to Qt but stands for a number, so string readers refuse it.
    if (!value.isString() || isNegativeZero(value))
        wrongType(key, value, "a string");
    return value.toString();
}

qint64 requireInt(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    qint64 out = 0;
    if (!asInteger(value, out))
        wrongType(key, value, "an integer");
    return out;
}

double requireDouble(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // The mark is checked first because Qt sees it as a string, which would fail the number check.
    if (isNegativeZero(value))
        return -0.0;
    if (!value.isDouble())
        wrongType(key, value, "a number");
    return value.toDouble();
}

bool requireBool(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        wrongType(key, value, "a boolean");
    return value.toBool();
}

QJsonArray requireArray(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        wrongType(key, value, "an array");
    return value.toArray();
}

QJsonObject requireObject(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        wrongType(key, value, "an object");
    return value.toObject();
}

namespace {
// One lookup per key: a missing or null value is absent, any other value must be of the type `read` wants.
template <typename T, typename Read>
std::optional<T> optional(const QJsonObject& object, QLatin1StringView key, Read read)
{
    const QJsonValue value = object.value(key);
    // A key that is missing and a key that holds null both read as absent; any other value goes to
    // `read`, which throws on a wrong type.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return read(value);
}
} // namespace

std::optional<QString> optString(const QJsonObject& object, QLatin1StringView key)
{
    // Delegates to the element reader so the message names the key.
    return optional<QString>(object, key, [key](const QJsonValue& v) { return toString(v, key); });
}

std::optional<qint64> optInt(const QJsonObject& object, QLatin1StringView key)
{
    return optional<qint64>(object, key, [key](const QJsonValue& v) { return toInt(v, key); });
}

std::optional<double> optDouble(const QJsonObject& object, QLatin1StringView key)
{
    return optional<double>(object, key, [key](const QJsonValue& v) { return toDouble(v, key); });
}

std::optional<bool> optBool(const QJsonObject& object, QLatin1StringView key)
{
    // There is no element reader for booleans, so the check is written inline.
    return optional<bool>(object, key, [key](const QJsonValue& v) {
        if (!v.isBool())
            wrongType(key, v, "a boolean");
        return v.toBool();
    });
}

std::optional<QJsonArray> optArray(const QJsonObject& object, QLatin1StringView key)
{
    return optional<QJsonArray>(object, key, [key](const QJsonValue& v) {
        if (!v.isArray())
            wrongType(key, v, "an array");
        return v.toArray();
    });
}

std::optional<QJsonObject> optObject(const QJsonObject& object, QLatin1StringView key)
{
    return optional<QJsonObject>(object, key, [key](const QJsonValue& v) { return toObject(v, key); });
}

QString toString(const QJsonValue& value, QLatin1StringView what)
{
    if (!value.isString() || isNegativeZero(value))
        wrongType(what, value, "a string");
    return value.toString();
}

qint64 toInt(const QJsonValue& value, QLatin1StringView what)
{
    qint64 out = 0;
    if (!asInteger(value, out))
        wrongType(what, value, "an integer");
    return out;
}

double toDouble(const QJsonValue& value, QLatin1StringView what)
{
    if (isNegativeZero(value))
        return -0.0;
    if (!value.isDouble())
        wrongType(what, value, "a number");
    return value.toDouble();
}

QJsonObject toObject(const QJsonValue& value, QLatin1StringView what)
{
    if (!value.isObject())
        wrongType(what, value, "an object");
    return value.toObject();
}

QList<QString> toStringList(const QJsonArray& array, QLatin1StringView what)
{
    QList<QString> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        // Example message: tags[2] is a number, expected a string.
        if (!value.isString() || isNegativeZero(value))
            throw DecodeError(QStringLiteral("%1[%2] is %3, expected a string").arg(what).arg(i).arg(typeName(value)));
        out.append(value.toString());
    }
    return out;
}

QByteArray encode(const QJsonObject& object)
{
    // Every number is checked before anything is written, so a NaN or infinity throws EncodeError
    // and no bytes are returned.
    checkFinite(object, QString());
    // Compact output, then each quoted mark is turned back into -0.0.
    return writeNegativeZeros(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray encode(const QJsonArray& array)
{
    checkFinite(array, QString());
    return writeNegativeZeros(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonValue real(double value)
{
    // Both zeros compare equal to 0; signbit tells -0.0 apart.
    if (value == 0 && std::signbit(value))
        return QJsonValue(negativeZeroMark());
    return QJsonValue(value);
}

std::optional<double> realValue(const QJsonValue& value)
{
    // The mark reads back as -0.0; a string, boolean or container gives nothing.
    if (isNegativeZero(value))
        return -0.0;
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

} // namespace Json
