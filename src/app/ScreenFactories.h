#pragma once

#include "core/DevSwitches.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class APIClient;
class AppModel;
class ThemeManager;
struct Flight;

// The two single windows that commands and screens open by name.
enum class WindowID {
    ingest, // "Import Flights"
    cut,    // "Cut Story Clips"
};

// What screens may ask of the application: open (or bring forward) a single window, or the Settings window.
class WindowCommands {
public:
    virtual ~WindowCommands() = default;
    virtual void openWindow(WindowID window) = 0;
    virtual void openSettings() = 0;
};

// What every screen is made with: the session, the theme manager, the application's window commands and the
// developer switches, all living for the run. A screen reads its palette with Theme::of(widget).
struct ScreenContext {
    AppModel& session;
    ThemeManager& themes;
    WindowCommands& windows;
    const DevSwitches& switches = DevSwitches::none();
};

// Makes a screen as a parentless widget; the shell takes ownership and places it.
using ScreenFactory = std::function<QWidget*(const ScreenContext&)>;
using ClientScreenFactory = std::function<QWidget*(const ScreenContext&, std::shared_ptr<const APIClient> client)>;
using FlightScreenFactory =
    std::function<QWidget*(const ScreenContext&, const Flight& flight, std::shared_ptr<const APIClient> client)>;
using TheaterScreenFactory =
    std::function<QWidget*(const ScreenContext&, const QString& flightId, std::shared_ptr<const APIClient> client)>;

// The screens that the feature folders bring. The application library never includes them: the shell, which
// links them, sets each member.
struct ScreenFactories {
    ScreenFactory signIn;
    ScreenFactory mainView;
    ScreenFactory settings;
    // The content of the import and cut windows while signed in: the shell shows its notice while signed out,
    // makes this on the first sign-in and keeps it for the window's life.
    ScreenFactory ingest;
    ScreenFactory cut;
    // Developer routes of the main window.
    FlightScreenFactory flightPlayer;
    TheaterScreenFactory theater;
    ClientScreenFactory storiesList;
};
