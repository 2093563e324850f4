#pragma once

#include <QString>

struct DevSwitches;

// What the main window shows, decided afresh from the session and the developer switches on every change.
struct MainRoute {
    enum class Kind {
        waiting,     // a saved session is being restored: nothing yet, so the sign-in screen never flashes
        signIn,      // signed out
        debugPlayer, // "ZEZOD_FLIGHT": the player of that flight, once the library lists it
        theater,     // "ZEZOD_FLIGHT" with "ZEZOD_THEATER" = "1"
        storiesList, // "ZEZOD_SCREEN" = "reels"
        mainView,
    };

    Kind kind = Kind::signIn;
    QString flightId; // for debugPlayer and theater, exactly as the variable holds it

    static MainRoute decide(bool loggedIn, bool restoring, const DevSwitches& switches);

    friend bool operator==(const MainRoute&, const MainRoute&) = default;
};
