/*
 * Checks the application's window commands: the File menu's items, opening each auxiliary window
 * once and bringing it forward on later presses, shortcuts from any window, closing by Ctrl+W or
 * Escape, the signed-out notice, and the weak main-window reference in MainWindowCapture. Each
 * test starts a session, signed in or not, and builds the app with countingFactories, so the made
 * map counts how often each root was built. Window activation comes through the window system, so
 * tests poll for it instead of checking at once.
 */
#include "AppTestSupport.h"
#include "app/AuxiliaryWindow.h"
#include "app/MainWindow.h"
#include "app/MainWindowCapture.h"
#include "app/SignedOutWindowNotice.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using TestSupport::waitUntil;

namespace {

class CommandsTest : public AppTest::SessionTest {
protected:
    // Counts top-level widgets with this objectName; used to prove that a repeated command made no
    // second window.
    static int windowsNamed(const QString& name)
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->objectName() == name ? 1 : 0;
        return count;
    }

    // Polls, because activation arrives asynchronously from the window system.
    static bool becomesActive(QWidget* window)
    {
        return waitUntil([window] { return QApplication::activeWindow() == window; });
    }
};

TEST_F(CommandsTest, TheFileMenuHoldsBothCommandsWithTheirShortcuts)
{
    startSession(true);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    MainWindow* window = app.newMainWindow();
    QStringList items;
    for (QAction* action : window->menuBar()->findChild<QMenu*>(u"fileMenu"_s)->actions())
        items.append(action->isSeparator() ? u"—"_s : action->text() + u" "_s + action->shortcut().toString());
    const QStringList expected{u"New Window Ctrl+N"_s,
                               u"—"_s,
                               u"Import Flights from SD Card… Ctrl+Shift+I"_s,
                               u"Cut Story Clips… Ctrl+Shift+E"_s,
                               u"—"_s,
                               u"Settings… Ctrl+,"_s,
                               u"—"_s,
                               u"Close Window Ctrl+W"_s,
                               u"Quit Ctrl+Q"_s};
    EXPECT_EQ(items, expected);
}

TEST_F(CommandsTest, EachCommandOpensItsWindowOnceAndASecondPressBringsItForward)
{
    startSession(true);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    MainWindow* main = app.newMainWindow();
    ASSERT_TRUE(becomesActive(main));

    app.importAction()->trigger();
    AuxiliaryWindow* ingest = app.window(WindowID::ingest);
    ASSERT_NE(ingest, nullptr);
    EXPECT_EQ(ingest->windowTitle(), u"Import Flights"_s);
    // The import command makes a window with the expected title and activates it.
    EXPECT_TRUE(becomesActive(ingest));

    app.cutAction()->trigger();
    AuxiliaryWindow* cut = app.window(WindowID::cut);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->windowTitle(), u"Cut Story Clips"_s);
    EXPECT_TRUE(becomesActive(cut));

    // A second press makes no new window; it activates the existing one.
    app.importAction()->trigger();
    EXPECT_TRUE(becomesActive(ingest));
    EXPECT_EQ(app.window(WindowID::ingest), ingest);

    // Closed, it comes back as it was.
    ingest->close();
    app.importAction()->trigger();
    EXPECT_EQ(app.window(WindowID::ingest), ingest);
    EXPECT_TRUE(ingest->isVisible());

    // Exactly one window of each kind, and each root built once.
    EXPECT_EQ(windowsNamed(u"ingestWindow"_s), 1);
    EXPECT_EQ(windowsNamed(u"cutWindow"_s), 1);
    EXPECT_EQ(made.value(u"IngestRoot"_s), 1);
    EXPECT_EQ(made.value(u"CutRoot"_s), 1);
}

TEST_F(CommandsTest, TheShortcutsWorkFromEveryWindow)
{
    startSession(true);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    MainWindow* main = app.newMainWindow();
    ASSERT_TRUE(becomesActive(main));

    // Each shortcut is sent from a different active window (main, import, cut) to show it works
    // wherever focus is.
    QTest::keyClick(main, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(app.window(WindowID::ingest), nullptr);
    ASSERT_TRUE(becomesActive(app.window(WindowID::ingest)));

    QTest::keyClick(app.window(WindowID::ingest), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(app.window(WindowID::cut), nullptr);
    ASSERT_TRUE(becomesActive(app.window(WindowID::cut)));

    QTest::keyClick(app.window(WindowID::cut), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(app.settingsWindow(), nullptr);
    ASSERT_TRUE(becomesActive(app.settingsWindow()));
    EXPECT_NE(app.settingsWindow()->findChild<QWidget*>(u"SettingsScene"_s), nullptr);

    // From the settings window, the import shortcut returns to the existing import window and
    // makes no duplicate.
    QTest::keyClick(app.settingsWindow(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(becomesActive(app.window(WindowID::ingest)));
    EXPECT_EQ(windowsNamed(u"ingestWindow"_s), 1);
}

// Each auxiliary window is left by the keyboard alone: Ctrl+W as from the File menu, or Escape.
TEST_F(CommandsTest, CtrlWAndEscapeCloseEachAuxiliaryWindow)
{
    startSession(true);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    MainWindow* main = app.newMainWindow();
    ASSERT_TRUE(becomesActive(main));
    struct Case {
        WindowID id;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{WindowID::ingest, Qt::Key_W, Qt::ControlModifier},
                          Case{WindowID::ingest, Qt::Key_Escape, Qt::NoModifier},
                          Case{WindowID::cut, Qt::Key_W, Qt::ControlModifier},
                          Case{WindowID::cut, Qt::Key_Escape, Qt::NoModifier}}) {
        // The trace names the key as text, e.g. Ctrl+W.
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        app.openWindow(c.id);
        AuxiliaryWindow* window = app.window(c.id);
        ASSERT_TRUE(becomesActive(window));
        // The key goes to the QWindow, so it takes that window's own event path.
        QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
        EXPECT_TRUE(waitUntil([window] { return !window->isVisible(); }));
        // Closing an auxiliary window leaves the main window shown.
        EXPECT_TRUE(main->isVisible());
    }
}

TEST_F(CommandsTest, TheAuxiliaryWindowsShowTheNoticeWhileSignedOutAndKeepTheirContent)
{
    startSession(false);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    app.openWindow(WindowID::ingest);
    app.openWindow(WindowID::cut);
    AuxiliaryWindow* ingest = app.window(WindowID::ingest);
    AuxiliaryWindow* cut = app.window(WindowID::cut);
    // Signed out, each window shows its notice, and no content has been built yet.
    EXPECT_EQ(ingest->current(), ingest->notice());
    EXPECT_EQ(ingest->notice()->message(), u"Importing flights needs your Vistrane library. Sign in from the main "
                                           u"window, then come back here."_s);
    EXPECT_EQ(cut->notice()->message(), u"Cutting story clips needs your Vistrane library. Sign in from the main "
                                        u"window, then come back here."_s);
    EXPECT_EQ(ingest->content(), nullptr);

    // Signing in builds the content and shows it; signing out brings the notice back; signing in
    // again shows the same widget, built only once.
    signIn();
    ASSERT_NE(ingest->content(), nullptr);
    EXPECT_EQ(ingest->current(), ingest->content());
    QWidget* kept = ingest->content();
    session->signOut();
    EXPECT_EQ(ingest->current(), ingest->notice());
    signIn();
    EXPECT_EQ(ingest->current(), kept);
    EXPECT_EQ(made.value(u"IngestRoot"_s), 1);
    EXPECT_EQ(cut->current(), cut->content());
}

TEST_F(CommandsTest, TheMainWindowReferenceIsWeakAndRefilledByAnotherMainWindow)
{
    startSession(true);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    MainWindow* first = app.newMainWindow();
    // The reference is filled asynchronously, so the test polls for it.
    ASSERT_TRUE(waitUntil([&] { return MainWindowCapture::window() == first; }));
    // A newly made main window takes the reference.
    MainWindow* second = app.newMainWindow();
    ASSERT_TRUE(waitUntil([&] { return MainWindowCapture::window() == second; }));

    // Deleting the window that holds the reference clears it at once, so it never points at a
    // destroyed window.
    delete second;
    EXPECT_EQ(MainWindowCapture::window(), nullptr);
    // The next update of a remaining main window fills it again.
    first->activateWindow();
    EXPECT_TRUE(waitUntil([&] { return MainWindowCapture::window() == first; }));
    EXPECT_TRUE(MainWindowCapture::bringForward());
}

} // namespace
