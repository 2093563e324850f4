#include "library/GalleryChoices.h"

using namespace Qt::Literals::StringLiterals;

QString rawValue(SortOrder choice)
{
    switch (choice) {
    case SortOrder::newest:
        return u"newest"_s;
    case SortOrder::oldest:
        return u"oldest"_s;
    case SortOrder::longestPath:
        return u"longestPath"_s;
    case SortOrder::highestAltitude:
        return u"highestAltitude"_s;
    case SortOrder::longestDuration:
        return u"longestDuration"_s;
    }
    return {};
}

QString rawValue(GroupMode choice)
{
    switch (choice) {
    case GroupMode::day:
        return u"day"_s;
    case GroupMode::month:
        return u"month"_s;
    case GroupMode::place:
        return u"place"_s;
    case GroupMode::flat:
        return u"flat"_s;
    }
    return {};
}

QString rawValue(TimeOfDayFilter choice)
{
    switch (choice) {
    case TimeOfDayFilter::all:
        return u"all"_s;
    case TimeOfDayFilter::day:
        return u"day"_s;
    case TimeOfDayFilter::golden:
        return u"golden"_s;
    case TimeOfDayFilter::night:
        return u"night"_s;
    }
    return {};
}

QString rawValue(GalleryLayout choice)
{
    switch (choice) {
    case GalleryLayout::grid:
        return u"grid"_s;
    case GalleryLayout::map:
        return u"map"_s;
    }
    return {};
}
