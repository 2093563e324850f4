// The flight player's first frame and an exact seek, on a 1080p30 H.264 proxy of 40 s with a keyframe every 2 s
// served by the stand-in library on loopback and read the way the player screen reads it: through the signed-in
// client's endpoint. FirstFrame: from load() until the core shows a picture and knows the duration, a new player each
// time. Seek: an exact seek to a time between keyframes on an open player, until its completion.

#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "VideoFixtures.h"
#include "library/APIClient.h"
#include "platform/MpvPlayer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedHttp::ScriptedServer server;
    std::shared_ptr<const APIClient> client;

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
        client = APIClient::make(server.baseUrl(), u"Bearer bench"_s);
    }

    Endpoint source() const { return client->endpoint(QUrl(server.baseUrl() + u"/flights/B1/proxy.mp4"_s)); }
};

Library& library()
{
    static Library shared;
    return shared;
}

bool opened(MpvPlayer& player)
{
    return TestSupport::waitUntil([&] { return std::isfinite(player.duration()) && player.coreShowsPicture(); }, 60s);
}

void FirstFrame(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s});
        player->load(lib.source());
        if (!opened(*player))
            state.SkipWithError("the video did not open");
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
}

void Seek(benchmark::State& state)
{
    Library& lib = library();
    MpvPlayer player(MpvPlayer::Options{u"null"_s});
    player.load(lib.source());
    if (!opened(player)) {
        state.SkipWithError("the video did not open");
        return;
    }
    const double targets[] = {31.37, 5.53, 22.9, 13.1, 37.77, 1.03};
    size_t next = 0;
    for (auto _ : state) {
        std::optional<bool> done;
        player.seek(targets[next++ % std::size(targets)], IPlayer::SeekPolicy::Replace, [&](bool ok) { done = ok; });
        if (!TestSupport::waitUntil([&] { return done.has_value(); }, 60s) || !*done)
            state.SkipWithError("the seek did not finish");
    }
}

} // namespace

BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(Seek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
