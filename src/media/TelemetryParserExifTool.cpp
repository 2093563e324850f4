/*
 * Reads exiftool's JSON answer for one file into flight data. Keys of the form "DocN:Tag" in the
 * first file object are gathered into one group per document number, each group keeping only the
 * tags the reader uses. Each group with a readable latitude and longitude then becomes one sample,
 * in rising document-number order. The value parsers take numbers and flags as they stand and
 * otherwise read text as degree-minute-second strings, colon-separated times or a leading number.
 * When no group gives a sample, unknown protocol names found in the file's strings decide which
 * error is thrown.
 */
#include "core/Numbers.h"
#include "core/Text.h"
#include "media/TelemetryParser.h"
#include "media/TelemetryPatterns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <map>

using namespace Qt::StringLiterals;

namespace TelemetryParser {
namespace {

const QRegularExpression& documentKeyPattern()
{
    // Built once; captures the document digits and the tag name, so "Doc12:GPSLatitude" gives "12"
    // and "GPSLatitude".
    static const QRegularExpression re = compiledPattern(QStringLiteral(R"(^Doc(\d+):(.+)$)"));
    return re;
}

const QRegularExpression& dmsPattern()
{
    // Captures degrees, minutes, seconds and hemisphere from text such as `34 deg 1' 30.00" S`.
    static const QRegularExpression re =
        compiledPattern(QStringLiteral(R"re(([\d.]+)\s*deg\s*([\d.]+)'\s*([\d.]+)"\s*([NSEW]))re"));
    return re;
}

const QRegularExpression& unknownProtocolPattern()
{
    // Captures the name after "Unknown protocol " up to ".proto", stopping at white space.
    static const QRegularExpression re = compiledPattern(QStringLiteral(R"(Unknown protocol (\S+\.proto))"));
    return re;
}

// The document tags the reader uses; a group keeps only these.
enum Tag {
    GPSLatitude,
    GPSLongitude,
    SampleTime,
    RelativeAltitude,
    AbsoluteAltitude,
    DroneYaw,
    DronePitch,
    DroneRoll,
    GimbalYaw,
    GimbalPitch,
    ISO,
    ShutterSpeed,
    FNumber,
    Model,
    TagCount
};

// Must keep the order of Tag, because tagIndex returns a position that is used as a Tag.
constexpr std::array<QStringView, TagCount> tagNames{
    u"GPSLatitude",      u"GPSLongitude", u"SampleTime", u"RelativeAltitude",
    u"AbsoluteAltitude", u"DroneYaw",     u"DronePitch", u"DroneRoll",
    u"GimbalYaw",        u"GimbalPitch",  u"ISO",        u"ShutterSpeed",
    u"FNumber",          u"Model",
};

// Linear search over the fourteen names; -1 means the tag is not one the reader uses, and
// documentGroups drops it.
int tagIndex(QStringView name)
{
    for (int i = 0; i < TagCount; ++i) {
        if (tagNames[i] == name)
            return i;
    }
    return -1;
}

struct DocumentGroup {
    // Undefined marks a tag the group lacks, kept apart from a JSON null the file holds: parseText
    // and sampleOf's shutter check both test for it.
    DocumentGroup() { values.fill(QJsonValue(QJsonValue::Undefined)); }
    std::array<QJsonValue, TagCount> values;
    const QJsonValue& operator[](Tag tag) const { return values[tag]; }
};

// A document number as a signed 64-bit integer; other digits than ASCII, or too many, do not convert.
std::optional<qint64> documentNumber(QStringView digits)
{
    // Only '0' to '9' reach toLongLong; twenty digits overflow, ok comes back false and the key is
    // skipped.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// The text split at spaces, tabs and line feeds only, first non-empty piece.
std::optional<QStringView> firstToken(QStringView text)
{
    // A carriage return is not a separator, so it stays part of the token.
    const auto separator = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    qsizetype begin = 0;
    while (begin < text.size() && separator(text[begin]))
        ++begin;
    if (begin == text.size())
        return std::nullopt;
    qsizetype end = begin;
    while (end < text.size() && !separator(text[end]))
        ++end;
    return text.sliced(begin, end - begin);
}

std::optional<double> firstTokenNumber(QStringView text)
{
    const std::optional<QStringView> token = firstToken(text);
    // "85.3 m" gives the token "85.3", which parseDouble reads as 85.3.
    return token ? Numbers::parseDouble(*token) : std::nullopt;
}

// A number, or a flag as 1 or 0: what every reading takes as it stands. None for anything else.
std::optional<double> directNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

QString describe(const QJsonValue& value)
{
    // Numbers take their shortest round-trip form, flags "1" or "0", arrays and objects compact
    // JSON; null and undefined both become "null".
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return u"null"_s;
}

QStringList unknownProtocols(const QJsonObject& object)
{
    QSet<QString> names;
    // A set, so a name repeated across tags is listed once; the sorted list gives the error a
    // stable order.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            continue;
        const QString text = it.value().toString();
        if (!text.contains(u"Unknown protocol "))
            continue;
        QRegularExpressionMatchIterator matches = unknownProtocolPattern().globalMatch(text);
        // Every occurrence in one string is taken, not only the first.
        while (matches.hasNext())
            names.insert(matches.next().captured(1));
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

} // namespace

std::optional<double> parseDMS(const QJsonValue& value)
{
    if (const std::optional<double> direct = directNumber(value))
        return direct;
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const QRegularExpressionMatch match = dmsPattern().match(text);
    if (match.hasMatch()) {
        const std::optional<double> degrees = Numbers::parseDouble(match.capturedView(1));
        const std::optional<double> minutes = Numbers::parseDouble(match.capturedView(2));
        const std::optional<double> seconds = Numbers::parseDouble(match.capturedView(3));
        if (degrees && minutes && seconds) {
            // 34 deg 1' 30" gives 34 + 1/60 + 30/3600 = 34.025; S or W makes it -34.025.
            const double coordinate = (*degrees + *minutes / 60) + *seconds / 3600;
            const QStringView hemisphere = match.capturedView(4);
            return hemisphere == u"S" || hemisphere == u"W" ? -coordinate : coordinate;
        }
    }
    // Text that is not in degree form, such as "34.025", is read from its first token, with no
    // hemisphere applied.
    return firstTokenNumber(text);
}

std::optional<double> parseSeconds(const QJsonValue& value)
{
    if (const std::optional<double> direct = directNumber(value))
        return direct;
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    // Every " s" is removed, so "12.5 s" becomes "12.5".
    text.remove(u" s"_s);
    const QString rest = Text::trimSpacesAndTabs(text);
    if (!rest.contains(u':'))
        return Numbers::parseDouble(rest);
    // Hours, minutes and seconds; "1::30" is 90 s.
    double seconds = 0;
    // Each piece multiplies what came before by 60: "0:01:30.5" gives 0, then 1, then 1 × 60 +
    // 30.5 = 90.5.
    for (const QStringView piece : QStringView(rest).split(u':', Qt::SkipEmptyParts)) {
        const std::optional<double> number = Numbers::parseDouble(piece);
        if (!number)
            return std::nullopt;
        seconds = seconds * 60 + *number;
    }
    return seconds;
}

std::optional<double> parseNumber(const QJsonValue& value)
{
    if (const std::optional<double> direct = directNumber(value))
        return direct;
    if (value.isString())
        return firstTokenNumber(value.toString());
    return std::nullopt;
}

RawJSON parseRawJSON(const QJsonValue& value)
{
    // Numbers and flags stay numeric; every other value, including null, is kept as the text
    // describe gives it.
    if (const std::optional<double> direct = directNumber(value))
        return RawJSON::number(*direct);
    return RawJSON::string(describe(value));
}

std::optional<QString> parseText(const QJsonValue& value)
{
    if (value.isUndefined())
        return std::nullopt;
    // An empty string counts as absent, so modelName moves on to its next source.
    QString text = describe(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

namespace {

// The first file's object of exiftool's answer: an array of objects, not empty.
QJsonObject firstFileObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Invalid JSON or a top level other than an array throws badJSON.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw TelemetryError::badJSON();
    const QJsonArray files = document.array();
    if (files.isEmpty())
        throw TelemetryError::badJSON();
    // Every element must be an object, not only the first one that is read.
    for (const QJsonValue& file : files) {
        if (!file.isObject())
            throw TelemetryError::badJSON();
    }
    return files.first().toObject();
}

// The tags of every "DocN:" group, ordered by number, so Doc9 comes before Doc10 and Doc01 is Doc1.
std::map<qint64, DocumentGroup> documentGroups(const QJsonObject& object)
{
    std::map<qint64, DocumentGroup> groups;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        // A cheap prefix test skips most keys before the regular expression runs.
        if (!key.startsWith(u"Doc"))
            continue;
        const QRegularExpressionMatch match = documentKeyPattern().match(key);
        if (!match.hasMatch())
            continue;
        // "Doc01" and "Doc1" both give 1 and share one group, so a tag in both keeps whichever
        // value comes later in the iteration.
        const std::optional<qint64> number = documentNumber(match.capturedView(1));
        if (!number)
            continue;
        // The group is made even when the tag is unused, so a document with no used tags still
        // counts as the first group in modelName.
        DocumentGroup& group = groups[*number];
        const int tag = tagIndex(match.capturedView(2));
        if (tag >= 0)
            group.values[tag] = it.value();
    }
    return groups;
}

// One sample per group with a readable position.
std::optional<TelemetrySample> sampleOf(const DocumentGroup& group)
{
    const std::optional<double> lat = parseDMS(group[GPSLatitude]);
    if (!lat)
        return std::nullopt;
    const std::optional<double> lon = parseDMS(group[GPSLongitude]);
    if (!lon)
        return std::nullopt;
    TelemetrySample sample;
    // A missing or unreadable time becomes 0 rather than dropping the sample.
    sample.t = parseSeconds(group[SampleTime]).value_or(0.0);
    sample.lat = *lat;
    sample.lon = *lon;
    sample.relAlt = parseNumber(group[RelativeAltitude]);
    sample.absAlt = parseNumber(group[AbsoluteAltitude]);
    sample.yaw = parseNumber(group[DroneYaw]);
    sample.pitch = parseNumber(group[DronePitch]);
    sample.roll = parseNumber(group[DroneRoll]);
    sample.gimbalYaw = parseNumber(group[GimbalYaw]);
    sample.gimbalPitch = parseNumber(group[GimbalPitch]);
    sample.iso = parseNumber(group[ISO]);
    // An absent shutter leaves the field unset; any value present, even null, goes through
    // parseRawJSON.
    if (!group[ShutterSpeed].isUndefined())
        sample.shutter = parseRawJSON(group[ShutterSpeed]);
    sample.fnum = parseNumber(group[FNumber]);
    return sample;
}

// The first group's model, else the file's encoder or model, else "DJI".
QString modelName(const std::map<qint64, DocumentGroup>& groups, const QJsonObject& object)
{
    std::optional<QString> model;
    if (!groups.empty())
        model = parseText(groups.begin()->second[Model]);
    if (!model)
        model = parseText(object.value("Main:Encoder"_L1));
    if (!model)
        model = parseText(object.value("Main:Model"_L1));
    // A model of blanks stays blank: trimming comes after the choice.
    return Text::trimSpacesAndTabs(model.value_or(u"DJI"_s));
}

} // namespace

FlightData parseExifToolJSON(const QByteArray& json, const QString& source)
{
    const QJsonObject object = firstFileObject(json);
    const std::map<qint64, DocumentGroup> groups = documentGroups(object);

    QList<TelemetrySample> samples;
    // At most one sample per group, so this reservation is never exceeded.
    samples.reserve(qsizetype(groups.size()));
    for (const auto& [number, group] : groups) {
        if (std::optional<TelemetrySample> sample = sampleOf(group))
            samples.append(std::move(*sample));
    }
    if (samples.isEmpty()) {
        // Protocol names are searched only on failure, to pick the error: unknownProtocol when any
        // were found, else noTelemetry.
        const QStringList protocols = unknownProtocols(object);
        if (!protocols.isEmpty())
            throw TelemetryError::unknownProtocol(source, protocols);
        throw TelemetryError::noTelemetry(source);
    }

    // "Main:Duration" wins whenever the key exists, even when its value does not parse; "Duration"
    // is read only when that key is missing.
    const QJsonValue durationValue =
        object.contains("Main:Duration"_L1) ? object.value("Main:Duration"_L1) : object.value("Duration"_L1);
    const std::optional<double> duration = parseNumber(durationValue);
    return buildFlightData(std::move(samples), modelName(groups, object), duration, source, false);
}

} // namespace TelemetryParser
