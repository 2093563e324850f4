// Times the clip cutter's two modes on a generated 2-minute 1080p original: a stream-copy cut must not decode,
// so it should take a small fraction of the frame-accurate re-encode of the same range.
//
// The argument lists are the cutter's own (CutEngine::cutArguments); this program builds them itself because
// benchmarks link only the test support library.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QString tool(const char* name, const char* variable)
{
    const QString env = qEnvironmentVariable(variable);
    return env.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(name)) : env;
}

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

struct Source {
    QTemporaryDir dir;
    QString path;
    QString bitRate;

    Source()
    {
        path = dir.filePath(QStringLiteral("DJI_20240501123456_0001.MP4"));
        run(tool("ffmpeg", "ALTIVARDEN_FFMPEG"), {QStringLiteral("-v"),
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
            run(tool("ffprobe", "ALTIVARDEN_FFPROBE"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=bit_rate"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
                .trimmed()
                .toDouble();
        bitRate = QString::number(static_cast<qint64>(std::clamp(measured, 8e6, 120e6)));
    }
};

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
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"),  QStringLiteral("error"),
                     QStringLiteral("-y"),       QStringLiteral("-ss"), QStringLiteral("30.000"),
                     QStringLiteral("-i"),       original.path,         QStringLiteral("-t"),
                     QStringLiteral("60.000")};
    if (fast)
        args << QStringLiteral("-c") << QStringLiteral("copy");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-b:v") << original.bitRate
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << output;
    const QString ffmpeg = tool("ffmpeg", "ALTIVARDEN_FFMPEG");
    for (auto _ : state)
        run(ffmpeg, args);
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

BENCHMARK(StreamCopyCut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReencodedCut)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
