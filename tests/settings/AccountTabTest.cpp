/*
 * Tests the settings window's account tab against a scripted server, whose answer each test sets
 * per method and path before it signs in and shows the scene. One table test calls the text
 * formatters directly. The rest press the tab's buttons, switch tabs, activate windows or sign
 * out. They then wait on the model's flags (checking, refreshing, samplesBusy) before they read
 * row texts, visibility, colours and the server's request counts. An answer marked hold stays
 * unanswered until releaseAll, so a test can look at the tab while a request is still out.
 */
#include "Screenshots.h"
#include "SettingsTestSupport.h"
#include "WholeTexts.h"
#include "core/Messages.h"
#include "ingest/IngestTexts.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsText.h"

#include <QAccessible>
#include <QProgressBar>

using namespace SettingsTest;

namespace {

using Answer = ScriptedServer::Answer;

class AccountTabTest : public SettingsFixture {
protected:
    // Tests register a new answer for a method and path they already answered, part way through,
    // and expect the newest one to be served.
    void answer(const QString& method, const QString& path, const Answer& a) { server.on(method, path, a); }
    void answerLibrary(const QByteArray& body) { answer(u"GET"_s, u"/api/flights"_s, Answer::json(body)); }
    void answerSamples(const QByteArray& body) { answer(u"GET"_s, u"/api/samples"_s, Answer::json(body)); }

    // Runs the connection test and returns its text.
    QString testConnection()
    {
        // The wait is an EXPECT, not an ASSERT, so a check that never ends still returns whatever
        // text the result label holds.
        QTest::mouseClick(part<QPushButton>(u"testConnection"_s), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([this] { return !model().checking(); }));
        return text(u"checkResult"_s);
    }
    // The result's colour is read from the label's WindowText role, and tests compare it with
    // SettingsForm::success or failure for the same theme.
    QColor resultColour() const { return part(u"checkResult"_s)->palette().color(QPalette::WindowText); }
};

// The sizes use decimal units with rounding: 3500 bytes gives "4 KB", and 999,500 bytes rounds to
// 1000 KB, which shows as "1 MB" while 999,499 stays "999 KB". Zero gives "Zero KB" rather than "0
// bytes".
TEST(SettingsText, Figures)
{
    const struct {
        qint64 bytes;
        QString text;
    } sizes[] = {{0, u"Zero KB"_s},         {1, u"1 byte"_s},         {999, u"999 bytes"_s},
                 {1000, u"1 KB"_s},         {3500, u"4 KB"_s},        {999'499, u"999 KB"_s},
                 {999'500, u"1 MB"_s},      {1'550'000, u"1.6 MB"_s}, {12'345'678'901, u"12.35 GB"_s},
                 {2'000'000'000, u"2 GB"_s}};
    for (const auto& c : sizes)
        EXPECT_EQ(SettingsText::byteCount(c.bytes), c.text) << c.bytes;

    // Only a count of exactly 1 takes the singular "flight".
    EXPECT_EQ(SettingsText::libraryFlights(0), u"0 flights"_s);
    EXPECT_EQ(SettingsText::libraryFlights(1), u"1 flight"_s);
    EXPECT_EQ(SettingsText::libraryFlights(2), u"2 flights"_s);
    // Unlike libraryFlights, these two texts keep the plural even for a count of 1.
    EXPECT_EQ(SettingsText::connectionOK(1), u"OK — 1 flights"_s);
    EXPECT_EQ(SettingsText::removeSamplesButton(1), u"Remove 1 Sample Flights"_s);
    EXPECT_EQ(SettingsText::samples(2, 1'500'000), u"2 · 1.5 MB"_s);
    // The used amount has one decimal in the total's unit, and an amount over quota is printed
    // above the total as it is.
    EXPECT_EQ(IngestTexts::storageLabel(12'345'678'901, 50'000'000'000), u"12.3 of 50 GB"_s);
    EXPECT_EQ(IngestTexts::storageLabel(55'000'000'000, 50'000'000'000), u"55.0 of 50 GB"_s);
    // The fraction is clamped to 1.0: 55 of 50 gives 1.0, while 10 of 40 gives 0.25.
    EXPECT_DOUBLE_EQ(IngestTexts::storageFraction(55, 50), 1.0);
    EXPECT_DOUBLE_EQ(IngestTexts::storageFraction(10, 40), 0.25);
}

TEST_F(AccountTabTest, RowsFollowTheAnswers)
{
    // Only the lowercase plan "pro" shows as "Pro" with the badge; "Pro" and "PRO" show "Free". A
    // missing plan hides the plan row.
    const struct {
        const char* name;
        std::optional<QString> plan;
        QByteArray library;
        QByteArray samples;
        QString planText; // empty: no row
        bool badge;
        QString libraryText;
        QString storage;     // empty: no row
        QString samplesText; // empty: no row
        QString samplesButton;
    } cases[] = {
        {"pro, quota, samples", u"pro"_s, libraryAnswer(2, 50'000'000'000, 12'345'678'901),
         samplesAnswer(3, 1'500'000, 0), u"Pro"_s, true, u"2 flights"_s, u"12.3 of 50 GB"_s, u"3 · 1.5 MB"_s,
         u"Remove…"_s},
        {"Pro in capitals, one flight, no quota, removed samples",
         u"Pro"_s,
         libraryAnswer(1, std::nullopt),
         samplesAnswer(0, 0, 3),
         u"Free"_s,
         false,
         u"1 flight"_s,
         {},
         u"Removed"_s,
         u"Restore"_s},
        {"PRO, over quota, nothing to restore",
         u"PRO"_s,
         libraryAnswer(0, 50'000'000'000, 55'000'000'000),
         samplesAnswer(0, 0, 0),
         u"Free"_s,
         false,
         u"0 flights"_s,
         u"55.0 of 50 GB"_s,
         {},
         {}},
        {"no plan", std::nullopt, libraryAnswer(0, 0), samplesAnswer(0, 0, 0), {}, false, u"0 flights"_s, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three answers are set before signIn, because signing in reads the plan and showing
        // the scene fetches the rest.
        answer(u"GET"_s, u"/api/me"_s, Answer::json(meAnswer(c.plan)));
        answerLibrary(c.library);
        answerSamples(c.samples);
        signIn();
        // Waiting for the session's plan to match the case keeps the previous case's plan from
        // reaching the rows.
        ASSERT_TRUE(waitUntil([&] { return session->plan() == c.plan; }));
        showScene();
        ASSERT_TRUE(refreshed());
        EXPECT_EQ(text(u"server"_s), session->client()->baseString());
        EXPECT_EQ(text(u"email"_s), u"pilot@example.com"_s);
        EXPECT_EQ(shown(u"plan"_s), !c.planText.isEmpty());
        if (!c.planText.isEmpty()) {
            EXPECT_EQ(text(u"planText"_s), c.planText);
            EXPECT_EQ(shown(u"proBadge"_s), c.badge);
        }
        EXPECT_EQ(text(u"library"_s), c.libraryText);
        EXPECT_EQ(shown(u"storage"_s), !c.storage.isEmpty());
        if (!c.storage.isEmpty()) {
            EXPECT_EQ(text(u"storageText"_s), c.storage);
            const auto* gauge = part<QProgressBar>(u"storageGauge"_s);
            // The gauge is full exactly in the over-quota case, the only storage text starting
            // with "55".
            EXPECT_EQ(gauge->value() == gauge->maximum(), c.storage.startsWith(u"55"_s)) << "over quota is full";
            // Read when reached, not said as a progress bar's bare percentage as the figures come.
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(const_cast<QProgressBar*>(gauge));
            EXPECT_EQ(read->text(QAccessible::Name), u"Storage used, "_s + c.storage);
            EXPECT_NE(read->role(), QAccessible::ProgressBar);
        }
        EXPECT_EQ(shown(u"samples"_s), !c.samplesText.isEmpty());
        if (!c.samplesText.isEmpty()) {
            EXPECT_EQ(text(u"samplesText"_s), c.samplesText);
            EXPECT_EQ(part<QPushButton>(u"samplesButton"_s)->text(), c.samplesButton);
        }
        // The scene and session are dropped each round, so the next case starts from a fresh
        // sign-in and a new scene.
        scene.reset();
        session.reset();
    }
}

TEST_F(AccountTabTest, RefreshRunsEachTimeTheTabIsShownAndStopsWhenHidden)
{
    signIn();
    ASSERT_TRUE(waitUntil([&] { return session->plan().has_value(); }));
    // The held /api/me answer parks the refresh at its first request, so the rows can be checked
    // before any figure arrives.
    Answer held = Answer::json(meAnswer(u"pro"_s));
    held.hold = true;
    answer(u"GET"_s, u"/api/me"_s, held);
    showScene();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(text(u"email"_s), u"—"_s);
    EXPECT_FALSE(shown(u"library"_s));
    EXPECT_FALSE(shown(u"storage"_s));
    EXPECT_FALSE(shown(u"samples"_s));
    EXPECT_TRUE(shown(u"plan"_s)) << "the plan comes from the session at once";

    // Leaving the tab cancels the refresh. Email and library stay empty, and /api/flights is never
    // asked for.
    scene->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(refreshed());
    EXPECT_FALSE(model().email());
    EXPECT_FALSE(model().library());
    EXPECT_EQ(requestsTo(u"/api/flights"_s), 0) << "the requests after the cancelled one are not sent";
    server.releaseAll();

    // Coming back to the tab starts a new refresh. A count of one for flights and one for samples
    // shows that the cancelled refresh sent none of them.
    answer(u"GET"_s, u"/api/me"_s, Answer::json(meAnswer(u"pro"_s)));
    scene->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return model().samples().has_value(); }));
    EXPECT_EQ(text(u"email"_s), u"pilot@example.com"_s);
    EXPECT_EQ(requestsTo(u"/api/flights"_s), 1);
    EXPECT_EQ(requestsTo(u"/api/samples"_s), 1);
}

// Open behind another window and brought forward from the menu, the window shows the tab again without a show
// event: its activation refreshes the figures.
TEST_F(AccountTabTest, BroughtForwardWhileOpenBehindItRefreshes)
{
    signIn();
    answerLibrary(libraryAnswer(5, std::nullopt));
    answerSamples(samplesAnswer(2, 23'300'000, 0));
    showScene();
    scene->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.get()));
    ASSERT_TRUE(waitUntil([&] { return text(u"samplesText"_s) == u"2 · 23.3 MB"_s; }));
    EXPECT_EQ(text(u"library"_s), u"5 flights"_s);

    // A plain widget takes activation, so the scene is left open but behind.
    QWidget front;
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // New figures are set while the scene is behind, so the change from 5 to 4 flights and from 2
    // to 1 samples can only come from a refresh on activation.
    answerLibrary(libraryAnswer(4, std::nullopt));
    answerSamples(samplesAnswer(1, 11'600'000, 1));

    // What the menu's command does to a window that is already open.
    scene->show();
    scene->raise();
    scene->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.get()));
    EXPECT_TRUE(waitUntil([&] { return text(u"library"_s) == u"4 flights"_s; }));
    EXPECT_TRUE(waitUntil([&] { return text(u"samplesText"_s) == u"1 · 11.6 MB"_s; }));

    // Behind another tab, the account's figures are not asked for.
    scene->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(refreshed());
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // The count taken before reactivation must match the count after it, which proves that
    // activation with another tab current fetches nothing.
    const int asked = requestsTo(u"/api/flights"_s);
    scene->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.get()));
    EXPECT_EQ(requestsTo(u"/api/flights"_s), asked);
}

TEST_F(AccountTabTest, ConnectionTestTexts)
{
    signIn();
    showScene();
    ASSERT_TRUE(refreshed());
    // The expected colours are the dark theme's, which the scene shown with default arguments is
    // expected to use.
    const QColor green = SettingsForm::success(Theme::dark());
    const QColor red = SettingsForm::failure(Theme::dark());
    const struct {
        const char* name;
        Answer answer;
        QString text;
        QColor colour;
    } cases[] = {
        {"one flight", Answer::json(libraryAnswer(1, std::nullopt)), u"OK — 1 flights"_s, green},
        {"refused", Answer::withStatus(500), u"Server rejected the flight (500): GET /api/flights failed"_s, red},
        {"signed out on the server", Answer::withStatus(401), Messages::notSignedIn(), red},
        {"not a library", Answer::json("[1,2]"), u"Failed"_s, red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The library answer registered next is the one served; the empty one is replaced at once.
        answerLibrary({});
        answer(u"GET"_s, u"/api/flights"_s, c.answer);
        EXPECT_EQ(testConnection(), c.text);
        EXPECT_EQ(resultColour(), c.colour);
    }
    // Of the four cases only the first succeeded, and its one flight is what the library row still
    // shows.
    EXPECT_EQ(text(u"library"_s), u"1 flight"_s) << "a failed test keeps the library of the last success";

    // A held library answer keeps the test running, so the button's in-progress state and a second
    // press can be checked.
    Answer held = Answer::json(libraryAnswer(3, std::nullopt));
    held.hold = true;
    answer(u"GET"_s, u"/api/flights"_s, held);
    auto* button = part<QPushButton>(u"testConnection"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), u"Checking…"_s);
    EXPECT_TRUE(button->isEnabled()) << "it keeps the keyboard while it checks";
    EXPECT_EQ(text(u"checkResult"_s), u"Failed"_s) << "the last result stays until the test ends";
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // The request count taken while the test is held must not grow after the second press.
    const qsizetype asked = server.requests(u"GET"_s, u"/api/flights"_s).size();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests(u"GET"_s, u"/api/flights"_s).size(), asked) << "a press while it checks starts no test";
    EXPECT_TRUE(model().checking());
    // The tab is hidden while the test is still held, to show that the test finishes and sets its
    // result anyway.
    scene->tabs()->setCurrentIndex(2);
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !model().checking(); }));
    EXPECT_EQ(model().checkResult(), u"OK — 3 flights"_s) << "a test goes on while the tab is hidden";
    EXPECT_EQ(button->text(), u"Test Connection"_s);
}

TEST_F(AccountTabTest, SampleRemovalAsksPostsBeforeItsRefreshAndRestorationFailureShowsRed)
{
    // Both handlers share this flag, so the samples answer changes only after the remove POST has
    // arrived.
    bool removed = false;
    server.on(u"GET"_s, u"/api/samples"_s, [&](const ScriptedServer::Request&) {
        return Answer::json(removed ? samplesAnswer(0, 0, 1) : samplesAnswer(1, 2'500'000, 0));
    });
    server.on(u"POST"_s, u"/api/samples/remove"_s, [&](const ScriptedServer::Request&) {
        removed = true;
        return Answer::json("{}");
    });
    answer(u"POST"_s, u"/api/samples/restore"_s, Answer::withStatus(500));
    signIn();
    showScene();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(text(u"samplesText"_s), u"1 · 2.5 MB"_s);
    // Before any test has run, the connection button keeps its size hint's width.
    EXPECT_EQ(part<QPushButton>(u"testConnection"_s)->width(),
              part<QPushButton>(u"testConnection"_s)->sizeHint().width())
        << "not stretched across its row before the first test";
    const auto ink = [&](const QString& name) {
        return part<QPushButton>(name)->palette().color(QPalette::Active, QPalette::ButtonText);
    };
    EXPECT_EQ(ink(u"samplesButton"_s), Theme::dark().destructive) << "Remove…";
    EXPECT_EQ(ink(u"signOut"_s), Theme::dark().destructive);

    // Each samplesChanged notification records how many samples fetches had been made by then. A
    // result of {1} means one notification, sent after the POST and before the refresh's fetch.
    QList<int> samplesFetchesAtPost;
    QObject::connect(&NotificationHub::shared(), &NotificationHub::samplesChanged, scene.get(),
                     [&] { samplesFetchesAtPost << requestsTo(u"/api/samples"_s); });
    QTest::mouseClick(part<QPushButton>(u"samplesButton"_s), Qt::LeftButton);
    QMessageBox* box = account().confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Remove the sample flights?"_s);
    EXPECT_EQ(box->informativeText(),
              u"The demo flights from Vistrane — and any clips on them — are removed. Stories keep their finished "
              u"videos. You can restore the samples from here anytime."_s);
    auto* confirm = box->findChild<QPushButton*>(u"confirmRemove"_s);
    EXPECT_EQ(confirm->text(), u"Remove 1 Sample Flights"_s);
    confirm->click();
    // The model is busy as soon as the confirmation is pressed. A press on the still-enabled
    // button meanwhile opens no second confirmation.
    EXPECT_TRUE(model().samplesBusy());
    // It keeps the keyboard while the change runs; a press meanwhile starts nothing.
    EXPECT_TRUE(part<QPushButton>(u"samplesButton"_s)->isEnabled());
    QTest::mouseClick(part<QPushButton>(u"samplesButton"_s), Qt::LeftButton);
    EXPECT_FALSE(account().confirmation());
    ASSERT_TRUE(waitUntil([&] { return !model().samplesBusy(); }));
    EXPECT_EQ(server.requests(u"POST"_s, u"/api/samples/remove"_s).size(), 1);
    // Two samples fetches in all: the first refresh and the one after removal.
    EXPECT_EQ(samplesFetchesAtPost, QList<int>{1}) << "posted once, before the refresh";
    EXPECT_EQ(requestsTo(u"/api/samples"_s), 2);
    EXPECT_EQ(text(u"samplesText"_s), u"Removed"_s);
    EXPECT_EQ(part<QPushButton>(u"samplesButton"_s)->text(), u"Restore"_s);
    EXPECT_NE(ink(u"samplesButton"_s), Theme::dark().destructive);

    // Restore asks nothing; its failure takes the test's place in red and posts nothing.
    QTest::mouseClick(part<QPushButton>(u"samplesButton"_s), Qt::LeftButton);
    EXPECT_FALSE(account().confirmation());
    ASSERT_TRUE(waitUntil([&] { return !model().samplesBusy(); }));
    EXPECT_EQ(text(u"checkResult"_s), u"Couldn't restore the samples — try again"_s);
    EXPECT_EQ(resultColour(), SettingsForm::failure(Theme::dark()));
    EXPECT_EQ(samplesFetchesAtPost.size(), 1);
    EXPECT_EQ(text(u"samplesText"_s), u"Removed"_s);

    // A successful connection test overwrites the restore failure's text and colour.
    EXPECT_TRUE(testConnection().startsWith(u"OK — "_s)) << "a later test replaces the failure";
    EXPECT_EQ(resultColour(), SettingsForm::success(Theme::dark()));
}

// Nothing of a signed-out account stays on the tab: its rows go as before the first refresh, a refresh and a connection
// test still out with the old client fill none of them, and nothing more reaches the old server. The next sign-in's
// showing fills them again.
TEST_F(AccountTabTest, SignOutEmptiesTheAccountsRowsAndAsksTheOldServerNothingMore)
{
    answerLibrary(libraryAnswer(2, 50'000'000'000, 1'000'000'000));
    answerSamples(samplesAnswer(3, 1'500'000, 0));
    signIn();
    showScene();
    ASSERT_TRUE(refreshed());
    // The account page's address is the client's base address followed by /settings.html, and the
    // fixture collects it in openedUrls instead of opening it.
    part<QPushButton>(u"openAccountPage"_s)->click();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first().toString(), session->client()->baseString() + u"/settings.html"_s);
    ASSERT_TRUE(shown(u"storage"_s));
    ASSERT_TRUE(shown(u"samples"_s));

    // A refresh held at its first request, and a connection test held at its library request.
    Answer heldMe = Answer::json(meAnswer(u"pro"_s));
    heldMe.hold = true;
    answer(u"GET"_s, u"/api/me"_s, heldMe);
    Answer heldLibrary = Answer::json(libraryAnswer(7, std::nullopt));
    heldLibrary.hold = true;
    answer(u"GET"_s, u"/api/flights"_s, heldLibrary);
    // Switching away and back starts a refresh, which parks at /api/me. The connection test then
    // parks at /api/flights, so two requests are held when sign-out comes.
    scene->tabs()->setCurrentIndex(1);
    scene->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    QTest::mouseClick(part<QPushButton>(u"testConnection"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));

    // The request count at the moment of sign-out is the baseline: nothing after the click may add
    // to it.
    const int asked = server.requestCount();
    part<QPushButton>(u"signOut"_s)->click();
    EXPECT_FALSE(session->loggedIn());
    // The same checks run right after sign-out and again after the held answers are released, so
    // late answers cannot refill the rows.
    const auto signedOutRows = [&] {
        EXPECT_EQ(text(u"server"_s), u"—"_s) << "not the stand-in client's default address";
        EXPECT_EQ(text(u"email"_s), u"—"_s);
        EXPECT_FALSE(shown(u"plan"_s));
        EXPECT_FALSE(shown(u"library"_s));
        EXPECT_FALSE(shown(u"storage"_s));
        EXPECT_FALSE(shown(u"samples"_s)) << "no Remove… for a client that has signed out";
    };
    signedOutRows();
    server.releaseAll();
    // Both flags must clear before the checks, and the short extra wait gives any late answer time
    // to land.
    ASSERT_TRUE(waitUntil([&] { return !model().checking() && !model().refreshing(); }));
    QTest::qWait(100);
    signedOutRows();
    EXPECT_EQ(text(u"checkResult"_s), u"OK — 7 flights"_s) << "the test's own text stays, as it does across tabs";
    EXPECT_EQ(server.requestCount(), asked) << "nothing after the click";
    // A connection test started after sign-out sends nothing to this server.
    testConnection();
    EXPECT_EQ(server.requestCount(), asked) << "the signed-out session's client is not this server's";

    answer(u"GET"_s, u"/api/me"_s, Answer::json(meAnswer(u"pro"_s)));
    answerLibrary(libraryAnswer(2, 50'000'000'000, 1'000'000'000));
    // After signing in again, switching tabs forces a refresh. The samples answer is still the one
    // set at the start, so "3 · 1.5 MB" comes back.
    TestSupport::runTask(session->signIn(server.baseUrl(), u"t0ken"_s));
    ASSERT_TRUE(session->loggedIn());
    scene->tabs()->setCurrentIndex(1);
    scene->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return shown(u"samples"_s); }));
    EXPECT_EQ(text(u"samplesText"_s), u"3 · 1.5 MB"_s);
    EXPECT_EQ(text(u"email"_s), u"pilot@example.com"_s);
    EXPECT_EQ(text(u"server"_s), server.baseUrl());
    EXPECT_EQ(text(u"library"_s), u"2 flights"_s);
    EXPECT_TRUE(shown(u"storage"_s));
}

TEST_F(AccountTabTest, Screenshots)
{
    answerLibrary(libraryAnswer(12, 50'000'000'000, 12'345'678'901));
    answerSamples(samplesAnswer(4, 1'234'000'000, 0));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return session->plan().has_value(); }));
    const QStringList names{u"account"_s, u"import"_s, u"export"_s, u"appearance"_s};
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        // Only the account tab (index 0) waits for its refresh and runs a connection test, so its
        // screenshot includes the figures and a result.
        for (int i = 0; i < names.size(); ++i) {
            showScene(i, *theme);
            if (i == 0) {
                ASSERT_TRUE(refreshed());
                testConnection();
            }
            TestSupport::saveScreenshot(u"settings"_s, names.at(i), *scene, *theme, QSize(480, 520));
            // Every text whole at the Settings window's first size and at its smallest.
            for (const QSize size : {QSize(640, 480), QSize(480, 400)}) {
                scene->resize(size);
                // Events posted while the first call runs are handled by the second, so the
                // resized layout is settled before texts are checked.
                QApplication::processEvents();
                QApplication::processEvents();
                // cutTexts must return no text for any tab, theme or size. Each failure names the
                // tab and the window's width.
                EXPECT_EQ(TestSupport::cutTexts(*scene), QStringList()) << names.at(i).toStdString() << size.width();
            }
        }
    }
}

} // namespace
