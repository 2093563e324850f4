/*
 * Tests LinkOpener against TestSupport::FakeOpener, which is built with an optional exit status
 * and records the arguments it was handed, as given(). TestSupport::runTask waits, up to a
 * timeout, for the result of LinkOpener::opened. RealDialogs finds, reads and clicks the message
 * box that openOrOffer shows when opening fails.
 */
#include "kit/LinkOpener.h"
#include "FakeOpener.h"
#include "RealDialogs.h"
#include "RunTask.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::FakeOpener;

namespace {

// The opener's own end decides, and each address reaches it whole as its one argument, never through a shell.
TEST(LinkOpenerTest, TheOpenersExitStatusDecidesAndTheAddressIsOneArgument)
{
    QTemporaryDir dir;
    // The folder name holds shell characters, so if it passed through a shell, the opener would be
    // handed something other than this path.
    const QString folder = dir.filePath(u"Cut clips; $(echo x)"_s);
    // In the first case, the space reaches the opener as %20 while the quote and semicolons stay
    // as written. The empty status in the last case ends with nothing handed over and nothing
    // opened.
    struct Case {
        std::optional<int> status;
        QUrl url;
        QString given; // what the opener is handed
        bool opened;
    } const cases[] = {
        {0, QUrl(u"https://127.0.0.1:8/s/a b?t='1';echo"_s), u"https://127.0.0.1:8/s/a%20b?t='1';echo"_s, true},
        {3, QUrl(u"https://127.0.0.1:8/s/x"_s), u"https://127.0.0.1:8/s/x"_s, false},
        {0, QUrl::fromLocalFile(folder), folder, true},
        {4, QUrl(u"mailto:?body=https%3A%2F%2F127.0.0.1%2Fs"_s), u"mailto:?body=https%3A%2F%2F127.0.0.1%2Fs"_s, false},
        {std::nullopt, QUrl(u"https://127.0.0.1:8/s/x"_s), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        FakeOpener opener(c.status);
        EXPECT_EQ(TestSupport::runTask(LinkOpener::opened(c.url), std::chrono::seconds(10)), c.opened);
        // An empty `given` stands for no call at all, so the expected list is empty rather than
        // one empty string.
        EXPECT_EQ(opener.given(), c.given.isEmpty() ? QStringList() : QStringList{c.given});
    }
}

// What nothing opened is offered to copy, also without a window to show it on; a screen that went meanwhile gets
// no message.
TEST(LinkOpenerTest, AnAddressNothingOpenedIsOfferedToCopy)
{
    const QUrl url(u"https://127.0.0.1:8/account/settings.html"_s);
    LinkOpener::Offer offer;
    offer.title = u"Open Account on the Web"_s;
    offer.message = u"No web browser opened your account page. Copy its address to open it elsewhere."_s;
    {
        // The block ends this opener before the second one is made. Status 3 is not zero, so
        // opening fails and the offer appears.
        FakeOpener opener(3);
        QGuiApplication::clipboard()->clear();
        // No parent window is passed, yet the message box must still appear.
        LinkOpener::openOrOffer(nullptr, url, offer);
        QMessageBox* told = RealDialogs::waitForMessageBox(std::chrono::seconds(10));
        ASSERT_TRUE(told);
        EXPECT_EQ(told->windowTitle(), offer.title);
        EXPECT_EQ(told->text(), offer.message);
        EXPECT_EQ(told->informativeText(), url.toString());
        ASSERT_TRUE(RealDialogs::click(told, u"Copy Link"_s));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), url.toString());
        // The first box must be gone before the second part starts, or the final check for no box
        // would find it.
        ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    }
    FakeOpener opener(3, 1);
    auto* screen = new QWidget;
    screen->show();
    LinkOpener::openOrOffer(screen, url, offer);
    // The window is deleted straight after the call, while the opener still runs in the
    // background.
    delete screen;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return opener.given().size() == 1; }, std::chrono::seconds(10)));
    // The test waits half a second for a box that must never come.
    EXPECT_FALSE(RealDialogs::waitForMessageBox(std::chrono::milliseconds(500)));
}

} // namespace
