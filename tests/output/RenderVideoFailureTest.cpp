// The render player and the render sheet's preview on libmpv, when the library will not give them the video.
#include "OutputTestSupport.h"
#include "Screenshots.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "output/RenderPlayerView.h"
#include "output/RenderPreviewView.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoView.h"

#include <QLabel>

using namespace OutputTest;

namespace {

class RenderVideoFailureTest : public ::testing::Test {
protected:
    OutputServices services()
    {
        OutputServices made = desktop.services();
        made.makePlayer = [] {
            return std::unique_ptr<IPlayer>(std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}));
        };
        return made;
    }

    static bool failed(const RoundedVideoFrame* frame)
    {
        return frame->isVisible() && frame->failureOverlay()->isVisibleTo(frame) &&
               !frame->videoView()->isVisibleTo(frame);
    }
    static QString reason(const RoundedVideoFrame* frame) { return frame->failureOverlay()->reasonLabel()->text(); }

    FakeDesktop desktop;
};

TEST_F(RenderVideoFailureTest, TheRenderPlayerSaysTheLibraryHasNoSuchVideo)
{
    ScriptedHttp::ScriptedServer server;
    server.on(u"GET"_s, u"/renders/r7.mp4"_s, ScriptedHttp::ScriptedServer::Answer::withStatus(404));
    ASSERT_TRUE(server.start());
    RenderEntry entry;
    entry.id = u"r7"_s;
    entry.url = u"renders/r7.mp4"_s;
    entry.rendered = u"2024-05-01T13:07:00Z"_s;
    entry.duration = 65;
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        RenderPlayerView sheet(entry, u"Bled"_s, APIClient::make(server.baseUrl(), u"Bearer T0ken"_s), nullptr,
                               services());
        sheet.setAttribute(Qt::WA_DontShowOnScreen);
        sheet.show();
        RoundedVideoFrame* frame = sheet.videoFrame();
        ASSERT_TRUE(waitUntil([&] { return failed(frame); }, std::chrono::seconds(20)));
        EXPECT_EQ(frame->failureOverlay()->headlineLabel()->text(), u"This video could not be read."_s);
        EXPECT_EQ(reason(frame), u"The library does not have this video."_s)
            << frame->failureOverlay()->message().toStdString();
        TestSupport::saveScreenshot(u"output"_s, u"render-player-unreadable"_s, sheet, *theme, QSize(760, 600));
    }
}

TEST_F(RenderVideoFailureTest, TheRenderPreviewSaysTheLibraryCannotBeReached)
{
    // Nothing listens on the discard port: every connection is refused.
    RenderPreviewView view(APIClient::make(u"http://127.0.0.1:9"_s, u"Bearer T0ken"_s), u"p1"_s, u"Bled"_s, false,
                           nullptr, services(), {std::chrono::milliseconds(60), false});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    RenderStatus done;
    done.status = u"done"_s;
    done.id = u"r1"_s;
    done.url = u"renders/r1.mp4"_s;
    done.rendered = u"2024-05-01T13:07:00Z"_s;
    done.duration = 42;
    done.aspect = u"landscape"_s;
    view.model().apply(done);
    RoundedVideoFrame* frame = view.videoFrame();
    ASSERT_TRUE(waitUntil([&] { return failed(frame); }, std::chrono::seconds(20)));
    EXPECT_EQ(reason(frame), u"The library could not be reached."_s)
        << frame->failureOverlay()->message().toStdString();
}

} // namespace
