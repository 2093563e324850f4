#include "media/OutputFile.h"

#include "media/ChildProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace OutputFile {

namespace {

const QString prefix = QStringLiteral(".partial-");

// The temporary files this process holds, each with the descriptor that carries its lock. Main thread only.
QHash<QString, int>& held()
{
    static QHash<QString, int> files;
    return files;
}

void release(const QString& temporary)
{
    if (const auto it = held().constFind(temporary); it != held().constEnd()) {
        ::close(*it);
        held().erase(it);
    }
}

// At the application's end the tools are ended first: ffmpeg reopens its output by name to finish it.
void removeHeld()
{
    ChildProcesses::endAll();
    const QStringList files = held().keys();
    for (const QString& file : files) {
        QFile::remove(file);
        release(file);
    }
}

} // namespace

QString temporaryPath(const QString& output)
{
    const QFileInfo info(output);
    return info.dir().filePath(prefix + info.fileName());
}

std::optional<QString> commit(const QString& temporary, const QString& output)
{
    // rename(2) replaces the old output atomically; QFile::rename refuses to overwrite.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(output).constData()) == 0) {
        release(temporary);
        return std::nullopt;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    discard(temporary);
    return QStringLiteral("could not save %1: %2").arg(QFileInfo(output).fileName(), reason);
}

std::optional<QString> writeProblem(const QString& errorOutput, const QString& output)
{
    for (const QLatin1StringView reason :
         {QLatin1StringView("No space left on device"), QLatin1StringView("Disk quota exceeded"),
          QLatin1StringView("File too large")}) {
        if (errorOutput.contains(reason))
            return QStringLiteral("Couldn't write %1: %2").arg(output, reason);
    }
    return std::nullopt;
}

void discard(const QString& temporary)
{
    QFile::remove(temporary);
    release(temporary);
}

void hold(const QString& temporary)
{
    if (held().contains(temporary))
        return;
    // ffmpeg truncates the file it finds and writes into the same file, so the lock taken here covers its output.
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    if (held().isEmpty()) {
        static bool hooked = false;
        if (QCoreApplication* app = QCoreApplication::instance(); app && !std::exchange(hooked, true))
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, removeHeld);
    }
    held().insert(temporary, fd);
}

void sweep(const QString& folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (held().contains(path))
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A file another process holds is being written now.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QFile::remove(path);
        ::close(fd);
    }
}

QString safeName(const QString& name, const QString& fallback)
{
    QString safe = name;
    safe.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(u'\0'), u'_');
    if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral(".."))
        return fallback;
    return safe;
}

} // namespace OutputFile
