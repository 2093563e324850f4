/*
 * Returns each path's picture from a bounded cache of decoded images, decoding the file again only
 * when its modification time or size no longer match the cached entry. A missing file's entry is
 * dropped and a null image returned, and a picture wider than 480 is decoded scaled to fit 480 by
 * 480.
 */
#include "ingest/IngestThumbnails.h"

#include <QFileInfo>
#include <QImageReader>

QImage IngestThumbnails::image(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_cache.remove(path);
        return {};
    }
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    if (const Entry* entry = m_cache.object(path); entry && entry->modified == modified && entry->size == size)
        return entry->image;
    ++m_reads;
    QImageReader reader(path);
    // The rows show 74 by 42 points; a large picture is scaled down as it is read.
    if (reader.canRead()) {
        const QSize full = reader.size();
        if (full.isValid() && full.width() > 480)
            reader.setScaledSize(full.scaled(480, 480, Qt::KeepAspectRatio));
    }
    auto* entry = new Entry{modified, size, reader.read()};
    // Copied out before insert, since the cache owns the entry afterwards and may delete it.
    const QImage image = entry->image;
    m_cache.insert(path, entry);
    return image;
}
