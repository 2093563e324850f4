// The trim filmstrip's frames: a 1,200-point strip at 56 points makes 13 frames, each within 0.3 s of its time,
// of a 1080p30 H.264 proxy with a keyframe every 2 s served by the stand-in library on loopback. Taken in order
// by one FrameGrabber, against the same frames taken by one `ffmpeg -ss T -i URL -frames:v 1` run each.

#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "VideoFixtures.h"
#include "clips/FilmstripGeometry.h"
#include "library/APIClient.h"
#include "platform/FrameGrabber.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double stripWidth = 1200;
constexpr double stripHeight = 56;
const ClipRange savedClip{10, 14};

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedHttp::ScriptedServer server;
    QString authorization = u"Bearer bench"_s;

    Library()
    {
        const QString flight = dir.filePath(u"library/flights/B1"_s);
        QDir().mkpath(flight);
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                              u"testsrc2=size=1920x1080:rate=30:duration=40"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                              u"veryfast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-g"_s, u"60"_s, u"-movflags"_s,
                              u"+faststart"_s, flight + u"/proxy.mp4"_s});
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"bench"_s;
        library = std::make_unique<StandinLibrary>(dir.filePath(u"library"_s), options);
        library->serveOn(server);
        server.setLogging(false);
        server.start();
    }

    QUrl url() const { return QUrl(server.baseUrl() + u"/flights/B1/proxy.mp4"_s); }
};

Library& library()
{
    static Library shared;
    return shared;
}

std::vector<double> frameTimes()
{
    const ClipRange window = FilmstripGeometry::visibleRange(savedClip, 40);
    const int n = FilmstripGeometry::frameCount(stripWidth, stripHeight);
    std::vector<double> times;
    for (int i = 0; i < n; ++i)
        times.push_back(FilmstripGeometry::frameTime(i, n, window));
    return times;
}

QCoro::Task<int> grabStrip(Endpoint source, FrameGrabber::Options options, std::vector<double> times)
{
    FrameGrabber grabber(source, options);
    int made = 0;
    for (const double t : times) {
        const QImage image = co_await grabber.image(t);
        made += image.isNull() ? 0 : 1;
    }
    co_return made;
}

void GrabberInOrder(benchmark::State& state)
{
    Library& lib = library();
    // The way the trim sheet reads it: through the signed-in client.
    const auto client = APIClient::make(lib.server.baseUrl(), lib.authorization);
    const Endpoint source = client->endpoint(lib.url());
    FrameGrabber::Options options;
    options.maxHeight = int(3 * stripHeight);
    options.toleranceBefore = 0.3;
    options.toleranceAfter = 0.3;
    const std::vector<double> times = frameTimes();
    int made = 0;
    for (auto _ : state)
        made = TestSupport::runTask(grabStrip(source, options, times), std::chrono::minutes(2));
    state.counters["frames"] = made;
}

void FfmpegPerFrame(benchmark::State& state)
{
    Library& lib = library();
    const std::vector<double> times = frameTimes();
    int made = 0;
    for (auto _ : state) {
        made = 0;
        for (const double t : times) {
            QProcess ffmpeg;
            ffmpeg.setStandardInputFile(QProcess::nullDevice());
            ffmpeg.start(TestSupport::ffmpegPath(),
                         {u"-v"_s, u"error"_s, u"-headers"_s, u"Authorization: "_s + lib.authorization + u"\r\n"_s,
                          u"-ss"_s, QString::number(t, 'f', 3), u"-i"_s, lib.url().toString(), u"-frames:v"_s, u"1"_s,
                          u"-vf"_s, u"scale=-2:%1"_s.arg(int(3 * stripHeight)), u"-f"_s, u"image2pipe"_s, u"-c:v"_s,
                          u"bmp"_s, u"-"_s});
            ffmpeg.waitForFinished(-1);
            made += ffmpeg.exitCode() == 0 && !ffmpeg.readAllStandardOutput().isEmpty() ? 1 : 0;
        }
    }
    state.counters["frames"] = made;
}

} // namespace

BENCHMARK(GrabberInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
