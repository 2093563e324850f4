// The render player and the render sheet's preview on libmpv, when the library will not give them the video.
#include "OutputTestSupport.h"
#include "Screenshots.h"
#include "VideoFixtures.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "output/RenderPlayerView.h"
#include "output/RenderPreviewView.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoView.h"

#include <QLabel>
#include <QTemporaryDir>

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

// A render whose first range comes and whose later ones the library sends on to another server (as a front server
// before a CDN would): the render player says why, in place of a video that ended.
TEST_F(RenderVideoFailureTest, TheRenderPlayerSaysARedirectElsewhereWasRefused)
{
    QTemporaryDir dir;
    TestSupport::VideoSpec spec;
    spec.duration = 4;
    const QString file = TestSupport::makeVideo(dir.path(), u"r8.mp4"_s, spec);
    ASSERT_FALSE(file.isEmpty());
    ScriptedHttp::ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    ScriptedHttp::ScriptedServer server;
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    int answered = 0;
    const QString other = elsewhere.baseUrl();
    server.on(u"GET"_s, u"/renders/r8.mp4"_s, [&](const ScriptedHttp::ScriptedServer::Request&) {
        if (answered++ > 0) {
            auto moved = ScriptedHttp::ScriptedServer::Answer::withStatus(302);
            moved.headers.insert(u"Location"_s, other + u"/r8.mp4"_s);
            return moved;
        }
        // The first third of the file, then the connection closes: the rest must be asked again.
        ScriptedHttp::ScriptedServer::Answer part;
        part.status = 206;
        part.contentType = u"video/mp4"_s;
        part.body = bytes.left(bytes.size() / 3);
        part.headers.insert(u"Content-Range"_s, u"bytes 0-%1/%2"_s.arg(part.body.size() - 1).arg(bytes.size()));
        return part;
    });
    ASSERT_TRUE(server.start());
    RenderEntry entry;
    entry.id = u"r8"_s;
    entry.url = u"renders/r8.mp4"_s;
    entry.rendered = u"2024-05-01T13:07:00Z"_s;
    entry.duration = 4;
    RenderPlayerView sheet(entry, u"Bled"_s, APIClient::make(server.baseUrl(), u"Bearer T0ken"_s), nullptr, services());
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    RoundedVideoFrame* frame = sheet.videoFrame();
    ASSERT_TRUE(waitUntil([&] { return failed(frame); }, std::chrono::seconds(20)));
    EXPECT_EQ(reason(frame), u"The library sent it on to another server, which is not trusted with your sign-in."_s)
        << frame->failureOverlay()->message().toStdString();
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

} // namespace

