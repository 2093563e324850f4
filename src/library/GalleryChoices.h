#pragma once

#include "core/Defaults.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The gallery's choices, each stored in the settings by its raw value (the case name). Reading one from
// text takes only the exact raw value, letter case included.

// How the gallery orders flights.
enum class SortOrder { newest, oldest, longestPath, highestAltitude, longestDuration };
// How the gallery groups flights.
enum class GroupMode { day, month, place, flat };
// Which flights the gallery shows by time of day; `all` is no filter. A flight itself is day, golden or night.
enum class TimeOfDayFilter { all, day, golden, night };
// Flight cards or flights on a map.
enum class GalleryLayout { grid, map };

QString rawValue(SortOrder choice);
QString rawValue(GroupMode choice);
QString rawValue(TimeOfDayFilter choice);
QString rawValue(GalleryLayout choice);

template <typename Choice> struct ChoiceCases;
template <> struct ChoiceCases<SortOrder> {
    static constexpr std::array all{SortOrder::newest, SortOrder::oldest, SortOrder::longestPath,
                                    SortOrder::highestAltitude, SortOrder::longestDuration};
};
template <> struct ChoiceCases<GroupMode> {
    static constexpr std::array all{GroupMode::day, GroupMode::month, GroupMode::place, GroupMode::flat};
};
template <> struct ChoiceCases<TimeOfDayFilter> {
    static constexpr std::array all{TimeOfDayFilter::all, TimeOfDayFilter::day, TimeOfDayFilter::golden,
                                    TimeOfDayFilter::night};
};
template <> struct ChoiceCases<GalleryLayout> {
    static constexpr std::array all{GalleryLayout::grid, GalleryLayout::map};
};

// Every case in its order, for the lists of choices (the layout offers none).
inline constexpr auto allSortOrders = ChoiceCases<SortOrder>::all;
inline constexpr auto allGroupModes = ChoiceCases<GroupMode>::all;
inline constexpr auto allTimeOfDayFilters = ChoiceCases<TimeOfDayFilter>::all;

template <typename Choice> std::optional<Choice> choiceFromRawValue(QStringView text)
{
    for (const Choice choice : ChoiceCases<Choice>::all) {
        if (rawValue(choice) == text)
            return choice;
    }
    return std::nullopt;
}

// The choice saved under `key`, or `fallback` when the key is absent or holds no known raw value.
template <typename Choice> Choice storedChoice(const Defaults& defaults, const QString& key, Choice fallback)
{
    if (!defaults.contains(key))
        return fallback;
    return choiceFromRawValue<Choice>(defaults.string(key)).value_or(fallback);
}

template <typename Choice> void storeChoice(Defaults& defaults, const QString& key, Choice choice)
{
    defaults.set(key, rawValue(choice));
}
