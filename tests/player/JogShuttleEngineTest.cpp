/*
 * Tests the jog/shuttle engine against a fake player: how knob positions map to speeds and labels,
 * how each tick advances the jog time and seeks the player, clamping to the duration, the watchdog
 * for a lost seek completion, and the timer-driven mode. A tick takes the player and a callback
 * that gets each new time. A new seek goes out only when no earlier seek is still awaiting
 * completion.
 */
#include "player/JogShuttleEngine.h"
#include "FakePlayer.h"
#include "RunTask.h"

#include <QList>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::FakePlayer;

namespace {

// A player with a video, so that seeks are made.
std::unique_ptr<FakePlayer> loadedPlayer()
{
    auto player = std::make_unique<FakePlayer>();
    player->load(Endpoint{QUrl(u"http://127.0.0.1:1/proxy.mp4"_s)});
    return player;
}

} // namespace

TEST(JogShuttleEngine, KnobPositionsGiveTheSpeedTableWithUnsignedLabels)
{
    // Positions under 0.1 in magnitude, and NaN, give speed 0 with an empty label; a negative
    // position keeps its sign in the speed but not in the label, so -0.5 gives -1 and "1×".
    const struct {
        double position;
        double speed;
        QString label;
    } cases[] = {
        {0, 0, u""_s},        {0.05, 0, u""_s},   {0.09, 0, u""_s},    {-0.09, 0, u""_s},        {0.1, 0.5, u"½×"_s},
        {0.34, 0.5, u"½×"_s}, {0.35, 1, u"1×"_s}, {-0.5, -1, u"1×"_s}, {0.6, 2, u"2×"_s},        {-0.7, -2, u"2×"_s},
        {0.85, 4, u"4×"_s},   {1, 4, u"4×"_s},    {-1, -4, u"4×"_s},   {std::nan(""), 0, u""_s},
    };
    JogShuttleEngine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // One engine serves every case, so each setJog simply replaces the previous speed.
        EXPECT_EQ(JogShuttleEngine::speedLabel(c.position), (JogShuttleEngine::Speed{c.speed, c.label}));
        engine.setJog(c.position);
        EXPECT_EQ(engine.speed(), c.speed);
    }
}

TEST(JogShuttleEngine, TicksReportEveryStepButSeekOnlyWhenNoSeekIsInFlight)
{
    auto player = loadedPlayer();
    JogShuttleEngine engine;
    engine.setDuration(60);
    engine.setJogTime(10);
    QList<double> reported;
    const auto onTick = [&reported](double t) { reported.append(t); };

    engine.tick(*player, onTick);
    EXPECT_TRUE(reported.isEmpty()) << "speed 0 holds still";
    EXPECT_TRUE(player->seeks().isEmpty());

    engine.setJog(1); // 4×
    engine.tick(*player, onTick);
    ASSERT_EQ(reported.size(), 1);
    // At 4× each tick moves 4/30 s, so the first tick from 10 reports about 10.1333.
    EXPECT_NEAR(reported[0], 10 + 4.0 / 30, 1e-9);
    ASSERT_EQ(player->seeks().size(), 1);
    EXPECT_NEAR(player->seeks()[0].target, reported[0], 1e-9);
    EXPECT_TRUE(engine.seekInFlight());

    // The time still advances and is reported, but the pending seek blocks a second one.
    engine.tick(*player, onTick);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_NEAR(reported[1], 10 + 8.0 / 30, 1e-9);
    EXPECT_EQ(player->seeks().size(), 1) << "a seek is never queued behind another";

    // The completion comes back asynchronously; then the next tick seeks to the newest time.
    ASSERT_TRUE(player->completeSeek());
    // The completion arrives through the event loop, so the test spins until the flag clears.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !engine.seekInFlight(); }));
    engine.tick(*player, onTick);
    ASSERT_EQ(player->seeks().size(), 2);
    // The seek goes to the newest time, 10 + 12/30; the time reported in between is never sought.
    EXPECT_NEAR(player->seeks()[1].target, 10 + 12.0 / 30, 1e-9);
}

TEST(JogShuttleEngine, JogTimeStaysWithinTheFlight)
{
    auto player = loadedPlayer();
    // Time is clamped to between 0 and the duration; a zero or NaN duration holds it at 0, even
    // when starting from 5.
    const struct {
        const char* name;
        double duration;
        double from;
        double position;
        double expected;
    } cases[] = {
        {"backwards past the start", 60, 0.02, -0.5, 0},
        {"forwards past the end", 10, 9.95, 1, 10},
        {"a flight of no length", 0, 0, 1, 0},
        {"an unknown length counts as none", std::nan(""), 5, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JogShuttleEngine engine;
        engine.setDuration(c.duration);
        engine.setJogTime(c.from);
        engine.setJog(c.position);
        QList<double> reported;
        for (int i = 0; i < 3; ++i)
            engine.tick(*player, [&reported](double t) { reported.append(t); });
        // A tick that hits the limit still reports the clamped time, every time.
        EXPECT_EQ(reported, (QList<double>{c.expected, c.expected, c.expected}));
    }
}

TEST(JogShuttleEngine, StopKeepsTheSeekInFlightUntilItCompletesAndTheWatchdogEndsALostOne)
{
    auto player = loadedPlayer();
    JogShuttleEngine engine;
    // An injected clock lets the watchdog be checked without waiting in real time.
    std::chrono::milliseconds now{0};
    engine.setClock([&now] { return now; });
    engine.setDuration(60);
    engine.setJog(0.5);
    engine.tick(*player, {});
    ASSERT_TRUE(engine.seekInFlight());

    engine.stop();
    EXPECT_EQ(engine.speed(), 0);
    EXPECT_TRUE(engine.seekInFlight()) << "stop leaves the seek to complete";

    // Its completion never comes: after the watchdog's time a tick seeks again.
    engine.setJog(0.5);
    // The first seek went out at time 0; one millisecond before seekWatchdog nothing is resent,
    // and at exactly seekWatchdog a new seek is made.
    now = JogShuttleEngine::seekWatchdog - std::chrono::milliseconds(1);
    engine.tick(*player, {});
    EXPECT_EQ(player->seeks().size(), 1);
    now = JogShuttleEngine::seekWatchdog;
    engine.tick(*player, {});
    EXPECT_EQ(player->seeks().size(), 2);

    // The first seek's late completion (it was replaced) does not clear the newer seek's flag.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->seeks().size() == 2 && player->isSeeking(); }));
    // Delivers pending events, so a late completion of the replaced seek gets its chance to clear
    // the flag.
    QCoreApplication::processEvents();
    EXPECT_TRUE(engine.seekInFlight());
    ASSERT_TRUE(player->completeSeek());
    EXPECT_FALSE(engine.seekInFlight());
}

TEST(JogShuttleEngine, TheTimerTicksUntilStoppedAndDoesNothingOnceThePlayerIsGone)
{
    auto player = loadedPlayer();
    JogShuttleEngine engine;
    QList<double> reported;
    // Starts a timer that ticks on its own, from time 10 within a 60 s duration.
    engine.start(*player, 60, 10, [&reported](double t) { reported.append(t); });
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.jogTime(), 10);
    engine.setJog(0.4);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reported.size() >= 3; }));
    // 0.4 is 1×, so the third tick lands at 10 + 3/30.
    EXPECT_NEAR(reported[2], 10 + 3.0 / 30, 1e-9);

    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    const qsizetype count = reported.size();
    engine.setJog(0.4);
    QCoreApplication::processEvents();
    // After stop, setting the jog again brings no further ticks.
    EXPECT_EQ(reported.size(), count);

    engine.start(*player, 60, 0, [&reported](double t) { reported.append(t); });
    engine.setJog(1);
    // Destroys the player while the timer is still running.
    player.reset();
    // The timer keeps running for a jog whose player went away, and its ticks do nothing.
    auto* timer = engine.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    int fired = 0;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fired >= 3; }));
    EXPECT_EQ(reported.size(), count);
    // Even at 4× the time stays 0, so ticks without a player change nothing.
    EXPECT_EQ(engine.jogTime(), 0);
}
