/*
 * Finds ffmpeg, ffprobe and exiftool by checking an environment override first, then the
 * application's own folders, then fixed system folders, and reports which tools cannot be used.
 * The folders come from places(), which returns an override installed through setPlaces() under a
 * mutex, or else paths built from the executable's folder. checkTools() runs ffmpeg with
 * "-version" and asks exiftool for its version. A missing tool, a non-zero exit or a thrown error
 * each becomes one problem text.
 */
#include "media/ToolLocator.h"

#include "core/ErrorText.h"
#include "media/ExifToolRunner.h"
#include "media/MediaLog.h"
#include "media/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace ToolLocator {
namespace {

// Guards placesOverride. While the override is empty, places() builds the defaults anew on every
// call.
std::mutex placesMutex;
std::optional<Places> placesOverride;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> variable(const QString& name)
{
    const QByteArray key = name.toLocal8Bit();
    // A variable that is set but empty still returns a value, so its empty path wins over the
    // file-system search.
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

} // namespace

Places defaultPlaces()
{
    // For an executable in /opt/app/bin, cleanPath turns "../libexec/altivarden" into
    // /opt/app/libexec/altivarden.
    const QDir appDir(QCoreApplication::applicationDirPath());
    return Places{QDir::cleanPath(appDir.filePath(QStringLiteral("../libexec/altivarden"))),
                  QDir::cleanPath(appDir.filePath(QStringLiteral("../share/altivarden"))),
                  {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")}};
}

Places places()
{
    {
        // The lock covers only reading and copying the override; the defaults are built outside
        // it.
        std::lock_guard lock(placesMutex);
        if (placesOverride)
            return *placesOverride;
    }
    return defaultPlaces();
}

void setPlaces(Places newPlaces)
{
    std::lock_guard lock(placesMutex);
    placesOverride = std::move(newPlaces);
}

void resetPlaces()
{
    std::lock_guard lock(placesMutex);
    placesOverride.reset();
}

std::optional<QString> find(const QString& name, const QString& env)
{
    if (auto value = variable(env))
        return *value;
    const Places where = places();
    // An empty auxiliary folder skips the own-copy step entirely.
    if (!where.auxiliaryDir.isEmpty()) {
        const QString own = QDir(where.auxiliaryDir).filePath(name);
        if (isExecutableFile(own))
            return own;
    }
    for (const QString& dir : where.systemDirs) {
        const QString candidate = QDir(dir).filePath(name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> ffmpeg()
{
    return find(QStringLiteral("ffmpeg"), QStringLiteral("ALTIVARDEN_FFMPEG"));
}

std::optional<QString> ffprobe()
{
    return find(QStringLiteral("ffprobe"), QStringLiteral("ALTIVARDEN_FFPROBE"));
}

std::optional<ExifTool> exiftool()
{
    if (auto value = variable(QStringLiteral("ALTIVARDEN_EXIFTOOL")))
        return ExifTool{*value, std::nullopt};
    const Places where = places();
    if (!where.resourcesDir.isEmpty()) {
        const QDir resources(where.resourcesDir);
        const QString script = resources.filePath(QStringLiteral("exiftool/exiftool"));
        // Unlike the system folders, the bundled script needs only to exist, not to have its
        // executable bit set.
        if (QFileInfo::exists(script))
            return ExifTool{script, resources.filePath(QStringLiteral("exiftool/lib"))};
    }
    for (const QString& dir : where.systemDirs) {
        const QString candidate = QDir(dir).filePath(QStringLiteral("exiftool"));
        if (isExecutableFile(candidate))
            return ExifTool{candidate, std::nullopt};
    }
    return std::nullopt;
}

QCoro::Task<QStringList> checkTools()
{
    QStringList problems;

    if (const auto found = ffmpeg()) {
        bool ran = false;
        try {
            const QStringList arguments{QStringLiteral("-version")};
            const ProcessResult result = co_await ProcessRunner::run(*found, arguments);
            // Only exit status 0 counts as running; a thrown error leaves ran false as well.
            ran = result.status == 0;
        } catch (const std::exception& e) {
            qCWarning(mediaLog).noquote() << "checkTools failed:" << describe(e);
        }
        if (!ran)
            problems << QStringLiteral("ffmpeg at ") + *found + QStringLiteral(" failed to run");
    } else {
        problems << QStringLiteral("ffmpeg not found");
    }

    // A found ffprobe is not run: its failures show up in the probes, which fall back quietly.
    if (!ffprobe())
        problems << QStringLiteral("ffprobe not found");

    if (const auto exif = exiftool()) {
        bool ran = false;
        try {
            // Returning without throwing counts as success; the version value itself is not looked
            // at.
            co_await ExifToolRunner::version(*exif);
            ran = true;
        } catch (const std::exception& e) {
            qCWarning(mediaLog).noquote() << "checkTools failed:" << describe(e);
        }
        if (!ran)
            problems << QStringLiteral("exiftool at ") + exif->script +
                            QStringLiteral(" failed to run (is /usr/bin/perl present?)");
    } else {
        problems << QStringLiteral("exiftool not found");
    }

    co_return problems;
}

} // namespace ToolLocator
