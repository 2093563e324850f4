// Settings ▸ Test Connection by the keyboard, as a screen reader hears it over the accessibility bus: Return on
// the button keeps the keyboard there while it checks (no disabled button hands it to "Sign Out", which a second
// Return would press), and the result beside the button is said.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "SettingsTestSupport.h"
#include "SystemKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>

using namespace SettingsTest;

namespace {

// Set during static initialization, before any test body runs, so the variable is in place
// whenever Qt's accessibility bridge starts; it asks Qt to publish the widgets over AT-SPI without
// a running screen reader. Each test asserts the stored result, so a failed set fails there
// instead of leaving the bus empty.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class TestConnectionOnTheBus : public SettingsFixture {};

TEST_F(TestConnectionOnTheBus, TheButtonKeepsTheKeyboardWhileItChecksAndItsResultIsSaid)
{
    // The Return and space below are real X key events sent by an outside process, not QTest
    // events, so they take the same path as a screen reader user's keys; without that tool the
    // test skips rather than fails.
    if (!TestSupport::systemKeysAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    // This first answer lets the library refresh that follows sign-in finish; refreshed() waits
    // for it before the held answer replaces this route.
    server.on(u"GET"_s, u"/api/flights"_s, ScriptedServer::Answer::json(libraryAnswer(8, std::nullopt)));
    signIn();
    SettingsScene& settings = showScene(0, Theme::light());
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    ASSERT_TRUE(refreshed());

    // A held answer keeps the check's request open until releaseAll(), so the button can be looked
    // at while it checks; it then answers with the same 8 flights, which is where "8 flights" in
    // the spoken result comes from.
    ScriptedServer::Answer held = ScriptedServer::Answer::json(libraryAnswer(8, std::nullopt));
    held.hold = true;
    server.on(u"GET"_s, u"/api/flights"_s, held);
    auto* test = part<QPushButton>(u"testConnection"_s);
    test->setFocus(Qt::TabFocusReason);
    // Waiting for the focus event on the bus makes sure the bridge already reports the button as
    // focused before any key is sent.
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"focused"_s, u"push button"_s).contains(u"Test Connection"_s); }));

    QObject owner;
    // Each call sends the named keys through an outside process and succeeds only once that
    // process has exited with code 0.
    const auto keys = [&](const QStringList& names) {
        QProcess* process = TestSupport::sendSystemKeys(names, 80, &owner);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; });
    };
    ASSERT_TRUE(keys({u"Return"_s}));
    // One held request shows that the first Return started exactly one check, which is still
    // unanswered.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(test->text(), u"Checking…"_s);
    EXPECT_TRUE(test->hasFocus()) << "the keyboard stays on the button while it checks";
    // Had the button gone disabled while checking, focus would have moved on to Sign Out and this
    // Return would press it; the loggedIn and focus checks below catch that.
    ASSERT_TRUE(keys({u"Return"_s})) << "a second Return while it checks";
    server.releaseAll();

    ASSERT_TRUE(waitUntil([&] { return bus.names(u"showing"_s, u"notification"_s).contains(u"OK — 8 flights"_s); }))
        << bus.names(u"showing"_s, u"notification"_s).join(u" | "_s).toStdString();
    EXPECT_TRUE(session->loggedIn()) << "nothing signed the pilot out";
    EXPECT_TRUE(test->hasFocus());
    // The negative check on Sign Out is made only once the bus reports it has settled, so it does
    // not pass merely because focus events were still on their way.
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }));
    EXPECT_FALSE(bus.names(u"focused"_s, u"push button"_s).contains(u"Sign Out"_s))
        << bus.names(u"focused"_s, u"push button"_s).join(u" | "_s).toStdString();
}

// Sign Out by the keyboard is said: the sign-in screen shows in the main window, behind Settings, which stays.
TEST_F(TestConnectionOnTheBus, SigningOutIsSaid)
{
    if (!TestSupport::systemKeysAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    server.on(u"GET"_s, u"/api/flights"_s, ScriptedServer::Answer::json(libraryAnswer(8, std::nullopt)));
    signIn();
    SettingsScene& settings = showScene(0, Theme::light());
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    ASSERT_TRUE(refreshed());

    part<QPushButton>(u"signOut"_s)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"focused"_s, u"push button"_s).contains(u"Sign Out"_s); }));
    QObject owner;
    QProcess* process = TestSupport::sendSystemKeys({u"space"_s}, 80, &owner);
    ASSERT_TRUE(waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; }));
    // Sign-out is awaited first, so a press that did nothing is told apart from a notification
    // that was not said.
    ASSERT_TRUE(waitUntil([&] { return !session->loggedIn(); }));
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"showing"_s, u"notification"_s).contains(u"Signed out"_s); }))
        << bus.names(u"showing"_s, u"notification"_s).join(u" | "_s).toStdString();
}

// Removing the sample flights from the keyboard: the button keeps it while the change runs (disabled, it handed it on
// to "Open Account on the Web…"), and what became of the samples is said.
TEST_F(TestConnectionOnTheBus, RemovingTheSamplesKeepsTheKeyboardAndIsSaid)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    // The flag flips on the remove request, so every later listing of the samples answers with the
    // state after removal.
    bool removed = false;
    server.on(u"GET"_s, u"/api/samples"_s, [&](const ScriptedServer::Request&) {
        return ScriptedServer::Answer::json(removed ? samplesAnswer(0, 0, 1) : samplesAnswer(1, 2'500'000, 0));
    });
    server.on(u"POST"_s, u"/api/samples/remove"_s, [&](const ScriptedServer::Request&) {
        removed = true;
        return ScriptedServer::Answer::json("{}");
    });
    signIn();
    SettingsScene& settings = showScene(0, Theme::light());
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    ASSERT_TRUE(refreshed());

    auto* samples = part<QPushButton>(u"samplesButton"_s);
    samples->setFocus(Qt::TabFocusReason);
    // The button is clicked directly and no system keys are sent, so this test runs without the
    // key tool.
    samples->click();
    QMessageBox* box = account().confirmation();
    ASSERT_TRUE(box);
    box->findChild<QPushButton*>(u"confirmRemove"_s)->click();
    // Once the samples are no longer busy, the change has finished and the button shows what it
    // now offers.
    ASSERT_TRUE(waitUntil([&] { return !model().samplesBusy(); }));
    EXPECT_EQ(samples->text(), u"Restore"_s);
    // On failure, the message names the widget that took the focus, or "none".
    EXPECT_TRUE(samples->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"none"_s).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return bus.names(u"showing"_s, u"notification"_s).contains(u"Sample flights removed"_s);
    })) << bus.names(u"showing"_s, u"notification"_s).join(u" | "_s).toStdString();
}

} // namespace
