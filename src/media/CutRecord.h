#pragma once

#include "media/CutList.h"

#include <QHash>
#include <QString>
#include <optional>

// What each clip cut into a story's folder holds: the recording and the range it came from. Clips are named by
// their place in the story, so after a reorder a file of the same name may hold another clip; its size or date
// cannot tell. The record is one small hidden file beside the clips, so it goes wherever the folder goes and
// leaves the clips themselves as ffmpeg wrote them.
namespace CutRecord {

struct Clip {
    QString source; // the cut list's name of the recording
    double start = 0;
    double end = 0;
    // The file's size once the cut was found to hold its clip; none in entries noted before clips were checked.
    std::optional<qint64> size;
};

// File name of a clip in the folder → what it holds.
using Folder = QHash<QString, Clip>;

// ".altivarden-cuts.json" in the folder.
QString filePath(const QString& folder);

// The folder's record; empty when there is none or it cannot be read.
Folder read(const QString& folder);

// Whether the clip file holds the item's clip (same recording, same range to the millisecond, and the file still
// the size it had when it was checked); none when the record says nothing about the file, as for clips cut before
// the record was kept. An entry from before clips were checked may name a file that holds nothing: it is false.
std::optional<bool> holds(const Folder& record, const QString& clipPath, const CutListItem& item);

// Notes that the clip file, as it is now, holds the item's clip, and forgets clips no longer on disk. False when the
// record could not be written.
bool note(const QString& clipPath, const CutListItem& item);

} // namespace CutRecord
