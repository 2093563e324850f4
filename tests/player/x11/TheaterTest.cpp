#include "player/Theater.h"
#include "SignInDesk.h"
#include "TheaterFixture.h"
#include "WindowSystemInput.h"
#include "theater/TheaterEntry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

namespace {

using TheaterTest::flightId;

// The theater as the program meets it: a widget of the library, whose parts are found by Qt's classes and their
// names, since the library exports nothing but its entry.
QWebEngineView* webView(const QWidget& theater)
{
    return theater.findChild<QWebEngineView*>(u"theaterWebView"_s);
}

QAbstractButton* closeButton(const QWidget& theater)
{
    return theater.findChild<QAbstractButton*>(u"theaterClose"_s);
}

QWidget* failureView(const QWidget& theater)
{
    return theater.findChild<QWidget*>(u"theaterFailure"_s);
}

// The width of the page's vertical scroll bar, once the page has one; 0 when it has none within the wait.
int pageScrollBarWidth(const QWidget& theater)
{
    int bar = 0;
    waitUntil([&] {
        bool answered = false;
        webView(theater)->page()->runJavaScript(u"window.innerWidth - document.documentElement.clientWidth"_s,
                                                [&](const QVariant& width) {
                                                    bar = width.toInt();
                                                    answered = true;
                                                });
        return waitUntil([&] { return answered; }) && bar > 0;
    });
    return bar;
}

bool failed(const QWidget& theater)
{
    return theater.property("failed").toBool();
}

class Theater : public TheaterTest::TokenLibrary {
protected:
    std::unique_ptr<QWidget> open(std::shared_ptr<const APIClient> with)
    {
        std::unique_ptr<QWidget> theater(altivardenTheaterView(theaterInterfaceVersion, flightId,
                                                               makeTheaterHost(std::move(with)), [this] { ++closes; }));
        theater->resize(1000, 640);
        theater->show();
        return theater;
    }

    // Waits for the page to finish loading and returns its title.
    static QString loadedTitle(const QWidget& theater)
    {
        if (!waitUntil(
                [&] {
                    return webView(theater) && !webView(theater)->title().isEmpty() &&
                           !webView(theater)->title().startsWith(u"127.0.0.1"_s);
                },
                std::chrono::seconds(30)))
            return {};
        return webView(theater)->title();
    }

    // The theater of a sheet, once the sheet has shown its loading state and made it.
    static QWidget* theaterIn(QDialog& sheet)
    {
        QWidget* theater = nullptr;
        (void)waitUntil([&] { return (theater = sheet.findChild<QWidget*>(u"MacTheaterView"_s)) != nullptr; });
        return theater;
    }

    int closes = 0;
};

TEST_F(Theater, PageIsOpenedWithTheSessionCookie)
{
    const auto theater = open(client());
    EXPECT_EQ(loadedTitle(*theater), u"Lake Bled"_s) << "the signed-in page, not the sign-in notice";
    ASSERT_EQ(server->requests(u"POST"_s, u"/api/auth/session"_s).size(), 1);
    ASSERT_FALSE(pageRequests().isEmpty());
    const ScriptedServer::Request page = pageRequests().first();
    EXPECT_EQ(page.query, u"id="_s + flightId);
    EXPECT_TRUE(page.header(u"cookie"_s).contains(SignInDesk::cookieName() + u'='));
    EXPECT_FALSE(page.hasHeader(u"authorization"_s)) << "the page gets the cookie, never the token";
    EXPECT_TRUE(closeButton(*theater)->isVisible());
    EXPECT_FALSE(failed(*theater));
}

TEST_F(Theater, WithoutATokenThePageLoadsWithoutCookie)
{
    const auto theater = open(APIClient::make(server->baseUrl(), u"Basic dTpw"_s));
    EXPECT_EQ(loadedTitle(*theater), u"Sign in"_s) << "the server's own answer, shown as it is";
    EXPECT_TRUE(server->requests(u"POST"_s, u"/api/auth/session"_s).isEmpty());
    EXPECT_FALSE(failed(*theater)) << "an error status is still a page";
}

TEST_F(Theater, LinkClickClosesWithoutNavigating)
{
    const auto theater = open(client());
    ASSERT_EQ(loadedTitle(*theater), u"Lake Bled"_s);
    webView(*theater)->page()->runJavaScript(u"document.querySelector('a').click()"_s);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    QTest::qWait(300); // a navigation that must not come: no event to wait for
    EXPECT_TRUE(server->requests(u"GET"_s, u"/settings.html"_s).isEmpty());
    EXPECT_FALSE(failed(*theater)) << "the refused navigation is no failure";
}

TEST_F(Theater, MainFrameStaysOnTheServersOrigin)
{
    const auto theater = open(client());
    ASSERT_EQ(loadedTitle(*theater), u"Lake Bled"_s);
    const auto submitTo = [&](const QString& action) {
        webView(*theater)->page()->runJavaScript(
            u"{ const f = document.createElement('form'); f.method = 'get'; f.action = '%1';"
            u" document.body.appendChild(f); f.submit(); }"_s.arg(action));
    };
    submitTo(u"http://127.0.0.2:9/elsewhere"_s);
    QTest::qWait(800); // a navigation that must not come: no event to wait for
    EXPECT_EQ(webView(*theater)->url().host(), u"127.0.0.1"_s);
    EXPECT_FALSE(failed(*theater)) << "a refused navigation is no failure";

    submitTo(u"/settings.html"_s);
    ASSERT_TRUE(waitUntil([&] { return webView(*theater)->url().path() == u"/settings.html"_s; }));
    EXPECT_EQ(closes, 0) << "a navigation that is no link click stays in the theater";
}

TEST_F(Theater, UnreachableServerShowsTheFailureView)
{
    const auto theater = open(APIClient::make(u"http://127.0.0.1:9"_s, u"Bearer T0ken"_s));
    ASSERT_TRUE(waitUntil([&] { return failed(*theater); }, std::chrono::seconds(30)));
    EXPECT_TRUE(failureView(*theater)->isVisible());
    const auto texts = failureView(*theater)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QLabel* l) { return l->text() == u"Couldn’t load the 3D theater."_s; }));
    EXPECT_TRUE(closeButton(*theater)->isVisible());
    const QPoint corner = closeButton(*theater)->geometry().center();
    EXPECT_EQ(theater->childAt(corner), closeButton(*theater)) << "the close button stays on top";
    failureView(*theater)->findChild<QAbstractButton*>(u"theaterFailureClose"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
}

TEST_F(Theater, SheetClosesOnEscapeAndTakesTheCookieWithIt)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    QPointer<QDialog> sheet = presentTheater(&host, flightId, client());
    QWidget* theater = theaterIn(*sheet);
    ASSERT_TRUE(theater);
    ASSERT_EQ(loadedTitle(*theater), u"Lake Bled"_s);
    QPointer<QWebEngineProfile> profile = webView(*theater)->page()->profile();
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->isOffTheRecord());
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.data(), Qt::Key_Escape);
    // Closed from outside any event loop (as here, when no control has the focus) the sheet goes at the next
    // turn of the application's own loop, which a test does not run.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull() && profile.isNull();
    }));
}

// Closing the sheet cancels the session cookie's request, and the cancelled request resumes the load at once,
// inside the theater's destructor: the load must not build the page on a theater that is going.
TEST_F(Theater, SheetClosedWhileTheSessionCookieIsOnTheWayGoesQuietly)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"cookie":"s","token":"t","maxAge":60})");
    held.hold = true;
    server->on(u"POST"_s, u"/api/auth/session"_s, held);
    QWidget host;
    host.resize(1200, 800);
    host.show();
    QPointer<QDialog> sheet = presentTheater(&host, flightId, client());
    ASSERT_TRUE(waitUntil([&] { return !server->requests(u"POST"_s, u"/api/auth/session"_s).isEmpty(); }));
    QWidget* theater = theaterIn(*sheet);
    ASSERT_TRUE(theater);
    EXPECT_FALSE(webView(*theater));
    QTest::keyClick(sheet.data(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete sheet.data(); // gone with its window at the latest
    server->releaseAll();
}

// The sheet shows the theater's loading state from the first moment, and its window stays the same one when the
// page comes: a window made again would stand empty meanwhile.
TEST_F(Theater, SheetShowsItsLoadingStateAtOnceAndKeepsItsWindow)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    QPointer<QDialog> sheet = presentTheater(&host, flightId, client());
    ASSERT_TRUE(sheet->findChild<QWidget*>(u"theaterFrame"_s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const WId native = sheet->winId();
    const QImage first = sheet->grab().toImage();
    EXPECT_EQ(first.pixelColor(QPoint(20, first.height() - 20) * first.devicePixelRatio()), QColor(theaterBackground));
    QWidget* theater = theaterIn(*sheet);
    ASSERT_TRUE(theater);
    ASSERT_EQ(loadedTitle(*theater), u"Lake Bled"_s);
    EXPECT_TRUE(waitUntil([&] { return webView(*theater)->isVisible(); }));
    EXPECT_EQ(sheet->winId(), native);

    // The close button is named apart from the close link the page may hold.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(closeButton(*theater))->text(QAccessible::Name),
              u"Close 3D theater"_s);
    sheet->close();
}

// Before anything of the theater has loaded, its close button and Esc close the sheet.
TEST_F(Theater, TheLoadingStateClosesByItsButtonAndByEscape)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "close button");
        QPointer<QDialog> sheet = presentTheater(&host, flightId, client());
        auto* close = sheet->findChild<QAbstractButton*>(u"theaterLoadingClose"_s);
        ASSERT_TRUE(close);
        if (escape)
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
        else
            close->click();
        EXPECT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete sheet.data();
    }
}

// The close button stands where the loading state showed it, also once a page with a scroll bar has drawn.
TEST_F(Theater, TheCloseButtonStaysWhereItIsWhenThePageDraws)
{
    QWidget host;
    host.resize(1200, 800);
    host.show();
    QPointer<QDialog> sheet = presentTheater(&host, flightId, client());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* loading = sheet->findChild<QAbstractButton*>(u"theaterLoadingClose"_s);
    ASSERT_TRUE(loading);
    ASSERT_TRUE(waitUntil([&] { return loading->isVisible(); }));
    const QRect before(loading->mapTo(sheet.data(), QPoint(0, 0)), loading->size());
    QWidget* theater = theaterIn(*sheet);
    ASSERT_TRUE(theater);
    ASSERT_EQ(loadedTitle(*theater), u"Lake Bled"_s);
    ASSERT_TRUE(waitUntil([&] { return webView(*theater)->isVisible(); }));
    webView(*theater)->page()->runJavaScript(u"document.body.style.minHeight = '4000px'"_s);
    const auto now = [&] {
        return QRect(closeButton(*theater)->mapTo(sheet.data(), QPoint(0, 0)), closeButton(*theater)->size());
    };
    const int bar = pageScrollBarWidth(*theater);
    ASSERT_GT(bar, 0) << "the page has a scroll bar";
    // The button is measured against the bar in the page's next frames.
    QTest::qWait(1000); // a move that must not come: no event to wait for
    EXPECT_EQ(now(), before) << now().x() << " against " << before.x();
    // Gone before the next test's theater, as a pilot's closed sheet is.
    sheet->close();
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete sheet.data();
}

// The close button stands beside the page's scroll bar, never on it: a click on the bar scrolls the page.
TEST_F(Theater, CloseButtonLeavesThePagesScrollBarFree)
{
    const auto theater = open(client());
    ASSERT_EQ(loadedTitle(*theater), u"Lake Bled"_s);
    // The title comes before the load ends; the page shows, and takes clicks, only once it has loaded.
    ASSERT_TRUE(waitUntil([&] { return webView(*theater)->isVisible(); }));
    webView(*theater)->page()->runJavaScript(u"document.body.style.minHeight = '4000px'"_s);
    const int bar = pageScrollBarWidth(*theater);
    ASSERT_GT(bar, 0) << "the page has a scroll bar";
    const QRect barArea(theater->width() - bar, 0, bar, theater->height());
    EXPECT_TRUE(waitUntil([&] { return !closeButton(*theater)->geometry().intersects(barArea); }))
        << "the button's right edge is at " << closeButton(*theater)->geometry().right() << " of " << theater->width();
    EXPECT_EQ(closeButton(*theater)->geometry().right(), barArea.left() - 1) << "right beside it";
    EXPECT_EQ(closeButton(*theater)->geometry().top(), 0);

    // A click on the bar below its thumb, where the button sat before, pages the page down.
    WindowSystemInput input;
    ASSERT_TRUE(input.isOpen());
    theater->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(theater.get()));
    input.clickAt(theater->mapToGlobal(QPoint(barArea.center().x(), closeButton(*theater)->height() * 3)));
    double scrolled = 0;
    EXPECT_TRUE(waitUntil([&] {
        webView(*theater)->page()->runJavaScript(u"window.scrollY"_s,
                                                 [&](const QVariant& y) { scrolled = y.toDouble(); });
        return scrolled > 0;
    }));
    EXPECT_EQ(closes, 0);
}

} // namespace
