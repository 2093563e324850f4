/*
 * Collects what the import window takes in. sort() splits local URLs into folders and other paths.
 * scanFolders() walks the folders with CardScanner on a QtConcurrent worker and resumes with all
 * their flights in folder order. inspect() prefers a drop's local URLs and otherwise takes the
 * first MIME format that movieSuffix() accepts. saveDroppedMovie() writes that data under the
 * first free numbered name. movieSuffix() is the one test of what counts as a video, for both the
 * drop check and the save.
 */
#include "ingest/IngestSources.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace IngestSources {

std::optional<QString> movieSuffix(const QString& mimeType)
{
    // The kinds of video the pipeline reads; other data would only fail there.
    if (mimeType == u"video/mp4"_s)
        return u"mp4"_s;
    if (mimeType == u"video/quicktime"_s)
        return u"mov"_s;
    return std::nullopt;
}

Sorted sort(const QList<QUrl>& urls)
{
    Sorted sorted;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir())
            sorted.folders << path;
        else
            sorted.files << path;
    }
    return sorted;
}

QCoro::Task<QList<CardScanner::FoundFlight>> scanFolders(QStringList folders)
{
    // A whole card can take a while to walk; the window keeps answering meanwhile.
    const auto walk = [folders] {
        QList<CardScanner::FoundFlight> found;
        for (const QString& folder : folders)
            found += CardScanner::scan(folder);
        return found;
    };
    QFuture<QList<CardScanner::FoundFlight>> future = QtConcurrent::run(walk);
    QList<CardScanner::FoundFlight> found = co_await future;
    co_return found;
}

bool canList(const QString& folder)
{
    std::error_code error;
    // The iterator is never advanced: only whether the folder could be opened counts, and the
    // error_code overload reports a missing or unreadable folder as false instead of throwing.
    std::filesystem::directory_iterator it(QFile::encodeName(folder).toStdString(), error);
    return !error;
}

Drop inspect(const QMimeData& data)
{
    Drop drop;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            drop.files << url;
    }
    // A drop that offers both local URLs and video data is taken as files, and its formats are not
    // looked at.
    if (!drop.files.isEmpty())
        return drop;
    for (const QString& format : data.formats()) {
        if (movieSuffix(format)) {
            drop.movieFormat = format;
            break;
        }
    }
    return drop;
}

std::optional<QString> saveDroppedMovie(const QByteArray& bytes, const QString& mimeType, const QString& folder)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const std::optional<QString> suffix = movieSuffix(mimeType);
    if (!suffix)
        return std::nullopt;
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? u"Dropped video"_s : u"Dropped video %1"_s.arg(n);
        const QString path = folder + u'/' + name + u'.' + *suffix;
        QFile file(path);
        // NewOnly refuses a name that is taken, even by a file made since we looked.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A failure on a name that exists moves on to the next number; any other failure, such
            // as a folder that cannot be written, gives up at once.
            if (file.exists())
                continue;
            return std::nullopt;
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            return std::nullopt;
        }
        return path;
    }
    // Reached only when every name from 1 to 9999 is already taken.
    return std::nullopt;
}

} // namespace IngestSources
