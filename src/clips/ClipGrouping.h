#pragma once

#include "core/EnumText.h"
#include "library/StoryRecords.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

class Defaults;

// Which clips the Clips section shows; stored by name under "clips.filter".
enum class ClipsFilter { all, mine, suggested };
// How the Clips section groups them; stored by name under "clips.group".
enum class ClipsGroupMode { place, month, flat };

// One section of the grid.
struct ClipGroup {
    QString id;             // the grouping key
    QString label;          // the header's title
    QList<qsizetype> items; // positions in the shown list, in its order
    QString summary;        // footageSummary of the items
};

// What the filters and groupings read of each clip, made once when the pool changes: small arrays in pool order
// instead of the records, and each place and month key once, with its sort key.
struct ClipPoolIndex {
    QList<bool> suggested;
    QList<qint32> place; // the clip's place group: an index into placeKeys
    QList<qint32> month; // the clip's month group: an index into monthKeys
    QList<double> length;
    QStringList placeKeys; // "Unknown place" for a clip without one
    QStringList monthKeys; // the date's first seven characters, "" without a date
    QList<QByteArray> placeOrder;
    QList<QByteArray> monthOrder;
    qsizetype suggestedCount = 0;
    qsizetype namedPlaces = 0; // distinct places the clips name, an empty one included
};

// The Clips section's derived lists and texts: pure functions of the pool, so the screen computes them when
// the data or a choice changes and never while painting.
namespace ClipGrouping {

// Each case with its stored name, in the order the screen offers them.
inline constexpr auto filterNames = std::to_array<Named<ClipsFilter>>({
    {ClipsFilter::all, u"all"},
    {ClipsFilter::mine, u"mine"},
    {ClipsFilter::suggested, u"suggested"},
});
inline constexpr auto groupModeNames = std::to_array<Named<ClipsGroupMode>>({
    {ClipsGroupMode::place, u"place"},
    {ClipsGroupMode::month, u"month"},
    {ClipsGroupMode::flat, u"flat"},
});
inline constexpr auto filters = EnumText::values(filterNames);
inline constexpr auto groupModes = EnumText::values(groupModeNames);

QString name(ClipsFilter filter);
QString name(ClipsGroupMode mode);
// A chip's or segment's label: "All", "Yours", "Suggested"; "Place", "Month", "All".
QString label(ClipsFilter filter);
QString label(ClipsGroupMode mode);
// A stored name that names no case reads as the default (all, place).
ClipsFilter filterFromName(const QString& name);
ClipsGroupMode groupModeFromName(const QString& name);

ClipPoolIndex indexPool(const QList<PoolClip>& all);

// The positions in the pool of the clips the filter lets through, in pool order.
QList<qsizetype> filtered(const ClipPoolIndex& pool, ClipsFilter filter);

// The sections of the shown clips (`shown` holds positions in the pool). Place: by place ("Unknown place" for
// none), more clips first, equal counts by label in text order. Month: by the date's "yyyy-MM", newest first,
// labelled "MMMM yyyy" in `locale`, a key that does not read as a month shown as it is, and a key of any
// other length "Unknown date". Flat: one group "All clips", also when it is empty.
QList<ClipGroup> groups(const ClipPoolIndex& pool, const QList<qsizetype>& shown, ClipsGroupMode mode,
                        const QLocale& locale = QLocale());

// The sort key of a text: its canonical (NFC) form in UTF-8, whose byte order is the order of its Unicode
// scalar values. Made once per key, never inside a comparison.
QByteArray textOrderKey(const QString& text);
// The month group's title of a key.
QString monthLabel(const QString& key, const QLocale& locale = QLocale());
// The first `count` user-perceived characters (grapheme clusters) of a text, and how many a text has up to
// `limit` + 1.
QString leadingCharacters(const QString& text, int count);
int characterCount(const QString& text, int limit);

// "n clip(s) · m:ss of footage": the count, and the summed lengths (a negative length counts as 0), truncated.
QString footageSummary(qsizetype count, double totalSeconds);
// A clip's length, never negative.
double clipLength(const PoolClip& clip);
// "12s": the length rounded to whole seconds, halves away from zero.
QString durationPill(const PoolClip& clip);
// "3 clips · 1 suggested · 2 places" over the whole pool ("clips" never singular; an empty place counts).
QString poolSummary(const ClipPoolIndex& pool);
// The tile's second line: the place or "Unknown place", " · ", the first ten characters of the date.
QString placeDateLine(const PoolClip& clip);
// The tile's first line: the label or "(no label)".
QString tileTitle(const PoolClip& clip);
// The tile as a screen reader says it: "Harbor pass, Bled, Slovenia, Jun 15, 2024, 8 seconds", the date and the
// length in words where the tile shows them as figures.
QString spokenTile(const PoolClip& clip);
// The thumbnail's path relative to the server: `thumb` when present (even empty), else the flight's picture.
QString thumbnailPath(const PoolClip& clip);

} // namespace ClipGrouping
