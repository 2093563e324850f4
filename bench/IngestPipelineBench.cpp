// Times the processing pipeline on a generated 60-second 1080p flight (video and subtitle telemetry) against the
// bare proxy command on the same file: everything the pipeline adds (tool lookup, probes, telemetry, record,
// thumbnail) should stay within a tenth of ffmpeg's own transcode. Where the excess goes: the probes the pipeline runs
// beside the transcode, timed alone in the same turns (`probes_s`: the source's probe and the proxy's, as the pipeline
// makes them), and what is left (`rest_s`: the thumbnail the proxy run also draws, the pipeline's own work, waits
// between its steps, the progress it reads).
#include "RunTask.h"
#include "ingest/IngestPipeline.h"
#include "media/MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QString tool(const char* name, const char* variable)
{
    const QString env = qEnvironmentVariable(variable);
    return env.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(name)) : env;
}

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
}

// One cue per frame at 30 frames a second, as the drones write them.
QByteArray subtitles(int seconds)
{
    QByteArray out;
    for (int frame = 0; frame < seconds * 30; ++frame) {
        const auto stamp = [](int ms) {
            return u"%1:%2,%3"_s.arg(ms / 60000, 2, 10, QChar(u'0'))
                .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
                .arg(ms % 1000, 3, 10, QChar(u'0'));
        };
        out += u"%1\n00:%2 --> 00:%3\n<font size=\"28\">FrameCnt: %1\n[iso: 100] [latitude: %4] "
               u"[longitude: 14.0900] [rel_alt: %5 abs_alt: 500.0]</font>\n\n"_s.arg(frame + 1)
                   .arg(stamp(frame * 1000 / 30), stamp((frame + 1) * 1000 / 30))
                   .arg(46.36 + frame * 1e-6, 0, 'f', 6)
                   .arg(frame / 30.0, 0, 'f', 3)
                   .toUtf8();
    }
    return out;
}

struct Source {
    QTemporaryDir dir;
    QString video;
    QString srt;

    Source()
    {
        video = dir.filePath(u"DJI_20240501123456_0001_D.MP4"_s);
        srt = dir.filePath(u"DJI_20240501123456_0001_D.SRT"_s);
        run(tool("ffmpeg", "ALTIVARDEN_FFMPEG"), {u"-v"_s,
                                                  u"error"_s,
                                                  u"-y"_s,
                                                  u"-f"_s,
                                                  u"lavfi"_s,
                                                  u"-i"_s,
                                                  u"testsrc2=duration=60:size=1920x1080:rate=30"_s,
                                                  u"-f"_s,
                                                  u"lavfi"_s,
                                                  u"-i"_s,
                                                  u"sine=duration=60"_s,
                                                  u"-c:v"_s,
                                                  u"libx264"_s,
                                                  u"-preset"_s,
                                                  u"veryfast"_s,
                                                  u"-pix_fmt"_s,
                                                  u"yuv420p"_s,
                                                  u"-c:a"_s,
                                                  u"aac"_s,
                                                  video});
        QFile file(srt);
        if (file.open(QIODevice::WriteOnly))
            file.write(subtitles(60));
    }
};

Source& source()
{
    static Source shared;
    return shared;
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The two runs alternate in the order bare, pipeline, pipeline, bare, so that a load that rises or falls steadily
// falls on both alike. The iteration time is the pipeline's; the counters give both means and the pipeline's excess
// over the bare command in percent.
void PipelineVsBareProxyCommand(benchmark::State& state)
{
    Source& s = source();
    const QString ffmpeg = tool("ffmpeg", "ALTIVARDEN_FFMPEG");
    const QStringList bare = IngestPipeline::proxyArguments(s.video, s.dir.filePath(u"bare.mp4"_s), true, false);
    const QString work = s.dir.filePath(u"Pending/20240501_123456_0001"_s);
    const QString ffprobe = tool("ffprobe", "ALTIVARDEN_FFPROBE");
    const QString proxy = QDir(work).filePath(u"proxy.mp4"_s);
    double bareTotal = 0;
    double pipelineTotal = 0;
    double probesTotal = 0;
    int turn = 0;
    for (auto _ : state) {
        const bool bareFirst = turn % 4 == 0 || turn % 4 == 3;
        ++turn;
        if (bareFirst)
            bareTotal += seconds([&] { run(ffmpeg, bare); });
        std::string error;
        const double elapsed = seconds([&] {
            try {
                TestSupport::runTask(IngestPipeline::run(s.video, s.srt, work, false, [](double) {}),
                                     std::chrono::minutes(10));
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!QFileInfo::exists(QDir(work).filePath(u"thumb.jpg"_s))) {
            state.SkipWithError("the pipeline made no thumbnail");
            return;
        }
        pipelineTotal += elapsed;
        state.SetIterationTime(elapsed);
        if (!bareFirst)
            bareTotal += seconds([&] { run(ffmpeg, bare); });
        probesTotal += seconds([&] {
            TestSupport::runTask(MediaProbe::probeFormat(ffprobe, s.video));
            TestSupport::runTask(MediaProbe::probeDurationAndStream(ffprobe, proxy));
        });
    }
    const double turns = double(state.iterations());
    state.counters["bare_s"] = bareTotal / turns;
    state.counters["pipeline_s"] = pipelineTotal / turns;
    state.counters["excess_pct"] = 100.0 * (pipelineTotal - bareTotal) / bareTotal;
    state.counters["ratio"] = pipelineTotal / bareTotal;
    state.counters["probes_s"] = probesTotal / turns;
    state.counters["rest_s"] = (pipelineTotal - bareTotal - probesTotal) / turns;
}

BENCHMARK(PipelineVsBareProxyCommand)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
