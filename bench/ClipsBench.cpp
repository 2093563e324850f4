// The Clips section with large pools: decoding and ordering the pool, each grouping and each filter at 25,000
// and 100,000 clips (linear: 4× the clips should cost under 5× the time), a whole regrouping of the screen at
// 100,000 clips, and one viewport paint of its grid at 1,000 and 100,000 clips (the same within 20 %). Then the
// memory a first load of 50,000 and 100,000 clips adds at its peak, as a multiple of the answer's size (goal
// under 4×): each load runs in a fresh process of this program, so that nothing earlier work freed or kept
// changes the reading, and the answer comes from a server in this process, so that its copy is not counted. The
// load runs with the allocator as it comes and again with a fixed 1 MB mapping threshold, under which every large
// block freed during the load goes back to the system at once.

#include "LibraryAnswers.h"
#include "ProcessMemory.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "clips/ClipGrouping.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/APIClient.h"
#include "library/FastJsonReading.h"
#include "library/PoolDecoder.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// A pool as the server sends it: flight after flight, four clips each, every clip with its flight's place and
// date (300 places, four years of dates in no order), every tenth flight without place or date, every third clip
// a suggestion.
QByteArray poolAnswer(int clips)
{
    QJsonArray list;
    const QDateTime first(QDate(2021, 1, 1), QTime(9, 0));
    for (int i = 0; i < clips; ++i) {
        QJsonObject clip{{"flightId"_L1, u"f%1"_s.arg(i / 4)}, {"clipId"_L1, u"c%1"_s.arg(i % 4)},
                         {"in"_L1, double(i % 4) * 12.5},      {"out"_L1, double(i % 4) * 12.5 + 4 + i % 9},
                         {"label"_L1, u"Clip %1"_s.arg(i)},    {"p480"_L1, true},
                         {"vertical"_L1, i % 7 == 0}};
        if (const int flight = i / 4; flight % 10 != 0) {
            clip.insert("place"_L1, u"Place %1"_s.arg((flight * 7919) % 300));
            // Spread over four years whatever the pool's size, so that every size has the same months.
            const qint64 span = 4LL * 365 * 24 * 3600;
            clip.insert("date"_L1,
                        first.addSecs((qint64(flight) * 104729) % span).toString(u"yyyy-MM-dd'T'HH:mm:ss"_s));
        }
        if (i % 3 == 0) {
            clip.insert("auto"_L1, true);
            clip.insert("why"_L1, u"orbit"_s);
        }
        list.append(clip);
    }
    return QJsonDocument(QJsonObject{{"clips"_L1, list}}).toJson(QJsonDocument::Compact);
}

QList<PoolClip> decodedPool(const QByteArray& answer)
{
    QList<PoolClip> clips = PoolDecoder::decode(answer);
    ClipsBrowserStore::sortIntoPoolOrder(clips);
    return clips;
}

const QByteArray& answerOf(int clips)
{
    static std::map<int, QByteArray> made;
    QByteArray& slot = made[clips];
    if (slot.isEmpty()) {
        slot = poolAnswer(clips);
        FastJsonReader::makeRoom(slot); // as the client does with an answer
    }
    return slot;
}

const QList<PoolClip>& poolOf(int clips)
{
    static std::map<int, QList<PoolClip>> made;
    QList<PoolClip>& slot = made[clips];
    if (slot.isEmpty())
        slot = decodedPool(answerOf(clips));
    return slot;
}

const ClipPoolIndex& indexOf(int clips)
{
    static std::map<int, ClipPoolIndex> made;
    auto found = made.find(clips);
    if (found == made.end())
        found = made.emplace(clips, ClipGrouping::indexPool(poolOf(clips))).first;
    return found->second;
}

// The pool's answer parsed, decoded into records and put into pool order, as a load does. The store frees the
// pool it replaces off the main thread: here the new pool goes outside the timing.
void DecodePool(benchmark::State& state)
{
    const QByteArray& answer = answerOf(int(state.range(0)));
    for (auto _ : state) {
        QList<PoolClip> pool = decodedPool(answer);
        benchmark::DoNotOptimize(pool.constData());
        state.PauseTiming();
        pool = {};
        state.ResumeTiming();
    }
}

// Of that, the ordering alone, from the server's order, of the records where the decoder put them.
void SortPool(benchmark::State& state)
{
    const QByteArray& answer = answerOf(int(state.range(0)));
    QList<PoolClip> clips;
    for (auto _ : state) {
        state.PauseTiming();
        clips = PoolDecoder::decode(answer); // the previous pool is freed here, outside the timing
        state.ResumeTiming();
        ClipsBrowserStore::sortIntoPoolOrder(clips);
        benchmark::DoNotOptimize(clips.constData());
    }
}

// The floor under SortPool: its moves alone. Records of a clip's size are put from the server's order into pool
// order along the same permutation, as plain bytes, cycle by cycle with the same look-ahead as the store, so that
// what it costs past the caches at the larger pool shows beside SortPool's own growth.
void MoveFloor(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QList<PoolClip> served = PoolDecoder::decode(answerOf(count));
    const QList<PoolClip>& ordered = poolOf(count);
    QHash<QString, quint32> servedAt;
    servedAt.reserve(served.size());
    for (qsizetype i = 0; i < served.size(); ++i)
        servedAt.insert(served[i].identity(), quint32(i));
    std::vector<quint32> from(std::size_t(ordered.size()));
    for (qsizetype place = 0; place < ordered.size(); ++place)
        from[std::size_t(place)] = servedAt.value(ordered[place].identity());
    struct Record {
        unsigned char bytes[sizeof(PoolClip)];
    };
    std::vector<Record> records(from.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        std::memset(records[i].bytes, int(i), sizeof(Record));
    std::vector<quint32> source;
    for (auto _ : state) {
        state.PauseTiming();
        source = from;
        state.ResumeTiming();
        Record* const at = records.data();
        const auto prefetch = [at](quint32 i) {
            for (std::size_t line = 0; line < sizeof(Record); line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(at + i) + line, 1);
        };
        for (quint32 start = 0; start < quint32(source.size()); ++start) {
            if (source[start] == start)
                continue;
            const Record held = at[start];
            quint32 ahead = start;
            for (int k = 0; k < 6; ++k)
                prefetch(ahead = source[ahead]);
            quint32 place = start;
            while (source[place] != start) {
                const quint32 next = source[place];
                prefetch(ahead = source[ahead]);
                at[place] = at[next];
                source[place] = place;
                place = next;
            }
            at[place] = held;
            source[place] = place;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["recordBytes"] = double(sizeof(Record));
}

// What the screen keeps of the pool when it changes: the per-clip index.
void IndexPool(benchmark::State& state)
{
    const QList<PoolClip>& pool = poolOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipGrouping::indexPool(pool));
}

void Grouping(benchmark::State& state)
{
    const ClipPoolIndex& pool = indexOf(int(state.range(0)));
    const auto mode = ClipsGroupMode(state.range(1));
    const QList<qsizetype> shown = ClipGrouping::filtered(pool, ClipsFilter::all);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipGrouping::groups(pool, shown, mode, QLocale::c()));
    state.counters["groups"] = double(ClipGrouping::groups(pool, shown, mode, QLocale::c()).size());
}

// A chip: the shown list (the grouping of it is measured above).
void Filter(benchmark::State& state)
{
    const ClipPoolIndex& pool = indexOf(int(state.range(0)));
    const auto filter = ClipsFilter(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipGrouping::filtered(pool, filter));
}

// The summary line, made when the pool changes.
void Summary(benchmark::State& state)
{
    const ClipPoolIndex& pool = indexOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipGrouping::poolSummary(pool));
}

// The screen with a loaded pool, its grid scrolled to the same rows whatever the pool's size.
struct Screen {
    QTemporaryDir dir;
    ScriptedHttp::ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<ClipsBrowserView> view;

    explicit Screen(int clips)
    {
        server.on(u"GET"_s, u"/api/clips"_s, ScriptedHttp::ScriptedServer::Answer::json(answerOf(clips)));
        server.setLogging(false);
        server.start();
        defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
        view = std::make_unique<ClipsBrowserView>(
            APIClient::make(server.baseUrl(), std::nullopt), [] {}, *defaults);
        ThemedRoot::apply(view.get(), Theme::light());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(1280, 800);
        view->show();
        for (int attempt = 0; attempt < 3 && view->store().all().size() != clips; ++attempt)
            TestSupport::runTask(view->store().load(), std::chrono::minutes(2));
        if (view->store().all().size() != clips)
            qFatal("the pool did not load");
        QApplication::processEvents();
    }

    void scrollToMiddle()
    {
        view->setGroupMode(ClipsGroupMode::flat);
        ClipsGrid* grid = view->grid();
        grid->setScrollPosition(int(grid->tileRect({0, 30 * grid->columns()}).top()) + grid->scrollPosition());
        QApplication::processEvents();
    }
};

// Made on first use and owned by main(), so that no widget outlives the application object.
std::map<int, std::unique_ptr<Screen>>* screens = nullptr;

Screen& screen(int clips)
{
    auto& slot = (*screens)[clips];
    if (!slot)
        slot = std::make_unique<Screen>(clips);
    return *slot;
}

// Everything a change of grouping does on screen: the shown list, the groups with their headers, the grid's
// sections.
void Regroup(benchmark::State& state)
{
    Screen& s = screen(int(state.range(0)));
    int next = 0;
    for (auto _ : state) {
        s.view->setGroupMode(ClipGrouping::groupModes[next]);
        next = (next + 1) % 3;
    }
}

void PaintViewport(benchmark::State& state)
{
    Screen& s = screen(int(state.range(0)));
    s.scrollToMiddle();
    QWidget* viewport = s.view->grid()->viewport();
    QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewport->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["tiles"] = double(s.view->grid()->visibleTiles().size());
}

// The child's side: one first load of the pool from `base` into a new store. The network's own start (its thread,
// its first connection) is made before, with a small request; what the load then adds at its peak is printed.
int firstLoadChild(const QString& base)
{
    const auto client = APIClient::make(base, u"Bearer bench"_s);
    TestSupport::runTask(client->fetchMusicTracks(), std::chrono::minutes(1));
    ClipsBrowserStore store(client);
    QThreadPool::globalInstance()->waitForDone();
    malloc_trim(0);
    ProcessMemory::resetPeak();
    const qint64 before = ProcessMemory::statusBytes("VmRSS:");
    TestSupport::runTask(store.load(), std::chrono::minutes(2));
    const qint64 peak = ProcessMemory::statusBytes("VmHWM:") - before;
    const qint64 kept = ProcessMemory::statusBytes("VmRSS:") - before;
    std::printf("%lld %lld %lld\n", static_cast<long long>(peak), static_cast<long long>(kept),
                static_cast<long long>(store.all().size()));
    return store.loadFailed() ? 1 : 0;
}

// A first load in a fresh process, three times: the peak it adds over the answer's size, the highest and the lowest
// reading, and what the loaded pool keeps.
void FirstLoadPeak(benchmark::State& state)
{
    const int clips = int(state.range(0));
    QStringList arguments{u"--first-load"_s};
    if (state.range(1))
        arguments << u"--fixed-threshold"_s;
    const QByteArray answer = LibraryAnswers::poolJson(clips);
    ScriptedHttp::ScriptedServer server;
    server.setLogging(false);
    ScriptedHttp::ScriptedServer::Answer pool = ScriptedHttp::ScriptedServer::Answer::json(answer);
    pool.contentType = u"application/octet-stream"_s; // sent as it is
    server.on(u"GET"_s, u"/api/clips"_s, pool);
    server.on(u"GET"_s, u"/api/music"_s, ScriptedHttp::ScriptedServer::Answer::json(R"({"tracks":[]})"));
    if (!server.start()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    double highest = 0;
    double lowest = std::numeric_limits<double>::max();
    double kept = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), arguments << server.baseUrl());
        arguments.removeLast();
        long long peak = 0;
        long long held = 0;
        long long loaded = 0;
        if (!child.waitForFinished(120000) || child.exitCode() != 0 ||
            std::sscanf(child.readAllStandardOutput().constData(), "%lld %lld %lld", &peak, &held, &loaded) != 3 ||
            loaded != clips) {
            state.SkipWithError("the load in the child process failed");
            return;
        }
        highest = std::max(highest, double(peak));
        lowest = std::min(lowest, double(peak));
        kept = double(held);
    }
    const double file = double(answer.size());
    state.counters["fileMB"] = file / 1e6;
    state.counters["peakMB"] = highest / 1e6;
    state.counters["peak/file"] = highest / file;
    state.counters["lowest/file"] = lowest / file;
    state.counters["kept/file"] = kept / file;
}

} // namespace

BENCHMARK(DecodePool)->ArgName("clips")->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortPool)->ArgName("clips")->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveFloor)->ArgName("clips")->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexPool)->ArgName("clips")->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Summary)->ArgName("clips")->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Grouping)
    ->ArgNames({"clips", "mode"})
    ->ArgsProduct({{25000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Filter)
    ->ArgNames({"clips", "filter"})
    ->ArgsProduct({{25000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Regroup)->ArgName("clips")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintViewport)->ArgName("clips")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstLoadPeak)
    ->ArgNames({"clips", "fixedThreshold"})
    ->ArgsProduct({{50000, 100000}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // --first-load [--fixed-threshold] BASE: one first load of the pool from the server at BASE (see FirstLoadPeak).
    if (argc >= 3 && std::string_view(argv[1]) == "--first-load") {
        if (std::string_view(argv[2]) == "--fixed-threshold")
            mallopt(M_MMAP_THRESHOLD, 1 << 20);
        QCoreApplication app(argc, argv);
        return firstLoadChild(QString::fromLocal8Bit(argv[argc - 1]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::map<int, std::unique_ptr<Screen>> made;
    screens = &made;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
