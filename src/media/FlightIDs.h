#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <optional>

// Names a flight after the file of its recording: from the two DJI file-name patterns, or a fallback made of a
// creation stamp and a digest of the file's first mebibyte.
namespace FlightIDs {

struct Named {
    QString id;
    std::optional<QDateTime> date;
};

// Camera recordings: DJI_<14 digits>_<counter>; matched anywhere in the name, in any letter case.
const QRegularExpression& djiPattern();
// DJI Fly recordings: dji_fly_<8 digits>_<6 digits>_<counter>.
const QRegularExpression& flyPattern();

// The lower-case extensions of the videos the scanner looks for.
const QSet<QString>& videoExtensions();

// The identifier and date a file's name carries (the date read in local time), else the base name, no date.
Named parse(const QString& path);

// "yyyyMMdd_HHmmss" of the stamp's first 19 characters read in UTC (or "00000000_000000"), "_" and the first
// four hex digits of the MD5 of the file's first 1,048,576 bytes ("0000" when nothing can be read).
Named fallbackID(const QString& path, const std::optional<QString>& stamp);

} // namespace FlightIDs
