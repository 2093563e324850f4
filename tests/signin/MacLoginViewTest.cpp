#include "AccessibleEvents.h"
#include "FakeOpener.h"
#include "LoginTestSupport.h"
#include "LoopbackPeers.h"
#include "QuickClicks.h"
#include "TabWalk.h"
#include "WholeTexts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

using namespace LoginTest;
using Mode = MacLoginView::Mode;

namespace {

class MacLoginViewTest : public LoginFixture {};

TEST_F(MacLoginViewTest, OpensOnTheEmailWayOrOnTheSavedPasswordSignIn)
{
    {
        // With no saved user and no last server, the view opens simple, in email mode, with the
        // address field hidden but filled with the build's default base, which the session's
        // client also uses.
        auto view = makeView();
        EXPECT_FALSE(view->advanced());
        EXPECT_EQ(view->mode(), Mode::email);
        EXPECT_FALSE(shown(*view, u"signInWith"_s));
        EXPECT_FALSE(shown(*view, u"base"_s));
        EXPECT_TRUE(shown(*view, u"email"_s));
        EXPECT_EQ(child(*view, u"base"_s)->text(), QStringLiteral(ALTIVARDEN_DEFAULT_BASE));
        EXPECT_EQ(session->client()->baseString(), QStringLiteral(ALTIVARDEN_DEFAULT_BASE));
        EXPECT_EQ(child<QPushButton>(*view, u"connectButton"_s)->text(), u"Email me a sign-in link"_s);
    }
    {
        // Signed out of another server: the link goes where the pilot was, and the address is in sight.
        settings->set(MacLoginView::lastBaseKey, u"https://lib.example.org/"_s);
        auto view = makeView();
        EXPECT_FALSE(view->advanced());
        EXPECT_EQ(view->mode(), Mode::email);
        EXPECT_TRUE(shown(*view, u"base"_s));
        EXPECT_EQ(child(*view, u"base"_s)->text(), u"https://lib.example.org/"_s);
    }
    // A saved user and base mark a returning password pilot: the view opens advanced, in password
    // mode, with the user filled in and the password empty.
    settings->set(u"user"_s, u"pilot"_s);
    settings->set(u"base"_s, u"https://lib.example.org/"_s);
    auto view = makeView();
    EXPECT_TRUE(view->advanced());
    EXPECT_EQ(view->mode(), Mode::password);
    EXPECT_TRUE(shown(*view, u"signInWith"_s));
    EXPECT_EQ(child(*view, u"user"_s)->text(), u"pilot"_s);
    EXPECT_EQ(child(*view, u"pass"_s)->text(), QString());
    EXPECT_EQ(child(*view, u"base"_s)->text(), u"https://lib.example.org/"_s);
    EXPECT_EQ(child<QPushButton>(*view, u"connectButton"_s)->text(), u"Connect"_s);
}

TEST_F(MacLoginViewTest, CanConnect)
{
    struct Case {
        Mode mode;
        QString base, email, token;
        bool expected;
    };
    // The e-mail passes with an @ anywhere in the text as typed, so " @ " passes and "ab" fails. A
    // token of tab, space and no-break space counts as blank. A base of only whitespace disables
    // every mode.
    const QList<Case> cases = {
        {Mode::email, u"http://h"_s, u"a@b"_s, {}, true},
        {Mode::email, u"http://h"_s, u"ab"_s, {}, false},
        {Mode::email, u"http://h"_s, u" @ "_s, {}, true}, // tested as typed
        {Mode::email, u" \t "_s, u"a@b"_s, {}, false},
        {Mode::token, u"http://h"_s, {}, u" t "_s, true},
        {Mode::token, u"http://h"_s, {}, u" \t\u00A0"_s, false},
        {Mode::token, u"  "_s, {}, u"t"_s, false},
        {Mode::password, u"http://h"_s, {}, {}, true}, // empty user name and password allowed
        {Mode::password, u"\t"_s, {}, {}, false},
    };
    auto view = makeView();
    // The view opens simple; one toggle makes it advanced before modes are switched.
    view->toggleAdvanced();
    for (const Case& c : cases) {
        SCOPED_TRACE((MacLoginView::rawValue(c.mode) + u" base="_s + c.base + u" email="_s + c.email).toStdString());
        view->setMode(c.mode);
        // All three fields are typed in every case, so a value left over from the previous case
        // cannot decide the result.
        type(*view, u"base"_s, c.base);
        type(*view, u"email"_s, c.email);
        type(*view, u"token"_s, c.token);
        EXPECT_EQ(view->canConnect(), c.expected);
        // The button's enabled state tracks canConnect on each change of mode or text.
        EXPECT_EQ(child<QPushButton>(*view, u"connectButton"_s)->isEnabled(), c.expected);
    }
}

TEST_F(MacLoginViewTest, ModesAndRawValues)
{
    // Each mode survives the round trip. Raw values are display strings such as "API token", and
    // "email" is not one of them, so they are not the enum's names.
    for (Mode mode : {Mode::email, Mode::token, Mode::password})
        EXPECT_EQ(MacLoginView::modeFromRaw(MacLoginView::rawValue(mode)), mode);
    EXPECT_EQ(MacLoginView::rawValue(Mode::token), u"API token"_s);
    EXPECT_EQ(MacLoginView::modeFromRaw(u"email"_s), std::nullopt);
}

TEST_F(MacLoginViewTest, TripleClickOnTheWelcomePanelTogglesAdvancedMode)
{
    settings->set(u"user"_s, u"pilot"_s);
    auto view = makeView();
    QWidget* card = view->welcome()->heroCard();
    // Each click `gap` ms after the last by the windowing system's clock, as a pilot's clicks arrive.
    const auto clicks = [&](int count, int gap) { TestSupport::clicksInARun(card, count, gap); };
    const int quick = 120;
    // Longer than the double-click interval, so a click this far from the one before starts a new
    // run.
    const int paused = QApplication::doubleClickInterval() + 50;
    ASSERT_TRUE(view->advanced()) << "a returning pilot's screen opens advanced";
    // A paused click, then one quick click, makes a run of only two, which leaves advanced as it
    // was.
    clicks(1, paused);
    clicks(1, quick);
    EXPECT_TRUE(view->advanced());
    // A busy machine handles the third click late; it was made in time, and it completes the run. It comes
    // through the hero card, which takes no clicks of its own.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    clicks(1, quick);
    // Leaving advanced falls back to email mode and hides the way picker and the address field.
    EXPECT_FALSE(view->advanced());
    EXPECT_EQ(view->mode(), Mode::email);
    EXPECT_FALSE(shown(*view, u"signInWith"_s));
    EXPECT_FALSE(shown(*view, u"base"_s));
    EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Clicks made apart are no run, however fast they are handled.
    clicks(1, paused);
    clicks(1, paused);
    clicks(1, paused);
    EXPECT_FALSE(view->advanced());
    clicks(1, paused);
    // A paused click followed by two quick ones makes a run of three: advanced comes back on, the
    // mode stays email, and the address now shows.
    clicks(2, quick);
    EXPECT_TRUE(view->advanced());
    EXPECT_EQ(view->mode(), Mode::email);
    EXPECT_TRUE(shown(*view, u"base"_s));
}

TEST_F(MacLoginViewTest, TokenSignInStoresTheTrimmedTokenAndShowsTheMainView)
{
    startSession();
    ScreenFactories screens = AppTest::placeholderFactories();
    // The sign-in factory builds the real view, so that the content can swap it for the main view
    // on sign-in; every other screen is a placeholder.
    screens.signIn = [&](const ScreenContext& c) { return new MacLoginView(c.session, *settings, quietOptions()); };
    ThemeManager themes(*settings);
    struct NoWindows : WindowCommands {
        // Window commands that do nothing, since no test here opens a window.
        void openWindow(WindowID) override {}
        void openSettings() override {}
    } windows;
    MainWindowContent content({*session, themes, windows}, screens);
    // A QPointer, because the content deletes the login view once signed in; the wait below checks
    // for that through !view.
    QPointer<MacLoginView> view = qobject_cast<MacLoginView*>(content.screen());
    ASSERT_TRUE(view);
    view->toggleAdvanced();
    view->setMode(Mode::token);
    const QString typedBase = u" \t"_s + standin.baseUrl() + u"/ "_s;
    type(*view, u"base"_s, typedBase);
    type(*view, u"token"_s, u"\tt0ken  "_s);
    child<QPushButton>(*view, u"connectButton"_s)->click();

    ASSERT_TRUE(waitUntil([&] { return session->loggedIn() && !view; }));
    EXPECT_EQ(content.screen()->objectName(), u"MacMainView"_s);
    EXPECT_EQ(settings->string(u"base"_s), standin.baseUrl() + u"/"_s);
    EXPECT_EQ(secrets.item(u"token"_s), u"t0ken"_s);
    // A token sign-in leaves no user name in the settings.
    EXPECT_FALSE(settings->contains(u"user"_s));
    // The stand-in takes the stored token.
    EXPECT_NO_THROW(TestSupport::runTask(session->client()->fetchManifest()));
}

TEST_F(MacLoginViewTest, PasswordSignInKeepsUserNameAndPasswordAsTyped)
{
    auto view = makeView();
    view->toggleAdvanced();
    view->setMode(Mode::password);
    type(*view, u"base"_s, standin.baseUrl());
    type(*view, u"user"_s, u" pilot\t"_s);
    type(*view, u"pass"_s, u" pw "_s);
    // While the keyring works, no second sign-in can start.
    secrets.setDelay(std::chrono::milliseconds(100));
    view->connectToServer();
    // Read right after connectToServer returns, while the 100 ms delay still holds the keyring
    // write.
    EXPECT_FALSE(child<QPushButton>(*view, u"connectButton"_s)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return session->loggedIn(); }));
    EXPECT_EQ(settings->string(u"user"_s), u" pilot\t"_s);
    EXPECT_EQ(secrets.item(u"pass"_s), u" pw "_s);
    // Password sign-in stores no token.
    EXPECT_EQ(secrets.item(u"token"_s), std::nullopt);
}

TEST_F(MacLoginViewTest, KeyringThatRefusesTheSecretShowsItsMessage)
{
    // Every write of the token item fails, so the view shows the store's message instead of
    // signing in and leaves the button enabled for another try.
    secrets.setRefusedWrites({u"token"_s});
    auto view = makeView();
    view->toggleAdvanced();
    view->setMode(Mode::token);
    type(*view, u"token"_s, u"t0ken"_s);
    view->connectToServer();
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    EXPECT_FALSE(session->loggedIn());
    EXPECT_TRUE(view->error()->contains(u"system keyring"_s));
    EXPECT_TRUE(shown(*view, u"loginError"_s));
    EXPECT_TRUE(child<QPushButton>(*view, u"connectButton"_s)->isEnabled());
    // Choosing another way clears the error.
    view->setMode(Mode::password);
    EXPECT_FALSE(view->error());
    EXPECT_FALSE(shown(*view, u"loginError"_s));
}

TEST_F(MacLoginViewTest, EmailedLinkSignInReachesTheMainView)
{
    startSession();
    ScreenFactories screens = AppTest::placeholderFactories();
    screens.signIn = [&](const ScreenContext& c) { return new MacLoginView(c.session, *settings, quietOptions()); };
    ThemeManager themes(*settings);
    struct NoWindows : WindowCommands {
        void openWindow(WindowID) override {}
        void openSettings() override {}
    } windows;
    MainWindowContent content({*session, themes, windows}, screens);
    auto* view = qobject_cast<MacLoginView*>(content.screen());
    ASSERT_TRUE(view);
    view->toggleAdvanced();
    type(*view, u"base"_s, standin.baseUrl() + u"/"_s);
    type(*view, u"email"_s, u" pilot@example.com "_s);
    view->connectToServer();
    // Waiting is already true when connectToServer returns, before any answer arrives.
    EXPECT_TRUE(view->waiting());
    ASSERT_TRUE(waitUntil([&] { return content.screen()->objectName() == u"MacMainView"_s; }));
    EXPECT_EQ(secrets.item(u"token"_s), u"t0ken"_s);
    EXPECT_EQ(settings->string(u"base"_s), standin.baseUrl() + u"/"_s);
    EXPECT_NO_THROW(TestSupport::runTask(session->client()->fetchManifest()));
}

// A server whose link is never opened, to watch the waiting state, polled every few milliseconds.
class WaitingTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        ASSERT_TRUE(pending.start());
        pending.on(u"POST"_s, u"/api/auth/device/request"_s, ScriptedServer::Answer::json(R"({"secret":"s"})"));
        pending.on(u"POST"_s, u"/api/auth/device/poll"_s, ScriptedServer::Answer::json(R"({"status":"pending"})"));
    }

    static MacLoginView::Options fastOptions()
    {
        MacLoginView::Options options = quietOptions();
        // Polls every 5 ms instead of the real spacing, so poll counts grow within moments.
        options.deviceTiming.pollInterval = std::chrono::milliseconds(5);
        return options;
    }

    // Started with the Return key in the e-mail field.
    std::unique_ptr<MacLoginView> startWaiting(MacLoginView::Options options = fastOptions())
    {
        auto view = makeView(std::move(options));
        view->toggleAdvanced();
        type(*view, u"base"_s, pending.baseUrl());
        // The leading space is kept on purpose: the request carries the address trimmed, while the
        // label shows it as typed.
        type(*view, u"email"_s, u" me@example.com"_s);
        // The view is kept off screen, so it is made the active window by hand for the key press
        // to reach the focused field.
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        child(*view, u"email"_s)->setFocus();
        QTest::keyClick(child(*view, u"email"_s), Qt::Key_Return);
        EXPECT_TRUE(view->waiting());
        return view;
    }

    int polls() const { return int(pending.requests(u"POST"_s, u"/api/auth/device/poll"_s).size()); }
    int polls(const QString& secret) const
    {
        int count = 0;
        // Polls are counted by the secret in their body, so the polls of different attempts on one
        // server can be told apart; each comparison adds 0 or 1.
        for (const ScriptedServer::Request& poll : pending.requests(u"POST"_s, u"/api/auth/device/poll"_s))
            count += QJsonDocument::fromJson(poll.body).object().value("secret"_L1).toString() == secret;
        return count;
    }

    // Polls with `secret` get `answer`, held until released; those of any other secret stay pending.
    void holdPolls(const QString& secret, ScriptedServer::Answer answer)
    {
        answer.hold = true;
        // Replaces the poll handler; the answer is captured with hold already set, so every poll
        // carrying secret is held until releaseAll.
        pending.on(u"POST"_s, u"/api/auth/device/poll"_s, [secret, answer](const ScriptedServer::Request& poll) {
            const bool held = QJsonDocument::fromJson(poll.body).object().value("secret"_L1).toString() == secret;
            return held ? answer : ScriptedServer::Answer::json(R"({"status":"pending"})");
        });
    }

    // Time enough for an attempt that should have ended to poll again: a second one, on the same interval, polls
    // three times meanwhile.
    void runAnotherAttempt()
    {
        // From here on, requests get the secret "other", so the new attempt's polls are counted
        // apart from those of the attempt under test.
        pending.on(u"POST"_s, u"/api/auth/device/request"_s, ScriptedServer::Answer::json(R"({"secret":"other"})"));
        const auto other = startWaiting();
        EXPECT_TRUE(waitUntil([&] { return polls(u"other"_s) >= 3; }));
    }

    ScriptedServer pending;
};

// What shows away from the focus is said: the wait for the e-mailed link once the keyboard is on Cancel, and a
// request that failed.
TEST_F(WaitingTest, TheWaitAndAFailedRequestAreSaid)
{
    TestSupport::AccessibleEvents events;
    auto view = startWaiting();
    ASSERT_TRUE(waitUntil([&] { return !events.announced.isEmpty(); })) << "said once the server took the request";
    // The double space is part of the text: the address is shown as typed, leading space included.
    EXPECT_EQ(events.announced,
              QStringList{u"Check your email. Open the sign-in link we sent to  me@example.com — this screen "
                          u"finishes by itself."_s});
    view->findChild<QAbstractButton*>(u"cancelButton"_s)->click();
    EXPECT_FALSE(view->waiting());

    events.clear();
    // A 500 on the link request makes this attempt fail; its error is announced, but the waiting
    // text is not.
    pending.on(u"POST"_s, u"/api/auth/device/request"_s, ScriptedServer::Answer::withStatus(500));
    child(*view, u"email"_s)->setFocus();
    QTest::keyClick(child(*view, u"email"_s), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    EXPECT_EQ(events.announced, QStringList{*view->error()})
        << "the screen waits as the request goes, but only its failure is said";
}

TEST_F(WaitingTest, WaitingStateAndCancel)
{
    holdPolls(u"s"_s, ScriptedServer::Answer::json(R"({"status":"pending"})"));
    auto view = startWaiting();
    // Once the first poll is held on the server, the attempt is surely in its waiting state.
    ASSERT_TRUE(waitUntil([&] { return pending.heldCount() == 1; }));
    EXPECT_TRUE(view->waiting());
    EXPECT_FALSE(shown(*view, u"connectButton"_s));
    EXPECT_TRUE(shown(*view, u"cancelButton"_s));
    EXPECT_FALSE(child(*view, u"email"_s)->isEnabled());
    EXPECT_FALSE(child(*view, u"base"_s)->isEnabled());
    // The way picker is disabled as well as the fields, so the mode cannot change mid-wait.
    EXPECT_FALSE(child<QWidget>(*view, u"signInWith"_s)->isEnabled());
    // The address goes out trimmed and shows as typed.
    const auto sent = pending.requests(u"POST"_s, u"/api/auth/device/request"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(0).body).object().value("email"_L1).toString(), u"me@example.com"_s);
    EXPECT_EQ(child<QLabel>(*view, u"waitingDetail"_s)->text(),
              u"Open the sign-in link we sent to  me@example.com — this screen finishes by itself."_s);
    // The hint shows without delay, since quietOptions sets its delay to zero.
    EXPECT_TRUE(waitUntil([&] { return view->findChild<LoginWaitingHint*>()->isTextVisible(); }));

    // Escape is the Cancel button's key.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    // Escape goes to whatever has the focus, which is Cancel after startWaiting, or else to the
    // view.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->waiting());
    EXPECT_FALSE(view->error());
    // When the wait ends the hint widget is removed, not just hidden.
    EXPECT_EQ(view->findChild<LoginWaitingHint*>(), nullptr);
    EXPECT_TRUE(shown(*view, u"connectButton"_s));
    // The held poll is released only after the cancel; with another attempt polling meanwhile,
    // secret s stays at its single poll and no error appears.
    pending.releaseAll();
    runAnotherAttempt();
    EXPECT_EQ(polls(u"s"_s), 1);
    EXPECT_FALSE(view->error());
}

// Return in the e-mail field hides the button and disables the field that had the keyboard: Cancel, which took the
// button's place, takes it, and gives it back to the field once the wait ends. It never lands on the website's link.
TEST_F(WaitingTest, TheKeyboardGoesToCancelAndBack)
{
    holdPolls(u"s"_s, ScriptedServer::Answer::json(R"({"status":"pending"})"));
    auto view = startWaiting();
    auto* cancel = child<QAbstractButton>(*view, u"cancelButton"_s);
    // Focus moved to Cancel because the field that had it was disabled.
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Escape);
    ASSERT_FALSE(view->waiting());
    EXPECT_EQ(QApplication::focusWidget(), child(*view, u"email"_s));
    pending.releaseAll();
}

// Cancel while the link's request is still on its way, then start again: nothing of the first attempt is left to
// wake up later.
TEST_F(WaitingTest, CancelWhileTheLinkIsRequested)
{
    // The link request itself is held, so the cancel comes before any secret is known.
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"secret":"s"})");
    held.hold = true;
    pending.on(u"POST"_s, u"/api/auth/device/request"_s, held);
    auto view = startWaiting();
    ASSERT_TRUE(waitUntil([&] { return pending.requests(u"POST"_s, u"/api/auth/device/request"_s).size() == 1; }));
    QTest::mouseClick(child<QAbstractButton>(*view, u"cancelButton"_s), Qt::LeftButton);
    EXPECT_FALSE(view->waiting());
    // The second attempt's answer and the hold on its polls are set before the first request is
    // released, so any poll made under the first secret would be counted as s.
    pending.on(u"POST"_s, u"/api/auth/device/request"_s, ScriptedServer::Answer::json(R"({"secret":"second"})"));
    holdPolls(u"second"_s, ScriptedServer::Answer::json(R"({"status":"pending"})"));
    pending.releaseAll();
    QTest::mouseClick(child<QAbstractButton>(*view, u"connectButton"_s), Qt::LeftButton);
    EXPECT_TRUE(view->waiting());
    // One held poll under the second secret proves the second attempt reached its waiting state.
    ASSERT_TRUE(waitUntil([&] { return polls(u"second"_s) == 1; })); // held on the server
    QTest::mouseClick(child<QAbstractButton>(*view, u"cancelButton"_s), Qt::LeftButton);
    pending.releaseAll();
    runAnotherAttempt();
    EXPECT_FALSE(view->waiting());
    EXPECT_FALSE(view->error());
    EXPECT_EQ(polls(u"second"_s), 1);
    EXPECT_EQ(polls(u"s"_s), 0); // the first link's secret, released after its cancel
}

// The screen scrolls rather than squeezes: every text whole while waiting, with an error, in every way of
// signing in, at the window's default size (less its menu bar) and at the screen's smallest.
TEST_F(WaitingTest, EveryTextIsWholeAtTheDefaultAndTheSmallestSize)
{
    auto view = startWaiting();
    ASSERT_TRUE(waitUntil([&] { return view->findChild<LoginWaitingHint*>()->isTextVisible(); }));
    QStringList texts;
    for (const QLabel* label : view->findChildren<QLabel*>())
        texts << label->text();
    // Two labels are expected to hold that account phrase while waiting.
    EXPECT_EQ(texts.filter(u"a Vistrane account"_s).size(), 2);
    const auto check = [&](const char* state) {
        for (const QSize size : {QSize(1200, 770), MacLoginView::smallestSize()}) {
            SCOPED_TRACE(std::string(state) + " at " + std::to_string(size.width()));
            view->resize(size);
            QApplication::processEvents();
            // Nothing may come back from cutTexts at either size.
            EXPECT_EQ(TestSupport::cutTexts(*view), QStringList());
        }
    };
    check("waiting");
    ASSERT_TRUE(waitUntil([&] { return polls() >= 1; }));
    // The wait is cancelled after at least one poll; then a base with a space in it fails at once,
    // leaving the error in place for the next check.
    view->cancelWaiting();
    type(*view, u"base"_s, u"http://bad host"_s);
    view->connectToServer();
    ASSERT_TRUE(waitUntil([&] { return !view->waiting() && view->error(); }));
    check("failed");
    for (const auto mode : {MacLoginView::Mode::token, MacLoginView::Mode::password}) {
        // Switching mode clears the error, as the keyring test shows, so these checks cover the
        // token and password layouts without it.
        view->setMode(mode);
        check("another way");
    }
}

TEST_F(WaitingTest, HintWaitsItsDelay)
{
    MacLoginView::Options options = quietOptions();
    // A 75 s delay: the hint widget exists while waiting, but its text stays hidden 50 ms in.
    options.hintDelay = std::chrono::milliseconds(75'000);
    auto view = startWaiting(options);
    QTest::qWait(50); // a hint that must not show: no event to wait for
    EXPECT_FALSE(view->findChild<LoginWaitingHint*>()->isTextVisible());
}

TEST_F(WaitingTest, ClosingTheScreenWhileWaitingSignsNobodyIn)
{
    // The held poll answers ok with a token; the view is destroyed before the release, so that
    // answer comes back with no view to take it.
    holdPolls(u"s"_s, ScriptedServer::Answer::json(R"({"status":"ok","token":"t"})"));
    auto view = startWaiting();
    ASSERT_TRUE(waitUntil([&] { return pending.heldCount() == 1; }));
    view.reset();
    pending.releaseAll();
    runAnotherAttempt();
    EXPECT_EQ(polls(u"s"_s), 1);
    EXPECT_FALSE(session->loggedIn());
    EXPECT_FALSE(secrets.item(u"token"_s));
}

// The texts of the device sign-in stand as they are; a server that cannot be talked to is said in the pilot's words,
// never in Qt's ("Connection refused", "SSL handshake failed: The certificate is self-signed, and untrusted").
TEST_F(MacLoginViewTest, EmailFailuresShowTheirText)
{
    struct Case {
        QString base;
        QString message;
    };
    ScriptedServer refusing;
    ASSERT_TRUE(refusing.start()); // answers 404: no device sign-in
    TestSupport::TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    const QString selfSigned = authority.issue(u"localhost"_s, true);
    ASSERT_FALSE(selfSigned.isEmpty()) << authority.error().toStdString();
    // A local TLS peer whose certificate is self-signed; the key sits beside the certificate, with
    // .key in place of its four-character ending.
    TestSupport::PeerProcess tls(u"video-peer.py"_s, {u"--file"_s, selfSigned, u"--cert"_s, selfSigned, u"--key"_s,
                                                      selfSigned.chopped(4) + u".key"_s});
    ASSERT_TRUE(tls.started());
    quint16 closed = 0;
    {
        // Binds a free local port and closes it at the end of the block, so that connecting there
        // is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    // The unsupported text passes through as the login gives it, a base that forms no URL gives
    // "Server returned 0.", and refused or untrusted connections get the view's own wording.
    const QList<Case> cases = {
        {refusing.baseUrl(),
         u"This server doesn't support email sign-in — use Password (classic box) or paste an API token."_s},
        {u"http://bad host"_s, u"Server returned 0."_s},
        {u"http://127.0.0.1:%1"_s.arg(closed), u"The library could not be reached."_s},
        {u"https://localhost:%1"_s.arg(tls.port()), u"The library’s certificate could not be trusted."_s},
    };
    auto view = makeView();
    view->toggleAdvanced();
    // The e-mail is typed once and kept; only the base changes from case to case.
    type(*view, u"email"_s, u"a@b.c"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        type(*view, u"base"_s, c.base);
        view->connectToServer();
        ASSERT_TRUE(waitUntil([&] { return !view->waiting(); }));
        EXPECT_EQ(view->error(), c.message);
        EXPECT_EQ(child<QLabel>(*view, u"loginError"_s)->text(), c.message);
    }
    EXPECT_FALSE(session->loggedIn());
}

TEST_F(MacLoginViewTest, PlainHttpToAnotherHostShowsAWarning)
{
    auto view = makeView();
    view->toggleAdvanced();
    // Plain http is flagged for any host except loopback names and addresses; the spaced private
    // address shows that the text is trimmed before it is judged.
    const QList<std::pair<QString, bool>> cases = {
        {u"http://library.example.org"_s, true},   {u" http://192.168.1.20:8787/ "_s, true},
        {u"https://library.example.org"_s, false}, {u"http://127.0.0.1:8787"_s, false},
        {u"http://localhost:8787"_s, false},       {u"http://[::1]:8787"_s, false},
    };
    for (const auto& [base, warned] : cases) {
        SCOPED_TRACE(base.toStdString());
        type(*view, u"base"_s, base);
        EXPECT_EQ(shown(*view, u"insecureWarning"_s), warned);
    }
}

TEST(LoginLearnMoreTest, LinksOnlyToTrimmedWebAddresses)
{
    // Blank, file, javascript and unparsable addresses give no link and hide the label; web
    // addresses are trimmed and then linked.
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {u" \t "_s, std::nullopt},
        {u"  https://lib.example.org/ "_s, u"https://lib.example.org/"_s},
        {u"http://127.0.0.1:8787"_s, u"http://127.0.0.1:8787"_s},
        {u"file:///etc/passwd"_s, std::nullopt},
        {u"javascript:alert(1)"_s, std::nullopt},
        {u"http://bad host"_s, std::nullopt},
    };
    for (const auto& [base, target] : cases) {
        SCOPED_TRACE(base.toStdString());
        LoginLearnMore box(base);
        EXPECT_EQ(box.linkTarget() ? std::optional(box.linkTarget()->toString()) : std::nullopt, target);
        EXPECT_EQ(box.findChild<QLabel*>(u"visitWebsite"_s)->isVisibleTo(&box), target.has_value());
    }
}

// "Visit the website" is a link to screen readers: named by its text, a focus stop, and pressing it opens the site as
// a click does.
TEST(LoginLearnMoreTest, TheWebsiteIsALinkToScreenReaders)
{
    // FakeOpener collects the addresses handed over to be opened, read back through given().
    TestSupport::FakeOpener opener(0);
    LoginLearnMore box(u"https://lib.example.org/"_s);
    box.show();
    QSignalSpy opened(&box, &LoginLearnMore::websiteOpened);
    auto* label = box.findChild<QLabel*>(u"visitWebsite"_s);
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(label);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), u"Visit the website"_s);
    EXPECT_TRUE(link->state().focusable);
    ASSERT_TRUE(link->actionInterface());
    ASSERT_EQ(link->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // The press action emits websiteOpened with the URL, and the opener then receives the same
    // address.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_EQ(opened.first().first().toUrl(), QUrl(u"https://lib.example.org/"_s));
    EXPECT_TRUE(waitUntil([&] { return opener.given() == QStringList{u"https://lib.example.org/"_s}; }))
        << opener.given().join(u"; "_s).toStdString();
}

// By keys the link is one stop on the way: Tab reaches it and goes on past it, Shift+Tab leaves it backwards (a
// label's own keyboard links held Shift+Tab there for good), and Return or Space opens the site.
TEST(LoginLearnMoreTest, TheWebsiteLinkIsOneTabStopThatReturnAndSpaceOpen)
{
    TestSupport::FakeOpener opener(0);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* box = new LoginLearnMore(u"https://lib.example.org/"_s, &window);
    auto* after = new QLineEdit(&window);
    for (QWidget* each : {static_cast<QWidget*>(before), static_cast<QWidget*>(box), static_cast<QWidget*>(after)})
        column->addWidget(each);
    // Real activation is needed for Tab and Backtab to move the focus between the widgets.
    ASSERT_TRUE(TestSupport::activate(&window));
    auto* link = box->findChild<QLabel*>(u"visitWebsite"_s);
    before->setFocus(Qt::TabFocusReason);

    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "one press past the link";
    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before) << "Shift+Tab leaves the link";

    QSignalSpy opened(box, &LoginLearnMore::websiteOpened);
    // Both keys open the site, so two signals and two opened addresses are expected.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, key);
    }
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(waitUntil([&] { return opener.given().size() == 2; })) << opener.given().join(u"; "_s).toStdString();
}

} // namespace
