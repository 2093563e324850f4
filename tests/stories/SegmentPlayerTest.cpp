/*
 * Tests SegmentPlayer against a FakePlayer from the harness, checking the loads, seeks, mute and
 * play state the player records. Each test makes a segment player for one clip preview and then
 * drives it, either directly through tick(t) or through the PeriodicTimeObserver child it owns
 * between start() and stop(). make() takes its player from fake(), which also points the harness's
 * player at it. So player always refers to the FakePlayer of the segment player made last, and a
 * test that makes a second segment player then reads the second one's records.
 */
#include "stories/SegmentPlayer.h"
#include "StoriesTestSupport.h"
#include "stories/PeriodicTimeObserver.h"

#include <QPointer>
#include <QTest>

using namespace StoriesTest;

namespace {

class SegmentPlayerTest : public ::testing::Test, public EngineHarness {
protected:
    // Hands the new FakePlayer to the segment player as its owner, together with the harness's
    // client and the quality preference. From then on, player reaches that FakePlayer only while
    // the segment player lives.
    std::unique_ptr<SegmentPlayer> make(const ClipPreview& c)
    {
        return std::make_unique<SegmentPlayer>(c, client, fake(), quality.get());
    }
};

TEST_F(SegmentPlayerTest, OpensTheProxyMutedWithTheAuthorizationAndWaits)
{
    // The clip's p480 flag is set, and the harness's preference starts with high quality off, so
    // the 480 proxy is opened.
    auto sp = make(clip(u"F1"_s, 10, 15, {}, {}, true));
    ASSERT_EQ(player->loads().size(), 1);
    EXPECT_EQ(player->loads()[0].url.path(), u"/flights/F1/proxy_480.mp4"_s);
    EXPECT_EQ(player->loads()[0].headerFields.value(u"Authorization"_s), u"Bearer T0ken"_s);
    EXPECT_TRUE(player->isMuted());
    EXPECT_TRUE(player->seeks().isEmpty());
    EXPECT_FALSE(player->isPlaying());

    // With high quality on, the same clip opens proxy.mp4 instead, even though its p480 flag is
    // still set.
    quality->setHq(true);
    auto hq = make(clip(u"F1"_s, 10, 15, {}, {}, true));
    // player now points at the second segment player's FakePlayer, so loads()[0] is that player's
    // only load.
    EXPECT_EQ(player->loads()[0].url.path(), u"/flights/F1/proxy.mp4"_s);
}

TEST_F(SegmentPlayerTest, AFlightIdentifierThatNamesNoFolderOpensNothingAndStillRuns)
{
    // The identifier ".." gives no load at all, yet start, tick and stop still run, and none of
    // them seeks.
    auto sp = make(clip(u".."_s, 1, 2));
    EXPECT_TRUE(player->loads().isEmpty());
    sp->start();
    sp->tick(5);
    sp->stop();
    EXPECT_TRUE(player->seeks().isEmpty());
}

TEST_F(SegmentPlayerTest, StartSeeksToTheStartAndPlaysWithOneObserverHoweverOftenItStarts)
{
    auto sp = make(clip(u"F1"_s, 10, 15));
    sp->start();
    ASSERT_EQ(player->seeks().size(), 1);
    EXPECT_EQ(player->seeks()[0].target, 10);
    EXPECT_TRUE(player->isPlaying());
    // Further starts add no second observer, and they record no further seek that the test relies
    // on.
    sp->start();
    sp->start();
    EXPECT_EQ(sp->findChildren<PeriodicTimeObserver*>().size(), 1);

    // The seek is completed before the time is set, so the FakePlayer reads 13 when stop() is
    // called.
    player->completeSeek();
    player->setTime(13);
    sp->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(sp->isObserving());
    EXPECT_TRUE(sp->findChildren<PeriodicTimeObserver*>().isEmpty());
    EXPECT_EQ(player->currentTime(), 13) << "stopping does not rewind";
    EXPECT_TRUE(player->isMuted());
}

TEST_F(SegmentPlayerTest, TheLoopRule)
{
    struct Case {
        double start, end, t;
        bool seeksBack;
    };
    // Taken together, the cases seek back to the start when t is at or past the end, or more than
    // 0.3 s before the start. For example, with a range of 10–15, 9.7 is left alone while 9.69
    // seeks. A range whose end is at or before its start seeks at any time at or past that end, as
    // 5–5 at 5 and 5–3 at 4 show.
    const Case cases[] = {
        {10, 15, 12, false},  {10, 15, 10, false},       {10, 15, 15, true}, // at the end
        {10, 15, 40, true},   {10, 15, 10 - 0.3, false},                     // the margin is left alone
        {10, 15, 9.69, true}, {10, 15, 0, true},         {5, 5, 5, true},    // an empty range stays put
        {5, 3, 4, true},
    };
    for (const Case& c : cases) {
        // Each case makes a fresh segment player and FakePlayer, so the count of recorded seeks
        // starts at zero every time.
        auto sp = make(clip(u"F1"_s, c.start, c.end));
        sp->tick(c.t);
        EXPECT_EQ(player->seeks().size(), c.seeksBack ? 1 : 0) << c.start << "–" << c.end << " at " << c.t;
        if (c.seeksBack) {
            EXPECT_EQ(player->seeks()[0].target, c.start);
        }
    }
}

TEST_F(SegmentPlayerTest, TheObserverLoopsAPlayingClipAndStopsWithTheSheet)
{
    auto sp = make(clip(u"F1"_s, 2, 4));
    sp->start();
    player->completeSeek();
    // 4.05 is past the end of 4, so the observer's next tick seeks back to 2. The tick comes from
    // a timer, which is why the test polls until it arrives.
    player->setTime(4.05);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->seeks().size() == 2; }));
    EXPECT_EQ(player->seeks()[1].target, 2);
    player->completeSeek();

    // Once stopped, the observer is gone, so a time of 9, far outside 2–4, brings no third seek.
    sp->stop();
    player->setTime(9);
    QTest::qWait(3 * PeriodicTimeObserver::intervalMs); // ticks that must not seek: no event to wait for
    EXPECT_EQ(player->seeks().size(), 2);
}

TEST_F(SegmentPlayerTest, AnOutstandingTickAfterThePlayerIsGoneDoesNothing)
{
    auto sp = make(clip(u"F1"_s, 2, 4));
    sp->start();
    const QPointer<PeriodicTimeObserver> observer = sp->findChild<PeriodicTimeObserver*>();
    // The QPointer records whether the FakePlayer, which the segment player owns, is destroyed
    // along with it.
    const QPointer<FakePlayer> gone = player;
    ASSERT_TRUE(observer);
    // player is cleared before the owner is reset, so the harness keeps no pointer to a deleted
    // FakePlayer.
    player = nullptr;
    sp.reset();
    EXPECT_FALSE(observer) << "the observer goes with its segment player, so no tick can reach either";
    EXPECT_FALSE(gone);
    // Proves an absence: a tick already on its way must find nothing to call (the sanitizer sees one that does).
    QTest::qWait(2 * PeriodicTimeObserver::intervalMs);
}

} // namespace
