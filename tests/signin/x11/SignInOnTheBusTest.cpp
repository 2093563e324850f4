// The e-mailed sign-in as a screen reader hears it over the accessibility bus: "Check your email…" is said only once
// the server has taken the request for the link; a request that fails is said as its failure alone.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "MemorySecretStore.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "SystemKeys.h"
#include "core/Defaults.h"
#include "core/DevSwitches.h"
#include "kit/ThemedRoot.h"
#include "library/AppModel.h"
#include "signin/MacLoginView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

namespace {

const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class SignInOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::systemKeysAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
        ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
        bus = std::make_unique<AtspiEvents>(AtspiEvents::busAddress());
        ASSERT_TRUE(bus->listen()) << "registered with the accessibility registry";
        settings = std::make_unique<Defaults>(folder.filePath(u"Altivarden.conf"_s));
        session = std::make_unique<AppModel>(secrets, *settings, DevSwitches());
        MacLoginView::Options options;
        options.hero = {};
        options.deviceTiming.pollInterval = std::chrono::milliseconds(50);
        view = std::make_unique<MacLoginView>(*session, *settings, options);
        ThemedRoot::apply(view.get(), Theme::light());
        view->resize(600, 760);
        view->toggleAdvanced();
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // The link asked of `base` with Return in the e-mail field, as the pilot does.
    bool askForLink(const QString& base)
    {
        view->findChild<QLineEdit*>(u"base"_s)->setText(base);
        auto* email = view->findChild<QLineEdit*>(u"email"_s);
        email->setText(u"pilot@example.com"_s);
        email->setFocus(Qt::OtherFocusReason);
        QProcess* process = TestSupport::sendSystemKeys({u"Return"_s}, 60, &keysOwner);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; });
    }
    QStringList said() const { return bus->names(u"showing"_s, u"notification"_s); }

    QTemporaryDir folder;
    MemorySecretStore secrets;
    std::unique_ptr<Defaults> settings;
    std::unique_ptr<AppModel> session;
    std::unique_ptr<MacLoginView> view;
    std::unique_ptr<AtspiEvents> bus;
    QObject keysOwner;
};

TEST_F(SignInOnTheBus, ARefusedRequestIsSaidAsItsFailureAndNeverAsAWait)
{
    // A port nothing listens on any more: the request is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString base = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();

    ASSERT_TRUE(askForLink(base));
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    const QString failure = *view->error();
    ASSERT_TRUE(waitUntil([&] { return said().contains(failure); })) << said().join(u" | "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return bus->settled(); }));
    for (const QString& words : said())
        EXPECT_FALSE(words.startsWith(u"Check your email"_s)) << "said before the failure: " << words.toStdString();
}

TEST_F(SignInOnTheBus, ARequestTheServerTookIsSaidAsTheWait)
{
    ScriptedServer server;
    ASSERT_TRUE(server.start());
    server.on(u"POST"_s, u"/api/auth/device/request"_s, ScriptedServer::Answer::json(R"({"secret":"s"})"));
    server.on(u"POST"_s, u"/api/auth/device/poll"_s, ScriptedServer::Answer::json(R"({"status":"pending"})"));

    ASSERT_TRUE(askForLink(server.baseUrl()));
    const QString wait =
        u"Check your email. Open the sign-in link we sent to pilot@example.com — this screen finishes by itself."_s;
    ASSERT_TRUE(waitUntil([&] { return said().contains(wait); })) << said().join(u" | "_s).toStdString();
    EXPECT_TRUE(view->waiting());
    view->cancelWaiting();
}

// The welcome panel's triple click has its keys: the panel is a Tab stop, and three quick presses of Space on it hide
// the way picker and the server (the keyboard goes to the e-mail field) or show them (it goes to the picker), so
// that the token and password ways are reached without the mouse.
TEST_F(SignInOnTheBus, ThreePressesOfSpaceOnTheWelcomePanelShowTheWaysToSignIn)
{
    ASSERT_TRUE(view->advanced());
    QWidget* welcome = view->welcome();
    auto* email = view->findChild<QLineEdit*>(u"email"_s);
    email->setFocus(Qt::OtherFocusReason);
    const auto keys = [&](const QStringList& names) {
        QProcess* process = TestSupport::sendSystemKeys(names, 60, &keysOwner);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; });
    };
    const auto focused = [&] {
        QStringList names;
        for (const AtspiEvents::Event& event : bus->with(u"focused"_s))
            names << event.name;
        return names;
    };
    // Back from the e-mail field to the panel at the top.
    for (int i = 0; i < 8 && !welcome->hasFocus(); ++i)
        ASSERT_TRUE(keys({u"shift+Tab"_s}));
    ASSERT_TRUE(welcome->hasFocus()) << "the welcome panel is a Tab stop";
    ASSERT_TRUE(waitUntil([&] { return focused().contains(u"Vistrane"_s); })) << focused().join(u" | "_s).toStdString();

    ASSERT_TRUE(keys({u"space"_s, u"space"_s, u"space"_s}));
    ASSERT_TRUE(waitUntil([&] { return !view->advanced(); }));
    EXPECT_TRUE(email->hasFocus());

    welcome->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(keys({u"space"_s, u"space"_s, u"space"_s}));
    ASSERT_TRUE(waitUntil([&] { return view->advanced(); }));
    ASSERT_TRUE(waitUntil([&] { return bus->names(u"focused"_s, u"radio button"_s).contains(u"Email"_s); }))
        << focused().join(u" | "_s).toStdString();

    // Presses apart are no run.
    welcome->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(keys({u"space"_s}));
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    }
    EXPECT_TRUE(view->advanced());
}

// What is typed into the token and password fields reaches a reader as stars, never as the characters, which a
// reader that echoes typing would speak aloud; the e-mail field's typing reaches it as typed.
TEST_F(SignInOnTheBus, TypingIntoASecretFieldIsToldAsStars)
{
    ASSERT_TRUE(bus->listenToTextChanges());
    view->setMode(MacLoginView::Mode::token);
    auto* token = view->findChild<QLineEdit*>(u"token"_s);
    token->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return token->hasFocus(); }));
    QProcess* typing = TestSupport::sendSystemKeys({u"s"_s, u"e"_s, u"c"_s, u"BackSpace"_s}, 60, &keysOwner);
    ASSERT_TRUE(waitUntil([&] { return typing->state() == QProcess::NotRunning && typing->exitCode() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return token->text() == u"se"_s && bus->textChanges.size() >= 4; }))
        << bus->textChanges.join(u" | "_s).toStdString();
    for (const QString& change : std::as_const(bus->textChanges)) {
        const QString carried = change.section(u':', 1);
        EXPECT_FALSE(carried.contains(u's') || carried.contains(u'e') || carried.contains(u'c'))
            << change.toStdString();
    }
    EXPECT_TRUE(bus->textChanges.contains(u"insert:*"_s)) << bus->textChanges.join(u" | "_s).toStdString();

    bus->textChanges.clear();
    view->setMode(MacLoginView::Mode::email);
    auto* email = view->findChild<QLineEdit*>(u"email"_s);
    email->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return email->hasFocus(); }));
    QProcess* more = TestSupport::sendSystemKeys({u"a"_s}, 60, &keysOwner);
    ASSERT_TRUE(waitUntil([&] { return more->state() == QProcess::NotRunning && more->exitCode() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return bus->textChanges.contains(u"insert:a"_s); }))
        << bus->textChanges.join(u" | "_s).toStdString();
}

} // namespace
