// Times the clip cutter's two modes on a generated 2-minute 1080p original: a stream-copy cut must not decode,
// so it should take a small fraction of the frame-accurate re-encode of the same range.
//
// The argument lists are the cutter's own (CutEngine::cutArguments).
#include "media/CutEngine.h"
#include "media/ToolLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Returns the located tool's path, or an empty string when the locator found none.
QString tool(const std::optional<QString>& found)
{
    return found.value_or(QString());
}

// Runs a tool to completion and returns its standard output. Standard input comes from the null
// device, so the tool can't wait for input, and there is no time limit. A failure is only reported
// on stderr, and whatever output there was is still returned.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// A generated original in a temporary folder, with the bit rate the cutter would be given for it.
// The temporary folder also holds the cuts' outputs.
struct Source {
    QTemporaryDir dir;
    QString path;
    QString bitRate;

    Source()
    {
        path = dir.filePath(QStringLiteral("DJI_20240501123456_0001.MP4"));
        // Makes a 120 s 1920×1080 30 fps test pattern with a sine tone, using x264 and AAC. With
        // -g 30 it has a keyframe every 30 frames, so one each second.
        run(tool(ToolLocator::ffmpeg()), {QStringLiteral("-v"),
                                          QStringLiteral("error"),
                                          QStringLiteral("-y"),
                                          QStringLiteral("-f"),
                                          QStringLiteral("lavfi"),
                                          QStringLiteral("-i"),
                                          QStringLiteral("testsrc2=duration=120:size=1920x1080:rate=30"),
                                          QStringLiteral("-f"),
                                          QStringLiteral("lavfi"),
                                          QStringLiteral("-i"),
                                          QStringLiteral("sine=duration=120"),
                                          QStringLiteral("-c:v"),
                                          QStringLiteral("libx264"),
                                          QStringLiteral("-preset"),
                                          QStringLiteral("veryfast"),
                                          QStringLiteral("-g"),
                                          QStringLiteral("30"),
                                          QStringLiteral("-pix_fmt"),
                                          QStringLiteral("yuv420p"),
                                          QStringLiteral("-c:a"),
                                          QStringLiteral("aac"),
                                          path});
        // The cutter's bit-rate rule: the original's overall rate within 8 to 120 Mbit/s.
        const double measured =
            run(tool(ToolLocator::ffprobe()),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=bit_rate"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
                .trimmed()
                .toDouble();
        // The probe's text becomes a number and is clamped. For example, a measured 3.2e6 becomes
        // "8000000". A failed probe reads as 0 and also becomes "8000000".
        bitRate = QString::number(static_cast<qint64>(std::clamp(measured, 8e6, 120e6)));
    }
};

// The original is made on the first call and shared by both benchmarks. Each benchmark calls this
// before its timed loop, so making it is never timed.
Source& source()
{
    static Source shared;
    return shared;
}

// A 60-second range from 30 s to 90 s, as the cutter writes it.
void cut(benchmark::State& state, bool fast)
{
    Source& original = source();
    const QString output = original.dir.filePath(fast ? QStringLiteral("copy.mp4") : QStringLiteral("encode.mp4"));
    // The arguments are built once, so each iteration times only the ffmpeg run, writing to the
    // same output path.
    const QStringList args = CutEngine::cutArguments(original.path, 30.0, 60.0, fast, original.bitRate, output);
    const QString ffmpeg = tool(ToolLocator::ffmpeg());
    for (auto _ : state)
        run(ffmpeg, args);
    // Reported in Mbit/s; for example, "8000000" gives 8.
    state.counters["bitrate_mbit"] = original.bitRate.toDouble() / 1e6;
}

void StreamCopyCut(benchmark::State& state)
{
    cut(state, true);
}
void ReencodedCut(benchmark::State& state)
{
    cut(state, false);
}

// The iteration counts are fixed: three stream-copy cuts and a single re-encode.
BENCHMARK(StreamCopyCut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReencodedCut)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // A core application without widgets is enough for QProcess and the temporary folders.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
