// The preview sheets on libmpv, against a stand-in library that will not give them a video.
#include "Screenshots.h"
#include "StandinTestSupport.h"
#include "StoriesTestSupport.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/VideoFailure.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoView.h"
#include "stories/ClipPreviewView.h"
#include "stories/PreviewWidgets.h"
#include "stories/StoryPlayer.h"
#include "stories/StoryPreviewView.h"

#include <QLabel>

using namespace StoriesTest;
using TestSupport::waitUntil;

namespace {

// Fixture that pairs the StandinLibrary's client, with token sign-in and two flights, with a real
// MpvPlayer, so a failed read travels all the way to the sheet's failure overlay.
class PreviewFailureTest : public StandinTest::StandinFixture, public EngineHarness {
protected:
    void SetUp() override
    {
        StandinTest::StandinFixture::SetUp();
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"s3cret"_s;
        restart(options);
        // Only F1 and F2 are added here; any other flight id, such as F9 below, is unknown to the
        // library.
        addFlight(u"F1"_s, u"Bled, Slovenia"_s, true);
        addFlight(u"F2"_s, u"Hallstatt, Austria"_s, true);
    }

    // Each call builds a new player, and the sheet it is moved into owns it.
    static std::unique_ptr<IPlayer> mpv() { return std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}); }

    // Visibility is checked relative to the frame, so the test holds while the sheet is kept off
    // screen; a failure means the overlay shows and the video view is hidden, both at once.
    static bool failed(const RoundedVideoFrame* frame)
    {
        return frame->failureOverlay()->isVisibleTo(frame) && !frame->videoView()->isVisibleTo(frame);
    }
    static QString reason(const RoundedVideoFrame* frame) { return frame->failureOverlay()->reasonLabel()->text(); }
};

TEST_F(PreviewFailureTest, TheStoryPreviewSaysWhyAClipCannotBeReadAndPlaysTheNextThatCan)
{
    // F9 is not in the library: its video is answered 404.
    StoryPreviewView sheet({clip(u"F9"_s, 2, 4, u"Gone"_s), clip(u"F2"_s, 4, 6, u"Lake"_s)}, StandinFixture::client(),
                           false, nullptr, mpv(), quality.get());
    // Kept off screen, yet shown, so the sheet starts loading its first clip.
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    RoundedVideoFrame* frame = sheet.videoFrame();
    ASSERT_TRUE(waitUntil([&] { return failed(frame); }, std::chrono::seconds(20)));
    EXPECT_EQ(frame->failureOverlay()->headlineLabel()->text(), u"This video could not be read."_s);
    EXPECT_EQ(reason(frame), u"The library does not have this video."_s)
        << frame->failureOverlay()->message().toStdString();
    EXPECT_EQ(sheet.titleLabel()->text(), u"1 / 2 · Gone"_s) << "the texts of the clip stay";

    // Stepping on must clear the overlay and bring the video back, so a failure belongs to one
    // clip, not to the sheet.
    sheet.nextButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !frame->failureOverlay()->isVisibleTo(frame); }, std::chrono::seconds(20)));
    EXPECT_TRUE(frame->videoView()->isVisibleTo(frame));
}

TEST_F(PreviewFailureTest, TheClipPreviewSaysWhyItsClipCannotBeRead)
{
    // F1 exists in the library, so this scripted 403 replaces its answer and the reason must read
    // as a refusal, not a missing video.
    server->on(u"GET"_s, u"/flights/F1/proxy.mp4"_s, ScriptedHttp::ScriptedServer::Answer::withStatus(403));
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        ClipPreview c = clip(u"F1"_s, 12, 18, u"Over the lake"_s, u"Bled, Slovenia · 12 May 2026"_s);
        // An onAdd makes the sheet show its add button, so the screenshot has the full layout.
        c.onAdd = [] {};
        ClipPreviewView sheet(c, StandinFixture::client(), nullptr, mpv(), quality.get());
        RoundedVideoFrame* frame = sheet.videoFrame();
        sheet.setAttribute(Qt::WA_DontShowOnScreen);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return failed(frame); }, std::chrono::seconds(20)));
        EXPECT_EQ(reason(frame), u"The library refused to send it."_s)
            << frame->failureOverlay()->message().toStdString();
        TestSupport::saveScreenshot(u"stories"_s, u"clip-preview-unreadable"_s, sheet, *theme, QSize(720, 640));
    }
}

} // namespace
