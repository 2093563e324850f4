#pragma once

#include "library/StoryRecords.h"

#include <QString>
#include <optional>

// The short texts that story output shows for music tracks and rendered videos. Pure functions of their input.
namespace RenderLabels {

// "rock/01.Sunset Drive.mp3" → "Sunset Drive  ·  rock": the file name without its extension and a leading
// "<digits>.", then the folder part when there is one.
QString musicTrackLabel(const QString& path);

// "MMM d, h:mm a" in the user's locale and time zone; "?" when absent or not an internet date-time with a zone
// and whole seconds.
QString renderDateLabel(const std::optional<QString>& iso);

// Decimal megabytes rounded half away from zero, then "MB".
QString renderSizeLabel(qint64 bytes);

// "beat-sync · HUD · ▯ vertical · 1:05 · 13MB · ⚠ stale", each part only when known.
QString summaryLine(const RenderEntry& entry);
// "0:42  ·  Sunset  ·  bar-sync  ·  HUD  ·  ▯ vertical": the length when known and always the music.
QString summaryLine(const RenderStatus& status);

// The same lines as a screen reader says them: parts apart by commas, the sync by its option's label ("Sync: Bar —
// cuts on downbeats"), words in place of symbols ("vertical", "13 MB", "out of date").
QString spokenSummary(const RenderEntry& entry);
QString spokenSummary(const RenderStatus& status);
// The label of a sync setting's option: "bar" → "Bar — cuts on downbeats", "" → "Off"; an unknown one as it is.
QString syncLabel(const QString& value);

// Whole minutes and two-digit seconds; fractions dropped, negative and NaN read as 0.
QString clock(double seconds);

} // namespace RenderLabels
