// Telemetry readers on generated input: the SRT reader on subtitle files of 7.5 to 125 minutes at 30 frames per
// second, the longest 68 MB (from bytes, from decoded text, and from the file beside reading it and counting its
// lines), the exiftool reader on outputs of 2,500 to 20,000 documents. Besides the time, each run reports the least
// processor time of one reading ("leastMs"), the input's size and the memory the reading adds at its peak over what
// the process held before it ("peakExtraMB", from the kernel's high-water mark, which the benchmark resets before
// each reading).

#include "../tests/media/TelemetryFixtures.h"
#include "ProcessMemory.h"
#include "media/TelemetryParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <map>
#include <type_traits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using ProcessMemory::resetPeak;
using ProcessMemory::statusBytes;

// The calling thread's processor time in milliseconds: on a machine shared with other work, wall time mostly
// measures the waiting for a processor.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Returns the least processor time of one reading in milliseconds. `between`, when given, runs after each reading,
// outside the timing.
template <typename Read, typename Between = std::nullptr_t>
double measure(benchmark::State& state, qint64 inputBytes, Read read, Between between = nullptr)
{
    qint64 peakExtra = 0;
    double leastMs = std::numeric_limits<double>::max();
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const qint64 before = statusBytes("VmRSS:");
        state.ResumeTiming();
        const double start = threadCpuMs();
        FlightData data = read();
        benchmark::DoNotOptimize(data);
        leastMs = std::min(leastMs, threadCpuMs() - start);
        state.PauseTiming();
        peakExtra = std::max(peakExtra, statusBytes("VmHWM:") - before);
        state.counters["samples"] = double(data.track.size());
        data = FlightData();
        if constexpr (!std::is_null_pointer_v<Between>)
            between();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * inputBytes);
    state.counters["fileMB"] = double(inputBytes) / 1e6;
    state.counters["peakExtraMB"] = double(peakExtra) / 1e6;
    state.counters["peakExtra/file"] = double(peakExtra) / double(inputBytes);
    state.counters["leastMs"] = leastMs;
    return leastMs;
}

// One generated subtitle file per length, kept on disk for the run: ASCII, so its size is its length in characters.
struct SrtFile {
    QString text;
    QByteArray bytes;
    QString path;
};

const SrtFile& srtFile(int seconds)
{
    static QTemporaryDir dir;
    static std::map<int, SrtFile> made;
    SrtFile& file = made[seconds];
    if (file.bytes.isEmpty()) {
        TelemetryFixtures::SrtSpec spec;
        spec.seconds = seconds;
        spec.fps = 30;
        spec.crlf = true;
        file.text = TelemetryFixtures::djiSrt(spec);
        file.bytes = file.text.toUtf8();
        file.path = dir.filePath(u"%1.SRT"_s.arg(seconds));
        QFile out(file.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size())
            qFatal("could not write %s", qPrintable(file.path));
    }
    return file;
}

QByteArray readAll(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("could not read %s", qPrintable(path));
    return in.readAll();
}

const std::optional<QString> model = u"DJI Mini4Pro"_s;

void counters(benchmark::State& state, int seconds)
{
    state.counters["cues"] = double(seconds) * 30;
    state.SetComplexityN(state.range(0));
}

// The file's bytes in memory, as the importer reads them.
void ParseSRT(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const SrtFile& file = srtFile(seconds);
    measure(state, file.bytes.size(),
            [&] { return TelemetryParser::parseSRT(QByteArrayView(file.bytes), model, double(seconds), u"a.MP4"_s); });
    counters(state, seconds);
}
BENCHMARK(ParseSRT)
    ->Arg(450)
    ->Arg(900)
    ->Arg(1800)
    ->Arg(3600)
    ->Arg(7500)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same file already decoded into text.
void ParseSRTText(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const SrtFile& file = srtFile(seconds);
    measure(state, file.bytes.size(),
            [&] { return TelemetryParser::parseSRT(file.text, model, double(seconds), u"a.MP4"_s); });
    counters(state, seconds);
}
BENCHMARK(ParseSRTText)->Arg(3600)->Unit(benchmark::kMillisecond);

// The read limit: read(2) of the whole file into a buffer reused from run to run, and a count of its lines.
qint64 readAndCountLines(const QString& path, std::vector<char>& buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        qFatal("could not read %s", qPrintable(path));
    std::size_t size = 0;
    while (true) {
        if (buffer.size() - size < (1 << 20))
            buffer.resize(buffer.size() + (16 << 20));
        const ssize_t got = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    ::close(fd);
    return std::count(buffer.data(), buffer.data() + size, '\n');
}

// From the file on disk (in the page cache) to the flight, as the importer reads it; `pctOfReadLimit` sets its least
// processor time against the read limit's, the two taken in turn in the same run, so that both meet the same load.
// Each grows its buffer once before the timing.
void ReadAndParseSRT(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const SrtFile& file = srtFile(seconds);
    std::vector<char> buffer;
    double limitMs = std::numeric_limits<double>::max();
    const auto readLimit = [&] {
        const double start = threadCpuMs();
        benchmark::DoNotOptimize(readAndCountLines(file.path, buffer));
        limitMs = std::min(limitMs, threadCpuMs() - start);
    };
    readLimit();
    limitMs = std::numeric_limits<double>::max();
    benchmark::DoNotOptimize(TelemetryParser::parseSRTFile(file.path, model, double(seconds), u"a.MP4"_s));
    const double ms = measure(
        state, file.bytes.size(),
        [&] { return TelemetryParser::parseSRTFile(file.path, model, double(seconds), u"a.MP4"_s); }, readLimit);
    counters(state, seconds);
    state.counters["readLimitMs"] = limitMs;
    state.counters["pctOfReadLimit"] = ms > 0 ? 100 * limitMs / ms : 0;
}
BENCHMARK(ReadAndParseSRT)->Arg(3600)->Arg(7500)->Unit(benchmark::kMillisecond);

// The same through QFile::readAll into a new buffer and the parser on its bytes, as the importer did before.
void ReadAllAndParseSRT(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const SrtFile& file = srtFile(seconds);
    measure(state, file.bytes.size(), [&] {
        const QByteArray bytes = readAll(file.path);
        return TelemetryParser::parseSRT(QByteArrayView(bytes), model, double(seconds), u"a.MP4"_s);
    });
    counters(state, seconds);
}
BENCHMARK(ReadAllAndParseSRT)->Arg(3600)->Unit(benchmark::kMillisecond);

// The reference itself, as a run of its own.
void ReadAndCountLines(benchmark::State& state)
{
    const SrtFile& file = srtFile(int(state.range(0)));
    std::vector<char> buffer;
    qint64 lines = 0;
    for (auto _ : state) {
        lines = readAndCountLines(file.path, buffer);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * file.bytes.size());
    state.counters["lines"] = double(lines);
}
BENCHMARK(ReadAndCountLines)->Arg(3600)->Unit(benchmark::kMillisecond);

void ParseExifToolJSON(benchmark::State& state)
{
    const QByteArray json = TelemetryFixtures::exifToolJson(int(state.range(0)));
    measure(state, json.size(), [&] { return TelemetryParser::parseExifToolJSON(json, u"a.MP4"_s); });
    state.counters["documents"] = double(state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseExifToolJSON)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    // --write-srt PATH [SECONDS]: writes the file of that many seconds (default 3600) to PATH and ends, for a
    // comparison outside this program.
    if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == "--write-srt") {
        QFile out(QString::fromLocal8Bit(argv[2]));
        const QByteArray& bytes = srtFile(argc == 4 ? std::atoi(argv[3]) : 3600).bytes;
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? 0 : 1;
    }
    // A fixed threshold keeps every large block in its own mapping, returned to the kernel when freed, so each
    // reading's peak is measured afresh instead of hiding in memory an earlier reading left behind.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
