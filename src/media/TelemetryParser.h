#pragma once

#include "media/FlightData.h"
#include "media/TelemetryError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// Turns a recording's telemetry (an SRT subtitle file or exiftool's JSON) into the flight record. Every function
// is pure and may run on several threads at once.
namespace TelemetryParser {

// The text of a DJI SRT subtitle file. `model` blank or absent gives "DJI"; `duration` is the container's length;
// `source` is the video's file name. Throws TelemetryError noGPSFix or noTelemetry.
FlightData parseSRT(QStringView text, const std::optional<QString>& model, std::optional<double> duration,
                    const QString& source);
// The same from the file's bytes, without decoding them first; a malformed UTF-8 sequence reads as U+FFFD would.
FlightData parseSRT(QByteArrayView utf8, const std::optional<QString>& model, std::optional<double> duration,
                    const QString& source);

// The subtitle file at `path`, read into a buffer that the calling thread keeps for its next file and parsed from
// there, with no text decoded. As the importer takes such a file: it must be readable and UTF-8, and a leading
// byte-order mark is skipped. Throws Error when the file cannot be read (a card pulled out mid-read included) or is
// not UTF-8, otherwise as parseSRT.
FlightData parseSRTFile(const QString& path, const std::optional<QString>& model, std::optional<double> duration,
                        const QString& source);

// exiftool's JSON for one video (-ee3 -G3 -api RequestAll=3 -j). Throws TelemetryError badJSON, unknownProtocol
// or noTelemetry.
FlightData parseExifToolJSON(const QByteArray& json, const QString& source);

// Keeps the samples whose times strictly increase, derives speed, climb and (with `fillHeading`) missing
// headings, and sums the track up. Throws TelemetryError noTelemetry when no sample is later than -1 s.
FlightData buildFlightData(QList<TelemetrySample> samples, const QString& model, std::optional<double> duration,
                           const QString& source, bool fillHeading);

// Readers of one exiftool value; an undefined QJsonValue stands for a missing tag. A JSON boolean counts as the
// number 1 or 0 wherever a number is accepted.
std::optional<double> parseDMS(const QJsonValue& value);
std::optional<double> parseSeconds(const QJsonValue& value);
std::optional<double> parseNumber(const QJsonValue& value);
// Texts and numbers keep their form; any other value becomes its compact JSON text.
RawJSON parseRawJSON(const QJsonValue& value);
// A number gives its shortest decimal text; an empty result is absent.
std::optional<QString> parseText(const QJsonValue& value);

} // namespace TelemetryParser
