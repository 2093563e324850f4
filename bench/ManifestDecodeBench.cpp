// Decoding the library's largest answers as the client does (parse, then strict record decoding): a library index
// of 10,000 and 100,000 flights and a clip pool of 100,000 clips, generated with realistic keys and values. Besides
// the time, each case reports the answer's size and, for its first decode, the memory the decoding adds at its peak
// over what the process held before it (from the kernel's high-water mark, which the benchmark resets first).
// The library index is read three ways side by side: Qt's QJsonDocument::fromJson of the bytes alone (the yardstick),
// the strict reader (document model, then records) and the client's own reader (ManifestDecoder, bytes straight to
// records); the pool by the strict reader and by the client's own (PoolDecoder). For first-decode figures of each,
// run one case per process, e.g.
//   for c in QtParseOnly/100000 DecodeManifest/100000 DecodeManifestFast/100000; do
//       ManifestDecodeBench --benchmark_filter="^$c\$"; done

#include "LibraryAnswers.h"
#include "ProcessMemory.h"
#include "core/Json.h"
#include "library/FastJsonReading.h"
#include "library/Flight.h"
#include "library/ManifestDecoder.h"
#include "library/PoolDecoder.h"
#include "library/StoryRecords.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using ProcessMemory::resetPeak;
using ProcessMemory::statusBytes;
using namespace LibraryAnswers;

// The first decode of each case in a process is reported on its own ("firstMs", "firstPeakExtraMB"): it is the
// one the application meets, on memory the process has not touched yet. Later iterations reuse freed memory and
// show the steady cost. For first-decode figures, run one case per process (--benchmark_filter).
template <typename Decode>
void measure(benchmark::State& state, const char* what, const QByteArray& json, Decode decode)
{
    struct First {
        double ms = 0;
        qint64 peakExtra = 0;
    };
    static std::map<std::pair<std::string, qint64>, First> firsts;
    const auto key = std::make_pair(std::string(what), qint64(state.range(0)));
    if (!firsts.contains(key)) {
        resetPeak();
        const qint64 before = statusBytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        auto decoded = decode(json);
        benchmark::DoNotOptimize(decoded);
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        firsts[key] = First{elapsedMs, statusBytes("VmHWM:") - before};
    }
    const First& first = firsts[key];
    state.counters["firstMs"] = first.ms;
    state.counters["firstPeakExtraMB"] = double(first.peakExtra) / 1e6;
    state.counters["firstPeakExtra/json"] = double(first.peakExtra) / double(json.size());
    for (auto _ : state) {
        auto decoded = decode(json);
        benchmark::DoNotOptimize(decoded);
        state.PauseTiming();
        state.counters["records"] = double(decoded.size());
        decoded = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * json.size());
    state.counters["jsonMB"] = double(json.size()) / 1e6;
}

void DecodeManifest(benchmark::State& state)
{
    const QByteArray json = manifestJson(int(state.range(0)));
    measure(state, "manifest", json,
            [](const QByteArray& bytes) { return Manifest::fromJson(Json::parseObject(bytes)).flights; });
}

void QtParseOnly(benchmark::State& state)
{
    const QByteArray json = manifestJson(int(state.range(0)));
    measure(state, "qt", json, [](const QByteArray& bytes) {
        return QJsonDocument::fromJson(bytes).object().value("flights"_L1).toArray();
    });
}

void DecodeManifestFast(benchmark::State& state)
{
    const QByteArray json = manifestJson(int(state.range(0)));
    measure(state, "fast", json, [](const QByteArray& bytes) { return ManifestDecoder::decode(bytes).flights; });
}

void DecodeClipPool(benchmark::State& state)
{
    const QByteArray json = poolJson(int(state.range(0)));
    measure(state, "pool", json, [](const QByteArray& bytes) {
        return Json::decodeList<PoolClip>(Json::requireArray(Json::parseObject(bytes), "clips"_L1), "clips"_L1,
                                          &PoolClip::fromJson);
    });
}

void DecodeClipPoolFast(benchmark::State& state)
{
    QByteArray json = poolJson(int(state.range(0)));
    FastJsonReader::makeRoom(json); // as the client does with an answer
    measure(state, "poolFast", json, [](const QByteArray& bytes) { return PoolDecoder::decode(bytes); });
}

} // namespace

BENCHMARK(QtParseOnly)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeManifest)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeManifestFast)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeClipPool)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeClipPoolFast)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
