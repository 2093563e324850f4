/*
 * Drives PlayerModel over a real MpvPlayer that fetches the flight's video from the library with
 * token authorization. CountingPlayer wraps the MpvPlayer, forwards every IPlayer call and signal
 * to it unchanged, and counts the seeks asked for along with how many await completion at the same
 * time. The fixture builds the model around that player and keeps a raw pointer to it so the tests
 * can read its state. The tests check the Authorization header on every video request, that
 * playing a clip's range stops at its end, and that a shuttle jog moves in fixed steps with at
 * most one seek outstanding.
 */
#include "PlayerTestSupport.h"
#include "platform/MpvPlayer.h"

#include <cmath>

using namespace PlayerTest;

namespace {

const QString F1 = u"F1"_s;

// A real player that counts the seeks it is asked for and how many wait for their completion at once.
class CountingPlayer final : public IPlayer {
public:
    CountingPlayer() : m_inner(MpvPlayer::Options{u"null"_s})
    {
        // Re-emits the inner player's signals as this object's own, so the model sees them as
        // coming from the player it was given.
        connect(&m_inner, &IPlayer::timeChanged, this, &IPlayer::timeChanged);
        connect(&m_inner, &IPlayer::durationChanged, this, &IPlayer::durationChanged);
        connect(&m_inner, &IPlayer::playingChanged, this, &IPlayer::playingChanged);
        connect(&m_inner, &IPlayer::endReached, this, &IPlayer::endReached);
        connect(&m_inner, &IPlayer::errorOccurred, this, &IPlayer::errorOccurred);
        connect(&m_inner, &IPlayer::waitingChanged, this, &IPlayer::waitingChanged);
    }

    void load(const Endpoint& source, std::optional<double> start = std::nullopt) override
    {
        m_inner.load(source, start);
    }
    QUrl url() const override { return m_inner.url(); }
    void play() override { m_inner.play(); }
    void pause() override { m_inner.pause(); }
    void setRate(double rate) override { m_inner.setRate(rate); }
    double rate() const override { return m_inner.rate(); }
    bool isPlaying() const override { return m_inner.isPlaying(); }
    void setMuted(bool muted) override { m_inner.setMuted(muted); }
    bool isMuted() const override { return m_inner.isMuted(); }
    void setLooping(bool looping) override { m_inner.setLooping(looping); }
    bool isLooping() const override { return m_inner.isLooping(); }
    void setPauseAt(std::optional<double> seconds) override { m_inner.setPauseAt(seconds); }
    std::optional<double> pauseAt() const override { return m_inner.pauseAt(); }
    bool seek(double seconds, SeekPolicy policy = SeekPolicy::Replace, SeekCompletion completion = {}) override
    {
        // Every seek asked for is counted. inFlight rises before the call and falls in the wrapped
        // completion, so maxInFlight records the peak number awaiting completion. The caller's
        // completion runs after the count has dropped.
        ++seeks;
        maxInFlight = std::max(maxInFlight, ++inFlight);
        return m_inner.seek(seconds, policy, [this, completion](bool finished) {
            --inFlight;
            if (completion)
                completion(finished);
        });
    }
    bool isSeeking() const override { return m_inner.isSeeking(); }
    double currentTime() const override { return m_inner.currentTime(); }
    double duration() const override { return m_inner.duration(); }
    bool isAtEnd() const override { return m_inner.isAtEnd(); }
    QString errorMessage() const override { return m_inner.errorMessage(); }
    ByteReader::Failure failure() const override { return m_inner.failure(); }
    bool isWaiting() const override { return m_inner.isWaiting(); }

    // Public so the tests can read the counts directly.
    int seeks = 0;
    int inFlight = 0;
    int maxInFlight = 0;

private:
    MpvPlayer m_inner;
};

// The model on libmpv, playing a 20 s proxy from the stand-in library that requires a token.
class PlayerModelMpvTest : public StandinTest::StandinFixture, public ModelHarness {
protected:
    void SetUp() override
    {
        // The base setup runs first. The library is then restarted with token authorization before
        // the flight is added, so the flight belongs to the restarted library.
        StandinTest::StandinFixture::SetUp();
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"s3cret"_s;
        restart(options);
        addFlight(F1, u"Bled, Slovenia"_s, true);

        auto counting = std::make_unique<CountingPlayer>();
        // The raw pointer is taken before ownership moves into the model. It is valid only while
        // the model lives, and TearDown ends that.
        player = counting.get();
        PlayerContext context;
        context.units = units.get();
        context.quality = quality.get();
        model = std::make_unique<PlayerModel>(flightNamed(F1, 20), client(), std::move(counting), context);
    }
    void TearDown() override { model.reset(); }

    // Loads the flight and waits until the video plays.
    void loadPlaying()
    {
        // The spy exists before load so that the load's finishing signal cannot be missed.
        QSignalSpy finished(model.get(), &PlayerModel::loadFinished);
        model->load();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        // A finite duration and a time past 0.2 s show that playback is actually advancing. If the
        // wait times out, the player's error message is printed.
        ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()) && player->currentTime() > 0.2; }))
            << player->errorMessage().toStdString();
    }

    CountingPlayer* player = nullptr;
};

TEST_F(PlayerModelMpvTest, TheVideoIsFetchedWithTheAuthorizationValue)
{
    loadPlaying();
    const QList<ScriptedServer::Request> gets = server->requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s);
    ASSERT_FALSE(gets.isEmpty());
    // The video may be fetched in several requests, and each one must carry the bearer token.
    for (const ScriptedServer::Request& get : gets)
        EXPECT_EQ(get.header(u"Authorization"_s), u"Bearer s3cret"_s);
    EXPECT_EQ(model->track().isEmpty(), false);
}

TEST_F(PlayerModelMpvTest, AClipRangePlaysFromItsStartAndPausesAtItsEnd)
{
    loadPlaying();
    model->playSegment(5, 6);
    // Waits until the model has cleared its segment end and the player has paused. The time must
    // then be close to 6 s, and the model's read-out close to the player's time.
    ASSERT_TRUE(waitUntil([&] { return !model->segmentEnd() && !player->isPlaying(); }));
    EXPECT_NEAR(player->currentTime(), 6, 0.25);
    EXPECT_NEAR(model->current(), player->currentTime(), 0.15);
}

TEST_F(PlayerModelMpvTest, AFourTimesShuttleMovesByTheTicksWithOneSeekInFlightAndEndsOnTheShownTime)
{
    loadPlaying();
    // Seeks first and waits for it to settle, so tick counting starts from exactly 2 s.
    model->seek(2);
    ASSERT_TRUE(waitUntil([&] { return !player->isSeeking() && std::abs(model->current() - 2) < 0.01; }));

    int ticks = 0;
    QObject::connect(model.get(), &PlayerModel::currentChanged, [&ticks, this] {
        if (model && model->isJogging())
            ++ticks;
    });
    model->beginJog();
    model->jog().setJog(1);
    ASSERT_TRUE(waitUntil([&] { return model->current() >= 6; }));
    const int jogTicks = ticks;
    // Each tick adds 4/30 s to the read-out. Going from 2 s to 6 s therefore takes at least 30
    // ticks, since 30 × 4/30 = 4.
    EXPECT_NEAR(model->current(), 2 + jogTicks * 4.0 / 30, 1e-6) << "every tick moves the read-out by 4/30 s";
    EXPECT_LE(player->maxInFlight, 1) << "seeks never pile up";
    // Leaving out the seek to 2 s, there is at most one seek per tick: ticks that arrive while a
    // seek is outstanding send none.
    EXPECT_LE(player->seeks - 1, jogTicks);

    model->endJog();
    const double shown = model->jog().jogTime();
    // After the jog ends, playback resumes from the shown time. It may run up to 1 s past that
    // time before the check, and may land 0.05 s before it.
    ASSERT_TRUE(waitUntil([&] { return !player->isSeeking() && player->isPlaying(); }));
    EXPECT_GE(player->currentTime(), shown - 0.05) << "the picture lands where the read-out stopped";
    EXPECT_LT(player->currentTime(), shown + 1.0);
}

} // namespace
