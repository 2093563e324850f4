// The gallery's work on generated libraries of 10,000 and 100,000 flights: reading a load (JSON to records, and
// records to the gallery's index), a sort change (the visible list, its sections by day and the statistics, in an
// order ranked before or not), each filter (the one by model beside a bare scan of the trimmed models), each
// grouping, the statistics, and ten search keystrokes (each one the visible list, its sections and the statistics,
// as the model works them out), beside a bare scan of the precomputed search texts. Every step should grow linearly
// (10x the flights, under 15x the time), and a keystroke should cost no more than three bare scans.

#include "core/Json.h"
#include "core/Text.h"
#include "gallery/GalleryDerived.h"
#include "gallery/GalleryIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

class Values {
public:
    quint32 next() { return m_state = m_state * 1664525u + 1013904223u; }
    double between(double low, double high) { return low + (high - low) * double(next() % 100000) / 100000.0; }
    bool chance(int percent) { return int(next() % 100) < percent; }
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint32 m_state = 20240501;
};

const char* const models[] = {"DJI Mini 4 Pro", " DJI Mini 4 Pro", "DJI Air 3",  "DJI Air 3 ", "DJI Mavic 3 Pro",
                              "DJI Avata 2",    "DJI Mini 3",      "DJI Mini 2", "DJI Air 2S", "DJI Mavic 3 Classic",
                              "DJI FPV",        "DJI Neo",         "DJI Flip"};
const char* const words[] = {"Lake", "Ridge", "Harbor", "Valley", "Point", "Falls", "Bay", "Peak", "Glen", "Cove"};
const char* const regions[] = {"Nordland, Norway", "Bern, Switzerland", "Tyrol, Austria", "Iceland",
                               "Trentino, Italy",  "California",        "Kerry, Ireland", "Provence, France"};

// A library of n flights: dates over five years (some missing or unreadable), a dozen models with stray spaces,
// hundreds of places, positions in clusters, clips on a fifth, a few hidden and a few repeated identifiers.
struct Library {
    QByteArray json;
    QList<Flight> flights;
    QSet<QString> hidden;
    QHash<QString, int> clips;
};

Library generate(int n)
{
    Values v;
    QJsonArray list;
    Library library;
    for (int i = 0; i < n; ++i) {
        const bool repeat = i > 0 && v.chance(1) && v.chance(50);
        const QString id =
            repeat ? u"DJI_%1"_s.arg(v.below(i), 6, 10, QChar(u'0')) : u"DJI_%1"_s.arg(i, 6, 10, QChar(u'0'));
        QJsonObject o{{"id"_L1, id}};
        if (!v.chance(5)) {
            const QDateTime start = QDateTime(QDate(2020, 1, 1), QTime(6, 0))
                                        .addSecs(qint64(v.below(5 * 365)) * 86400 + v.below(15 * 3600));
            o.insert("date"_L1, v.chance(2) ? u"2023-02-30T10:00:00"_s : start.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s));
        }
        o.insert("model"_L1, QString::fromLatin1(models[v.below(std::size(models))]));
        o.insert("duration"_L1, v.between(20, 1800));
        o.insert("pathLength"_L1, v.between(50, 12000));
        o.insert("maxSpeed"_L1, v.between(2, 21));
        o.insert("relAlt"_L1, QJsonObject{{"min"_L1, 0}, {"max"_L1, v.between(10, 120)}});
        const int cluster = v.below(24);
        o.insert("centroid"_L1, QJsonObject{{"lat"_L1, -40 + cluster * 4.5 + v.between(-0.2, 0.2)},
                                            {"lon"_L1, -170 + cluster * 14 + v.between(-0.2, 0.2)}});
        const int place = v.below(400);
        o.insert("place"_L1, QString::fromLatin1(words[place % 10]) + u' ' +
                                 QString::fromLatin1(words[(place / 10) % 10]) + u", "_s +
                                 QString::fromLatin1(regions[(place / 100) % 8]));
        o.insert("samples"_L1, v.below(18000));
        list.append(o);
        if (v.chance(20))
            library.clips.insert(id, 1 + v.below(5));
        if (v.chance(1))
            library.hidden.insert(id);
    }
    library.json = QJsonDocument(QJsonObject{{"flights"_L1, list}}).toJson(QJsonDocument::Compact);
    library.flights = Manifest::fromJson(Json::parseObject(library.json)).flights;
    return library;
}

// One library and its index per size, made once.
struct Prepared {
    Library library;
    GalleryIndex index;
    QStringList searchTexts;
    // Each flight's trimmed model and whether it is hidden, in the newest-first order.
    struct RankedFlight {
        QString model;
        bool hidden = false;
    };
    std::vector<RankedFlight> ranked;
};

const Prepared& prepared(int n)
{
    static std::map<int, std::unique_ptr<Prepared>> cache;
    auto& slot = cache[n];
    if (!slot) {
        slot = std::make_unique<Prepared>();
        slot->library = generate(n);
        slot->index = GalleryIndex::build(slot->library.flights);
        slot->index.setHidden(slot->library.hidden);
        slot->index.setClipCounts(slot->library.clips);
        for (qsizetype i = 0; i < slot->index.size(); ++i)
            slot->searchTexts.append(slot->index.searchText(i).toString());
        for (const qsizetype position : slot->index.ranked(SortOrder::newest).order) {
            const Flight& flight = slot->library.flights.at(position);
            slot->ranked.push_back(
                {Text::trimSpacesAndTabs(flight.model.value_or(QString())), slot->library.hidden.contains(flight.id)});
        }
    }
    return *slot;
}

const QString keystrokes[] = {u"r"_s,      u"ri"_s,      u"rid"_s,      u"ridg"_s,      u"ridge"_s,
                              u"ridge "_s, u"ridge b"_s, u"ridge ba"_s, u"ridge bay"_s, u"ridge bay,"_s};

void DecodeManifest(benchmark::State& state)
{
    const Prepared& p = prepared(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Manifest::fromJson(Json::parseObject(p.library.json)));
    state.counters["jsonMB"] = double(p.library.json.size()) / 1e6;
}

void BuildIndex(benchmark::State& state)
{
    const Prepared& p = prepared(int(state.range(0)));
    for (auto _ : state) {
        GalleryIndex index = GalleryIndex::build(p.library.flights);
        index.setHidden(p.library.hidden);
        index.setClipCounts(p.library.clips);
        benchmark::DoNotOptimize(index.order(SortOrder::newest));
    }
}

// What a change of sort order does for the pilot, as the model works it out: the visible list in the new order, its
// sections by day and the statistics.
void changeSort(const GalleryIndex& index, SortOrder sort)
{
    GallerySettings settings;
    settings.sort = sort;
    settings.group = GroupMode::day;
    benchmark::DoNotOptimize(GalleryDerived::derive(index, settings, false, true));
}

// A change of sort order back and forth between two orders, each ranked before in this load: the pilot going
// back to an order.
void SortChange(benchmark::State& state)
{
    const Prepared& p = prepared(int(state.range(0)));
    GalleryIndex index = p.index;
    index.ranked(SortOrder::longestPath);
    int turn = 0;
    for (auto _ : state)
        changeSort(index, ++turn % 2 ? SortOrder::longestPath : SortOrder::newest);
}

// Times `work` on a fresh copy of the index, with no ranking but those made when it was prepared.
template <typename Work> void onFreshIndex(benchmark::State& state, Work work)
{
    const Prepared& p = prepared(int(state.range(0)));
    std::optional<GalleryIndex> index;
    for (auto _ : state) {
        state.PauseTiming();
        index.emplace(p.index);
        state.ResumeTiming();
        work(*index);
    }
}

// A change to an order that this load has not been ranked in yet: its sort and the laying out of its values, then
// the same as SortChange.
void FirstSortChange(benchmark::State& state)
{
    onFreshIndex(state, [](const GalleryIndex& index) { changeSort(index, SortOrder::longestPath); });
}

// The ranking of FirstSortChange alone.
void FirstRanking(benchmark::State& state)
{
    onFreshIndex(state,
                 [](const GalleryIndex& index) { benchmark::DoNotOptimize(index.ranked(SortOrder::longestPath)); });
}

void Filter(benchmark::State& state, GalleryDerived::Filter filter)
{
    const Prepared& p = prepared(int(state.range(0)));
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<qsizetype> visible = GalleryDerived::visibleRanks(p.index, filter, SortOrder::newest);
        shown = visible.size();
        benchmark::DoNotOptimize(visible);
    }
    state.counters["shown"] = double(shown);
}

// The floor of the filter by model: the flights' trimmed models and hidden flags, laid out in rank order beforehand,
// read in turn, and the ranks of the shown flights with the chosen model kept in a list.
void FilterReference(benchmark::State& state, const QString& model)
{
    const Prepared& p = prepared(int(state.range(0)));
    qsizetype shown = 0;
    for (auto _ : state) {
        QList<qsizetype> kept;
        for (std::size_t rank = 0; rank < p.ranked.size(); ++rank) {
            if (!p.ranked[rank].hidden && p.ranked[rank].model == model)
                kept.append(qsizetype(rank));
        }
        shown = kept.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["shown"] = double(shown);
}

GalleryDerived::Filter filterWith(void (*change)(GalleryDerived::Filter&))
{
    GalleryDerived::Filter f;
    change(f);
    return f;
}

void Grouping(benchmark::State& state, GroupMode mode)
{
    const Prepared& p = prepared(int(state.range(0)));
    const QList<qsizetype> visible = GalleryDerived::visibleRanks(p.index, {}, SortOrder::newest);
    for (auto _ : state)
        benchmark::DoNotOptimize(GalleryDerived::groupsOfRanks(p.index, visible, mode, SortOrder::newest, true));
}

void Statistics(benchmark::State& state)
{
    const Prepared& p = prepared(int(state.range(0)));
    const QList<qsizetype> visible = GalleryDerived::visibleRanks(p.index, {}, SortOrder::newest);
    for (auto _ : state)
        benchmark::DoNotOptimize(GalleryDerived::statsOfRanks(p.index, SortOrder::newest, visible, false, true));
}

// Ten keystrokes, each as the model answers one: the visible list, its sections (by place) and the statistics.
void SearchKeystrokes(benchmark::State& state)
{
    const Prepared& p = prepared(int(state.range(0)));
    GalleryDerived::Filter filter;
    for (auto _ : state) {
        for (const QString& typed : keystrokes) {
            filter.search = typed;
            const QList<qsizetype> visible = GalleryDerived::visibleFlights(p.index, filter, SortOrder::newest);
            benchmark::DoNotOptimize(
                GalleryDerived::groups(p.index, visible, GroupMode::place, SortOrder::newest, true));
            benchmark::DoNotOptimize(GalleryDerived::stats(p.index, visible, true, true));
        }
    }
    state.counters["perKeystroke"] =
        benchmark::Counter(double(state.iterations()) * 10, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor: QString::contains of each of the ten queries over the precomputed lower-cased search texts.
void BareScan(benchmark::State& state)
{
    const Prepared& p = prepared(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        for (const QString& typed : keystrokes) {
            found = 0;
            for (const QString& text : p.searchTexts)
                found += text.contains(typed) ? 1 : 0;
            benchmark::DoNotOptimize(found);
        }
    }
    state.counters["perScan"] =
        benchmark::Counter(double(state.iterations()) * 10, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

#define SIZES ->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)
// The filters take microseconds: printed in them, so that the ratio of the two sizes reads to two figures at least.
#define FILTER_SIZES ->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)
BENCHMARK(DecodeManifest) SIZES;
BENCHMARK(BuildIndex) SIZES;
BENCHMARK(SortChange) SIZES;
BENCHMARK(FirstSortChange) SIZES;
BENCHMARK(FirstRanking) SIZES;
BENCHMARK_CAPTURE(Filter, hiddenOnly, filterWith([](auto& f) { f.showHidden = true; })) FILTER_SIZES;
BENCHMARK_CAPTURE(Filter, clipsOnly, filterWith([](auto& f) { f.clipsOnly = true; })) FILTER_SIZES;
BENCHMARK_CAPTURE(Filter, golden, filterWith([](auto& f) { f.tod = TimeOfDayFilter::golden; })) FILTER_SIZES;
BENCHMARK_CAPTURE(Filter, model, filterWith([](auto& f) { f.modelFilter = u"DJI Air 3"_s; })) FILTER_SIZES;
BENCHMARK_CAPTURE(FilterReference, modelBareScan, u"DJI Air 3"_s) FILTER_SIZES;
BENCHMARK_CAPTURE(Filter, search, filterWith([](auto& f) { f.search = u"ridge"_s; })) FILTER_SIZES;
BENCHMARK_CAPTURE(Filter, none, GalleryDerived::Filter{}) FILTER_SIZES;
BENCHMARK_CAPTURE(Grouping, day, GroupMode::day) SIZES;
BENCHMARK_CAPTURE(Grouping, month, GroupMode::month) SIZES;
BENCHMARK_CAPTURE(Grouping, place, GroupMode::place) SIZES;
BENCHMARK_CAPTURE(Grouping, flat, GroupMode::flat) SIZES;
BENCHMARK(Statistics) SIZES;
BENCHMARK(SearchKeystrokes) SIZES;
BENCHMARK(BareScan) SIZES;

BENCHMARK_MAIN();
