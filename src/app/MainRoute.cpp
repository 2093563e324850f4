#include "app/MainRoute.h"

using namespace Qt::Literals::StringLiterals;

MainRoute MainRoute::decide(bool loggedIn, bool restoring, const QProcessEnvironment& environment)
{
    if (!loggedIn)
        return {restoring ? Kind::waiting : Kind::signIn, {}};
    // Set counts, even to an empty value; the comparisons below are exact and case-sensitive.
    if (environment.contains(u"ZEZOD_FLIGHT"_s)) {
        const QString flightId = environment.value(u"ZEZOD_FLIGHT"_s);
        if (environment.value(u"ZEZOD_THEATER"_s) == u"1"_s)
            return {Kind::theater, flightId};
        return {Kind::debugPlayer, flightId};
    }
    if (environment.value(u"ZEZOD_SCREEN"_s) == u"reels"_s)
        return {Kind::storiesList, {}};
    return {Kind::mainView, {}};
}
