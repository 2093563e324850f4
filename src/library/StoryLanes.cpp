/*
 * Provides the one process-wide lanes instance, made on first use.
 */
#include "library/StoryLanes.h"

StoryLanes& StoryLanes::shared()
{
    static StoryLanes instance;
    return instance;
}
