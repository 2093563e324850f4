#pragma once

#include "core/Defaults.h"
#include "core/EnumText.h"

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

// Each case with its raw value, in the order the lists of choices show them.
template <typename Choice> struct ChoiceCases;
template <> struct ChoiceCases<SortOrder> {
    static constexpr auto names = std::to_array<Named<SortOrder>>({
        {SortOrder::newest, u"newest"},
        {SortOrder::oldest, u"oldest"},
        {SortOrder::longestPath, u"longestPath"},
        {SortOrder::highestAltitude, u"highestAltitude"},
        {SortOrder::longestDuration, u"longestDuration"},
    });
    static constexpr auto all = EnumText::values(names);
};
template <> struct ChoiceCases<GroupMode> {
    static constexpr auto names = std::to_array<Named<GroupMode>>({
        {GroupMode::day, u"day"},
        {GroupMode::month, u"month"},
        {GroupMode::place, u"place"},
        {GroupMode::flat, u"flat"},
    });
    static constexpr auto all = EnumText::values(names);
};
template <> struct ChoiceCases<TimeOfDayFilter> {
    static constexpr auto names = std::to_array<Named<TimeOfDayFilter>>({
        {TimeOfDayFilter::all, u"all"},
        {TimeOfDayFilter::day, u"day"},
        {TimeOfDayFilter::golden, u"golden"},
        {TimeOfDayFilter::night, u"night"},
    });
    static constexpr auto all = EnumText::values(names);
};
template <> struct ChoiceCases<GalleryLayout> {
    static constexpr auto names = std::to_array<Named<GalleryLayout>>({
        {GalleryLayout::grid, u"grid"},
        {GalleryLayout::map, u"map"},
    });
    static constexpr auto all = EnumText::values(names);
};

// Every case in its order, for the lists of choices (the layout offers none).
inline constexpr auto allSortOrders = ChoiceCases<SortOrder>::all;
inline constexpr auto allGroupModes = ChoiceCases<GroupMode>::all;
inline constexpr auto allTimeOfDayFilters = ChoiceCases<TimeOfDayFilter>::all;

template <typename Choice> std::optional<Choice> choiceFromRawValue(QStringView text)
{
    return EnumText::value(ChoiceCases<Choice>::names, text);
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
