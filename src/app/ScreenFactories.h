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

// A plain stand-in for a screen that has not landed yet: its name, centred; the name is its object name too.
QWidget* makePlaceholderScreen(const QString& name);

// A factory of the placeholder, usable as any of the factory types above.
inline auto placeholderScreen(QString name)
{
    return [name](auto&&...) -> QWidget* { return makePlaceholderScreen(name); };
}

// The screens that the feature folders bring. The application library never includes them: the shell, which
// links them, sets each member. Every member starts as a placeholder.
struct ScreenFactories {
    ScreenFactory signIn = placeholderScreen(QStringLiteral("MacLoginView"));
    ScreenFactory mainView = placeholderScreen(QStringLiteral("MacMainView"));
    ScreenFactory settings = placeholderScreen(QStringLiteral("SettingsScene"));
    // The content of the import and cut windows while signed in: the shell shows its notice while signed out,
    // makes this on the first sign-in and keeps it for the window's life.
    ScreenFactory ingest = placeholderScreen(QStringLiteral("IngestRoot"));
    ScreenFactory cut = placeholderScreen(QStringLiteral("CutRoot"));
    // Developer routes of the main window.
    FlightScreenFactory flightPlayer = placeholderScreen(QStringLiteral("FlightPlayerView"));
    TheaterScreenFactory theater = placeholderScreen(QStringLiteral("MacTheaterView"));
    ClientScreenFactory storiesList = placeholderScreen(QStringLiteral("ReelsListView"));
};
