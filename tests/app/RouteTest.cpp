/*
 * Checks MainRoute::decide against a table of session states and developer variables, read through
 * DevSwitches::fromEnvironment from a built QProcessEnvironment. The table pins the order of the
 * decision. Restoring without a login waits, and being signed out shows sign-in, both ignoring the
 * variables. Once logged in, a set flight gives the debug player, or the theater when the theater
 * variable is exactly "1". Otherwise the screen variable gives the stories list only when it is
 * exactly "reels", and anything else gives the main view.
 */
#include "app/MainRoute.h"
#include "core/DevSwitches.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = MainRoute::Kind;

namespace {

// Inserts each pair in turn into an empty environment, so a repeated name keeps its last value.
QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> variables)
{
    QProcessEnvironment env;
    for (const auto& [name, value] : variables)
        env.insert(name, value);
    return env;
}

} // namespace

TEST(MainRouteTest, FollowsSessionAndDeveloperVariables)
{
    struct Case {
        const char* name;
        bool loggedIn;
        bool restoring;
        QProcessEnvironment env;
        MainRoute expected;
    };
    // One flight variable is shared by several cases, and it is ignored until the user is signed
    // in.
    const QProcessEnvironment flight = environment({{u"ZEZOD_FLIGHT"_s, u"20240501_102030_0042"_s}});
    const Case cases[] = {
        {"restoring shows the quiet wait", false, true, {}, {Kind::waiting, {}}},
        {"restoring ignores the routes", false, true, flight, {Kind::waiting, {}}},
        {"signed out", false, false, {}, {Kind::signIn, {}}},
        {"signed out ignores the routes", false, false, flight, {Kind::signIn, {}}},
        {"signed in while the restore ends", true, true, {}, {Kind::mainView, {}}},
        {"signed in", true, false, {}, {Kind::mainView, {}}},
        {"flight", true, false, flight, {Kind::debugPlayer, u"20240501_102030_0042"_s}},
        {"flight with theater 1",
         true,
         false,
         environment({{u"ZEZOD_FLIGHT"_s, u"f 1"_s}, {u"ZEZOD_THEATER"_s, u"1"_s}}),
         {Kind::theater, u"f 1"_s}},
        {"theater other than exactly 1",
         true,
         false,
         environment({{u"ZEZOD_FLIGHT"_s, u"f"_s}, {u"ZEZOD_THEATER"_s, u"true"_s}}),
         {Kind::debugPlayer, u"f"_s}},
        {"theater with a space",
         true,
         false,
         environment({{u"ZEZOD_FLIGHT"_s, u"f"_s}, {u"ZEZOD_THEATER"_s, u"1 "_s}}),
         {Kind::debugPlayer, u"f"_s}},
        {"theater without a flight", true, false, environment({{u"ZEZOD_THEATER"_s, u"1"_s}}), {Kind::mainView, {}}},
        {"an empty flight still counts as set",
         true,
         false,
         environment({{u"ZEZOD_FLIGHT"_s, {}}}),
         {Kind::debugPlayer, {}}},
        {"reels", true, false, environment({{u"ZEZOD_SCREEN"_s, u"reels"_s}}), {Kind::storiesList, {}}},
        {"Reels with a capital", true, false, environment({{u"ZEZOD_SCREEN"_s, u"Reels"_s}}), {Kind::mainView, {}}},
        {"another screen", true, false, environment({{u"ZEZOD_SCREEN"_s, u"clips"_s}}), {Kind::mainView, {}}},
        {"the flight wins over reels",
         true,
         false,
         environment({{u"ZEZOD_FLIGHT"_s, u"f"_s}, {u"ZEZOD_SCREEN"_s, u"reels"_s}}),
         {Kind::debugPlayer, u"f"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case goes through the real environment parser, so the variable names and their
        // exact values are tested too.
        const MainRoute route = MainRoute::decide(c.loggedIn, c.restoring, DevSwitches::fromEnvironment(c.env));
        // Kinds are compared as ints, which gtest can print when a case fails.
        EXPECT_EQ(int(route.kind), int(c.expected.kind));
        EXPECT_EQ(route.flightId, c.expected.flightId);
    }
}
