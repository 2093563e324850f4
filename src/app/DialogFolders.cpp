/*
 * Keeps one remembered folder per dialog purpose in the defaults store under
 * "dialogs.<purpose>.folder", and picks a starting folder from that, then the caller's fallback,
 * then home, skipping any candidate that is empty or not a directory.
 */
#include "app/DialogFolders.h"

#include "core/Defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace DialogFolders {

namespace {

QString key(const QString& purpose)
{
    return u"dialogs."_s + purpose + u".folder"_s;
}

// A saved folder that was deleted or replaced by a file fails here, so the next candidate is used.
bool usable(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

} // namespace

QString start(Defaults& defaults, const QString& purpose, const QString& fallback)
{
    const QString last = defaults.string(key(purpose));
    if (usable(last))
        return last;
    if (usable(fallback))
        return fallback;
    return QDir::homePath();
}

void remember(Defaults& defaults, const QString& purpose, const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    const QFileInfo chosen(chosenPath);
    // A chosen file gives its containing folder, e.g. "/v/a.mp4" gives "/v"; a chosen folder is
    // kept whole.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (usable(folder))
        defaults.set(key(purpose), folder);
}

QString start(const QString& purpose, const QString& fallback)
{
    return start(Defaults::shared(), purpose, fallback);
}

void remember(const QString& purpose, const QString& chosenPath)
{
    remember(Defaults::shared(), purpose, chosenPath);
}

QString videosFolder()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return usable(videos) ? videos : QDir::homePath();
}

} // namespace DialogFolders
