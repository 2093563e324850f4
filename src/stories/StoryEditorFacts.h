#pragma once

#include "library/StoryRecords.h"

#include <QList>
#include <QString>
#include <optional>

// The texts and rules of the story editor, its cut list and its add-clips sheet that need no widget.
namespace StoryEditorFacts {

// The first pool clip (pool order) that the item comes from; the story model's rule.
std::optional<PoolClip> poolClipFor(const ReelItem& item, const QList<PoolClip>& pool);

// Strictly more than half of the items come from pool clips marked vertical; false for no items.
bool storyVertical(const QList<ReelItem>& items, const QList<PoolClip>& pool);

// An item's one-line subtitle: without its pool clip the flight id (or ""); with it the non-empty ones of
// place and short date, joined by " · ".
QString subtitle(const ReelItem& item, const std::optional<PoolClip>& clip);
// A pool clip's place and short date, the empty ones left out, joined by " · ".
QString placeDateLine(const PoolClip& clip);

// "0:12 → 0:31  ·  0:19": start, end and the length (0 when the end is not after the start).
QString trimText(double start, double end);
// "3 · 1:05": the item count and the total length.
QString countText(qsizetype count, double totalSeconds);
// The length badge of a pool clip: m:ss of end − start, 0 when negative.
QString durationText(double start, double end);

// Thumbnail paths under the server address: the clip's thumb, else the flight's "thumb.jpg".
QString thumbPath(const ReelItem& item, const std::optional<PoolClip>& clip);
QString thumbPath(const PoolClip& clip);

// The add-clips search: lower-cased, spaces and tabs trimmed (line breaks stay).
QString searchQuery(const QString& typed);
// Whether "label place date" (lower-cased; the date as "MMM d, yyyy" when it reads, else as sent) holds the
// query. An empty query keeps every clip.
bool matchesSearch(const PoolClip& clip, const QString& query);

// The list's move by offsets: the rows at `from` (positions before the move) are taken out and put back,
// in their order, before the row that stood at `to` (0 … count). Out-of-range rows are ignored.
QList<ReelItem> moveByOffsets(const QList<ReelItem>& items, QList<int> from, int to);

} // namespace StoryEditorFacts
