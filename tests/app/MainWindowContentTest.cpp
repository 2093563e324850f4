/*
 * Builds MainWindowContent over the SessionTest fixture's session and themes, with counting or
 * hand-written screen factories. It checks which screen the content shows as the session restores,
 * signs out and signs in, and as DevSwitches pick a developer route. RecordingWindows stands in
 * for the window commands, so tests can see which windows were asked for. The tests look at the
 * shown screen's object name, the `made` counts from countingFactories, the client and flight
 * handed to developer factories, the manifest request the debug player entry sends, window
 * requests raised by FileOpenRouter's waiting files, and the top-level window's title.
 */
#include "app/MainWindowContent.h"
#include "AppTestSupport.h"
#include "app/MacDebugPlayerEntry.h"
#include "app/MainWindow.h"
#include "library/Flight.h"

using namespace std::chrono_literals;
using TestSupport::waitUntil;
using Kind = MainRoute::Kind;

namespace {

// Records each request in order instead of opening anything, so a test can compare the list of
// WindowIDs asked for.
class RecordingWindows : public WindowCommands {
public:
    void openWindow(WindowID window) override { opened.append(window); }
    void openSettings() override { ++settingsOpened; }
    QList<WindowID> opened;
    int settingsOpened = 0;
};

class MainWindowContentTest : public AppTest::SessionTest {
protected:
    // The switches stay the fixture's: the content reads them at each decision.
    std::unique_ptr<MainWindowContent> content(const ScreenFactories& screens, const DevSwitches& given = {})
    {
        switches = given;
        // The content is built over the fixture's session, themes, recorder and switches. It is
        // shown so that the screens it creates get their show events.
        auto widget = std::make_unique<MainWindowContent>(ScreenContext{*session, *themes, windows, switches}, screens);
        widget->resize(400, 300);
        widget->show();
        return widget;
    }

    RecordingWindows windows;
    DevSwitches switches;
};

TEST_F(MainWindowContentTest, ARestoredSessionWaitsQuietlyAndNeverFlashesTheSignInScreen)
{
    settings->set(u"base"_s, server.baseUrl());
    secrets.setItem(u"token"_s, u"t0ken"_s);
    // The delay holds the stored token back long enough for the content to be seen in its waiting
    // route before the restore ends.
    secrets.setDelay(150ms);
    startSession(false);
    ASSERT_TRUE(session->restoring());
    const ScreenFactories screens = countingFactories();
    auto shown = content(screens);
    EXPECT_EQ(shown->route().kind, Kind::waiting);
    EXPECT_EQ(shown->screen()->objectName(), u"restoringSession"_s);

    ASSERT_TRUE(waitUntil([&] { return shown->route().kind == Kind::mainView; }));
    EXPECT_EQ(shown->screen()->objectName(), u"MacMainView"_s);
    // countingFactories tallies the screens it makes by object name, so zero sign-in screens shows
    // the wait never built one.
    EXPECT_EQ(made.value(u"MacLoginView"_s), 0);

    // Signing out goes back to the sign-in screen, and signing in makes a fresh main view.
    session->signOut();
    EXPECT_EQ(shown->screen()->objectName(), u"MacLoginView"_s);
    signIn();
    EXPECT_EQ(shown->screen()->objectName(), u"MacMainView"_s);
    // There are two main views: the one made after the restore and a fresh one made after signing
    // in again.
    EXPECT_EQ(made.value(u"MacMainView"_s), 2);
}

TEST_F(MainWindowContentTest, DeveloperRoutesGetTheFlightAndTheSessionsCurrentClient)
{
    startSession(true);
    QString theaterFlight;
    std::shared_ptr<const APIClient> theaterClient, storiesClient;
    ScreenFactories screens = countingFactories();
    screens.theater = [&](const ScreenContext&, const QString& flightId, std::shared_ptr<const APIClient> client) {
        theaterFlight = flightId;
        theaterClient = std::move(client);
        return AppTest::placeholderScreen(u"MacTheaterView"_s);
    };
    screens.storiesList = [&](const ScreenContext&, std::shared_ptr<const APIClient> client) {
        storiesClient = std::move(client);
        return AppTest::placeholderScreen(u"ReelsListView"_s);
    };

    DevSwitches theater;
    theater.flight = u"F1"_s;
    theater.theater = true;
    EXPECT_EQ(content(screens, theater)->screen()->objectName(), u"MacTheaterView"_s);
    EXPECT_EQ(theaterFlight, u"F1"_s);
    // Comparing shared_ptrs compares the pointers they hold, so this checks that the factory got
    // the very client the session has.
    EXPECT_EQ(theaterClient, session->client());

    DevSwitches reels;
    reels.storiesList = true;
    EXPECT_EQ(content(screens, reels)->screen()->objectName(), u"ReelsListView"_s);
    EXPECT_EQ(storiesClient, session->client());

    DevSwitches player;
    player.flight = u"F1"_s;
    // A flight set without the theater switch shows a MacDebugPlayerEntry.
    EXPECT_NE(qobject_cast<MacDebugPlayerEntry*>(content(screens, player)->screen()), nullptr);
}

TEST_F(MainWindowContentTest, TheDeveloperPlayerOpensOnlyAnExactMatchAndOtherwiseKeepsItsSpinner)
{
    // F10 is listed before F1, so matching by prefix would take F10 when asked for F1 and fail the
    // first case.
    const QByteArray listing = R"({"flights":[{"id":"F10"},{"id":"F1"}]})";
    struct Case {
        const char* name;
        QString flightId;
        ScriptedServer::Answer answer;
        bool opens;
    };
    const Case cases[] = {
        {"exact match, listed second", u"F1"_s, ScriptedServer::Answer::json(listing), true},
        {"a prefix is no match", u"F"_s, ScriptedServer::Answer::json(listing), false},
        {"case differs", u"f1"_s, ScriptedServer::Answer::json(listing), false},
        {"the fetch fails", u"F1"_s, ScriptedServer::Answer::withStatus(500), false},
    };
    startSession(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log means the single manifest request counted below belongs to this case
        // alone.
        server.clearLog();
        server.on(u"GET"_s, u"/manifest.json"_s, c.answer);
        std::optional<Flight> opened;
        ScreenFactories screens = countingFactories();
        screens.flightPlayer = [&](const ScreenContext&, const Flight& flight, std::shared_ptr<const APIClient>) {
            opened = flight;
            return AppTest::placeholderScreen(u"FlightPlayerView"_s);
        };
        DevSwitches route;
        route.flight = c.flightId;
        auto shown = content(screens, route);
        auto* entry = qobject_cast<MacDebugPlayerEntry*>(shown->screen());
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(waitUntil([&] { return server.requests(u"GET"_s, u"/manifest.json"_s).size() == 1; }));
        const auto sent = server.requests(u"GET"_s, u"/manifest.json"_s);
        EXPECT_EQ(sent.first().header(u"Authorization"_s), u"Bearer t0ken"_s);
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return entry->player() != nullptr; }));
            EXPECT_EQ(opened->id, c.flightId);
            EXPECT_TRUE(entry->player()->isVisible());
        } else {
            // An always-false condition just runs the event loop for 200 ms, giving any late open
            // time to show.
            waitUntil([] { return false; }, 200ms); // the answer is in; nothing may follow it
            EXPECT_EQ(entry->player(), nullptr);
            EXPECT_FALSE(opened.has_value());
        }
    }
}

TEST_F(MainWindowContentTest, WaitingFilesOpenTheImportWindowOnlyOnceSignedIn)
{
    QTemporaryDir media;
    // An empty file is enough, since only its path is routed.
    QFile(media.filePath(u"a.mp4"_s)).open(QIODevice::WriteOnly);
    startSession(false);
    const ScreenFactories screens = countingFactories();
    auto shown = content(screens);

    // FileOpenRouter::shared() is one router for the whole process, so the files wait there while
    // the session is signed out.
    FileOpenRouter::shared().open({QUrl::fromLocalFile(media.filePath(u"a.mp4"_s))});
    ASSERT_TRUE(waitUntil([] { return !FileOpenRouter::shared().pending().isEmpty(); }));
    EXPECT_TRUE(windows.opened.isEmpty());

    // The new content looks at the waiting files as it comes.
    signIn();
    EXPECT_EQ(windows.opened, QList<WindowID>{WindowID::ingest});
    // Every later publication while files wait asks again; the import window empties the list.
    FileOpenRouter::shared().setPending(FileOpenRouter::shared().pending());
    EXPECT_EQ(windows.opened.size(), 2);
    FileOpenRouter::shared().setPending({});
    EXPECT_EQ(windows.opened.size(), 2);
}

// A screen that titles the window as it shows, as the gallery does with "Flights".
class TitlingScreen : public QWidget {
protected:
    // Calls the base handler first, then titles the top-level window each time this screen is
    // shown.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        window()->setWindowTitle(u"Flights"_s);
    }
};

// A screen that titled the window ("Flights" of the gallery) takes its title with it: the sign-in screen that
// follows shows under the window's own. Signing back in, the new main view's own title holds.
TEST_F(MainWindowContentTest, TheWindowTitleFollowsTheScreenAcrossSigningOutAndIn)
{
    startSession(true);
    ScreenFactories screens = countingFactories();
    screens.mainView = [](const ScreenContext&) { return new TitlingScreen; };
    QWidget window;
    // Parenting the content to a real window lets the test read the title on the window the
    // screens retitle. The window owns the content.
    auto* shown = new MainWindowContent(ScreenContext{*session, *themes, windows, switches}, screens, &window);
    window.resize(400, 300);
    window.show();
    ASSERT_EQ(shown->route().kind, Kind::mainView);
    EXPECT_EQ(window.windowTitle(), u"Flights"_s);
    session->signOut();
    ASSERT_EQ(shown->route().kind, Kind::signIn);
    // MainWindow::title() is the window's own title, which the sign-in screen leaves in place.
    EXPECT_EQ(window.windowTitle(), MainWindow::title());
    signIn();
    ASSERT_EQ(shown->route().kind, Kind::mainView);
    EXPECT_EQ(window.windowTitle(), u"Flights"_s);
}

} // namespace
