/*
 * Drives StoryPlayer with the harness's fake engine, so each test sets time itself. tick(t)
 * reports a playback time, completeSeek() finishes the fake's pending seek, and processEvents
 * delivers the signals that follow. Results are read back from the fake's recorded loads and
 * seeks, its play state and the story's index. The tests cover the sequence and its wrap, previous
 * and next, edge-case stories, restarting, replaced seeks and the periodic observer.
 */
#include "stories/StoryPlayer.h"
#include "StoriesTestSupport.h"
#include "stories/PeriodicTimeObserver.h"

#include <QSignalSpy>
#include <cmath>

using namespace StoriesTest;

namespace {

class StoryPlayerTest : public ::testing::Test, public EngineHarness {
protected:
    void make(QList<ClipPreview> clips)
    {
        // Replacing sp destroys any earlier StoryPlayer, so one test can build a second story.
        sp = std::make_unique<StoryPlayer>(std::move(clips), client, fake(), quality.get());
    }
    // Three clips over two flights: two of F1, then one of F2.
    void makeThree() { make({clip(u"F1"_s, 0, 2), clip(u"F1"_s, 5, 6), clip(u"F2"_s, 1, 3, {}, {}, true)}); }

    std::unique_ptr<StoryPlayer> sp;
};

TEST_F(StoryPlayerTest, MakingThePlayerLoadsNothingAndMutes)
{
    makeThree();
    EXPECT_TRUE(player->isMuted());
    EXPECT_TRUE(player->loads().isEmpty());
    EXPECT_EQ(sp->index(), 0);
    EXPECT_FALSE(sp->isObserving());
}

// Each step: what happens, then where the story stands.
TEST_F(StoryPlayerTest, TheSequenceReloadsOnlyOnAFlightChangeAndEndsPausedOnTheFirstClip)
{
    makeThree();
    enum Step { Start, Tick, Complete };
    struct Row {
        Step step;
        double t;
        // t is used only by Tick rows. loads and seeks are running totals in the fake, and
        // lastSeek is the target of the newest seek.
        int index, loads, seeks;
        double lastSeek;
        bool playing, seeking;
    };
    // Trace: clip 0 is F1 0–2. Tick 1.9 stays, and tick 2 moves to clip 1 (F1 5–6) with only a
    // seek to 5. Tick 4.7 is within 0.3 s before the start and is left alone; 4.6 seeks again.
    // Clip 2 is F2 1–3, so it loads a second video and seeks to 1. NaN changes nothing. Tick 3
    // ends the story: F1 is loaded a third time and the player pauses at 0.
    const Row rows[] = {
        {Start, 0, 0, 1, 1, 0, true, true},      {Tick, 5, 0, 1, 1, 0, true, true}, // nothing while the seek runs
        {Complete, 0, 0, 1, 1, 0, true, false},  {Tick, 1.9, 0, 1, 1, 0, true, false},
        {Tick, 2, 1, 1, 2, 5, true, true}, // the end moves on, same flight: a seek only
        {Complete, 0, 1, 1, 2, 5, true, false},  {Tick, 5 - 0.3, 1, 1, 2, 5, true, false}, // the margin is left alone
        {Tick, 4.6, 1, 1, 3, 5, true, true}, // further back: jumps to the start
        {Complete, 0, 1, 1, 3, 5, true, false},  {Tick, 6.4, 2, 2, 4, 1, true, true}, // another flight: a new video
        {Complete, 0, 2, 2, 4, 1, true, false},  {Tick, std::nan(""), 2, 2, 4, 1, true, false},
        {Tick, 3, 0, 3, 5, 0, false, true}, // after the last: paused on the first clip
        {Complete, 0, 0, 3, 5, 0, false, false}, {Tick, 0, 0, 3, 5, 0, false, false},
    };
    int line = 0;
    for (const Row& row : rows) {
        ++line;
        if (row.step == Start)
            sp->start();
        else if (row.step == Tick)
            sp->tick(row.t);
        else
            ASSERT_TRUE(player->completeSeek()) << "row " << line;
        // Lets queued seek-completion signals reach the story before the row is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(sp->index(), row.index) << "row " << line;
        EXPECT_EQ(player->loads().size(), row.loads) << "row " << line;
        // ASSERT stops the row here, because seeks().last() on the next line needs a non-empty
        // list.
        ASSERT_EQ(player->seeks().size(), row.seeks) << "row " << line;
        EXPECT_EQ(player->seeks().last().target, row.lastSeek) << "row " << line;
        EXPECT_EQ(player->isPlaying(), row.playing) << "row " << line;
        EXPECT_EQ(sp->isSeeking(), row.seeking) << "row " << line;
    }
    // The third clip was built with a final argument of true, and its load uses proxy_480 where
    // the others use proxy.
    const QStringList paths = {player->loads()[0].url.path(), player->loads()[1].url.path(),
                               player->loads()[2].url.path()};
    EXPECT_EQ(paths,
              QStringList({u"/flights/F1/proxy.mp4"_s, u"/flights/F2/proxy_480.mp4"_s, u"/flights/F1/proxy.mp4"_s}));
    // The header on the load carries the token the harness's client was given.
    EXPECT_EQ(player->loads()[1].headerFields.value(u"Authorization"_s), u"Bearer T0ken"_s);
    EXPECT_TRUE(sp->isObserving()) << "the observer stays, so playing again replays the story";
    EXPECT_EQ(sp->loadedFlight(), u"F1"_s);
}

TEST_F(StoryPlayerTest, PreviousAndNextClampAndAlwaysPlay)
{
    makeThree();
    sp->start();
    // previous() at the first clip clamps to 0 and seeks to its start again.
    sp->previous();
    EXPECT_EQ(sp->index(), 0);
    EXPECT_EQ(player->seeks().last().target, 0);

    sp->next();
    sp->next();
    sp->next();
    // The three next() calls stop at the last index. Clip 2 (start 1) is the only F2 load, so
    // there are two loads in total.
    EXPECT_EQ(sp->index(), 2);
    EXPECT_EQ(player->seeks().last().target, 1);
    EXPECT_EQ(player->loads().size(), 2);

    player->completeSeek();
    QCoreApplication::processEvents();
    // 3 is the end of clip 2 (F2 1–3).
    sp->tick(3); // the end of the story: paused on the first clip
    ASSERT_FALSE(player->isPlaying());
    sp->next();
    EXPECT_EQ(sp->index(), 1);
    EXPECT_TRUE(player->isPlaying()) << "stepping plays, also from the end";

    player->pause();
    sp->previous();
    EXPECT_EQ(sp->index(), 0);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(StoryPlayerTest, OneClipEndsPausedOnItsStart)
{
    make({clip(u"F1"_s, 4, 6)});
    sp->start();
    player->completeSeek();
    QCoreApplication::processEvents();
    // 6 ends the only clip, so the story wraps onto it: a seek to 4, with no reload for the same
    // flight.
    sp->tick(6);
    EXPECT_EQ(sp->index(), 0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->seeks().last().target, 4);
    EXPECT_EQ(player->loads().size(), 1);
}

TEST_F(StoryPlayerTest, AClipWithoutLengthIsLeftOnTheFirstCheckAfterItsSeek)
{
    // The first clip is 4–4 and has no length. A tick at its start is ignored until the seek
    // completes.
    make({clip(u"F1"_s, 4, 4), clip(u"F1"_s, 7, 8)});
    sp->start();
    sp->tick(4);
    EXPECT_EQ(sp->index(), 0) << "still seeking";
    player->completeSeek();
    QCoreApplication::processEvents();
    sp->tick(4);
    EXPECT_EQ(sp->index(), 1);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(StoryPlayerTest, AnEmptyStoryOrAnIndexOutOfRangePlaysNothing)
{
    make({});
    QSignalSpy changed(sp.get(), &StoryPlayer::indexChanged);
    sp->start();
    sp->tick(3);
    sp->next();
    sp->previous();
    // With no clips, every call here is a no-op: no load, no play and no index signal.
    sp->load(0, true);
    EXPECT_EQ(sp->current(), nullptr);
    EXPECT_FALSE(sp->isObserving());
    EXPECT_TRUE(player->loads().isEmpty());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(changed.count(), 0);

    makeThree();
    // 3 equals the clip count and -1 is negative, so both are rejected.
    sp->load(3, true);
    sp->load(-1, true);
    EXPECT_EQ(sp->index(), 0);
    EXPECT_TRUE(player->loads().isEmpty());
}

TEST_F(StoryPlayerTest, StartingAgainBeginsAtTheFirstClipWithOneObserver)
{
    makeThree();
    sp->start();
    sp->next();
    sp->next();
    sp->stop();
    EXPECT_FALSE(sp->isObserving());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sp->index(), 2) << "stopping keeps the place";

    sp->start();
    // A second start() must not add a second observer. The count relies on the observer being a
    // child of sp.
    sp->start();
    EXPECT_EQ(sp->index(), 0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(sp->findChildren<PeriodicTimeObserver*>().size(), 1);
}

TEST_F(StoryPlayerTest, OnlyTheLatestSeekEndsTheWait)
{
    makeThree();
    sp->start();
    sp->next(); // replaces the first seek, which completes unfinished
    QCoreApplication::processEvents();
    EXPECT_TRUE(sp->isSeeking()) << "the replaced seek's completion must not end the wait for the new one";
    // Only completing the newest seek clears the story's seeking flag.
    player->completeSeek();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sp->isSeeking());
}

TEST_F(StoryPlayerTest, TheObserverMovesAPlayingStoryOn)
{
    makeThree();
    sp->start();
    player->completeSeek();
    // No tick() is called here. The observer has to read the time past clip 0's end (2) and
    // advance the story while waitUntil runs the event loop.
    player->setTime(2.1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sp->index() == 1; }));
    EXPECT_EQ(player->seeks().last().target, 5);
}

} // namespace
