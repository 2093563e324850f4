#include "AppUnderTest.h"
#include "RunTask.h"
#include "WindowManager.h"
#include "clips/ClipLightboxView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "shell/MacMainView.h"
#include "shell/SectionTabBar.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

// What the window manager sends when its close button on `window` is pressed: WM_DELETE_WINDOW (ICCCM), from a
// connection of its own.
bool sendCloseRequest(QWidget* window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

// A main window with the Clips lightbox open over it, in the whole application with a window manager.
class UnderSheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windowManager.running()) << "a window manager on the test's display (openbox, scripts/setup)";
        ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
        app.window->show();
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
        auto* main = app.window->findChild<MacMainView*>();
        ASSERT_TRUE(main);
        QTest::mouseClick(main->sectionBar()->tab(AppSection::clips), Qt::LeftButton);
        ClipsBrowserView* clips = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                clips = qobject_cast<ClipsBrowserView*>(main->sectionContent());
                return clips && !clips->store().loading() && clips->grid()->tileCount(0) > 0;
            },
            60s));
        QTest::mouseClick(clips->grid()->viewport(), Qt::LeftButton, {},
                          clips->grid()->tileRect({0, 0}).center().toPoint());
        ASSERT_TRUE(waitUntil([&] { return (lightbox = app.window->findChild<ClipLightboxView*>()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(lightbox));
    }

    // Runs the application's loop with `ask` made in it; whether the loop ended by itself.
    bool endsWith(const std::function<void()>& ask)
    {
        QTimer::singleShot(0, app.window, ask);
        bool timedOut = false;
        QTimer unanswered;
        unanswered.setSingleShot(true);
        // Not quit(): a quit held back for good would hold this one too.
        QObject::connect(&unanswered, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        unanswered.start(30s);
        const int status = app.shell->exec();
        return !timedOut && status == 0;
    }

    TestSupport::WindowManager windowManager;
    TestSupport::AppUnderTest app;
    QPointer<ClipLightboxView> lightbox;
};

TEST_F(UnderSheets, CtrlQInTheLightboxQuits)
{
    EXPECT_TRUE(endsWith([this] { QTest::keyClick(lightbox, Qt::Key_Q, Qt::ControlModifier); }));
}

// The main window is the last one: closing it ends the application, the lightbox with it. On a busy display a
// request now and then never reaches the application; a pilot whose press did not take presses again.
TEST_F(UnderSheets, TheMainWindowsCloseButtonClosesItUnderTheLightbox)
{
    QPointer<MainWindow> window = app.window;
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [window] {
        if (window && window->isVisible())
            sendCloseRequest(window);
    });
    again.start(3s);
    EXPECT_TRUE(endsWith([window] { ASSERT_TRUE(sendCloseRequest(window)); }));
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_TRUE(!lightbox || !lightbox->isVisible());
}

} // namespace
