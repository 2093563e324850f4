#include "platform/VideoView.h"
#include "ColourBars.h"
#include "FakePlayer.h"
#include "RunTask.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoControls.h"

#include <QLabel>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using TestSupport::FakePlayer;
using TestSupport::waitUntil;

namespace {

// A reader whose server never answers: every read waits until the player lets go of it.
class HeldReader final : public ByteReader {
public:
    qint64 read(char*, qint64) override
    {
        hold();
        return -1;
    }
    bool seek(qint64) override { return !isCancelled(); }
    qint64 size() override
    {
        hold();
        return -1;
    }
    void cancel() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_wake.notify_all();
    }
    bool isCancelled() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    Failure failure() const override { return {}; }
    bool isWaiting() const override { return true; }

private:
    void hold()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_cancelled; });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
};

class VideoViewSoftwareTest : public ::testing::Test {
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
        player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
        view = std::make_unique<VideoView>(nullptr, VideoView::Rendering::Software);
        ASSERT_FALSE(view->usesOpenGL());
    }

    // Opens the bars paused on a frame in the middle.
    void showBars(QSize size)
    {
        view->resize(size);
        view->show();
        view->setPlayer(player.get());
        player->load(Endpoint{QUrl::fromLocalFile(video)}, 0.5);
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString video;
    std::unique_ptr<MpvPlayer> player;
    std::unique_ptr<VideoView> view;
};

TEST_F(VideoViewSoftwareTest, ShowsTheFrameWithoutOpenGL)
{
    ASSERT_NO_FATAL_FAILURE(showBars(QSize(320, 180)));
    for (int bar = 0; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        const QPoint middle(320 * (2 * bar + 1) / 14, 50);
        EXPECT_TRUE(ColourBars::waitForColour(*view, middle, ColourBars::bars[bar]))
            << ColourBars::describe(ColourBars::pixel(*view, middle));
    }
}

TEST_F(VideoViewSoftwareTest, FitLetterboxesAndFillCropsAroundTheMiddle)
{
    // In a square view the 16:9 picture is 112 points high when fitted; filled, its middle 9/16 shows.
    struct Case {
        VideoView::Gravity gravity;
        QPoint point;
        QColor expected;
    };
    const Case cases[] = {
        {VideoView::Gravity::Fit, QPoint(100, 10), Qt::black},            // above the picture
        {VideoView::Gravity::Fit, QPoint(5, 70), ColourBars::bars[0]},    // the first bar at the left edge
        {VideoView::Gravity::Fill, QPoint(100, 10), ColourBars::bars[3]}, // the middle bar up to the top
        {VideoView::Gravity::Fill, QPoint(5, 70), ColourBars::bars[1]},   // the first bar is cut away
        {VideoView::Gravity::Fill, QPoint(195, 70), ColourBars::bars[5]}, // and the last
    };
    ASSERT_NO_FATAL_FAILURE(showBars(QSize(200, 200)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gravity == VideoView::Gravity::Fit ? "fit" : "fill");
        SCOPED_TRACE(c.point.x());
        view->setGravity(c.gravity);
        EXPECT_TRUE(ColourBars::waitForColour(*view, c.point, c.expected))
            << ColourBars::describe(ColourBars::pixel(*view, c.point));
    }
}

// While the next video is on its way, the view shows black: never the last frame of the one before, which a story's
// preview would otherwise show under the next clip's title.
TEST_F(VideoViewSoftwareTest, TheNextVideoOnItsWayShowsNoFrameOfTheOneBefore)
{
    ASSERT_NO_FATAL_FAILURE(showBars(QSize(320, 180)));
    const QPoint bar(320 * 3 / 14, 50);
    ASSERT_TRUE(ColourBars::waitForColour(*view, bar, ColourBars::bars[1]));
    player->play(); // frames keep coming up to the moment the next video is asked for

    Endpoint next;
    next.url = QUrl(QStringLiteral("http://library.test/flights/F2/proxy.mp4"));
    next.reader = [] { return std::make_unique<HeldReader>(); };
    player->load(next);
    EXPECT_TRUE(ColourBars::waitForColour(*view, bar, Qt::black))
        << ColourBars::describe(ColourBars::pixel(*view, bar));
    QTest::qWait(300);
    view->resize(300, 170); // a new size renders what the core holds: still nothing of the video before
    QTest::qWait(100);
    EXPECT_TRUE(ColourBars::near(ColourBars::pixel(*view, bar), Qt::black))
        << ColourBars::describe(ColourBars::pixel(*view, bar));

    // The one before again: it shows once it has opened.
    player->load(Endpoint{QUrl::fromLocalFile(video)}, 0.5);
    EXPECT_TRUE(ColourBars::waitForColour(*view, bar, ColourBars::bars[1]));
}

TEST_F(VideoViewSoftwareTest, PlayerRunsOnWhenItsViewGoesAndTheViewOutlivesItsPlayer)
{
    ASSERT_NO_FATAL_FAILURE(showBars(QSize(160, 90)));
    ASSERT_TRUE(ColourBars::waitForColour(*view, QPoint(10, 20), ColourBars::bars[0]));

    // Without a view the frames go nowhere, but the video keeps its picture track and its clock.
    view.reset();
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.8; }));
    std::optional<bool> finished;
    player->seek(0.2, IPlayer::SeekPolicy::Replace, [&](bool done) { finished = done; });
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(finished, true);

    // A new view picks the running player up; then the player goes first.
    view = std::make_unique<VideoView>(nullptr, VideoView::Rendering::Software);
    view->resize(160, 90);
    view->show();
    view->setPlayer(player.get());
    player->pause();
    EXPECT_TRUE(ColourBars::waitForColour(*view, QPoint(10, 20), ColourBars::bars[0]));
    player.reset();
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_TRUE(ColourBars::waitForColour(*view, QPoint(10, 20), Qt::black))
        << ColourBars::describe(ColourBars::pixel(*view, QPoint(10, 20)));
}

// Frames that nothing shows are not rendered: hidden, the view gives its render context back and the video plays on
// without pictures; shown again, it renders again.
TEST_F(VideoViewSoftwareTest, AHiddenViewRendersNoFramesWhileThePlayerPlays)
{
    ASSERT_NO_FATAL_FAILURE(showBars(QSize(160, 90)));
    player->setLooping(true);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return view->framesRendered() > 3; }));

    view->hide();
    const int rendered = view->framesRendered();
    const double from = player->currentTime();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > from + 0.5 || player->currentTime() < from; }))
        << "the video plays on";
    EXPECT_EQ(view->framesRendered(), rendered);

    view->show();
    EXPECT_TRUE(waitUntil([&] { return view->framesRendered() > rendered + 3; }));
    EXPECT_TRUE(ColourBars::waitForColour(*view, QPoint(10, 20), ColourBars::bars[0]));
}

TEST(VideoControlsTest, FollowAndDriveThePlayer)
{
    FakePlayer player;
    VideoView view(nullptr, VideoView::Rendering::Software);
    view.resize(400, 225);
    view.setControlsVisible(true);
    view.show();
    player.load(Endpoint{QUrl(QStringLiteral("http://127.0.0.1:1/proxy.mp4"))});
    player.setDuration(754.4);
    view.setPlayer(&player);
    auto* controls = view.findChild<VideoControls*>(QStringLiteral("videoControls"));
    auto* button = view.findChild<QToolButton*>(QStringLiteral("playPause"));
    auto* slider = view.findChild<QSlider*>(QStringLiteral("position"));
    auto* elapsed = view.findChild<QLabel*>(QStringLiteral("elapsed"));
    auto* total = view.findChild<QLabel*>(QStringLiteral("total"));
    ASSERT_TRUE(controls && button && slider && elapsed && total);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(controls->geometry().bottom(), view.rect().bottom());

    EXPECT_EQ(total->text(), u"12:34");
    player.setTime(65.9);
    EXPECT_EQ(elapsed->text(), u"1:05");
    EXPECT_EQ(slider->value(), 65900);
    EXPECT_TRUE(player.seeks().isEmpty()); // following the player is no seek

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(player.isPlaying());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());

    slider->setValue(300000); // the user moves the knob
    ASSERT_EQ(player.seeks().size(), 1);
    EXPECT_DOUBLE_EQ(player.seeks().last().target, 300.0);
    slider->setSliderDown(true);
    player.setTime(310.0);
    EXPECT_EQ(slider->value(), 300000); // a drag is not pulled back by the playing time
    EXPECT_EQ(elapsed->text(), u"5:10");
    slider->setSliderDown(false);

    // A click on the bar, away from the knob, jumps to that place.
    QStyleOptionSlider bar;
    bar.initFrom(slider);
    bar.orientation = Qt::Horizontal;
    bar.minimum = slider->minimum();
    bar.maximum = slider->maximum();
    bar.sliderPosition = bar.sliderValue = slider->value();
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &bar, QStyle::SC_SliderGroove, slider);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(groove.left() + groove.width() * 3 / 4, groove.center().y()));
    ASSERT_EQ(player.seeks().size(), 2);
    EXPECT_NEAR(player.seeks().last().target, 754.4 * 0.75, 754.4 * 0.05);

    // Play at the end starts over.
    player.reachEnd();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(player.seeks().last().target, 0.0);
    EXPECT_TRUE(player.isPlaying());

    // Another player replaces the first; the first no longer reaches the controls.
    FakePlayer other;
    view.setPlayer(&other);
    EXPECT_EQ(total->text(), u"0:00");
    player.setTime(20.0);
    EXPECT_EQ(elapsed->text(), u"0:00");
}

TEST(VideoControlsTest, ClockText)
{
    const std::pair<double, const char16_t*> cases[] = {
        {0, u"0:00"}, {59.99, u"0:59"}, {60, u"1:00"}, {3725.2, u"62:05"}, {-3, u"0:00"}, {NAN, u"0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(VideoControls::clockText(seconds), QString::fromUtf16(text)) << seconds;
}

// A view says that its player waits, in its controls or, with them off, over the picture; the player's waiting is
// its reader's, which has waited a moment already, so the view says it at once and stops as soon as it ends.
TEST(VideoViewWaiting, SaidInTheControlsOrOverThePicture)
{
    for (const bool controls : {true, false}) {
        SCOPED_TRACE(controls ? "controls" : "no controls");
        FakePlayer player;
        VideoView view(nullptr, VideoView::Rendering::Software);
        view.resize(480, 270);
        view.setControlsVisible(controls);
        view.show();
        auto* row = view.findChild<QLabel*>(QStringLiteral("waiting"));
        QLabel* note = view.waitingNote();
        ASSERT_TRUE(row && note);
        QLabel* shown = controls ? row : note;
        QLabel* other = controls ? note : row;

        player.setWaiting(true);
        view.setPlayer(&player); // a player that waits already
        EXPECT_TRUE(shown->isVisibleTo(&view));
        EXPECT_EQ(shown->text(), QStringLiteral("Waiting for the video…"));
        EXPECT_FALSE(other->isVisibleTo(&view));
        if (!controls) {
            EXPECT_TRUE(QRect(QPoint(), view.size()).contains(note->geometry())) << "over the picture";
        }
        player.setWaiting(false);
        EXPECT_FALSE(shown->isVisibleTo(&view));
        // Its owner still waits where the player has given up (a failure held back): said the same way.
        view.setStillWaiting(true);
        EXPECT_TRUE(shown->isVisibleTo(&view));
        EXPECT_FALSE(other->isVisibleTo(&view));
        view.setStillWaiting(false);
        EXPECT_FALSE(shown->isVisibleTo(&view));
        player.setWaiting(true);
        EXPECT_TRUE(shown->isVisibleTo(&view));
        view.setPlayer(nullptr);
        EXPECT_FALSE(shown->isVisibleTo(&view));
    }
}

} // namespace
