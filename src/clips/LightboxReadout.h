#pragma once

#include "clips/ClipRange.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"

#include <QList>
#include <QString>
#include <optional>

// The clip lightbox's texts and rules that need no widget.
namespace LightboxReadout {

// A draft counts as a change when either end is more than 0.05 s from the stored range.
bool trimChanged(const PoolClip& clip, std::optional<ClipRange> draft);

// "Lake Tahoe · 2024-05-01 · 0:12–0:30 · 18.0s · 2 of 3 from this flight · 4/12": place and day, the stored
// range and its length, the clip's place among the shown clips of its flight (two or more), and with Play all
// the position in the shown list.
QString infoLine(const PoolClip& clip, const QList<PoolClip>& shown, int index, bool playAll);
// The same as a screen reader says it: "Lake Tahoe, May 1, 2024, from 0:12 to 0:30, 18 seconds, 2 of 3 from this
// flight, 4 of 12", the date and the length in words.
QString spokenInfoLine(const PoolClip& clip, const QList<PoolClip>& shown, int index, bool playAll);

// The sample at or before the time (the first before the track, the last after it), by binary search; none for
// an empty track, which is taken in ascending order of time.
std::optional<TrackSample> sample(const QList<TrackSample>& track, double t);

// "0:04 / 0:18 · 394 ft · 22 mph · NE 47°": elapsed and length of the range at time t, then what the sample has.
// A value too large to show whole reads "—".
QString readout(ClipRange range, double t, const std::optional<TrackSample>& sample, bool metric);

// A heading brought into [0, 360) and its compass point ("N" … "NW").
QString headingText(double yaw);

// What a screen reader says of the clip shown, the `index`th of `count`: "Orbit, Lake Tahoe, May 1, 2024, 2 of 4"
// (its title, place and day as the panel shows them, then its position in the shown list).
QString spokenName(const PoolClip& clip, int index, qsizetype count);

// The suggestion badge: "suggested", or "suggested · why".
QString badgeText(const PoolClip& clip);

} // namespace LightboxReadout
