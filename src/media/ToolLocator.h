#pragma once

#include "media/ExifTool.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// Where ffmpeg, ffprobe and exiftool are taken from. Every lookup looks at the environment and the file system
// afresh, so a tool installed while the application runs is found by the next lookup.
namespace ToolLocator {

// The places searched after the overriding variable. By default the application's own copies live beside its
// executable: programs in "../libexec/altivarden", resources in "../share/altivarden" (so exiftool in
// "../share/altivarden/exiftool/exiftool" with its "lib" folder).
struct Places {
    QString auxiliaryDir;
    QString resourcesDir;
    QStringList systemDirs; // in search order
};

Places defaultPlaces();
Places places();
// Points the lookups elsewhere (tests); resetPlaces() returns to the default.
void setPlaces(Places places);
void resetPlaces();

// The variable named by `env` wins whenever it is set, even empty, without any test; then the application's
// own executable, then the system folders ("/usr/local/bin", "/usr/bin").
std::optional<QString> find(const QString& name, const QString& env);

// The tools by their names and variables: "ffmpeg" with "ALTIVARDEN_FFMPEG", "ffprobe" with "ALTIVARDEN_FFPROBE".
std::optional<QString> ffmpeg();
std::optional<QString> ffprobe();

// "ALTIVARDEN_EXIFTOOL" (run directly), then the resources copy (existence of the script alone decides), then
// the system folders.
std::optional<ExifTool> exiftool();

// One short problem text per tool that cannot be used, in the order ffmpeg, ffprobe, exiftool.
QCoro::Task<QStringList> checkTools();

} // namespace ToolLocator
