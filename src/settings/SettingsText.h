#pragma once

#include <QString>
#include <QtGlobal>

// The figures the Settings window writes, kept apart from its widgets so that they read the same everywhere.
namespace SettingsText {

// A byte count in the file style, decimal units: "Zero KB", "1 byte", "512 bytes", "4 KB", "1.5 MB", "12.35 GB".
QString byteCount(qint64 bytes);

// "1 flight", "0 flights", "2 flights".
QString libraryFlights(qsizetype count);

// "OK — N flights", plural for every count.
QString connectionOK(qsizetype count);

// "N · <size>" for the sample flights row.
QString samples(qint64 count, qint64 bytes);

// The removal confirmation's button: "Remove N Sample Flights", plural for every count.
QString removeSamplesButton(qint64 count);

} // namespace SettingsText
