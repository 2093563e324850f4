#include "kit/VideoFailure.h"
#include "FakePlayer.h"
#include "Screenshots.h"
#include "core/Messages.h"
#include "kit/RoundedVideoFrame.h"
#include "platform/VideoView.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::FakePlayer;

namespace {

const QString certificate = u"The library’s certificate could not be trusted."_s;
const QString unreachable = u"The library could not be reached."_s;
const QString missing = u"The library does not have this video."_s;
const QString refused = u"The library refused to send it."_s;
const QString broken = u"The library ran into a problem of its own."_s;
const QString slow = u"The library took too long to answer."_s;
const QString proxy = u"The network’s proxy did not let it through."_s;
const QString elsewhere = u"The library sent it on to another server, which is not trusted with your sign-in."_s;
const QString unknown = u"Something went wrong while it was being read."_s;

TEST(VideoFailureReason, TransportTextsBecomeThePilotsWords)
{
    // As the player, the frame grabber, FFmpeg and Qt word them.
    const std::pair<QString, QString> cases[] = {
        {u"The video could not be played: tls: Peer certificate failed verification"_s, certificate},
        {u"Could not open the video: The host name did not match any of the valid hosts for this certificate"_s,
         certificate},
        {u"The video could not be played: SSL handshake failed"_s, certificate},
        {u"The video could not be played: Connection refused"_s, unreachable},
        {u"Could not open the video: Host library.test not found"_s, unreachable},
        {u"Server returned 404 Not Found on localhost"_s, missing},
        {u"tcp: Failed to resolve hostname library.test: Name or service not known"_s, unreachable},
        {u"Could not read the video: End of file."_s, unreachable},
        {u"Remote host closed the connection"_s, unreachable},
        {u"Could not open the video: the server returned 404."_s, missing},
        {u"Error transferring http://localhost:8080/flights/F1/proxy.mp4 - server replied: Not Found"_s, missing},
        {u"Server returned 403 Forbidden (access denied)"_s, refused},
        {u"Error transferring http://127.0.0.1/x.mp4 - server replied: Forbidden"_s, refused},
        {u"The video could not be played: the server returned 416."_s, refused},
        {u"The video could not be played: the server returned 500."_s, broken},
        {u"Server returned 5XX Server Error reply"_s, broken},
        {u"Error transferring http://127.0.0.1/x.mp4 - server replied: Service Unavailable"_s, broken},
        {u"Connection timed out"_s, slow},
        {u"The video could not be played: Operation timed out"_s, slow},
        {u"Error transferring https://library.test/flights/F1/proxy.mp4 - server replied: Forbidden"_s, refused},
        {u"Proxy connection refused"_s, proxy},
        {u"Proxy requires authentication"_s, proxy},
        {u"The video could not be played: videos cannot be read through a SOCKS proxy."_s, proxy},
        {u"The video could not be played: it redirects to another server (cdn.test), which is not sent your "
         u"sign-in."_s,
         elsewhere},
        {u"Too many redirects"_s, elsewhere},
        {Messages::notSignedIn(), Messages::notSignedIn()},
        {u"Server returned 401 Unauthorized (authorization failed)"_s, Messages::notSignedIn()},
        {u"Could not open the video: No such file or directory."_s, u"The file is not there any more."_s},
        {u"Could not open the video: Invalid data found when processing input."_s,
         u"The file is damaged or is not a video."_s},
        {u"The file holds no video."_s, u"The file is damaged or is not a video."_s},
        {u"The video player could not be started."_s, u"The video player could not be started."_s},
        {u"loading failed"_s, unknown},
        {QString(), unknown},
    };
    for (const auto& [message, reason] : cases) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_EQ(VideoFailure::reason(message), reason);
    }
    EXPECT_EQ(VideoFailure::line(u"Connection refused"_s), u"This video could not be read. "_s + unreachable);
}

class RoundedVideoFrameFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.resize(480, 270);
        frame.setPlayer(&player);
        frame.show();
    }

    bool showsFailure() const { return frame.failureOverlay()->isVisibleTo(&frame); }
    bool showsVideo() const { return frame.videoView()->isVisibleTo(&frame); }

    FakePlayer player;
    RoundedVideoFrame frame{18};
};

TEST_F(RoundedVideoFrameFailure, AFailedLoadShowsWhyInPlaceOfThePictureUntilAVideoOpens)
{
    EXPECT_FALSE(showsFailure());
    EXPECT_TRUE(showsVideo());

    player.fail(u"The video could not be played: the server returned 403."_s);
    ASSERT_TRUE(showsFailure());
    // The black picture with its play mark and clock is gone, not merely covered.
    EXPECT_FALSE(showsVideo());
    EXPECT_EQ(frame.failureOverlay()->headlineLabel()->text(), u"This video could not be read."_s);
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), refused);
    EXPECT_EQ(frame.failureOverlay()->geometry(), frame.frameRect());

    // A later failure says its own reason.
    player.fail(u"Connection refused"_s);
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), unreachable);

    // A video that opens (its duration becomes known) takes the place again; an unknown duration does not.
    player.setDuration(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(showsFailure());
    player.setDuration(12);
    EXPECT_FALSE(showsFailure());
    EXPECT_TRUE(showsVideo());
}

TEST_F(RoundedVideoFrameFailure, APlayerThatHasFailedAlreadyShowsItAndAReplacedOneIsNoLongerHeard)
{
    FakePlayer failed;
    failed.fail(u"Connection timed out"_s);
    frame.setPlayer(&failed);
    ASSERT_TRUE(showsFailure());
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), slow);

    frame.setPlayer(&player);
    EXPECT_FALSE(showsFailure()) << "the new player has not failed";
    failed.fail(u"Connection refused"_s);
    EXPECT_FALSE(showsFailure());
    EXPECT_TRUE(showsVideo());
}

TEST(VideoFailureScreenshots, TheFailureOverAVideoFrame)
{
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        QWidget page;
        auto* frame = new RoundedVideoFrame(18, &page);
        FakePlayer player;
        frame->setPlayer(&player);
        player.fail(u"The video could not be played: tls: Peer certificate failed verification"_s);
        page.setAutoFillBackground(true);
        frame->setGeometry(20, 20, 480, 260);
        const QImage shot(TestSupport::saveScreenshot(u"kit"_s, u"video-failure"_s, page, *theme, {520, 300}));
        const QRect area = frame->frameRect().translated(frame->pos());
        // Opaque media shade in both palettes, with the text on it in the ink drawn over media.
        QColor shade = theme->mediaShade;
        shade.setAlpha(255);
        EXPECT_EQ(shot.pixelColor(area.left() + 30, area.top() + 30), shade);
        const QLabel* headline = frame->failureOverlay()->headlineLabel();
        EXPECT_TRUE(headline->isVisible());
        EXPECT_GE(headline->width(), headline->fontMetrics().horizontalAdvance(headline->text()))
            << "the headline is read whole";
    }
}

} // namespace
