#include "media/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace OutputFile {

QString temporaryPath(const QString& output)
{
    const QFileInfo info(output);
    return info.dir().filePath(QStringLiteral(".partial-") + info.fileName());
}

std::optional<QString> commit(const QString& temporary, const QString& output)
{
    // rename(2) replaces the old output atomically; QFile::rename refuses to overwrite.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(output).constData()) == 0)
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    discard(temporary);
    return QStringLiteral("could not save %1: %2").arg(QFileInfo(output).fileName(), reason);
}

void discard(const QString& temporary)
{
    QFile::remove(temporary);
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
