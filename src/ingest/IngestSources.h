#pragma once

#include "ingest/CardScanner.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QMimeData;

// Where the import window's flights come from: dropped, picked or opened paths sorted into folders and files,
// folder walks kept off the main thread, and videos dropped as data saved into the Inbox folder.
namespace IngestSources {

struct Sorted {
    QStringList folders; // existing directories
    QStringList files;   // everything else, paths that name nothing included
};

// Local paths of `urls` in their order; other URLs are passed over.
Sorted sort(const QList<QUrl>& urls);

// The flights of each folder tree, in order, found on a worker thread.
QCoro::Task<QList<CardScanner::FoundFlight>> scanFolders(QStringList folders);

// Whether the folder's entries can be listed (its contents are not looked at).
bool canList(const QString& folder);

// What a drop offers: local files and folders, else a video given as data (its MIME type), else nothing.
struct Drop {
    QList<QUrl> files;
    std::optional<QString> movieFormat;

    bool acceptable() const { return !files.isEmpty() || movieFormat.has_value(); }
};
Drop inspect(const QMimeData& data);

// The file extension of a video MIME type the import takes ("video/mp4", "video/quicktime"), else none.
std::optional<QString> movieSuffix(const QString& mimeType);

// Writes a video dropped as data into `folder` under a name no file there has yet ("Dropped video.mp4",
// "Dropped video 2.mp4", …), so an earlier copy is never replaced. Returns its path, or none when it could not
// be written (a partial file is removed).
std::optional<QString> saveDroppedMovie(const QByteArray& bytes, const QString& mimeType, const QString& folder);

} // namespace IngestSources
