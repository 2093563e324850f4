// A high-rate flight video through the real player, as the player screen reads it: a 60 s 1080p30 H.264 file of
// about 90 Mbit/s, served with byte ranges by a server in a process of its own on 127.0.0.1 (tests/support/
// video-peer.py), read through the signed-in client's endpoint by MpvPlayer.
//
// PlaysAtOneX: plays for --play-seconds (40) at rate 1 and samples the position every 20 ms: how far the position
// fell behind the wall clock, the freezes (the position standing still for over 0.5 s while it plays) and the main
// thread's CPU time per second of play. PausedHolds: a player that opened the video and stays paused for
// --paused-seconds (10): how much the process's resident memory grew over the player's first picture.
//
// Options: --video PATH (made once under the temporary folder otherwise), --peer PATH (the video-peer.py of this
// source tree).

#include "ProcessMemory.h"
#include "TestPaths.h"
#include "VideoFixtures.h"
#include "library/APIClient.h"
#include "platform/MpvPlayer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString option(const QString& name, const QString& fallback)
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double residentMB()
{
    return double(ProcessMemory::statusBytes("VmRSS:")) / (1024.0 * 1024.0);
}

// Runs the event loop for the time, or until `done` holds; `each` after every turn.
bool spin(std::chrono::milliseconds limit, const std::function<bool()>& done = {},
          const std::function<void()>& each = {})
{
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (each)
            each();
        if (done && done())
            return true;
        QThread::msleep(2);
    }
    return !done;
}

QString video()
{
    const QString given = option(u"--video"_s, {});
    if (!given.isEmpty())
        return given;
    const QString made = QDir::temp().filePath(u"altivarden-bench-1080p-90mbit.mp4"_s);
    if (QFileInfo(made).size() > 500'000'000)
        return made;
    // Noise keeps the encoder at the rate asked; a keyframe every 2 s, as the library's proxies have.
    TestSupport::runTool(TestSupport::ffmpegPath(),
                         {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                          u"testsrc2=size=1920x1080:rate=30:duration=60"_s, u"-vf"_s, u"noise=alls=12:allf=t"_s,
                          u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-b:v"_s, u"90M"_s, u"-minrate"_s,
                          u"90M"_s, u"-maxrate"_s, u"90M"_s, u"-bufsize"_s, u"30M"_s, u"-g"_s, u"60"_s,
                          u"-pix_fmt"_s, u"yuv420p"_s, u"-movflags"_s, u"+faststart"_s, made});
    return made;
}

struct Server {
    QProcess process;
    quint16 port = 0;

    bool start(const QString& file)
    {
        const QString peer = option(u"--peer"_s, TestSupport::sourceDir() + u"/tests/support/video-peer.py"_s);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(u"python3"_s, {peer, u"--file"_s, file});
        QDeadlineTimer deadline(10s);
        while (!deadline.hasExpired() && process.waitForReadyRead(1000)) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("listening on ")) {
                port = quint16(line.mid(qstrlen("listening on ")).toUInt());
                return port != 0;
            }
        }
        return false;
    }
    QString base() const { return u"http://127.0.0.1:%1"_s.arg(port); }

    ~Server()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

struct Setup {
    QString file = video();
    Server server;
    std::shared_ptr<const APIClient> client;

    bool start()
    {
        if (!server.start(file))
            return false;
        client = APIClient::make(server.base(), u"Bearer bench"_s);
        return true;
    }
    Endpoint source() const { return client->endpoint(QUrl(server.base() + u"/flights/B1/proxy.mp4"_s)); }
};

bool openAndShow(MpvPlayer& player)
{
    return spin(60s, [&] { return std::isfinite(player.duration()) && player.coreShowsPicture(); });
}

void PlaysAtOneX(benchmark::State& state)
{
    Setup setup;
    if (!setup.start()) {
        state.SkipWithError("the video server did not start");
        return;
    }
    const double seconds = option(u"--play-seconds"_s, u"40"_s).toDouble();
    for (auto _ : state) {
        MpvPlayer player(MpvPlayer::Options{u"null"_s});
        player.load(setup.source());
        if (!openAndShow(player)) {
            state.SkipWithError(qPrintable(u"the video did not open: "_s + player.errorMessage()));
            return;
        }
        player.play();
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        const double startPosition = player.currentTime();
        double lastPosition = startPosition;
        qint64 lastMove = 0;
        qint64 longest = 0;
        int freezes = 0;
        bool frozen = false;
        int waiting = 0;
        spin(std::chrono::milliseconds(qint64(seconds * 1000)), [&] { return player.isAtEnd(); },
             [&] {
                 const qint64 now = wall.elapsed();
                 const double position = player.currentTime();
                 if (position > lastPosition + 1e-6) {
                     lastPosition = position;
                     lastMove = now;
                     frozen = false;
                 } else if (now - lastMove > 500 && !frozen) {
                     frozen = true;
                     ++freezes;
                 }
                 longest = std::max(longest, now - lastMove);
                 waiting += player.isWaiting() ? 1 : 0;
             });
        const double elapsed = double(wall.elapsed()) / 1000.0;
        const double cpu = threadCpuSeconds() - cpuStart;
        const double played = player.currentTime() - startPosition;
        state.counters["playedSeconds"] = played;
        state.counters["wallSeconds"] = elapsed;
        state.counters["behindSeconds"] = elapsed - played;
        state.counters["freezesOver500ms"] = freezes;
        state.counters["longestStandstillMs"] = double(longest);
        state.counters["mainThreadCpuShare"] = cpu / elapsed;
        state.counters["residentMB"] = residentMB();
        std::fprintf(stderr, "played %.1f s in %.1f s, %d freezes over 0.5 s (longest standstill %lld ms), main thread "
                             "%.1f %% of a core, %.0f MB resident\n",
                     played, elapsed, freezes, static_cast<long long>(longest), 100 * cpu / elapsed, residentMB());
    }
}
BENCHMARK(PlaysAtOneX)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void PausedHolds(benchmark::State& state)
{
    Setup setup;
    if (!setup.start()) {
        state.SkipWithError("the video server did not start");
        return;
    }
    const double seconds = option(u"--paused-seconds"_s, u"10"_s).toDouble();
    for (auto _ : state) {
        const double before = residentMB();
        MpvPlayer player(MpvPlayer::Options{u"null"_s});
        player.load(setup.source());
        if (!openAndShow(player)) {
            state.SkipWithError(qPrintable(u"the video did not open: "_s + player.errorMessage()));
            return;
        }
        const double shown = residentMB();
        spin(std::chrono::milliseconds(qint64(seconds * 1000)));
        const double held = residentMB();
        state.counters["beforeMB"] = before;
        state.counters["firstPictureMB"] = shown;
        state.counters["pausedMB"] = held;
        state.counters["pausedOverBeforeMB"] = held - before;
        std::fprintf(stderr, "before %.0f MB, first picture %.0f MB, paused %.0f s: %.0f MB (+%.0f MB)\n", before,
                     shown, seconds, held, held - before);
    }
}
BENCHMARK(PausedHolds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
