#pragma once

#include "gallery/GalleryIndex.h"
#include "gallery/GallerySettings.h"

#include <QList>
#include <QString>
#include <optional>

// What the gallery shows, worked out from one load's index and the current settings. Each function is one
// pass over what it is given; visible flights are positions in the index, never copies of flights.
namespace GalleryDerived {

// The filters of the visible list.
struct Filter {
    bool showHidden = false;
    bool clipsOnly = false;
    TimeOfDayFilter tod = TimeOfDayFilter::all;
    QString modelFilter = QStringLiteral("all");
    QString search;

    static Filter from(const GallerySettings& settings, bool showHidden);
};

// The search as the filter compares it: lower-cased, then trimmed of spaces and tabs.
QString searchQuery(const QString& search);

// Ranks (in index.ranked(sort)) of the flights that pass the filter, in order.
QList<qsizetype> visibleRanks(const GalleryIndex& index, const Filter& filter, SortOrder sort);
// The positions in flights() of the flights at these ranks.
QList<qsizetype> positionsAt(const GalleryIndex& index, SortOrder sort, const QList<qsizetype>& ranks);
// Positions of the flights that pass the filter, in the given order.
QList<qsizetype> visibleFlights(const GalleryIndex& index, const Filter& filter, SortOrder sort);

// Clips only, hidden flights, time of day, model or a non-blank search; not the grouping, sort or layout.
bool filtersActive(const GallerySettings& settings, bool showHidden);

// One section: its key, its heading, its flights (positions in visible order) and the heading's second line.
struct FlightGroup {
    QString id;
    QString label;
    QList<qsizetype> items;
    QString subtitle;
};

// The sections of the visible flights (ranks in the sort order) in display order; flat mode is always the one
// group "all". Their items are positions in flights().
QList<FlightGroup> groupsOfRanks(const GalleryIndex& index, const QList<qsizetype>& ranks, GroupMode group,
                                 SortOrder sort, bool metric);
// The same from positions in visible order.
QList<FlightGroup> groups(const GalleryIndex& index, const QList<qsizetype>& visible, GroupMode group, SortOrder sort,
                          bool metric);
// "n flight(s) · m min · d.d km|mi".
QString groupSubtitle(const GalleryIndex& index, const QList<qsizetype>& items, bool metric);

// One item of the statistics row; an empty label shows no second text.
struct StatItem {
    QString value;
    QString label;
    bool operator==(const StatItem&) const = default;
};

// The statistics over the visible flights, with the figures the row is made of.
struct Stats {
    qsizetype shown = 0;
    qsizetype total = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    double distance = 0; // km or mi
    std::optional<QDate> earliest;
    std::optional<QDate> latest;
    QList<StatItem> items; // flights, airtime, distance and, when a date is known, the date range
};
Stats statsOfRanks(const GalleryIndex& index, SortOrder sort, const QList<qsizetype>& ranks, bool filtersActive,
                   bool metric);
// The same from positions.
Stats stats(const GalleryIndex& index, const QList<qsizetype>& visible, bool filtersActive, bool metric);

// A removable chip of the filter bar; the close button resets the filter its key names.
struct Chip {
    QString key;
    QString label;
    bool operator==(const Chip&) const = default;
};
// The visible flights under the settings, with their sections and statistics: all that a change of the flights or
// of their hidden flags and clip counts makes again. Safe on a worker thread for an index no other thread touches.
struct Visible {
    QList<qsizetype> ranks;     // in index.ranked(settings.sort)
    QList<qsizetype> positions; // in flights()
    QList<FlightGroup> groups;
    Stats stats;
};
Visible derive(const GalleryIndex& index, const GallerySettings& settings, bool showHidden, bool metric);

// Chips of the five filters that differ from their defaults (grouping included, search never), in order.
QList<Chip> activeChips(const GallerySettings& settings, bool showHidden, qsizetype hiddenCount);

// The labels the filter views show for each choice.
QString sortLabel(SortOrder sort);
QString groupLabel(GroupMode group);
QString timeOfDayLabel(TimeOfDayFilter tod);
QString layoutLabel(GalleryLayout layout);

} // namespace GalleryDerived
