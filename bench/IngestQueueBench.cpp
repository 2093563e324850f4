// A whole import run of a pretend card with many short recordings (video and subtitle telemetry) into a stand-in
// library on loopback. Two pipelines run at a time and the upload stage sends each flight as soon as it is ready, so
// the run should take little more than the sum of the pipeline times divided by two: excess_pct is how much more.
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "VideoFixtures.h"
#include "core/Defaults.h"
#include "ingest/IngestQueue.h"
#include "library/APIClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int recordings()
{
    // A positive value of ALTIVARDEN_BENCH_FLIGHTS sets the count. Zero, a negative value, or an
    // unset or unparsable variable (which Qt reads as 0) falls back to 40.
    const int n = qEnvironmentVariableIntValue("ALTIVARDEN_BENCH_FLIGHTS");
    return n > 0 ? n : 40;
}

// Writes one subtitle cue per second. For example, i = 0 gives cue 1, running from 00:00:00,000 to
// 00:00:01,000 at latitude 46.3600, and each later cue moves the latitude by 0.0001.
QByteArray subtitles(int seconds)
{
    QByteArray out;
    for (int i = 0; i < seconds; ++i) {
        out += u"%1\n00:00:%2,000 --> 00:00:%3,000\n<font size=\"28\">FrameCnt: %1\n[iso: 100] [latitude: %4] "
               u"[longitude: 14.0900] [rel_alt: 10.0 abs_alt: 500.0]</font>\n\n"_s.arg(i + 1)
                   .arg(i, 2, 10, QChar(u'0'))
                   .arg(i + 1, 2, 10, QChar(u'0'))
                   .arg(46.36 + i * 0.0001, 0, 'f', 4)
                   .toUtf8();
    }
    return out;
}

// The card: one recording made, then copied under every name, so the setup stays short.
bool makeCard(const QString& media, int count)
{
    QDir().mkpath(media);
    TestSupport::VideoSpec spec;
    spec.width = 640;
    spec.height = 360;
    spec.duration = 4;
    const QString first = TestSupport::makeVideo(media, u"model.mp4"_s, spec);
    if (first.isEmpty())
        return false;
    for (int i = 0; i < count; ++i) {
        // For example, i = 0 gives DJI_20240501100000_0001_D. The result is a different stem for
        // each recording, each with an .MP4 and an .SRT beside it.
        const QString stem =
            u"%1/DJI_20240501%2_%3_D"_s.arg(media).arg(100000 + i, 6, 10, QChar(u'0')).arg(i + 1, 4, 10, QChar(u'0'));
        if (!QFile::copy(first, stem + u".MP4"_s))
            return false;
        QFile srt(stem + u".SRT"_s);
        if (!srt.open(QIODevice::WriteOnly) || srt.write(subtitles(4)) <= 0)
            return false;
    }
    // The model is removed so that the card holds only the named pairs; its removal also decides
    // the result.
    return QFile::remove(first);
}

// Adds the wall time of the task to `sum`.
template <typename T> QCoro::Task<T> timed(QCoro::Task<T> task, std::shared_ptr<qint64> sum)
{
    QElapsedTimer timer;
    timer.start();
    // The timer keeps running while the coroutine is suspended. The sum therefore counts wall
    // time, and when two tasks overlap, their times add up.
    T value = co_await std::move(task);
    *sum += timer.elapsed();
    co_return value;
}

void WholeRunAgainstHalfThePipelineTime(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        // Set before anything is created in this iteration, so that data written under
        // XDG_DATA_HOME lands in the temporary directory.
        qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
        if (!makeCard(dir.filePath(u"card/DCIM/100MEDIA"_s), recordings())) {
            state.SkipWithError("could not make the card");
            return;
        }
        StandinLibrary library(dir.filePath(u"library"_s), StandinLibrary::Options{});
        ScriptedHttp::ScriptedServer server;
        library.serveOn(server);
        if (!server.start()) {
            state.SkipWithError("the stand-in did not start");
            return;
        }
        Defaults defaults(dir.filePath(u"settings.conf"_s));
        defaults.set(u"ingest.geocode"_s, false);

        IngestQueue::Services services =
            IngestQueue::Services::real(APIClient::make(server.baseUrl(), library.authorization()));
        auto pipelineMs = std::make_shared<qint64>(0);
        auto uploadMs = std::make_shared<qint64>(0);
        // The original callable is copied out first and captured by value. Calling
        // services.process inside the replacement would otherwise call the wrapper itself.
        auto process = services.process;
        services.process = [process, pipelineMs](QString source, std::optional<QString> srt, QString out, bool geocode,
                                                 IngestPipeline::ProgressCallback progress, CancelToken cancel) {
            return timed(process(source, srt, out, geocode, progress, cancel), pipelineMs);
        };
        auto upload = services.upload;
        services.upload = [upload, uploadMs](QString folder, QString fid, FlightUploader::ProgressCallback progress,
                                             CancelToken cancel) {
            return timed(upload(folder, fid, progress, cancel), uploadMs);
        };

        IngestQueue queue(services, defaults);
        queue.add({dir.filePath(u"card"_s)});
        QElapsedTimer total;
        total.start();
        queue.start();
        // Waits until the queue has neither stopped running nor has any work pending, with one
        // hour as the limit.
        TestSupport::waitUntil([&] { return !queue.running() && !queue.busy(); }, std::chrono::hours(1));
        const double seconds = total.elapsed() / 1000.0;
        // A run with missing uploads is skipped rather than reported, since its time would not
        // cover every recording.
        if (queue.uploadedCount() != recordings()) {
            state.SkipWithError(qPrintable(u"only %1 flights uploaded"_s.arg(queue.uploadedCount())));
            return;
        }
        // Half the summed pipeline time, in seconds. For example, 40 pipelines of 3000 ms sum to
        // 120000 ms, giving an ideal of 60 s; a run of 66 s then gives an excess_pct of 10.
        const double ideal = *pipelineMs / 2000.0;
        // Needed because the benchmark is registered with UseManualTime: the reported time is the
        // queue's run alone, without the card setup.
        state.SetIterationTime(seconds);
        state.counters["flights"] = recordings();
        state.counters["run_s"] = seconds;
        state.counters["half_pipeline_sum_s"] = ideal;
        state.counters["upload_sum_s"] = *uploadMs / 1000.0;
        state.counters["excess_pct"] = 100.0 * (seconds - ideal) / ideal;
    }
}

// A single iteration, reported in seconds, since each iteration builds a whole card and server.
BENCHMARK(WholeRunAgainstHalfThePipelineTime)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before the benchmarks run and lives through all of them,
    // which create Qt objects on this thread.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Altivarden"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
