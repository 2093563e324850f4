// Ten 10-second clips cut from a generated 100-second 1080p30 original, in both modes, twice each: once through the
// whole cut flow (the model on a library server on loopback: cut list, index of the originals, plan, the cutter with
// its bit-rate probe, progress and safe replacement of the output) and once as the bare ffprobe and ffmpeg commands
// that flow runs, one after the other. fast_share_pct is the Fast run's time as a share of the frame-accurate one;
// excess_pct is how much the flow adds to its bare commands.
#include "RunTask.h"
#include "ScriptedServer.h"
#include "VideoFixtures.h"
#include "core/Defaults.h"
#include "library/APIClient.h"
#include "media/CutEngine.h"
#include "output/CutFlowModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr int clips = 10;
constexpr double clipLength = 10;

struct Original {
    QTemporaryDir dir;
    QString folder;
    QString path;

    Original()
    {
        folder = dir.filePath(u"originals"_s);
        QDir().mkpath(folder);
        TestSupport::VideoSpec spec{1920, 1080, clips * clipLength, 30, std::nullopt, true, {}, u"testsrc2"_s};
        path = TestSupport::makeVideo(folder, u"DJI_0001.MP4"_s, spec);
    }
};

Original& original()
{
    static Original shared;
    return shared;
}

// Seconds each run took, by name, to report the shares once both sides ran.
std::map<QString, double>& timings()
{
    static std::map<QString, double> shared;
    return shared;
}

QByteArray cutList()
{
    QJsonArray items;
    for (int i = 0; i < clips; ++i)
        items.append(QJsonObject{{"seq"_L1, i + 1},
                                 {"source"_L1, u"DJI_0001"_s},
                                 {"in"_L1, i * clipLength},
                                 {"out"_L1, (i + 1) * clipLength},
                                 {"label"_L1, u"Shot"_s},
                                 {"output"_L1, u""_s}});
    return QJsonDocument(QJsonObject{{"id"_L1, u"p1"_s},
                                     {"title"_L1, u"Bench"_s},
                                     {"slug"_L1, u"bench"_s},
                                     {"items"_L1, items},
                                     {"count"_L1, clips}})
        .toJson();
}

// One whole run of the flow into a fresh save folder; returns its seconds, from Cut to the last clip.
double flowRun(bool fast, const QString& output)
{
    ScriptedHttp::ScriptedServer server;
    server.on(u"GET"_s, u"/api/projects"_s,
              ScriptedHttp::ScriptedServer::Answer::json(R"({"projects":[{"id":"p1","title":"Bench","count":10}]})"));
    server.on(u"GET"_s, u"/api/projects/p1/edl"_s, ScriptedHttp::ScriptedServer::Answer::json(cutList()));
    if (!server.start())
        return -1;
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(u"settings.conf"_s));
    CutFlowModel model(APIClient::make(server.baseUrl(), std::nullopt), defaults, CutFlowModel::Desktop{});
    model.setFast(fast);
    model.useOutputRoot(output);
    model.useOriginalsFolder(original().folder);
    TestSupport::waitUntil([&] { return model.indexCount() == 1; });
    TestSupport::runTask(model.selectReel(ProjectSummary{u"p1"_s, u"Bench"_s, clips, {}, {}, {}}));
    TestSupport::waitUntil([&] { return model.pendingCount() == clips; });
    QElapsedTimer timer;
    timer.start();
    model.run();
    TestSupport::waitUntil([&] { return !model.running() && !model.workerActive(); }, std::chrono::minutes(30));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (model.doneCount() != clips)
        std::fprintf(stderr, "the flow cut %d of %d clips\n", model.doneCount(), clips);
    return seconds;
}

// The same commands by hand: the bit-rate probe (when re-encoding) and the cut of each clip, one after the other.
double bareRun(bool fast, const QString& output)
{
    QDir().mkpath(output);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < clips; ++i) {
        // As the cutter: the bit rate matters, and is probed, only when re-encoding.
        QString bitRate;
        if (!fast)
            bitRate = TestSupport::runTask(CutEngine::probeBitRate(TestSupport::ffprobePath(), original().path));
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             CutEngine::cutArguments(original().path, i * clipLength, clipLength, fast, bitRate,
                                                     output + u"/clip_%1.mp4"_s.arg(i + 1)));
    }
    return timer.nsecsElapsed() / 1e9;
}

void run(benchmark::State& state, bool fast, bool flow)
{
    const QString name = (fast ? u"fast"_s : u"accurate"_s) + (flow ? u"_flow"_s : u"_bare"_s);
    int n = 0;
    double total = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        const QString folder = out.filePath(u"out"_s);
        const double seconds = flow ? flowRun(fast, folder) : bareRun(fast, folder);
        state.SetIterationTime(seconds);
        total += seconds;
        ++n;
    }
    timings()[name] = total / std::max(1, n);
    const auto share = [](const QString& part, const QString& whole) {
        return timings().count(part) && timings().count(whole) ? 100 * timings()[part] / timings()[whole] : 0.0;
    };
    if (flow)
        state.counters["excess_pct"] = share(name, name.chopped(5) + u"_bare"_s) - 100;
    if (fast)
        state.counters["fast_share_pct"] = share(name, u"accurate"_s + name.mid(4));
}

void AccurateBare(benchmark::State& s)
{
    run(s, false, false);
}
void AccurateFlow(benchmark::State& s)
{
    run(s, false, true);
}
void FastBare(benchmark::State& s)
{
    run(s, true, false);
}
void FastFlow(benchmark::State& s)
{
    run(s, true, true);
}

// Frame-accurate first, so the Fast runs can report their share of it.
BENCHMARK(AccurateBare)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(AccurateFlow)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(FastBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FastFlow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
