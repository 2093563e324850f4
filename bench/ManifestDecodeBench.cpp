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

#include "ProcessMemory.h"
#include "core/Json.h"
#include "library/FastJsonReader.h"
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

// A small deterministic generator, so every run decodes the same bytes.
class Values {
public:
    quint32 next() { return m_state = m_state * 1664525u + 1013904223u; }
    double between(double low, double high) { return low + (high - low) * double(next() % 100000) / 100000.0; }
    bool chance(int percent) { return int(next() % 100) < percent; }
    template <size_t N> const char* pick(const char* const (&list)[N]) { return list[next() % N]; }

private:
    quint32 m_state = 20240501;
};

const char* const places[] = {"Reine, Moskenes, Nordland, Norway",     "Lauterbrunnen, Bern, Switzerland",
                              "Hallstatt, Upper Austria, Austria",     "Vík í Mýrdal, Southern Region, Iceland",
                              "Dolomites, Trentino-Alto Adige, Italy", "Big Sur, Monterey County, California"};
const char* const models[] = {"DJI Mini 4 Pro", "DJI Air 3", "DJI Mavic 3 Pro", "DJI Avata 2"};
const char* const labels[] = {"Orbit over the ridge", "Dive", "Reveal", "", "Sunset pass", "Low over the water"};
const char* const reasons[] = {"fast descent", "long orbit", "sunset light", "high climb"};

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 6);
}

QByteArray flightId(int i)
{
    return "DJI_202405" + QByteArray::number(10 + i % 20) + QByteArray::number(100000 + i % 899999) + "_" +
           QByteArray::number(i).rightJustified(4, '0');
}

QByteArray date(int i)
{
    return "2024-0" + QByteArray::number(1 + i % 9) + "-" + QByteArray::number(10 + i % 18) + "T" +
           QByteArray::number(10 + i % 13) + ":" + QByteArray::number(10 + i % 50) + ":" +
           QByteArray::number(10 + i % 50);
}

QByteArray manifestJson(int flights)
{
    Values v;
    QByteArray out = R"({"version":2,"flights":[)";
    for (int i = 0; i < flights; ++i) {
        if (i)
            out += ',';
        out += R"({"id":")" + flightId(i) + R"(","date":")" + date(i) + R"(","model":")" + v.pick(models) +
               R"(","duration":)" + number(v.between(20, 1800)) + R"(,"pathLength":)" + number(v.between(50, 12000)) +
               R"(,"maxSpeed":)" + number(v.between(2, 21)) + R"(,"relAlt":{"min":)" + number(v.between(-5, 2)) +
               R"(,"max":)" + number(v.between(10, 120)) + R"(},"centroid":{"lat":)" + number(v.between(-60, 70)) +
               R"(,"lon":)" + number(v.between(-180, 180)) + R"(},"place":")" + v.pick(places) + R"(","video":{"w":)" +
               (v.chance(20) ? "2160,\"h\":3840,\"vertical\":true" : "3840,\"h\":2160,\"vertical\":false") +
               R"(},"samples":)" + QByteArray::number(int(v.between(200, 18000))) + R"(,"p480":)" +
               (v.chance(70) ? "true" : "false") + "}";
    }
    return out + "]}";
}

QByteArray poolJson(int clips)
{
    Values v;
    QByteArray out = R"({"clips":[)";
    for (int i = 0; i < clips; ++i) {
        if (i)
            out += ',';
        const double in = v.between(0, 1500);
        const int flight = i / 4;
        out += R"({"flightId":")" + flightId(flight) + R"(","clipId":"c)" + QByteArray::number(i % 4 + 1) +
               R"(","in":)" + number(in) + R"(,"out":)" + number(in + v.between(2, 30)) + R"(,"label":")" +
               v.pick(labels) + R"(","thumb":"flights/)" + flightId(flight) + "/clips/c" +
               QByteArray::number(i % 4 + 1) + R"(.jpg","place":")" + v.pick(places) + R"(","date":")" + date(flight) +
               R"(","p480":true,"vertical":)" + (v.chance(20) ? "true" : "false");
        if (v.chance(40))
            out += R"(,"auto":true,"why":")" + QByteArray(v.pick(reasons)) + '"';
        out += '}';
    }
    return out + "]}";
}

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
