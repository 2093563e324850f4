/*
 * Checks that the fake player keeps the seek and range rules that later models are tested against.
 * A seek is refused before a load. A Replace seek supersedes a pending one, and a DropIfBusy seek
 * is refused while one is pending. Callbacks arrive later, never inside seek(). A pause at the
 * range end fires only once no seek is pending. The second test also drives the media to its end
 * and checks the time and playing state there.
 */
#include "FakePlayer.h"
#include "RunTask.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using TestSupport::FakePlayer;
using SeekPolicy = IPlayer::SeekPolicy;

namespace {

// Later models are tested against the fake, so it has to keep the player's seek and range rules.
TEST(FakePlayerTest, KeepsThePlayersSeekContract)
{
    FakePlayer player;
    // Each optional stays empty until its seek's callback runs, so has_value tells whether the
    // callback came at all and the value tells whether that seek succeeded.
    std::optional<bool> beforeLoad, replaced, replacing, dropped;
    EXPECT_FALSE(player.seek(1.0, SeekPolicy::Replace, [&](bool f) { beforeLoad = f; }));

    player.load(Endpoint{QUrl(QStringLiteral("http://127.0.0.1:1/a.mp4")),
                         {{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}}});
    EXPECT_TRUE(player.seek(2.0, SeekPolicy::Replace, [&](bool f) { replaced = f; }));
    // Replaces the pending 2.0 seek, whose callback later reports false; this one stays pending
    // until completeSeek.
    EXPECT_TRUE(player.seek(3.0, SeekPolicy::Replace, [&](bool f) { replacing = f; }));
    // A seek to 3.0 is still pending, so a DropIfBusy seek is refused and is never recorded.
    EXPECT_FALSE(player.seek(4.0, SeekPolicy::DropIfBusy, [&](bool f) { dropped = f; }));
    EXPECT_DOUBLE_EQ(player.currentTime(), 3.0);
    EXPECT_EQ(player.pendingSeekTarget(), 3.0);
    EXPECT_FALSE(replaced.has_value()); // never from inside seek()

    ASSERT_TRUE(TestSupport::waitUntil([&] { return beforeLoad && replaced && dropped; }));
    EXPECT_EQ(beforeLoad, false);
    EXPECT_EQ(replaced, false);
    EXPECT_EQ(dropped, false);
    EXPECT_FALSE(replacing.has_value());
    // The one pending seek (3.0) finishes and reports true; a second call finds nothing pending
    // and returns false.
    EXPECT_TRUE(player.completeSeek());
    EXPECT_EQ(replacing, true);
    EXPECT_FALSE(player.completeSeek());
    ASSERT_EQ(player.seeks().size(), 2); // the dropped one was never made
    EXPECT_EQ(player.loads().last().headerFields.value(QStringLiteral("Authorization")), u"Bearer t");
}

TEST(FakePlayerTest, PausesAtTheRangeEndOnlyOutsideSeeks)
{
    FakePlayer player;
    QSignalSpy playing(&player, &IPlayer::playingChanged);
    // The second argument sets the start time, so currentTime reads 7.0 before any seek.
    player.load(Endpoint{QUrl(QStringLiteral("http://127.0.0.1:1/a.mp4"))}, 7.0);
    EXPECT_DOUBLE_EQ(player.currentTime(), 7.0);
    player.setPauseAt(5.0);
    player.seek(4.0);
    player.play();
    // 7.0 is past the pause point, but the seek to 4.0 is still pending, so playing must go on.
    player.setTime(7.0); // a stale time while the seek runs
    EXPECT_TRUE(player.isPlaying());
    player.completeSeek();
    player.setTime(4.9);
    EXPECT_TRUE(player.isPlaying());
    // Reaching exactly 5.0 pauses and clears pauseAt; playingChanged fired twice, once on play and
    // once on this pause.
    player.setTime(5.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.pauseAt().has_value());
    EXPECT_EQ(playing.size(), 2);

    player.setDuration(12.0);
    player.play();
    QSignalSpy ends(&player, &IPlayer::endReached);
    // Moves the time to the duration set above, stops playing and emits endReached once.
    player.reachEnd();
    EXPECT_EQ(ends.size(), 1);
    EXPECT_TRUE(player.isAtEnd());
    EXPECT_DOUBLE_EQ(player.currentTime(), 12.0);
    EXPECT_FALSE(player.isPlaying());
}

} // namespace
