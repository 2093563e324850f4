/*
 * Gives the single hub, built on first use as a function-local static.
 */
#include "core/NotificationHub.h"

NotificationHub& NotificationHub::shared()
{
    static NotificationHub hub;
    return hub;
}
