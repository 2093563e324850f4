// The import list across a sign-out and a sign-in, in the whole application, as the pilot does it.
#include "AppUnderTest.h"
#include "IssuedTokens.h"
#include "RealDialogs.h"
#include "RoadSteps.h"
#include "ingest/IngestItemRow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace RoadSteps;

namespace {

// What the import window lists, row by row: the flight and its state; empty while it shows no list.
QStringList listed(QWidget* window)
{
    QStringList rows;
    for (IngestItemRow* row : window->findChildren<IngestItemRow*>(u"ingestRow"_s)) {
        if (row->isVisible())
            rows << row->findChild<QLabel*>(u"rowId"_s)->text() + u": "_s +
                        row->findChild<QLabel*>(u"rowLabel"_s)->text();
    }
    return rows;
}

// Flights added from the card wait in the import window while the pilot signs out and signs in again, with the
// new token that the sign-in brings; once started, their import runs on across a sign-out; signed in to another
// account, the window lists none of them.
TEST(ImportAcrossSignInTest, TheQueueIsShownAgainAfterSigningInToTheSameAccount)
{
    TestSupport::AppOptions options;
    options.signedIn = false;
    options.requestLog = true;
    TestSupport::AppUnderTest app(options);
    ASSERT_EQ(app.error(), QString());
    TestSupport::IssuedTokens tokens(*app.server, *app.library);
    tokens.issue(app.token, 1);
    Road road(app);
    ASSERT_NO_FATAL_FAILURE(road.signInWithToken());

    menuBarItem(app.window, u"File"_s, u"Import Flights from SD Card…"_s);
    AuxiliaryWindow* window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        window = app.app().window(WindowID::ingest);
        return window && window->isVisible();
    }));
    click(waitShown<QPushButton>(window, u"emptyAddFolder"_s));
    ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), app.card()));
    ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    ASSERT_TRUE(waitShown<QPushButton>(window, u"readyStartButton"_s, 60s)) << "the flights scanned and ready";
    const QStringList queued = listed(window);
    ASSERT_EQ(queued.size(), 3) << queued.join(u", "_s).toStdString();
    const QString ready = waitShown<QLabel>(window, u"readyText"_s)->text();

    ASSERT_NO_FATAL_FAILURE(road.signOut());
    EXPECT_TRUE(waitShown<QWidget>(window, u"signedOutNotice"_s)) << "the import window's notice";

    // The library hands out a new token at this sign-in.
    app.token = u"second-sign-in-token"_s;
    tokens.issue(app.token, 1);
    ASSERT_NO_FATAL_FAILURE(road.signInWithToken());
    ASSERT_TRUE(waitShown<QPushButton>(window, u"readyStartButton"_s)) << "the list again";
    EXPECT_EQ(listed(window), queued);
    EXPECT_EQ(waitShown<QLabel>(window, u"readyText"_s)->text(), ready);

    // Started, the import goes on while the pilot is signed out, and the next sign-in shows where it got to.
    click(waitShown<QPushButton>(window, u"readyStartButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !listed(window).filter(u": Processing — "_s).isEmpty(); }, 60s))
        << listed(window).join(u", "_s).toStdString();
    ASSERT_NO_FATAL_FAILURE(road.signOut());
    EXPECT_TRUE(waitShown<QWidget>(window, u"signedOutNotice"_s));
    app.token = u"third-sign-in-token"_s;
    tokens.issue(app.token, 1);
    ASSERT_NO_FATAL_FAILURE(road.signInWithToken());
    ASSERT_TRUE(waitShown<QWidget>(window, u"finishedBanner"_s, 180s))
        << "the run went on: " << listed(window).join(u", "_s).toStdString();
    const QStringList done = listed(window);
    ASSERT_EQ(done.size(), 3);
    for (const QString& row : done)
        EXPECT_TRUE(row.contains(u": Done"_s)) << row.toStdString();

    ASSERT_NO_FATAL_FAILURE(road.signOut());
    app.token = u"another-pilots-token"_s;
    tokens.issue(app.token, 2);
    ASSERT_NO_FATAL_FAILURE(road.signInWithToken());
    auto* empty = waitShown<QLabel>(window, u"emptyTitle"_s);
    ASSERT_TRUE(empty) << "another account's import window lists none of it";
    EXPECT_EQ(empty->text(), u"No flights queued"_s);
    EXPECT_TRUE(listed(window).isEmpty());
}

} // namespace
