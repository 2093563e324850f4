// Signing out ends the account everywhere, in the whole application: every window of it closes or shows the sign-in
// screen, and nothing reaches the library with the account's token after the click.
#include "AppUnderTest.h"
#include "RealMenus.h"
#include "RunTask.h"
#include "app/MainWindowContent.h"
#include "clips/ClipLightboxView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "platform/BlockedCloseRequests.h"
#include "player/FlightPlayerView.h"
#include "shell/MacMainView.h"
#include "shell/SectionTabBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

namespace {

// At most 32 KB of the range asked, as a server that answers shorter ranges than asked: a reader asks again and again
// as long as it reads.
ScriptedServer::Answer piece(const QString& path, const QString& range)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ScriptedServer::Answer::withStatus(404);
    static const QRegularExpression asked(u"^bytes=(\\d+)-(\\d*)$"_s);
    const QRegularExpressionMatch match = asked.match(range);
    const qint64 total = file.size();
    const qint64 first = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    ScriptedServer::Answer answer;
    answer.contentType = u"video/mp4"_s;
    answer.headers.insert(u"Accept-Ranges"_s, u"bytes"_s);
    if (first >= total) {
        answer.status = 416;
        answer.headers.insert(u"Content-Range"_s, u"bytes */%1"_s.arg(total));
        return answer;
    }
    qint64 last = std::min(first + 32 * 1024, total) - 1;
    if (!match.captured(2).isEmpty())
        last = std::min(last, match.captured(2).toLongLong());
    file.seek(first);
    answer.status = 206;
    answer.body = file.read(last - first + 1);
    answer.headers.insert(u"Content-Range"_s, u"bytes %1-%2/%3"_s.arg(first).arg(last).arg(total));
    return answer;
}

TestSupport::AppOptions loggedRequests()
{
    TestSupport::AppOptions options;
    options.requestLog = true;
    return options;
}

class SignOutEverywhere : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.error(), QString());
        // Every video of the library a piece at a time, held back on demand.
        const QDir flights(app.root() + u"/flights"_s);
        for (const QString& id : flights.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& file : QDir(flights.filePath(id)).entryList({u"*.mp4"_s}, QDir::Files)) {
                const QString path = QDir(flights.filePath(id)).filePath(file);
                app.server->on(u"GET"_s, u"/flights/"_s + id + u'/' + file,
                               [this, path](const ScriptedServer::Request& r) {
                                   ScriptedServer::Answer answer = piece(path, r.header(u"Range"_s));
                                   answer.hold = holding.load();
                                   return answer;
                               });
            }
        }
        app.window->resize(1200, 800);
        app.window->show();
        ASSERT_TRUE(waitUntil([&] { return main(app.window) != nullptr; }, 30s));
    }

    static MacMainView* main(MainWindow* window) { return window->findChild<MacMainView*>(); }

    // A clip of the Clips section in its lightbox over `window`.
    QPointer<ClipLightboxView> openLightbox(MainWindow* window)
    {
        MacMainView* view = main(window);
        QTest::mouseClick(view->sectionBar()->tab(AppSection::clips), Qt::LeftButton);
        ClipsBrowserView* clips = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                clips = qobject_cast<ClipsBrowserView*>(view->sectionContent());
                return clips && !clips->store().loading() && clips->grid()->tileCount(0) > 0;
            },
            60s));
        if (!clips)
            return nullptr;
        QTest::mouseClick(clips->grid()->viewport(), Qt::LeftButton, {},
                          clips->grid()->tileRect({0, 0}).center().toPoint());
        QPointer<ClipLightboxView> lightbox;
        EXPECT_TRUE(waitUntil([&] { return (lightbox = window->findChild<ClipLightboxView*>()) != nullptr; }));
        return lightbox;
    }

    // The first flight of the gallery in its player.
    static bool openFlight(MainWindow* window)
    {
        auto* gallery = qobject_cast<MacGalleryView*>(main(window)->sectionContent());
        if (!gallery ||
            !waitUntil([&] { return !gallery->model().loading() && !gallery->model().flights().isEmpty(); }, 30s))
            return false;
        gallery->model().open(gallery->model().flights().first());
        return qobject_cast<FlightPlayerView*>(gallery->destination()) != nullptr;
    }

    // Returns once a reader waits on a held video answer and nothing else has been asked for a while, so that no
    // request of the account is on its way when the pilot signs out.
    bool quiet()
    {
        qsizetype seen = -1;
        QElapsedTimer since;
        return waitUntil(
            [&] {
                const qsizetype now = app.server->requests().size();
                if (now != seen || app.server->heldCount() == 0) {
                    seen = now;
                    since.start();
                }
                return since.elapsed() >= 300;
            },
            30s);
    }

    // Signs out by `click`, then lets the held answers go while the application's loop stands still, as a busy one
    // does: what the sign-out left for later is still there, and the readers' threads run on. The requests that
    // reached the library with the account's token after the click.
    QList<ScriptedServer::Request> signOut(const std::function<void()>& click)
    {
        const qsizetype before = app.server->requests().size();
        click();
        holding = false;
        app.server->releaseAll();
        std::this_thread::sleep_for(400ms);
        QTest::qWait(600);
        QList<ScriptedServer::Request> after;
        for (const ScriptedServer::Request& request : app.server->requests().mid(before)) {
            if (request.header(u"Authorization"_s) == u"Bearer "_s + app.token)
                after.append(request);
        }
        return after;
    }

    // Settings is opened first, since its account tab asks the library for the account as it shows.
    QPushButton* settingsSignOut()
    {
        app.app().openSettings();
        return app.app().settingsWindow()->findChild<QPushButton*>(u"signOut"_s);
    }

    // Every main window shows the sign-in screen, with nothing over it.
    void expectSignInEverywhere()
    {
        for (MainWindow* window : app.app().mainWindows()) {
            EXPECT_EQ(window->content()->route().kind, MainRoute::Kind::signIn);
            EXPECT_EQ(BlockedCloseRequests::sheetsOver(window), QList<QWidget*>());
        }
    }

    static std::string paths(const QList<ScriptedServer::Request>& requests)
    {
        QStringList out;
        for (const ScriptedServer::Request& request : requests)
            out.append(request.method + u' ' + request.path);
        return out.join(u", "_s).toStdString();
    }

    TestSupport::AppUnderTest app{loggedRequests()};
    std::atomic<bool> holding{false};
};

// Signed out with a clip's lightbox playing, in another main window (Ctrl+N) from the first one's account menu, and in
// the same window from Settings: the lightbox closes with the account, and its reads end with the click.
TEST_F(SignOutEverywhere, ALightboxInAnotherOrTheSameWindowEndsWithTheAccount)
{
    for (const bool sameWindow : {false, true}) {
        SCOPED_TRACE(sameWindow ? "same window, from Settings" : "another window, from the account menu");
        if (!app.shell->session().loggedIn()) {
            TestSupport::runTask(app.shell->session().signIn(app.base, app.token));
            ASSERT_TRUE(waitUntil([&] { return main(app.window) != nullptr; }, 30s));
        }
        MainWindow* other = sameWindow ? app.window : app.app().newMainWindow();
        ASSERT_TRUE(waitUntil([&] { return main(other) != nullptr; }, 30s));
        QPushButton* settings = sameWindow ? settingsSignOut() : nullptr;
        holding = true;
        const QPointer<ClipLightboxView> lightbox = openLightbox(other);
        ASSERT_TRUE(lightbox);
        ASSERT_TRUE(quiet());

        const QList<ScriptedServer::Request> late = signOut([&] {
            if (settings) {
                QTest::mouseClick(settings, Qt::LeftButton);
                return;
            }
            auto* account = app.window->findChild<QToolButton*>(u"accountMenu"_s);
            ASSERT_TRUE(account && account->menu());
            ASSERT_TRUE(TestSupport::chooseFromButtonMenu(account, account->menu(), u"Sign Out"_s));
        });
        EXPECT_TRUE(!lightbox || !lightbox->isVisible());
        expectSignInEverywhere();
        EXPECT_EQ(paths(late), "") << "asked with the old token after the click";
    }
}

// Signed out while a flight plays: its player's reads end with the click, before the player itself goes.
TEST_F(SignOutEverywhere, AFlightPlayingAsksNothingMoreAfterTheClick)
{
    QPushButton* settings = settingsSignOut();
    ASSERT_TRUE(settings);
    holding = true;
    ASSERT_TRUE(openFlight(app.window));
    ASSERT_TRUE(quiet());
    const QList<ScriptedServer::Request> late = signOut([&] { QTest::mouseClick(settings, Qt::LeftButton); });
    expectSignInEverywhere();
    EXPECT_EQ(paths(late), "") << "asked with the old token after the click";
}

} // namespace
