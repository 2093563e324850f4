#include "kit/VideoFailure.h"
#include "AccessibleEvents.h"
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
const QString badAnswer = u"The library’s answer could not be read as this video."_s;
const QString notVideo = u"The file is damaged or is not a video."_s;

using Kind = ByteReader::Failure::Kind;
ByteReader::Failure failure(Kind kind, int status = 0)
{
    return ByteReader::Failure::of(kind, status);
}

// One table words every failure, from its kind and status alone: the transport's text and a refused redirect's
// host (which Qt may leave as the library's own) never reach the pilot.
TEST(VideoFailureReason, EachKindHasItsSentence)
{
    const struct {
        ByteReader::Failure failure;
        QString reason;
    } cases[] = {
        {ByteReader::Failure::of(Kind::Status, 401), Messages::notSignedIn()},
        {ByteReader::Failure::of(Kind::Status, 403, {}, u"Forbidden"_s), refused},
        {ByteReader::Failure::of(Kind::Status, 404), missing},
        {ByteReader::Failure::of(Kind::Status, 410), missing},
        {ByteReader::Failure::of(Kind::Status, 416), refused},
        {ByteReader::Failure::of(Kind::Status, 500), broken},
        {ByteReader::Failure::of(Kind::Status, 503), broken},
        {ByteReader::Failure::of(Kind::Unreachable, 0, u"library.test"_s, u"Connection refused"_s), unreachable},
        {ByteReader::Failure::of(Kind::Proxy, 0, {}, u"Proxy connection refused"_s), proxy},
        {ByteReader::Failure::of(Kind::Certificate, 0, {}, u"tls: Peer certificate failed verification"_s),
         certificate},
        {ByteReader::Failure::of(Kind::OffOrigin, 0, u"library.test"_s, u"redirects to library.test"_s), elsewhere},
        {ByteReader::Failure::of(Kind::Stalled), slow},
        {ByteReader::Failure::of(Kind::BadAnswer, 0, {}, u"the server ended the video early."_s), badAnswer},
        {ByteReader::Failure::of(Kind::NotVideo, 0, {}, u"Failed to recognize file format."_s), notVideo},
        {ByteReader::Failure::of(Kind::SignedOut, 0, {}, u"Failed to open altivarden://1."_s), Messages::notSignedIn()},
        {ByteReader::Failure::of(Kind::Unknown, 0, {}, u"loading failed"_s), unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.text.toStdString() + " " + std::to_string(int(c.failure.kind)));
        EXPECT_EQ(VideoFailure::reason(c.failure), c.reason);
        EXPECT_EQ(VideoFailure::line(c.failure), u"This video could not be read. "_s + c.reason);
    }
}

// The same table words what else a view cannot read, naming what it is and whose answer it was: a thumbnail, a list
// of the library (whose refusals keep the words every screen shows for them), the map server's tiles.
TEST(VideoFailureReason, PicturesListsAndTheMapAreWordedByTheSameTable)
{
    using Subject = VideoFailure::Subject;
    const struct {
        Subject subject;
        ByteReader::Failure failure;
        QString line;
    } cases[] = {
        {Subject::picture, failure(Kind::Status, 404),
         u"This picture could not be loaded. The library does not have this picture."_s},
        {Subject::picture, failure(Kind::Certificate),
         u"This picture could not be loaded. The library’s certificate could not be trusted."_s},
        {Subject::picture, failure(Kind::BadAnswer),
         u"This picture could not be loaded. The file is damaged or is not a picture."_s},
        {Subject::list, failure(Kind::Status, 500), u"Server returned 500."_s},
        {Subject::list, failure(Kind::Status, 401), Messages::notSignedIn()},
        {Subject::list, failure(Kind::Certificate), certificate},
        {Subject::list, failure(Kind::Proxy), u"The network’s proxy did not let the request through."_s},
        {Subject::list, failure(Kind::BadAnswer), u"The library’s answer could not be read."_s},
        {Subject::map, failure(Kind::Status, 403),
         u"The map could not be loaded. The map server refused to send it."_s},
        {Subject::map, failure(Kind::Status, 401),
         u"The map could not be loaded. The map server refused to send it."_s},
        {Subject::map, failure(Kind::Unreachable),
         u"The map could not be loaded. The map server could not be reached."_s},
        {Subject::map, failure(Kind::Certificate),
         u"The map could not be loaded. The map server’s certificate could not be trusted."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(VideoFailure::line(c.failure, c.subject), c.line);
    }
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

    player.fail(failure(Kind::Status, 403));
    ASSERT_TRUE(showsFailure());
    // The black picture with its play mark and clock is gone, not merely covered.
    EXPECT_FALSE(showsVideo());
    EXPECT_EQ(frame.failureOverlay()->headlineLabel()->text(), u"This video could not be read."_s);
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), refused);
    EXPECT_EQ(frame.failureOverlay()->geometry(), frame.frameRect());

    // A later failure says its own reason.
    player.fail(failure(Kind::Unreachable));
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), unreachable);

    // A video that opens (its duration becomes known) takes the place again; an unknown duration does not.
    player.setDuration(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(showsFailure());
    player.setDuration(12);
    EXPECT_FALSE(showsFailure());
    EXPECT_TRUE(showsVideo());

    // The next video the player opens (the next clip) takes the place as it starts: the failure shown was the one
    // before's, and its words under the next clip's title would be wrong while that one is awaited.
    player.fail(failure(Kind::Stalled));
    ASSERT_TRUE(showsFailure());
    player.load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/F9/proxy.mp4"_s)});
    EXPECT_FALSE(showsFailure());
    EXPECT_TRUE(showsVideo());
}

// The transport's words go to the log alone: a refused redirect's text names the library itself as "another server".
TEST_F(RoundedVideoFrameFailure, TheTransportsTextIsNeitherShownNorATooltip)
{
    const QString transport = u"it redirects to another server (library.test), which is not sent your sign-in."_s;
    player.fail(ByteReader::Failure::of(Kind::OffOrigin, 0, u"library.test"_s, transport));
    ASSERT_TRUE(showsFailure());
    for (const QWidget* widget : frame.findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->toolTip().contains(u"library.test"_s)) << widget->toolTip().toStdString();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            EXPECT_FALSE(label->text().contains(u"library.test"_s)) << label->text().toStdString();
        }
    }
    EXPECT_EQ(frame.failureOverlay()->toolTip(), QString());
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), elsewhere);
}

TEST_F(RoundedVideoFrameFailure, APlayerThatHasFailedAlreadyShowsItAndAReplacedOneIsNoLongerHeard)
{
    FakePlayer failed;
    failed.fail(failure(Kind::Stalled));
    frame.setPlayer(&failed);
    ASSERT_TRUE(showsFailure());
    EXPECT_EQ(frame.failureOverlay()->reasonLabel()->text(), slow);

    frame.setPlayer(&player);
    EXPECT_FALSE(showsFailure()) << "the new player has not failed";
    failed.fail(failure(Kind::Unreachable));
    EXPECT_FALSE(showsFailure());
    EXPECT_TRUE(showsVideo());
}

// What shows in place of the picture is said too: a wait as it begins, once, and a failure once, again only when its
// reason changes.
TEST_F(RoundedVideoFrameFailure, AWaitAndAFailureAreSaidOnce)
{
    TestSupport::AccessibleEvents heard;
    player.setWaiting(true);
    player.setWaiting(false);
    player.setWaiting(true);
    player.fail(failure(Kind::Stalled));
    player.fail(failure(Kind::Stalled));
    player.fail(failure(Kind::Unreachable));
    player.setDuration(12);
    player.setWaiting(false);
    player.setWaiting(true);
    EXPECT_EQ(heard.announced,
              (QStringList{u"Waiting for the video…"_s, u"Waiting for the video…"_s,
                           u"This video could not be read. "_s + slow,
                           u"This video could not be read. "_s + unreachable, u"Waiting for the video…"_s}));
}

TEST(VideoFailureScreenshots, TheFailureOverAVideoFrame)
{
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        QWidget page;
        auto* frame = new RoundedVideoFrame(18, &page);
        FakePlayer player;
        frame->setPlayer(&player);
        player.fail(failure(Kind::Certificate));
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
