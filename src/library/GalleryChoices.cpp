/*
 * Turns each gallery choice into its raw settings value by looking it up in that choice's
 * ChoiceCases name table.
 */
#include "library/GalleryChoices.h"

QString rawValue(SortOrder choice)
{
    return EnumText::text(ChoiceCases<SortOrder>::names, choice);
}

QString rawValue(GroupMode choice)
{
    return EnumText::text(ChoiceCases<GroupMode>::names, choice);
}

QString rawValue(TimeOfDayFilter choice)
{
    return EnumText::text(ChoiceCases<TimeOfDayFilter>::names, choice);
}

QString rawValue(GalleryLayout choice)
{
    return EnumText::text(ChoiceCases<GalleryLayout>::names, choice);
}
