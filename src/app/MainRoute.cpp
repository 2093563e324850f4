/*
 * Picks the route in priority order: the signed-out states first, then a flight switch, then the
 * stories list, else the main view.
 */
#include "app/MainRoute.h"

#include "core/DevSwitches.h"

MainRoute MainRoute::decide(bool loggedIn, bool restoring, const DevSwitches& switches)
{
    if (!loggedIn)
        return {restoring ? Kind::waiting : Kind::signIn, {}};
    if (switches.flight)
        return {switches.theater ? Kind::theater : Kind::debugPlayer, *switches.flight};
    if (switches.storiesList)
        return {Kind::storiesList, {}};
    return {Kind::mainView, {}};
}
