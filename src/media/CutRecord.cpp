/*
 * Keeps a small JSON record beside the cut clips that says what each clip file holds. read turns
 * the file into a Folder map keyed by clip file name and skips entries it cannot read. holds
 * compares one entry with a cut-list item: the source name ignoring case, both ends to the
 * millisecond, and the file's size. note reads the record again, drops entries whose files are
 * gone, adds the clip with its current size and rewrites the whole record, so holds later checks
 * against the size noted here.
 */
#include "media/CutRecord.h"

#include "media/MediaLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace CutRecord {
namespace {

const QLatin1StringView clipsKey("clips");
const QLatin1StringView sourceKey("source");
const QLatin1StringView inKey("in");
const QLatin1StringView outKey("out");
const QLatin1StringView sizeKey("size");

// ffmpeg is given both ends to the millisecond.
qint64 millis(double seconds)
{
    // Rounds to the nearest millisecond: 12.3456 s gives 12346, so ends that differ by less than
    // half a millisecond compare equal.
    return std::llround(seconds * 1000);
}

QJsonObject toJson(const Clip& clip)
{
    QJsonObject entry{{sourceKey, clip.source}, {inKey, clip.start}, {outKey, clip.end}};
    // The size is stored as a JSON number, which is a double, and is left out when the clip has
    // none.
    if (clip.size)
        entry.insert(sizeKey, double(*clip.size));
    return entry;
}

} // namespace

QString filePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".altivarden-cuts.json"));
}

Folder read(const QString& folder)
{
    QFile file(filePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or malformed document, or a "clips" value that is not an object, yields an empty
    // object, so read returns an empty record rather than failing.
    const QJsonObject clips = QJsonDocument::fromJson(file.readAll()).object().value(clipsKey).toObject();
    Folder record;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonValue source = entry.value(sourceKey), start = entry.value(inKey), end = entry.value(outKey);
        // An entry that cannot be read says nothing about its file.
        if (!source.isString() || !start.isDouble() || !end.isDouble())
            continue;
        Clip clip{source.toString(), start.toDouble(), end.toDouble(), std::nullopt};
        // The size is read back as a double and truncated to whole bytes.
        if (const QJsonValue size = entry.value(sizeKey); size.isDouble())
            clip.size = qint64(size.toDouble());
        record.insert(it.key(), clip);
    }
    return record;
}

std::optional<bool> holds(const Folder& record, const QString& clipPath, const CutListItem& item)
{
    // Entries are keyed by file name alone, so the folder part of clipPath plays no part in the
    // lookup.
    const auto found = record.constFind(QFileInfo(clipPath).fileName());
    if (found == record.constEnd() || !item.source || !item.start || !item.end)
        return std::nullopt;
    // Originals are found by their name in any case, so the name is compared the same way.
    return found->source.compare(*item.source, Qt::CaseInsensitive) == 0 &&
           millis(found->start) == millis(*item.start) && millis(found->end) == millis(*item.end) &&
           found->size == QFileInfo(clipPath).size();
}

bool note(const QString& clipPath, const CutListItem& item)
{
    const QFileInfo clip(clipPath);
    const QString folder = clip.path();
    Folder record = read(folder);
    // Pruning before the insert keeps the record from growing with clips that were deleted or
    // renamed since they were noted.
    record.removeIf([&](const auto& entry) { return !QFileInfo::exists(QDir(folder).filePath(entry.key())); });
    // Missing item fields are stored as an empty source and 0; the size is the file's size as it
    // is now.
    record.insert(clip.fileName(),
                  Clip{item.source.value_or(QString()), item.start.value_or(0), item.end.value_or(0), clip.size()});

    QJsonObject clips;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        clips.insert(it.key(), toJson(it.value()));
    // QSaveFile replaces the record only on commit, so a failed write leaves the previous record
    // as it was.
    QSaveFile file(filePath(folder));
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(QJsonObject{{clipsKey, clips}}).toJson()) >= 0 &&
        file.commit())
        return true;
    qCWarning(mediaLog).noquote() << "could not note the cut clip" << clip.fileName() << "in" << file.fileName() << ":"
                                  << file.errorString();
    return false;
}

} // namespace CutRecord
