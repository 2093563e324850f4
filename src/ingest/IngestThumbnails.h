#pragma once

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QString>

// The rows' pictures, read from the work folders' "thumb.jpg" files. A file is read again only when its
// modification time or size changed, not each time the list redraws.
class IngestThumbnails {
public:
    explicit IngestThumbnails(int capacity = 400) : m_cache(capacity) {}

    // The image of `path`, or a null image when the file is missing or is no image.
    QImage image(const QString& path);

    // How many times a file was decoded (tests).
    int reads() const { return m_reads; }

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
    };
    QCache<QString, Entry> m_cache;
    int m_reads = 0;
};
