/*
 * Drives PlayerModel against a ScriptedServer and the fixture's player, whose loads, seeks and
 * reported time the tests both set and read. Each test opens flight F1 and usually calls load().
 * load() fetches the record, clips and moments that serve() scripted. Opening alone only queues a
 * media load. The cases cover track sorting and sampling, unit read-outs, altitude thinning, clip
 * and moment bands, marks, clamped seeks, segment playback, jogging and toast timing. Several
 * tests loop over cases with SCOPED_TRACE, so a failure names the case that broke.
 */
#include "PlayerTestSupport.h"
#include "app/ClockFormat.h"

#include <QTimer>
#include <cmath>
#include <limits>

using namespace PlayerTest;

namespace {

// Bad times fed to sample(), setTime() and seek(), which the model must absorb rather than
// propagate.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A model of flight F1 on a scripted server: the track, clips and moments given, no stories.
class PlayerModelTest : public ModelFixture {
protected:
    // The base fixture runs first so the model and player exist. The server must be listening
    // before any test reads baseUrl(), and ASSERT_TRUE stops the test if it cannot start.
    void SetUp() override
    {
        ModelFixture::SetUp();
        ASSERT_TRUE(server.start());
    }

    // Clips and moments routes are scripted only when their JSON is non-empty, so an empty
    // argument leaves that route unscripted rather than serving an empty list.
    void serve(const QByteArray& record, const QByteArray& clips = {}, const QByteArray& moments = {})
    {
        server.on(u"GET"_s, u"/flights/F1/flight.json"_s, ScriptedServer::Answer::json(record));
        if (!clips.isEmpty())
            server.on(u"GET"_s, u"/flights/F1/clips.json"_s, ScriptedServer::Answer::json(clips));
        if (!moments.isEmpty())
            server.on(u"GET"_s, u"/flights/F1/moments.json"_s, ScriptedServer::Answer::json(moments));
    }

    // The order matters: serve() must script the answers before load() fetches them, and open()
    // needs the base URL for the flight's media.
    void openLoaded(const QList<Point>& track, std::optional<double> duration = std::nullopt,
                    const QByteArray& clips = {}, const QByteArray& moments = {})
    {
        serve(flightRecord(track), clips, moments);
        open(server.baseUrl(), flightNamed(u"F1"_s, duration));
        load();
    }

    ScriptedServer server;
};

// The media file is proxy_480.mp4 only when the flight has a 480p proxy and full quality is off.
// The Authorization header carries the given value verbatim, and there are no headers at all
// without one. Three opens and no load make no HTTP request, which the final check proves.
TEST_F(PlayerModelTest, OpensTheProxyByQualityWithTheAuthorizationValueAndLoadsNothing)
{
    const struct {
        const char* name;
        std::optional<bool> p480;
        bool hq;
        std::optional<QString> auth;
        const char* file;
    } cases[] = {
        {"480p proxy", true, false, u"Bearer T0ken"_s, "proxy_480.mp4"},
        {"full quality wanted", true, true, u"Bearer T0ken"_s, "proxy.mp4"},
        {"no 480p proxy", std::nullopt, false, std::nullopt, "proxy.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quality->setHq(c.hq);
        Flight flight = flightNamed(u"F1"_s);
        flight.p480 = c.p480;
        open(server.baseUrl(), flight, c.auth);
        ASSERT_EQ(player->loads().size(), 1);
        EXPECT_EQ(player->loads()[0].url, QUrl(server.baseUrl() + u"/flights/F1/"_s + QLatin1StringView(c.file)));
        EXPECT_EQ(player->loads()[0].headerFields.value(u"Authorization"_s), c.auth.value_or(QString()));
        EXPECT_EQ(player->loads()[0].headerFields.size(), c.auth ? 1 : 0);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(model->thumbURL(), QUrl(server.baseUrl() + u"/flights/F1/thumb.jpg"_s));
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PlayerModelTest, AnEmptyTrackGivesAFlatLineOverTheFlightAndZeroReadOuts)
{
    // 120 gives a known flight duration; the empty optional has none, traced as -1.
    for (const std::optional<double> duration : {std::optional<double>(120), std::optional<double>()}) {
        SCOPED_TRACE(duration.value_or(-1));
        openLoaded({}, duration);
        EXPECT_EQ(model->duration(), duration.value_or(0));
        // With a known duration the empty track still yields a two-point flat line whose last
        // point is at 120 s with altitude 0. Without a duration there is nothing to span.
        if (duration) {
            ASSERT_EQ(model->altPoints().size(), 2);
            EXPECT_EQ(model->altPoints()[1].t, 120);
            EXPECT_EQ(model->altPoints()[1].id, 1);
            EXPECT_EQ(model->altPoints()[1].alt, 0);
        } else {
            EXPECT_TRUE(model->altPoints().isEmpty());
        }
        EXPECT_TRUE(model->pathCoords().isEmpty());
        EXPECT_FALSE(model->sample(5));
        EXPECT_EQ(model->currentAltitude(), 0);
        EXPECT_EQ(model->currentSpeed(), 0);
        EXPECT_EQ(model->peakAltitude(), 0);
        EXPECT_TRUE(player->isPlaying()) << "playback starts whatever was loaded";
    }
}

// The samples arrive as t = 2, 0, 1, 3. After sorting, index 1 must be the t = 1 sample, so the
// coordinate check fails if sorting is skipped.
TEST_F(PlayerModelTest, TheTrackIsSortedAndSampledAtTheLastSampleAtOrBeforeATime)
{
    openLoaded({{2, 30.0, 6}, {0, 10.0, 5}, {1, std::nullopt, std::nullopt}, {3, -1.5, 1}});
    EXPECT_EQ(model->duration(), 3) << "without a flight duration the last sample's time";
    ASSERT_EQ(model->pathCoords().size(), 4);
    EXPECT_EQ(model->pathCoords()[1], (PlayerModel::Coordinate{1, -1}));

    const struct {
        double at;
        double t;
    } cases[] = {{-1, 0}, {0, 0}, {0.5, 0}, {1, 1}, {1.99, 1}, {2, 2}, {3, 3}, {99, 3}, {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const std::optional<TrackSample> s = model->sample(c.at);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->t, c.t);
    }
}

TEST_F(PlayerModelTest, ReadOutsTruncateAfterConvertingAndTheChartStaysInMetres)
{
    openLoaded({{0, 10.0, 5}, {1, std::nullopt, std::nullopt}, {2, 30.0, 6}, {3, -1.5, 1}});
    const struct {
        const char* name;
        double at;
        bool metric;
        int altitude;
        int speed;
        int peak;
    } cases[] = {
        {"feet and mph", 0, false, 32, 11, 98},   // 32.8 ft, 11.18 mph, 98.4 ft
        {"metres and km/h", 0, true, 10, 18, 30}, // 18.0 km/h
        {"a sample without values", 1.5, false, 0, 0, 98},
        {"below the start point", 3, false, -4, 2, 98}, // -4.92 ft truncates toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the unit and the time change per case, so each read-out must recompute on either
        // signal.
        units->setMetric(c.metric);
        player->setTime(c.at);
        EXPECT_EQ(model->currentAltitude(), c.altitude);
        EXPECT_EQ(model->currentSpeed(), c.speed);
        EXPECT_EQ(model->peakAltitude(), c.peak);
        // Index 2 is the t = 2 sample with 30 m; converting the chart would give 98.
        EXPECT_EQ(model->altPoints()[2].alt, 30) << "the chart's points are metres whatever the setting";
    }
}

// Samples are ten per second (t = i / 10). Up to 599 samples every one is kept; from 600 on the
// list is thinned to 301 points. The last point always carries the final sample's time, and its id
// equals its index.
TEST_F(PlayerModelTest, AltitudePointsThinLongTracksAndAlwaysReachTheEnd)
{
    const struct {
        qsizetype samples;
        qsizetype points;
    } cases[] = {{0, 0}, {1, 1}, {299, 299}, {300, 300}, {599, 599}, {600, 301}, {601, 301}, {900, 301}, {36'000, 301}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        QList<TrackSample> track(c.samples);
        for (qsizetype i = 0; i < c.samples; ++i)
            track[i].t = double(i) / 10;
        const QList<AltPoint> points = PlayerModel::altPoints(track);
        ASSERT_EQ(points.size(), c.points);
        if (c.points > 0) {
            EXPECT_EQ(points.last().t, track.last().t);
            EXPECT_EQ(points.last().id, c.points - 1);
        }
    }
}

TEST_F(PlayerModelTest, BandsCountsAndTextsFollowTheClipsAndMoments)
{
    // a and b count as the pilot's clips (b's auto flag is false), s is suggested, and z has zero
    // length. z is counted but gets no band.
    const QByteArray clips = R"({"clips":[
        {"id":"a","in":10,"out":20,"label":""},
        {"id":"b","in":30,"out":35,"label":"x","auto":false},
        {"id":"s","in":50,"out":60,"label":"","auto":true,"why":"orbit"},
        {"id":"z","in":70,"out":70,"label":""}]})";
    // Overlaps with clip a (10 long): 5.5 is exactly 55 % of the shorter length and keeps its band.
    const QByteArray moments = R"({"moments":[
        {"in":14.5,"out":24.5},{"in":14,"out":24},{"in":80,"out":90},{"in":95,"out":95},{"in":51,"out":52}]})";
    openLoaded({}, 100, clips, moments);

    using Band = PlayerModel::Band;
    // Moment bands: 14.5–24.5 overlaps a by 5.5 of 10 and stays. 14–24 overlaps by 6 (60 %) and
    // goes. 95–95 has no length. 51–52 lies wholly inside suggested clip s. The total 0:15 is a's
    // 10 s plus b's 5 s plus z's 0 s.
    EXPECT_EQ(model->clipBands(), (QList<Band>{{10, 20}, {30, 35}}));
    EXPECT_EQ(model->suggestedBands(), (QList<Band>{{50, 60}}));
    EXPECT_EQ(model->momentBands(), (QList<Band>{{14.5, 24.5}, {80, 90}}));
    EXPECT_EQ(model->userClips(), 3) << "a clip without an auto flag is the pilot's";
    EXPECT_EQ(model->suggestedClips(), 1);
    EXPECT_EQ(model->clipsTotalText(), u"3 · 0:15"_s);
}

TEST_F(PlayerModelTest, TheHeaderTextAndTheHighlightFollowTheMarks)
{
    // Five samples at t = 0–4; the highlight below shows the path coordinates follow each sample's
    // time.
    serve(flightRecord({{0}, {1}, {2}, {3}, {4}}));
    Flight flight = flightNamed(u"F1"_s);
    flight.model = u"Mini 4 Pro"_s;
    open(server.baseUrl(), flight);
    load();
    EXPECT_EQ(model->clipLengthText(), u"Mini 4 Pro"_s);
    model->setMarkIn(1);
    // With only an in point the header keeps the drone model name.
    EXPECT_EQ(model->clipLengthText(), u"Mini 4 Pro"_s) << "only an in point is no range";
    EXPECT_TRUE(model->highlightCoords().isEmpty());
    model->setMarkOut(3);
    // The range 1–3 gives a 2 s clip, and the highlight holds the path points from 1 to 3
    // inclusive.
    EXPECT_EQ(model->clipLengthText(), u"New clip · "_s + formatClockTenths(2));
    EXPECT_EQ(model->highlightCoords(), (QList<PlayerModel::Coordinate>{{1, -1}, {2, -2}, {3, -3}}));
    model->setMarkOut(0.5);
    EXPECT_EQ(model->clipLength(), 0) << "a reversed range has no length";

    // A flight without a model name falls back to "Flight".
    open(server.baseUrl(), flightNamed(u"F1"_s));
    EXPECT_EQ(model->clipLengthText(), u"Flight"_s);
}

// The fourth argument to open() is the mark switch. Marks 11 and 16 appear only when it is on and
// the flight has a known duration. Otherwise hasRange() stays false.
TEST_F(PlayerModelTest, TheMarkSwitchActsOnlyWithAKnownDuration)
{
    const struct {
        bool on;
        std::optional<double> duration;
        bool marked;
    } cases[] = {{true, 100, true}, {true, std::nullopt, false}, {false, 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.duration.value_or(-1));
        serve(flightRecord({}));
        open(server.baseUrl(), flightNamed(u"F1"_s, c.duration), u"Bearer T0ken"_s, c.on);
        load();
        EXPECT_EQ(model->hasRange(), c.marked);
        if (c.marked) {
            EXPECT_DOUBLE_EQ(*model->markIn(), 11);
            EXPECT_DOUBLE_EQ(*model->markOut(), 16);
        }
    }
}

// After stop() the time signal no longer moves current() until the next load(), which also
// restarts playback.
TEST_F(PlayerModelTest, TheTimeSignalMovesTheCurrentTimeUntilStoppedAndComesBackWithTheNextLoad)
{
    openLoaded({{0}, {100}});
    player->setTime(12.5);
    EXPECT_EQ(model->current(), 12.5);
    player->setTime(nan);
    EXPECT_EQ(model->current(), 12.5) << "a time that is not finite is ignored";

    model->stop();
    EXPECT_FALSE(player->isPlaying());
    player->setTime(20);
    EXPECT_EQ(model->current(), 12.5);

    load();
    EXPECT_TRUE(player->isPlaying());
    player->setTime(21);
    EXPECT_EQ(model->current(), 21);
}

// The clamp uses the flight duration of 90 s, not the track's last sample at 100. NaN and −inf go
// to 0, and 500 and +inf go to 90. Each seek also pauses, which is why play() precedes it in every
// case.
TEST_F(PlayerModelTest, SeeksPauseAndAreClampedToTheFlight)
{
    openLoaded({{0}, {100}}, 90);
    const struct {
        double to;
        double target;
    } cases[] = {{-5, 0}, {nan, 0}, {-inf, 0}, {42.5, 42.5}, {90, 90}, {500, 90}, {inf, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        player->play();
        model->seek(c.to);
        EXPECT_FALSE(player->isPlaying());
        ASSERT_TRUE(player->pendingSeekTarget());
        EXPECT_EQ(*player->pendingSeekTarget(), c.target);
    }
}

// playSegment seeks to the start, plays, and records 20 as the end. A time of 50 reported before
// completeSeek() is stale, so it must not count as passing the end. Only after landing does
// reaching 20 pause playback and clear segmentEnd.
TEST_F(PlayerModelTest, AClipRangeEndsOnlyAfterItsStartHasBeenReached)
{
    openLoaded({{0}, {100}});
    player->setTime(50);
    model->playSegment(10, 20);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_EQ(player->seeks().size(), 1);
    EXPECT_EQ(player->seeks()[0].target, 10);
    EXPECT_EQ(model->segmentEnd(), 20);

    // A time from before the seek landed lies past the end, and must not end the range.
    Q_EMIT player->timeChanged(50);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(player->completeSeek());
    player->setTime(15);
    EXPECT_TRUE(player->isPlaying());
    player->setTime(20);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(model->segmentEnd());

    // A scrub or a jog drops a pending range end.
    for (const bool jog : {false, true}) {
        SCOPED_TRACE(jog ? "jog" : "seek");
        model->playSegment(10, 20);
        ASSERT_TRUE(player->completeSeek());
        if (jog) {
            model->beginJog();
            model->endJog();
        } else {
            model->seek(12);
            player->completeSeek();
            player->play();
        }
        EXPECT_FALSE(model->segmentEnd());
        EXPECT_FALSE(player->pauseAt());
        player->setTime(25);
        EXPECT_TRUE(player->isPlaying());
    }
}

// beginJog pauses the player and starts the jog clock at the current time, 40. setJog(1) advances
// that clock in real time, which waitUntil lets run. Meanwhile times the player reports are
// ignored.
TEST_F(PlayerModelTest, JoggingOwnsTheCurrentTimeUntilItEnds)
{
    openLoaded({{0}, {100}});
    player->setTime(40);
    model->beginJog();
    EXPECT_TRUE(model->isJogging());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(model->jog().jogTime(), 40);
    model->jog().setJog(1);
    ASSERT_TRUE(waitUntil([&] { return model->current() >= 40.5; }));
    player->setTime(3);
    EXPECT_GE(model->current(), 40.5) << "the player's own times are ignored while jogging";

    // The end of the jog lands the picture on the shown time, then plays.
    model->endJog();
    EXPECT_FALSE(model->isJogging());
    EXPECT_FALSE(model->jog().isRunning());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(player->pendingSeekTarget());
    EXPECT_EQ(*player->pendingSeekTarget(), model->jog().jogTime());

    // Without a jog, ending one changes nothing.
    const qsizetype seeks = player->seeks().size();
    model->endJog();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->seeks().size(), seeks);

    // A scrub or stop ends a jog without playing on.
    model->beginJog();
    model->seek(30);
    EXPECT_FALSE(model->isJogging());
    EXPECT_FALSE(model->jog().isRunning());
    EXPECT_FALSE(player->isPlaying());
    model->beginJog();
    model->stop();
    EXPECT_FALSE(model->isJogging());
    EXPECT_FALSE(player->isPlaying());
}

// Marks use the player's reported time, not a jog or seek target.
TEST_F(PlayerModelTest, MarksFollowThePlayersOwnTime)
{
    openLoaded({{0}, {100}});
    player->pause();
    const auto at = [&](double t) { player->setTime(t); };
    using Marks = std::pair<std::optional<double>, std::optional<double>>;
    const auto marks = [&] { return Marks(model->markIn(), model->markOut()); };

    model->markOutNow();
    EXPECT_EQ(marks(), Marks()) << "no out point without an in point";
    at(10);
    model->markInNow();
    player->play();
    // The player still reports 10, equal to the in point, so the out mark is refused and playback
    // continues.
    model->markOutNow();
    EXPECT_EQ(marks(), Marks(10, std::nullopt)) << "an out point must lie after the in point";
    EXPECT_TRUE(player->isPlaying());
    at(20);
    // A valid out mark pauses playback.
    model->markOutNow();
    EXPECT_EQ(marks(), Marks(10, 20));
    EXPECT_FALSE(player->isPlaying());
    at(19.9);
    model->markInNow();
    EXPECT_EQ(marks(), Marks(19.9, 20)) << "an in point before the out point keeps it";
    at(20);
    model->markInNow();
    EXPECT_EQ(marks(), Marks(20, std::nullopt)) << "an in point at the out point clears it";
    EXPECT_FALSE(model->hasRange());
}

// The first part: B replaces A before A's timer runs, so only one clear signal follows the two
// shows, for three changes in all.
TEST_F(PlayerModelTest, AToastClearsAfterItsDelayUnlessReplacedAndARepeatClearsWithTheFirst)
{
    toastDelay = std::chrono::milliseconds(1000);
    open(server.baseUrl(), flightNamed(u"F1"_s));
    QSignalSpy changes(model.get(), &PlayerModel::toastChanged);

    model->showToast(u"A"_s);
    model->showToast(u"B"_s);
    EXPECT_EQ(model->toast(), u"B"_s);
    ASSERT_TRUE(waitUntil([&] { return !model->toast(); }, std::chrono::seconds(5)));
    EXPECT_EQ(changes.count(), 3) << "A, then B, then cleared once by B's own clearing";

    // A repeat halfway through: the toast goes at the first one's clearing, before a timer set with the first
    // for 1.25 times the delay. Timers fire in the order of their deadlines, however late they run.
    bool late = false;
    std::optional<bool> clearedInTime;
    // Records only the clearing signal, and whether it arrived before the 1.25 × delay flag
    // flipped.
    QObject::connect(model.get(), &PlayerModel::toastChanged, model.get(), [&] {
        if (!model->toast())
            clearedInTime = !late;
    });
    // With 1000 ms: A at 0, the repeat at 500, the first clearing due at 1000, and late set at
    // 1250. A repeat that restarted the timer would clear at 1500 and leave clearedInTime false.
    model->showToast(u"A"_s);
    QTimer::singleShot(toastDelay / 2, model.get(), [&] { model->showToast(u"A"_s); });
    QTimer::singleShot(toastDelay * 5 / 4, model.get(), [&] { late = true; });
    ASSERT_TRUE(waitUntil([&] { return clearedInTime.has_value(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(*clearedInTime) << "cleared by the first one's clearing";
}

} // namespace
