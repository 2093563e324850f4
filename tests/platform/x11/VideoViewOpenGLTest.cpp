#include "../ColourBars.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoView.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <memory>

namespace {

// Mesa unloads its driver before the leak check at exit runs, which turns the driver's own lifetime
// allocations into reported leaks. Kept loaded, they stay reachable.
void keepGLDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class VideoViewOpenGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        video = ColourBars::makeVideo(dir->path());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(video.isEmpty());
        ASSERT_TRUE(VideoView::openGLAvailable());
        ASSERT_TRUE(view.usesOpenGL());
        view.resize(320, 180);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        keepGLDriverLoaded();
        view.setPlayer(player.get());
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString video;
    std::unique_ptr<MpvPlayer> player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
    VideoView view;
};

TEST_F(VideoViewOpenGLTest, ShowsTheColourBars)
{
    player->load(Endpoint{QUrl::fromLocalFile(video)}, 0.5);
    for (int bar = 0; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        const QPoint middle(320 * (2 * bar + 1) / 14, 50);
        EXPECT_TRUE(ColourBars::waitForColour(view, middle, ColourBars::bars[bar]))
            << ColourBars::describe(ColourBars::pixel(view, middle));
    }

    // Filled into a square, the middle bar reaches the top edge.
    view.resize(200, 200);
    view.setGravity(VideoView::Gravity::Fill);
    EXPECT_TRUE(ColourBars::waitForColour(view, QPoint(100, 10), ColourBars::bars[3]))
        << ColourBars::describe(ColourBars::pixel(view, QPoint(100, 10)));

    // The player may go before its view; the view hands its GL objects back first and shows black.
    player.reset();
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_TRUE(ColourBars::waitForColour(view, QPoint(100, 10), Qt::black));
}

// The core opens a file on a thread of its own, and may already show its first picture through no output while
// its events still wait to be read here. A view that takes the player before the load, in that gap or after the
// events gets a video that runs.
TEST_F(VideoViewOpenGLTest, VideoRunsWhicheverComesFirstTheViewOrTheOpenFile)
{
    enum class Attach { beforeTheLoad, whileItsEventsWait, afterItsEvents };
    // Inside the core the switch stalls the video about every other time in the middle order: a few rounds.
    for (const Attach attach : {Attach::beforeTheLoad, Attach::whileItsEventsWait, Attach::whileItsEventsWait,
                                Attach::whileItsEventsWait, Attach::whileItsEventsWait, Attach::afterItsEvents}) {
        SCOPED_TRACE(int(attach));
        view.setPlayer(nullptr);
        player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
        if (attach == Attach::beforeTheLoad)
            view.setPlayer(player.get());
        player->load(Endpoint{QUrl::fromLocalFile(video)});
        if (attach == Attach::whileItsEventsWait) {
            // No event is read while the core gets ahead.
            QDeadlineTimer deadline(std::chrono::seconds(30));
            while (!player->coreShowsPicture() && !deadline.hasExpired())
                QThread::msleep(5);
            ASSERT_TRUE(player->coreShowsPicture());
            ASSERT_TRUE(std::isnan(player->duration())) << "the file's events are still unread";
            view.setPlayer(player.get());
        }
        if (attach == Attach::afterItsEvents) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return std::isfinite(player->duration()); }));
            view.setPlayer(player.get());
        }
        player->play();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > 0.5; }, std::chrono::seconds(20)))
            << "the time stays at " << player->currentTime();
        const QPoint middle(320 / 14, 50);
        EXPECT_TRUE(ColourBars::waitForColour(view, middle, ColourBars::bars[0]))
            << ColourBars::describe(ColourBars::pixel(view, middle));
    }
}

// Through OpenGL too, a hidden view renders nothing while the video plays on, and renders again once shown.
TEST_F(VideoViewOpenGLTest, AHiddenViewRendersNoFramesWhileThePlayerPlays)
{
    player->setLooping(true);
    player->load(Endpoint{QUrl::fromLocalFile(video)});
    player->play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.framesRendered() > 3; }, std::chrono::seconds(20)));

    view.hide();
    const int rendered = view.framesRendered();
    const double from = player->currentTime();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return player->currentTime() > from + 0.5 || player->currentTime() < from; }, std::chrono::seconds(20)))
        << "the video plays on";
    EXPECT_EQ(view.framesRendered(), rendered);

    view.show();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view.framesRendered() > rendered + 3; }, std::chrono::seconds(20)));
    const QPoint middle(320 / 14, 50);
    EXPECT_TRUE(ColourBars::waitForColour(view, middle, ColourBars::bars[0]))
        << ColourBars::describe(ColourBars::pixel(view, middle));
}

// A video that first appears in a window already shown leaves that window's native window as it was: a window
// made again would be placed anew by the window manager.
TEST_F(VideoViewOpenGLTest, AWindowShownWithoutVideoKeepsItsNativeWindow)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WId native = window.winId();
    const QWindow* handle = window.windowHandle();

    auto* inside = new VideoView(&window);
    ASSERT_TRUE(inside->usesOpenGL());
    inside->setGeometry(0, 0, 320, 180);
    inside->show();
    view.setPlayer(nullptr);
    inside->setPlayer(player.get());
    player->load(Endpoint{QUrl::fromLocalFile(video)}, 0.5);
    const QPoint middle(320 / 14, 50);
    EXPECT_TRUE(ColourBars::waitForColour(*inside, middle, ColourBars::bars[0]))
        << ColourBars::describe(ColourBars::pixel(*inside, middle));
    EXPECT_EQ(window.winId(), native);
    EXPECT_EQ(window.windowHandle(), handle);
    EXPECT_EQ(handle->surfaceType(), QSurface::RasterSurface);
}

} // namespace
