#pragma once

#include "library/GalleryChoices.h"

#include <QString>

class Defaults;

// The gallery's seven stored settings. Reading never fails: a missing key or a value that is not one of the
// setting's own gives the default.
struct GallerySettings {
    QString search;                              // "gallery.q"
    SortOrder sort = SortOrder::newest;          // "gallery.sort"
    GroupMode group = GroupMode::place;          // "gallery.group"
    TimeOfDayFilter tod = TimeOfDayFilter::all;  // "gallery.tod"
    QString modelFilter = QStringLiteral("all"); // "gallery.model"
    bool clipsOnly = false;                      // "gallery.clipsOnly"
    GalleryLayout layout = GalleryLayout::grid;  // "gallery.layout"

    static GallerySettings read(const Defaults& defaults);

    static const QString searchKey;
    static const QString sortKey;
    static const QString groupKey;
    static const QString todKey;
    static const QString modelKey;
    static const QString clipsOnlyKey;
    static const QString layoutKey;

    bool operator==(const GallerySettings&) const = default;
};

// A stored boolean as "true"/"false" (or "1"/"0"); anything else is `fallback`.
bool storedBoolean(const Defaults& defaults, const QString& key, bool fallback);
