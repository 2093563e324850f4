/*
 * Builds exiftool command lines and runs them through ProcessRunner. invocation decides the
 * program: perl with an -I library path when the tool has a library folder, otherwise the script
 * itself. readMetadata and version both build their calls through it.
 */
#include "media/ExifToolRunner.h"

#include "media/ProcessRunner.h"

#include <QFileInfo>

namespace ExifToolRunner {

const QString& perlURL()
{
    static const QString perl = QStringLiteral("/usr/bin/perl");
    return perl;
}

Invocation invocation(const ToolLocator::ExifTool& tool, const QStringList& args)
{
    // For example, script /x/exiftool with libDir /x/lib and args -ver gives /usr/bin/perl -I
    // /x/lib /x/exiftool -ver.
    if (tool.libDir)
        return Invocation{perlURL(), QStringList{QStringLiteral("-I"), *tool.libDir, tool.script} + args};
    return Invocation{tool.script, args};
}

QCoro::Task<QByteArray> readMetadata(ToolLocator::ExifTool tool, QString path, CancelToken cancel)
{
    const Invocation call = invocation(tool, {QStringLiteral("-ee3"), QStringLiteral("-G3"), QStringLiteral("-api"),
                                              QStringLiteral("RequestAll=3"), QStringLiteral("-j"), path});
    const ProcessResult result = co_await ProcessRunner::run(call.executable, call.arguments, {}, cancel);
    // exiftool exits 1 when some files had no data yet still prints the JSON of the others.
    if (!result.output.isEmpty())
        co_return result.output;
    // Only empty output throws, so the exit status reported here can be any value, including 0.
    throw ProcessError(QStringLiteral("exiftool"), result.status, result.errorOutput);
}

QCoro::Task<QString> version(ToolLocator::ExifTool tool)
{
    const Invocation call = invocation(tool, {QStringLiteral("-ver")});
    const ProcessResult result = co_await ProcessRunner::run(call.executable, call.arguments);
    if (result.status != 0)
        throw ProcessError(QFileInfo(call.executable).fileName(), result.status, result.errorOutput);
    // Output that is not strict UTF-8 gives an empty string rather than an error.
    co_return ProcessRunner::strictUtf8(result.output).value_or(QString()).trimmed();
}

} // namespace ExifToolRunner
