// Telemetry readers on generated input: the SRT reader on subtitle files of 7.5 to 60 minutes at 30 frames per
// second, the exiftool reader on outputs of 2,500 to 20,000 documents. Besides the time, each run reports the
// input's size and the memory the reading adds at its peak over what the process held before it ("peakExtraMB",
// from the kernel's high-water mark, which the benchmark resets before each reading).

#include "../tests/media/TelemetryFixtures.h"
#include "media/TelemetryParser.h"
#include "ProcessMemory.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

using ProcessMemory::resetPeak;
using ProcessMemory::statusBytes;

template <typename Read> void measure(benchmark::State& state, qint64 inputBytes, Read read)
{
    qint64 peakExtra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const qint64 before = statusBytes("VmRSS:");
        state.ResumeTiming();
        FlightData data = read();
        benchmark::DoNotOptimize(data);
        state.PauseTiming();
        peakExtra = std::max(peakExtra, statusBytes("VmHWM:") - before);
        state.counters["samples"] = double(data.track.size());
        data = FlightData();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * inputBytes);
    state.counters["fileMB"] = double(inputBytes) / 1e6;
    state.counters["peakExtraMB"] = double(peakExtra) / 1e6;
    state.counters["peakExtra/file"] = double(peakExtra) / double(inputBytes);
}

void ParseSRT(benchmark::State& state)
{
    TelemetryFixtures::SrtSpec spec;
    spec.seconds = int(state.range(0));
    spec.fps = 30;
    spec.crlf = true;
    const QString text = TelemetryFixtures::djiSrt(spec);
    const std::optional<QString> model = u"DJI Mini4Pro"_s;
    // The file is ASCII, so its size on disk is its length in characters.
    measure(state, text.size(),
            [&] { return TelemetryParser::parseSRT(text, model, double(spec.seconds), u"a.MP4"_s); });
    state.counters["cues"] = double(spec.seconds) * spec.fps;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseSRT)->Arg(450)->Arg(900)->Arg(1800)->Arg(3600)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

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
