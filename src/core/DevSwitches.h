#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

// The developer switches: environment variables that open the application at a given place or in a given state.
// main.cpp reads them once and hands them down; nothing else looks at the environment for them. A yes/no switch is
// on only for exactly "1".
struct DevSwitches {
    // ZEZOD_BASE: a session signed in at start that stands in for everything saved and leaves it untouched. With
    // ZEZOD_TOKEN it sends that bearer token; else ZEZOD_USER and ZEZOD_PASS as basic credentials.
    struct SignIn {
        QString base = {};
        std::optional<QString> token = {};
        QString user = {};
        QString password = {};
    };
    std::optional<SignIn> signIn;

    // ZEZOD_FLIGHT (set counts, even empty): the main window opens that flight's player, or with ZEZOD_THEATER
    // its 3D theater. ZEZOD_SCREEN = "reels": the main window opens the stories list.
    std::optional<QString> flight;
    bool theater = false;
    bool storiesList = false;

    bool openFilters = false;   // ZEZOD_FILTERS: the gallery's filter popover opens as its bar shows
    bool openFirstClip = false; // ZEZOD_CLIP: the clips section opens its lightbox on the first clip
    bool markRange = false;     // ZEZOD_MARK: the player marks 11 % to 16 % of a flight once its length is known
    // The story editor opens, as it shows: ZEZOD_ADD "Add clips", ZEZOD_RENDER the render sheet, ZEZOD_STORY the
    // story preview, ZEZOD_PREVIEW or ZEZOD_TRIM the trim sheet of the first item.
    bool openAddClips = false;
    bool openRender = false;
    bool openStoryPreview = false;
    bool openTrim = false;
    bool renderDone = false; // ZEZOD_RENDER_DONE: the render sheet shows a finished render at once

    QString originals;         // ALTIVARDEN_ORIGINALS: the demo's originals folder, offered to "Cut Story Clips"
    bool startupProbe = false; // ALTIVARDEN_STARTUP_PROBE (any value): quit after the first paint, for timing

    static DevSwitches fromEnvironment(const QProcessEnvironment& environment);
    // All off; what a screen made without switches sees.
    static const DevSwitches& none();
};
