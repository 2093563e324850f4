#include "platform/MpvPlayer.h"
#include "platform/MpvLibrary.h"
#include "platform/MpvStreams.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "VideoFixtures.h"
#include "core/Messages.h"
#include "library/APIClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;
using SeekPolicy = IPlayer::SeekPolicy;

namespace {

constexpr double frame = 1.0 / 30;

// Lets the event loop run for a while, for checks that something does not happen.
void settle(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

ScriptedServer::Answer fileAnswer(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ScriptedServer::Answer::withStatus(404);
    ScriptedServer::Answer answer;
    answer.body = file.readAll();
    answer.contentType = QStringLiteral("video/mp4");
    answer.headers.insert(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
    return answer;
}

// A library reader that counts the calls it gets once its decoder has let go of it: from then on nothing may reach
// it. Letting go takes a moment, as a reader that ends its request on a busy machine does.
class WatchedReader final : public ByteReader {
public:
    WatchedReader(std::unique_ptr<ByteReader> real, std::atomic<int>& late) : m_real(std::move(real)), m_late(late) {}
    ~WatchedReader() override
    {
        m_gone = true;
        std::this_thread::sleep_for(20ms);
    }
    qint64 read(char* into, qint64 most) override { return note(), m_real->read(into, most); }
    bool seek(qint64 offset) override { return note(), m_real->seek(offset); }
    qint64 size() override { return note(), m_real->size(); }
    void cancel() override
    {
        note();
        m_real->cancel();
    }
    bool isCancelled() const override { return m_real->isCancelled(); }
    Failure failure() const override { return m_real->failure(); }

private:
    void note()
    {
        if (m_gone)
            ++m_late;
    }
    std::unique_ptr<ByteReader> m_real;
    std::atomic<int>& m_late;
    std::atomic<bool> m_gone{false};
};

// Records the outcome of one seek.
struct SeekResult {
    std::optional<bool> finished;
    IPlayer::SeekCompletion callback()
    {
        return [this](bool done) { finished = done; };
    }
};

// A reader of bytes it makes up, as many as it says it has.
class MadeUpReader final : public ByteReader {
public:
    qint64 read(char* into, qint64 most) override
    {
        const qint64 n = std::min<qint64>(most, 4096 - m_at);
        std::memset(into, 0, size_t(std::max<qint64>(n, 0)));
        m_at += std::max<qint64>(n, 0);
        return std::max<qint64>(n, 0);
    }
    bool seek(qint64 offset) override { return m_at = offset, true; }
    qint64 size() override { return 4096; }
    void cancel() override { m_cancelled = true; }
    bool isCancelled() const override { return m_cancelled; }
    Failure failure() const override { return {}; }

private:
    qint64 m_at = 0;
    std::atomic<bool> m_cancelled{false};
};

// The core may call a stream's cancel after its close: a cancel it makes while the demuxer closes, which on a busy
// machine comes after. Called in that order, the cancel reaches nothing that the close let go of.
TEST(MpvStreamsCallbacks, ACancelAfterCloseReachesNothingTheCloseLetGo)
{
    const MpvLibrary* library = MpvLibrary::get();
    ASSERT_TRUE(library) << "libmpv";
    // The core's registration, taken over to get the protocol's open function as the core gets it.
    static mpv_stream_cb_open_ro_fn open = nullptr;
    static void* userData = nullptr;
    auto& table = const_cast<MpvLibrary&>(*library);
    const auto real = table.stream_cb_add_ro;
    table.stream_cb_add_ro = [](mpv_handle*, const char*, void* data, mpv_stream_cb_open_ro_fn fn) {
        userData = data;
        open = fn;
        return 0;
    };
    MpvStreams streams;
    const bool registered = streams.registerOn(nullptr);
    table.stream_cb_add_ro = real;
    ASSERT_TRUE(registered && open);

    QByteArray address = streams.address(1, [] { return std::make_unique<MadeUpReader>(); });
    mpv_stream_cb_info info{};
    ASSERT_EQ(open(userData, address.data(), &info), 0);
    char bytes[16];
    EXPECT_EQ(info.read_fn(info.cookie, bytes, sizeof bytes), int64_t(sizeof bytes));
    info.close_fn(info.cookie);
    info.cancel_fn(info.cookie); // a stream freed by its close would be touched here
    streams.cancelAll();
}

class MpvPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        TestSupport::VideoSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.duration = 3.0;
        video = TestSupport::makeVideo(dir->path(), QStringLiteral("clip.mp4"), spec);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(video.isEmpty());
        ASSERT_TRUE(server.start());
        server.serveFile(QStringLiteral("/clip.mp4"), video);
        const QString path = video;
        server.on(QStringLiteral("GET"), QStringLiteral("/secure.mp4"), [path](const ScriptedServer::Request& r) {
            if (r.header(QStringLiteral("Authorization")) != u"Bearer secret")
                return ScriptedServer::Answer::withStatus(401);
            return fileAnswer(path);
        });
        player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
    }

    QUrl url(const QString& path) const { return QUrl(server.baseUrl() + path); }
    // The address as a client signed in with `authorization` gives it to the player.
    Endpoint remote(const QString& path, const QString& authorization = {})
    {
        std::optional<QString> header;
        if (!authorization.isEmpty())
            header = authorization;
        clients.push_back(APIClient::make(server.baseUrl(), header));
        return clients.back()->endpoint(url(path));
    }

    // Loads the open video paused and waits until it is ready.
    void loadReady(std::optional<double> start = std::nullopt)
    {
        player->load(remote(QStringLiteral("/clip.mp4")), start);
        ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()); }));
    }

    void seekAndWait(double target, SeekResult& result)
    {
        EXPECT_TRUE(player->seek(target, SeekPolicy::Replace, result.callback()));
        ASSERT_TRUE(waitUntil([&] { return result.finished.has_value(); }));
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString video;
    ScriptedServer server;
    std::vector<std::shared_ptr<const APIClient>> clients;
    std::unique_ptr<MpvPlayer> player;
};

TEST_F(MpvPlayerTest, TheClientsReadsReachTheServerAndTheDurationIsPublished)
{
    QSignalSpy durations(player.get(), &IPlayer::durationChanged);
    QSignalSpy errors(player.get(), &IPlayer::errorOccurred);
    player->load(remote(QStringLiteral("/secure.mp4"), QStringLiteral("Bearer secret")));

    ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()); }));
    EXPECT_NEAR(player->duration(), 3.0, 0.05);
    ASSERT_FALSE(durations.isEmpty());
    EXPECT_NEAR(durations.last().at(0).toDouble(), 3.0, 0.05);
    EXPECT_TRUE(errors.isEmpty());

    const auto requests = server.requests(QStringLiteral("GET"), QStringLiteral("/secure.mp4"));
    ASSERT_FALSE(requests.isEmpty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.header(QStringLiteral("Authorization")), u"Bearer secret");
        EXPECT_EQ(request.header(QStringLiteral("User-Agent")), u"Altivarden-Linux/0.1"); // the client's own
        EXPECT_TRUE(request.header(QStringLiteral("Range")).startsWith(u"bytes="));
    }

    // An address that no client made is not read at all.
    player->load(Endpoint{url(QStringLiteral("/clip.mp4"))});
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last().at(0).toString(), u"The video could not be played: it is not one of the library’s videos.");
    EXPECT_EQ(server.requests(QStringLiteral("GET"), QStringLiteral("/clip.mp4")).size(), 0);
}

TEST_F(MpvPlayerTest, RefusedLoadReportsAnErrorAndTheNextLoadWorks)
{
    QSignalSpy errors(player.get(), &IPlayer::errorOccurred);
    player->load(remote(QStringLiteral("/secure.mp4")));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    const QString message = errors.first().at(0).toString();
    EXPECT_EQ(message, Messages::notSignedIn());
    EXPECT_EQ(player->errorMessage(), message);
    EXPECT_TRUE(std::isnan(player->duration()));
    EXPECT_FALSE(server.requests().first().hasHeader(QStringLiteral("Authorization")));

    // Nothing is loaded, so a seek is not made, but its completion still comes.
    SeekResult refused;
    EXPECT_FALSE(player->seek(1.0, SeekPolicy::Replace, refused.callback()));
    ASSERT_TRUE(waitUntil([&] { return refused.finished.has_value(); }));
    EXPECT_FALSE(*refused.finished);

    player->load(remote(QStringLiteral("/secure.mp4"), QStringLiteral("Bearer secret")));
    EXPECT_TRUE(player->errorMessage().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()); }));
    EXPECT_EQ(errors.size(), 1);
    SeekResult seeked;
    seekAndWait(1.0, seeked);
    EXPECT_EQ(seeked.finished, true);
}

TEST_F(MpvPlayerTest, ExactSeeksLandWithinOneFrameAndPublishTheTimeAtOnce)
{
    QSignalSpy times(player.get(), &IPlayer::timeChanged);
    // The first seek is asked for before the file is open.
    player->load(remote(QStringLiteral("/clip.mp4")));
    for (const double target : {1.23, 0.5, 2.71, 0.0, 1.5}) {
        SCOPED_TRACE(target);
        SeekResult result;
        const qsizetype before = times.size();
        ASSERT_NO_FATAL_FAILURE(seekAndWait(target, result));
        EXPECT_EQ(result.finished, true);
        EXPECT_FALSE(player->isSeeking());
        EXPECT_LE(std::abs(player->currentTime() - target), frame + 1e-3) << player->currentTime();
        ASSERT_GT(times.size(), before);
        EXPECT_DOUBLE_EQ(times.last().at(0).toDouble(), player->currentTime());
    }
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(MpvPlayerTest, LoadOpensAtTheStartTime)
{
    QSignalSpy times(player.get(), &IPlayer::timeChanged);
    ASSERT_NO_FATAL_FAILURE(loadReady(2.0));
    ASSERT_TRUE(waitUntil([&] { return !times.isEmpty() && times.last().at(0).toDouble() > 1.9; }));
    EXPECT_LE(std::abs(player->currentTime() - 2.0), frame + 1e-3);
}

TEST_F(MpvPlayerTest, SeekPoliciesReplaceOrDropARunningSeek)
{
    ASSERT_NO_FATAL_FAILURE(loadReady());

    SeekResult replaced, replacing;
    EXPECT_TRUE(player->seek(0.5, SeekPolicy::Replace, replaced.callback()));
    EXPECT_TRUE(player->seek(2.0, SeekPolicy::Replace, replacing.callback()));
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0); // the target while the seek runs
    ASSERT_TRUE(waitUntil([&] { return replaced.finished && replacing.finished; }));
    EXPECT_EQ(replaced.finished, false);
    EXPECT_EQ(replacing.finished, true);
    EXPECT_LE(std::abs(player->currentTime() - 2.0), frame + 1e-3);

    SeekResult running, dropped;
    EXPECT_TRUE(player->seek(1.0, SeekPolicy::Replace, running.callback()));
    EXPECT_FALSE(player->seek(2.5, SeekPolicy::DropIfBusy, dropped.callback()));
    EXPECT_FALSE(dropped.finished.has_value()); // never from inside seek()
    ASSERT_TRUE(waitUntil([&] { return running.finished && dropped.finished; }));
    EXPECT_EQ(dropped.finished, false);
    EXPECT_EQ(running.finished, true);
    EXPECT_LE(std::abs(player->currentTime() - 1.0), frame + 1e-3);
}

// What the engines stand on: a seek that a newer seek or a newer video supersedes completes unfinished, also one
// made before the file had opened, and the newer seek still lands.
TEST_F(MpvPlayerTest, ASupersededSeekCompletesUnfinished)
{
    player->load(remote(QStringLiteral("/clip.mp4")));
    SeekResult early, later;
    EXPECT_TRUE(player->seek(1.0, SeekPolicy::Replace, early.callback()));
    EXPECT_TRUE(player->seek(2.0, SeekPolicy::Replace, later.callback()));
    ASSERT_TRUE(waitUntil([&] { return early.finished && later.finished; }));
    EXPECT_EQ(early.finished, false);
    EXPECT_EQ(later.finished, true);
    EXPECT_LE(std::abs(player->currentTime() - 2.0), frame + 1e-3);

    SeekResult running;
    EXPECT_TRUE(player->seek(0.5, SeekPolicy::Replace, running.callback()));
    player->load(remote(QStringLiteral("/clip.mp4")), 1.0);
    EXPECT_FALSE(player->isSeeking()) << "the new video's start is no seek";
    ASSERT_TRUE(waitUntil([&] { return running.finished.has_value(); }));
    EXPECT_EQ(running.finished, false);
}

TEST_F(MpvPlayerTest, TimeSignalAdvancesWhilePlayingAndStopsWhenPaused)
{
    ASSERT_NO_FATAL_FAILURE(loadReady());
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<qint64, double>> ticks;
    QObject::connect(player.get(), &IPlayer::timeChanged, player.get(), [&](double t) {
        ticks.append({clock.elapsed(), t});
    });
    QSignalSpy playing(player.get(), &IPlayer::playingChanged);

    player->play();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 1.0; }));
    ASSERT_GE(ticks.size(), 3);
    for (qsizetype i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].second, ticks[i - 1].second);
    // About one signal per 100 ms: the start of playback reports its time at once, whenever it comes, so the gaps
    // are not all 100 ms; a signal per frame would be two to three times as many.
    const qint64 span = ticks.last().first - ticks.first().first;
    EXPECT_LE(ticks.size(), span / 100 + 2) << "over " << span << " ms";

    player->pause();
    EXPECT_FALSE(player->isPlaying());
    settle(200ms); // a signal already on its way may still arrive
    const double pausedAt = player->currentTime();
    const qsizetype count = ticks.size();
    settle(400ms);
    EXPECT_EQ(ticks.size(), count);
    EXPECT_DOUBLE_EQ(player->currentTime(), pausedAt);
    EXPECT_LT(pausedAt, 2.9);
    ASSERT_GE(playing.size(), 2);
    EXPECT_EQ(playing.first().at(0).toBool(), true);
    EXPECT_EQ(playing.last().at(0).toBool(), false);
}

TEST_F(MpvPlayerTest, RangePlayedFromItsStartPausesAtItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(loadReady(2.0)); // beyond the range's end: only times after the seek count
    player->setPauseAt(1.5);
    SeekResult result;
    player->seek(1.0, SeekPolicy::Replace, result.callback());
    player->play();
    ASSERT_TRUE(waitUntil([&] { return result.finished.has_value() && !player->isPlaying(); }));
    EXPECT_GE(player->currentTime(), 1.5 - 1e-3);
    EXPECT_LE(player->currentTime(), 1.5 + 0.2);
    EXPECT_FALSE(player->pauseAt().has_value());
    EXPECT_FALSE(player->isAtEnd());
}

TEST_F(MpvPlayerTest, RateTwoAdvancesTimeAboutTwiceAsFast)
{
    ASSERT_NO_FATAL_FAILURE(loadReady());
    // Media seconds per wall-clock second over the same stretch of wall time.
    auto speedAt = [&](double rate) {
        SeekResult result;
        seekAndWait(0.0, result);
        player->setRate(rate);
        EXPECT_DOUBLE_EQ(player->rate(), rate);
        waitUntil([&] { return player->currentTime() > 0.1; });
        QElapsedTimer clock;
        clock.start();
        const double from = player->currentTime();
        settle(500ms);
        const double advanced = player->currentTime() - from;
        const double wall = clock.elapsed() / 1000.0;
        player->setRate(0);
        return advanced / wall;
    };
    const double normal = speedAt(1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->rate(), 0.0);
    const double doubled = speedAt(2.0);
    EXPECT_GT(normal, 0.5);
    EXPECT_GT(doubled / normal, 1.6);
    EXPECT_LT(doubled / normal, 2.5);
    player->play();
    EXPECT_DOUBLE_EQ(player->rate(), 1.0);
}

TEST_F(MpvPlayerTest, EndOfVideoPausesOnTheLastFrameAndCanBeLeftBySeeking)
{
    QSignalSpy ends(player.get(), &IPlayer::endReached);
    ASSERT_NO_FATAL_FAILURE(loadReady(2.6));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_TRUE(player->isAtEnd());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_GT(player->currentTime(), 2.9);

    SeekResult result;
    seekAndWait(1.0, result);
    EXPECT_EQ(result.finished, true);
    EXPECT_FALSE(player->isAtEnd());
    EXPECT_EQ(ends.size(), 1);
}

TEST_F(MpvPlayerTest, LoopingStartsOverWithoutEnding)
{
    QSignalSpy ends(player.get(), &IPlayer::endReached);
    player->setLooping(true);
    player->setMuted(true);
    ASSERT_NO_FATAL_FAILURE(loadReady(2.6));
    player->play();
    bool nearEnd = false;
    ASSERT_TRUE(waitUntil([&] {
        nearEnd = nearEnd || player->currentTime() > 2.8;
        return nearEnd && player->currentTime() < 1.0;
    }));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(ends.isEmpty());
    EXPECT_TRUE(player->isLooping());
    EXPECT_TRUE(player->isMuted());
}

// The core's built-in scripts (stats, console) each run a Lua interpreter on a thread of its own.
TEST_F(MpvPlayerTest, StartsNoneOfTheCoresScripts)
{
    ASSERT_NO_FATAL_FAILURE(loadReady());
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.2; }));
    QStringList scripts;
    for (const QFileInfo& task :
         QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll().trimmed());
            if (name.contains(u"lua"))
                scripts << name;
        }
    }
    EXPECT_TRUE(scripts.isEmpty()) << scripts.join(u", ").toStdString();
}

TEST_F(MpvPlayerTest, NewestLoadWinsOverOneStillOpening)
{
    ScriptedServer::Answer held = fileAnswer(video);
    held.hold = true;
    server.on(QStringLiteral("GET"), QStringLiteral("/held.mp4"), held);
    QSignalSpy errors(player.get(), &IPlayer::errorOccurred);

    player->load(remote(QStringLiteral("/held.mp4")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    player->load(remote(QStringLiteral("/clip.mp4")));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()); }));
    SeekResult result;
    seekAndWait(1.0, result);
    EXPECT_EQ(result.finished, true);
    EXPECT_EQ(player->url(), url(QStringLiteral("/clip.mp4")));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MpvPlayerTest, DestroyingWhileLoadingIsSafeAndCallsNothingBack)
{
    ScriptedServer::Answer held = fileAnswer(video);
    held.hold = true;
    server.on(QStringLiteral("GET"), QStringLiteral("/held.mp4"), held);

    for (const bool waitForRequest : {false, true}) {
        SCOPED_TRACE(waitForRequest ? "request held by the server" : "right after load()");
        auto doomed = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
        bool calledBack = false;
        QObject::connect(doomed.get(), &IPlayer::errorOccurred, [&] { calledBack = true; });
        doomed->load(remote(QStringLiteral("/held.mp4"), QStringLiteral("Bearer x")));
        doomed->seek(1.0, SeekPolicy::Replace, [&](bool) { calledBack = true; });
        if (waitForRequest) {
            ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        }
        doomed.reset();
        server.releaseAll();
        settle(100ms);
        EXPECT_FALSE(calledBack);
    }
}

// A playlist where the video should be, whose entries name another server: the core opens nothing but the client's
// stream, and the load fails as no video.
TEST_F(MpvPlayerTest, PlaylistsOpenNothingAndAreNoVideo)
{
    ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.serveFile(QStringLiteral("/clip.mp4"), video);
    const QByteArray other = elsewhere.baseUrl().toUtf8();
    const std::pair<QString, QByteArray> lists[] = {
        {QStringLiteral("/hls.mp4"), "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + other +
                                         "/clip.mp4\n#EXT-X-ENDLIST\n"},
        {QStringLiteral("/list.mp4"), "#EXTM3U\n#EXTINF:3,clip\n" + other + "/clip.mp4\n"},
        {QStringLiteral("/plain.mp4"), other + "/clip.mp4\n"},
        {QStringLiteral("/list.pls"), "[playlist]\nFile1=" + other + "/clip.mp4\nNumberOfEntries=1\n"},
        {QStringLiteral("/concat.mp4"), "ffconcat version 1.0\nfile '" + other + "/clip.mp4'\n"},
    };
    for (const auto& [path, body] : lists) {
        SCOPED_TRACE(path.toStdString());
        ScriptedServer::Answer answer;
        answer.body = body;
        answer.contentType = QStringLiteral("application/vnd.apple.mpegurl");
        server.on(QStringLiteral("GET"), path, answer);
        QSignalSpy errors(player.get(), &IPlayer::errorOccurred);
        player->load(remote(path));
        player->play();
        ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10s));
        EXPECT_EQ(player->failure().kind, ByteReader::Failure::Kind::NotVideo) << player->errorMessage().toStdString();
        EXPECT_TRUE(std::isnan(player->duration()));
    }
    settle(300ms);
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

// A player closed while its video still streams (more of it on the server than the core and the reader hold ahead):
// the core cancels and closes its stream as it goes, and no call of it reaches a stream it has closed.
TEST_F(MpvPlayerTest, ClosingWhileALargeVideoStreamsReachesNoClosedStream)
{
    // Noise at a high rate: 8 s of it are some 70 MB, far more than is read ahead.
    const QString big = dir->filePath(QStringLiteral("big.mp4"));
    if (!QFileInfo::exists(big))
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=8", "-f", "lavfi", "-i",
                              "sine=d=8", "-vf", "noise=alls=30:allf=t", "-c:v", "libx264", "-preset", "ultrafast",
                              "-qp", "8", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", big});
    ASSERT_GT(QFileInfo(big).size(), 40'000'000);
    server.serveFile(QStringLiteral("/big.mp4"), big);

    std::atomic<int> late{0};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        auto doomed = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
        Endpoint source = remote(QStringLiteral("/big.mp4"));
        source.reader = [open = source.reader, &late] { return std::make_unique<WatchedReader>(open(), late); };
        doomed->load(source);
        doomed->play();
        ASSERT_TRUE(waitUntil([&] { return doomed->currentTime() > 0.2 * (1 + round % 3); }, 20s));
        doomed.reset();
    }
    EXPECT_EQ(late.load(), 0);
}

// Signed out while the video opens: the client is gone, and the load fails as signed out, not as a file the core
// could not open.
TEST_F(MpvPlayerTest, ALoadWhoseClientIsGoneFailsAsSignedOut)
{
    auto client = APIClient::make(server.baseUrl(), QStringLiteral("Bearer x"));
    const Endpoint source = client->endpoint(url(QStringLiteral("/clip.mp4")));
    client.reset();
    QSignalSpy errors(player.get(), &IPlayer::errorOccurred);
    player->load(source);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(player->failure().kind, ByteReader::Failure::Kind::SignedOut) << player->errorMessage().toStdString();
    EXPECT_EQ(server.requestCount(), 0);
}

// Signed out while the video is being read (half of it came, the rest is on its way): the player fails as signed
// out, which every view words alike, rather than as a broken file or a video that ended.
TEST_F(MpvPlayerTest, AReadEndedBySignOutFailsAsSignedOut)
{
    auto asked = std::make_shared<std::atomic<int>>(0);
    const QString path = video;
    server.on(QStringLiteral("GET"), QStringLiteral("/halved.mp4"), [path, asked](const ScriptedServer::Request&) {
        ScriptedServer::Answer answer = fileAnswer(path);
        if (asked->fetch_add(1) == 0)
            answer.dropMidBody = true;
        else
            answer.hold = true;
        return answer;
    });
    QSignalSpy errors(player.get(), &IPlayer::errorOccurred);
    player->load(remote(QStringLiteral("/halved.mp4"), QStringLiteral("Bearer x")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 1; }));
    EXPECT_TRUE(errors.isEmpty());
    clients.back()->endSession();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10s));
    EXPECT_EQ(player->failure().kind, ByteReader::Failure::Kind::SignedOut) << player->errorMessage().toStdString();
    server.releaseAll();
}

// The player waits while its reader does, whenever the library holds the video back: before anything came, or right
// after the file's head (the video open, its length known, nothing to show). It says so within two seconds, and no
// longer once the bytes come.
TEST_F(MpvPlayerTest, WaitsWhileTheLibraryHoldsTheVideoBack)
{
    // A video whose head holds its index, as the library's proxies do.
    const QString faststart = dir->filePath(QStringLiteral("faststart.mp4"));
    if (!QFileInfo::exists(faststart))
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=4", "-c:v",
                              "libx264", "-preset", "ultrafast", "-qp", "8", "-pix_fmt", "yuv420p", "-movflags",
                              "+faststart", faststart});
    QFile file(faststart);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The head: the boxes before the pictures, which hold the index, and a few bytes of the first picture.
    qint64 head = 0;
    while (head + 8 <= bytes.size() && bytes.mid(head + 4, 4) != "mdat")
        head += qFromBigEndian<quint32>(bytes.constData() + head);
    head += 8 + 1024;
    ASSERT_LT(head, bytes.size() / 4);
    // The first range brings the head at once; the others are held until the first release.
    const auto holding = std::make_shared<std::atomic<bool>>(true);
    server.on(QStringLiteral("GET"), QStringLiteral("/held.mp4"), [=](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer;
        answer.contentType = QStringLiteral("video/mp4");
        answer.hold = *holding;
        answer.file = faststart;
        if (request.header(QStringLiteral("Range")) == u"bytes=0-") {
            answer.hold = false;
            answer.file.clear();
            answer.status = 206;
            answer.body = bytes.left(head);
            answer.headers.insert(QStringLiteral("Content-Range"),
                                  QStringLiteral("bytes 0-%1/%2").arg(head - 1).arg(bytes.size()));
        }
        return answer;
    });
    server.on(QStringLiteral("GET"), QStringLiteral("/all-held.mp4"), [=](const ScriptedServer::Request&) {
        ScriptedServer::Answer answer = fileAnswer(faststart);
        answer.hold = *holding;
        return answer;
    });
    for (const bool afterHead : {false, true}) {
        SCOPED_TRACE(afterHead ? "after the head" : "from the start");
        *holding = true;
        player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
        QSignalSpy waits(player.get(), &IPlayer::waitingChanged);
        player->load(remote(afterHead ? QStringLiteral("/held.mp4") : QStringLiteral("/all-held.mp4")));
        player->play();
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 1; }, 10s));
        QElapsedTimer held;
        held.start();
        if (afterHead) {
            ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()); })) << "the head opens the video";
        }
        ASSERT_TRUE(waitUntil([&] { return player->isWaiting(); }, 5s));
        EXPECT_LT(held.elapsed(), 2000);
        *holding = false;
        server.releaseAll();
        EXPECT_TRUE(waitUntil([&] { return !player->isWaiting(); }, 2s));
        // Past what the head holds.
        ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 1.5; }, 20s));
        EXPECT_FALSE(player->isWaiting());
        ASSERT_FALSE(waits.isEmpty());
        EXPECT_FALSE(waits.last().at(0).toBool());
        EXPECT_EQ(player->failure().kind, ByteReader::Failure::Kind::None);
    }
}

// The reader waits as soon as libmpv reads ahead and nothing comes; a picture that plays on from what libmpv holds is
// no wait to show. Only once it stands still is it one.
TEST_F(MpvPlayerTest, APictureThatPlaysOnFromWhatItHoldsIsNotWaiting)
{
    const QString eight = dir->filePath(QStringLiteral("eight.mp4"));
    TestSupport::runTool(TestSupport::ffmpegPath(),
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=8", "-c:v", "libx264",
                          "-preset", "ultrafast", "-g", "15", "-pix_fmt", "yuv420p", "-movflags", "+faststart", eight});
    QFile file(eight);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // About the first half of the pictures comes at once; the rest is held.
    const qint64 given = bytes.size() / 2;
    server.on(QStringLiteral("GET"), QStringLiteral("/half.mp4"), [=](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer;
        answer.contentType = QStringLiteral("video/mp4");
        if (request.header(QStringLiteral("Range")) == u"bytes=0-") {
            answer.status = 206;
            answer.body = bytes.left(given);
            answer.headers.insert(QStringLiteral("Content-Range"),
                                  QStringLiteral("bytes 0-%1/%2").arg(given - 1).arg(bytes.size()));
        } else {
            answer = fileAnswer(eight);
            answer.hold = true;
        }
        return answer;
    });
    player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
    bool waitedWhilePlaying = false;
    QObject::connect(player.get(), &IPlayer::waitingChanged, player.get(), [&](bool waiting) {
        if (waiting && player->currentTime() < 2.5)
            waitedWhilePlaying = true;
    });
    player->load(remote(QStringLiteral("/half.mp4")));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 2.5; }, 20s));
    EXPECT_FALSE(waitedWhilePlaying) << "said to wait while the picture played on";
    EXPECT_TRUE(waitUntil([&] { return player->isWaiting(); }, 10s)) << "the picture stood still at what it held";
    server.releaseAll();
}

} // namespace
