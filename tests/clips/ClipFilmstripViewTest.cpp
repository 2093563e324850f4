#include "clips/ClipFilmstripView.h"
#include "ClipsTestSupport.h"
#include "clips/LightboxEngine.h"
#include "kit/Theme.h"

#include <QTest>

using TestSupport::FakePlayer;
using TestSupport::waitUntil;

namespace {

class ClipFilmstripViewTest : public ClipsTest::ClipsFixture {
protected:
    void makeStrip(double minClip, ClipRange saved = {10, 14}, double duration = 100)
    {
        auto made = std::make_unique<FakePlayer>();
        player = made.get();
        engine = std::make_unique<LightboxEngine>(std::move(made));
        engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/F9/proxy.mp4"_s)}, saved);
        player->setDuration(duration);
        strip = std::make_unique<ClipFilmstripView>(engine.get(), minClip);
        strip->setOnHandleCommit([this](ClipRange r) { commits.push_back(r); });
        // A flight without a proxy: no frames, and nothing to wait for.
        strip->setSource(client(), u"F404"_s, std::nullopt, saved);
        strip->setAttribute(Qt::WA_DontShowOnScreen);
        strip->resize(600, ClipFilmstripView::stripHeight); // window 4 s to 20 s: 37.5 points a second
        strip->show();
    }

    static QPoint at(double seconds) { return QPoint(int(std::lround((seconds - 4) * 37.5)), 28); }

    FakePlayer* player = nullptr;
    std::unique_ptr<LightboxEngine> engine;
    std::unique_ptr<ClipFilmstripView> strip;
    std::vector<ClipRange> commits;
};

TEST_F(ClipFilmstripViewTest, LoadsItsFramesInOrderThroughTheClientOnce)
{
    makeStrip(2, {5, 9});
    strip->setSource(client(), u"F1"_s, std::nullopt, {5, 9});
    // Window 0 s to 15 s, 600 points: seven frames.
    EXPECT_EQ(strip->frameTaskIdentity(), u"F1/0-150-600"_s);
    ASSERT_TRUE(waitUntil([&] { return strip->frames().size() == 7; }, std::chrono::seconds(30)));
    for (const QImage& frame : strip->frames())
        EXPECT_EQ(frame.height(), 3 * ClipFilmstripView::stripHeight);
    const auto requests = proxyRequests();
    ASSERT_FALSE(requests.isEmpty());
    for (const auto& request : requests)
        EXPECT_EQ(request.header(u"authorization"_s), u"Bearer secret"_s);

    // A draft and a change of height alone make no new frames; a new width does.
    const qsizetype asked = proxyRequests().size();
    strip->setDraft(ClipRange{6, 8});
    strip->setFixedHeight(60);
    QApplication::processEvents();
    EXPECT_EQ(strip->frames().size(), 7);
    EXPECT_EQ(proxyRequests().size(), asked);
    strip->setFixedHeight(ClipFilmstripView::stripHeight);
    strip->resize(300, ClipFilmstripView::stripHeight);
    EXPECT_EQ(strip->frameTaskIdentity(), u"F1/0-150-300"_s);
    EXPECT_TRUE(strip->frames().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return strip->frames().size() == 6; }, std::chrono::seconds(30)));
}

TEST_F(ClipFilmstripViewTest, FramesOfAReplacedTaskNeverReachTheStrip)
{
    makeStrip(2, {5, 9});
    strip->setSource(client(), u"F1"_s, std::nullopt, {5, 9});
    QApplication::processEvents();
    strip->setSource(client(), u"F404"_s, std::nullopt, {5, 9});
    // Long enough for the first task's request under way to have come back.
    EXPECT_FALSE(waitUntil([&] { return !strip->frames().isEmpty(); }, std::chrono::seconds(3)));
}

// The reason a video cannot be read stands alone on the strip: no stroke of the range's frame runs through it.
TEST_F(ClipFilmstripViewTest, AFailureLineIsDrawnWithoutTheRangeFrame)
{
    makeStrip(2, {5, 15});
    ASSERT_TRUE(waitUntil([&] { return !strip->failureText().isEmpty(); }, std::chrono::seconds(30)));
    const QImage image = strip->grab().toImage();
    const QColor frame = Theme::of(strip.get()).primary;
    int framed = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - frame.red()) + std::abs(pixel.green() - frame.green()) +
                    std::abs(pixel.blue() - frame.blue()) < 24)
                ++framed;
        }
    }
    EXPECT_EQ(framed, 0);
}

TEST_F(ClipFilmstripViewTest, DraggingAHandleSetsTheDraftAndCommitsAtTheEnd)
{
    makeStrip(2);
    QTest::mousePress(strip.get(), Qt::LeftButton, {}, at(14) + QPoint(10, 0)); // 10 points from the out handle
    EXPECT_TRUE(engine->scrubbing);
    EXPECT_FALSE(player->isPlaying());
    QTest::mouseMove(strip.get(), at(16));
    ASSERT_TRUE(strip->draft());
    EXPECT_NEAR(strip->draft()->end, 16, 0.03);
    EXPECT_EQ(strip->draft()->start, 10);
    EXPECT_NEAR(*player->pendingSeekTarget(), 14.27, 0.03); // the press; later moves wait for it
    player->completeSeek();
    QApplication::processEvents();
    QTest::mouseMove(strip.get(), at(5)); // before the in point: stops at in + 2 s
    EXPECT_EQ(strip->draft()->end, 12);
    EXPECT_TRUE(commits.empty());
    player->completeSeek();
    QApplication::processEvents();
    QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, at(5));

    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], (ClipRange{10, 12}));
    EXPECT_EQ(engine->bounds, (ClipRange{10, 12}));
    EXPECT_EQ(*player->pendingSeekTarget(), 10);
    EXPECT_FALSE(engine->scrubbing);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(ClipFilmstripViewTest, APressOnAHandleThatDoesNotMoveStillCommits)
{
    makeStrip(0.5);
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, at(10) + QPoint(-8, 0));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_NEAR(commits[0].start, 9.79, 0.03);
    EXPECT_EQ(commits[0].end, 14);
}

TEST_F(ClipFilmstripViewTest, AScrubSeeksInsideTheRangeAndCommitsNothing)
{
    makeStrip(2);
    QTest::mousePress(strip.get(), Qt::LeftButton, {}, at(12));
    EXPECT_NEAR(*player->pendingSeekTarget(), 12, 0.03);
    player->completeSeek();
    QApplication::processEvents();
    QTest::mouseMove(strip.get(), at(19)); // after the range: 0.05 s before its end
    EXPECT_EQ(*player->pendingSeekTarget(), 13.95);
    player->completeSeek();
    QApplication::processEvents();
    QTest::mouseMove(strip.get(), at(4)); // before it: its start
    EXPECT_EQ(*player->pendingSeekTarget(), 10);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, at(4));
    EXPECT_FALSE(strip->draft());
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(engine->bounds, (ClipRange{10, 14}));
    EXPECT_FALSE(engine->scrubbing);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(ClipFilmstripViewTest, AHandleDragEndingDuringASeekDropsTheSeekToTheNewStart)
{
    makeStrip(2);
    QTest::mousePress(strip.get(), Qt::LeftButton, {}, at(14));
    QTest::mouseMove(strip.get(), at(17));
    QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, at(17));
    // The preview seek of the press is still under way: no seek to 10 was made.
    ASSERT_EQ(player->seeks().size(), 1); // the press's only
    EXPECT_NEAR(player->seeks()[0].target, 14, 0.03);
    EXPECT_EQ(engine->bounds.end, strip->draft()->end);
    EXPECT_TRUE(player->isPlaying());
}

} // namespace
