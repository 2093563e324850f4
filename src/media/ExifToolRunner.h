#pragma once

#include "core/CancelToken.h"
#include "media/ExifTool.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Turns a located exiftool into a command line and runs the metadata read and the version query.
namespace ExifToolRunner {

// The interpreter that runs the application's own copy of exiftool.
const QString& perlURL();

struct Invocation {
    QString executable;
    QStringList arguments;
};

// With a library folder: perl -I <lib> <script> args…; otherwise the script itself with the arguments.
Invocation invocation(const ToolLocator::ExifTool& tool, const QStringList& args);

// exiftool's JSON of the video's metadata and embedded data (-ee3 -G3 -api RequestAll=3 -j). Any output counts,
// whatever the exit status; no output at all is a ProcessError for "exiftool". A launch failure is passed on.
QCoro::Task<QByteArray> readMetadata(ToolLocator::ExifTool tool, QString path, CancelToken cancel = {});

// The version text ("-ver"), trimmed. A non-zero status is a ProcessError named after the program that ran.
QCoro::Task<QString> version(ToolLocator::ExifTool tool);

} // namespace ExifToolRunner
