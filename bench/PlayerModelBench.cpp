// The flight player model's main-thread work for a 60-minute flight (36,000 track samples at 10 Hz, 200 clips,
// 50 moments): a whole load against a local HTTP server (the track's decoding runs on a worker thread; the
// figure "main_ms" is the main thread's own CPU time from load() until playback starts, "wall_ms" the time the
// pilot waits), the thinning of the altitude points alone, and one 0.1 s player tick with what the read-outs
// take from the model (time signal, altitude, speed, the sample for the map, clock texts), without painting.

#include "FakePlayer.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "app/ClockFormat.h"
#include "core/Defaults.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "player/PlayerModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cmath>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;

namespace {

constexpr int samples = 36'000;
constexpr int clipCount = 200;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A flight record shaped like the ones the importer writes: every sample with its full set of keys.
QByteArray flightRecord()
{
    QJsonArray track;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 10.0;
        track.append(QJsonObject{{"t"_L1, t},
                                 {"lat"_L1, 46.36 + std::sin(t / 300) * 0.01},
                                 {"lon"_L1, 14.09 + std::cos(t / 300) * 0.01},
                                 {"relAlt"_L1, 60 + 40 * std::sin(t / 90)},
                                 {"absAlt"_L1, 560 + 40 * std::sin(t / 90)},
                                 {"yaw"_L1, std::fmod(t * 3, 360) - 180},
                                 {"speed"_L1, 8 + 4 * std::sin(t / 20)},
                                 {"climb"_L1, std::cos(t / 90)},
                                 {"iso"_L1, 100},
                                 {"shutter"_L1, u"1/640"_s},
                                 {"fnum"_L1, 1.7},
                                 {"ev"_L1, 0},
                                 {"ct"_L1, 5500}});
    }
    return QJsonDocument(QJsonObject{{"meta"_L1, QJsonObject{{"id"_L1, u"F1"_s}}}, {"track"_L1, track}})
        .toJson(QJsonDocument::Compact);
}

QByteArray clipsFile()
{
    QJsonArray clips;
    for (int i = 0; i < clipCount; ++i)
        clips.append(QJsonObject{{"id"_L1, u"c%1_%2"_s.arg(i + 1).arg(i * 17000)},
                                 {"in"_L1, i * 17.0},
                                 {"out"_L1, i * 17.0 + 8},
                                 {"label"_L1, u"Clip %1"_s.arg(i)},
                                 {"auto"_L1, i % 3 == 0}});
    return QJsonDocument(QJsonObject{{"clips"_L1, clips}}).toJson(QJsonDocument::Compact);
}

QByteArray momentsFile()
{
    QJsonArray moments;
    for (int i = 0; i < 50; ++i)
        moments.append(QJsonObject{{"in"_L1, i * 70.0 + 3}, {"out"_L1, i * 70.0 + 9}, {"score"_L1, 0.8}});
    return QJsonDocument(QJsonObject{{"moments"_L1, moments}}).toJson(QJsonDocument::Compact);
}

struct Library {
    Library()
    {
        defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
        units = std::make_unique<UnitsPref>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
        server.setLogging(false);
        // As bytes the server does not compress: compressing 6 MB per run would measure the server.
        ScriptedServer::Answer record = ScriptedServer::Answer::json(flightRecord());
        record.contentType = u"application/octet-stream"_s;
        server.on(u"GET"_s, u"/flights/F1/flight.json"_s, record);
        server.on(u"GET"_s, u"/flights/F1/clips.json"_s, ScriptedServer::Answer::json(clipsFile()));
        server.on(u"GET"_s, u"/flights/F1/moments.json"_s, ScriptedServer::Answer::json(momentsFile()));
        server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::json(R"({"projects":[]})"));
        server.start();
        // One client for every run, as in the application: its connections are kept and reused.
        client = APIClient::make(server.baseUrl(), u"Bearer T"_s);
    }

    std::unique_ptr<PlayerModel> open()
    {
        PlayerContext context;
        context.units = units.get();
        context.quality = quality.get();
        Flight flight;
        flight.id = u"F1"_s;
        flight.duration = samples / 10.0;
        return std::make_unique<PlayerModel>(flight, client, std::make_unique<TestSupport::FakePlayer>(), context);
    }

    std::unique_ptr<PlayerModel> loaded()
    {
        auto model = open();
        QSignalSpy finished(model.get(), &PlayerModel::loadFinished);
        model->load();
        TestSupport::waitUntil([&] { return finished.count() > 0; }, std::chrono::seconds(30));
        return model;
    }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<PlaybackQuality> quality;
    ScriptedServer server;
    std::shared_ptr<const APIClient> client;
};

Library& library()
{
    static Library instance;
    return instance;
}

void LoadLongFlight(benchmark::State& state)
{
    Library& lib = library();
    double mainMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        auto model = lib.open();
        QSignalSpy finished(model.get(), &PlayerModel::loadFinished);
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        model->load();
        // Waits without spinning, so the main thread's CPU time is its own work.
        while (finished.count() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        mainMs += threadCpuMs() - cpu;
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        if (model->track().size() != samples || model->clips().size() != clipCount)
            state.SkipWithError("the flight did not load whole");
    }
    state.counters["main_ms"] = benchmark::Counter(mainMs / double(state.iterations()));
    state.counters["wall_ms"] = benchmark::Counter(wallMs / double(state.iterations()));
}
BENCHMARK(LoadLongFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void ThinAltitudePoints(benchmark::State& state)
{
    QList<TrackSample> track(samples);
    for (int i = 0; i < samples; ++i) {
        track[i].t = i / 10.0;
        track[i].relAlt = 60 + 40 * std::sin(i / 900.0);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerModel::altPoints(track));
}
BENCHMARK(ThinAltitudePoints)->Unit(benchmark::kMicrosecond);

void PlayerTick(benchmark::State& state)
{
    auto model = library().loaded();
    auto& player = static_cast<TestSupport::FakePlayer&>(model->player());
    model->setMarkIn(600);
    model->setMarkOut(640);
    double t = 0;
    for (auto _ : state) {
        t = std::fmod(t + 0.1, samples / 10.0);
        player.setTime(t);
        benchmark::DoNotOptimize(model->currentAltitude());
        benchmark::DoNotOptimize(model->currentSpeed());
        benchmark::DoNotOptimize(model->sample(model->current()));
        benchmark::DoNotOptimize(model->peakAltitude());
        benchmark::DoNotOptimize(formatClock(model->current()));
        benchmark::DoNotOptimize(formatClockTenths(model->current()));
        benchmark::DoNotOptimize(model->clipLengthText());
    }
}
BENCHMARK(PlayerTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
