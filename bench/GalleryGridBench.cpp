// One viewport paint of the gallery's card grid (1280 × 760, about 12 cards and their headers) with 1,000 and
// with 100,000 flights, grouped by place (a few large sections) and by day (one section per flight), scrolled
// to the middle. The grid paints only what is on screen, so the two sizes should cost the same.

#include "RunTask.h"
#include "ScriptedServer.h"
#include "core/Defaults.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryModel.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/UnitsPref.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray manifest(int flights)
{
    const QStringList places{u"Harbor"_s, u"Lakeside"_s, u"Bled, Slovenia"_s, u"Cliffs of Moher, Ireland"_s};
    const QDateTime first(QDate(2015, 1, 1), QTime(9, 30));
    QJsonArray list;
    for (int i = 0; i < flights; ++i) {
        list.append(QJsonObject{
            {"id"_L1, u"f%1"_s.arg(i)},
            {"date"_L1, first.addSecs(qint64(i) * 7200).toString(u"yyyy-MM-dd'T'HH:mm:ss"_s)},
            {"model"_L1, u"DJI Mini 4 Pro"_s},
            {"duration"_L1, 60 + i % 500},
            {"pathLength"_L1, 100.0 + i % 3000},
            {"maxSpeed"_L1, 5.0 + i % 12},
            {"relAlt"_L1, QJsonObject{{"max"_L1, 30 + i % 90}}},
            {"place"_L1, places[i % places.size()]},
        });
    }
    return QJsonDocument(QJsonObject{{"flights"_L1, list}}).toJson(QJsonDocument::Compact);
}

// A loaded gallery of `flights` flights behind a scripted server, its grid scrolled halfway.
struct Gallery {
    QTemporaryDir dir;
    ScriptedHttp::ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<GalleryModel> model;
    std::unique_ptr<GalleryCardGrid> grid;

    explicit Gallery(int flights)
    {
        server.on(u"GET"_s, u"/manifest.json"_s, ScriptedHttp::ScriptedServer::Answer::json(manifest(flights)));
        server.on(u"GET"_s, u"/api/clips"_s, ScriptedHttp::ScriptedServer::Answer::json(R"({"clips":[]})"));
        server.on(u"GET"_s, u"/api/hidden"_s, ScriptedHttp::ScriptedServer::Answer::json(R"({"ids":[]})"));
        server.setLogging(false);
        server.start();
        defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
        units = std::make_unique<UnitsPref>(*defaults);
        const auto client = APIClient::make(server.baseUrl(), std::nullopt);
        model = std::make_unique<GalleryModel>([client] { return client; }, *defaults, *units);
        // A busy machine may time the large manifest out; try again.
        for (int attempt = 0; attempt < 3 && model->flights().size() != flights; ++attempt)
            TestSupport::runTask(model->load(), std::chrono::minutes(2));
        if (model->flights().size() != flights)
            qFatal("the gallery did not load: %s", qPrintable(model->error().value_or(u"no error"_s)));
        grid = std::make_unique<GalleryCardGrid>(*model);
        ThemedRoot::apply(grid.get(), Theme::light());
        grid->setAttribute(Qt::WA_DontShowOnScreen);
        grid->resize(1280, 760);
        grid->show();
        QApplication::processEvents();
    }

    // Scrolls so that the same rows of one section are on screen whatever the library's size: section 1 by
    // place (a quarter of the flights), section 40 by day (a dozen flights).
    void show(GroupMode group)
    {
        model->setGroup(group);
        const SectionedGrid::Index at =
            group == GroupMode::day ? SectionedGrid::Index{40, 0} : SectionedGrid::Index{1, 6 * grid->columns()};
        grid->setScrollPosition(0);
        grid->setScrollPosition(int(grid->tileRect(at).top()) - 100);
        QApplication::processEvents();
    }
};

// Made on first use and owned by main(), so that no widget outlives the application object.
std::map<int, std::unique_ptr<Gallery>>* galleries = nullptr;

Gallery& gallery(int flights)
{
    auto& slot = (*galleries)[flights];
    if (!slot)
        slot = std::make_unique<Gallery>(flights);
    return *slot;
}

void PaintViewport(benchmark::State& state)
{
    Gallery& g = gallery(int(state.range(0)));
    g.show(state.range(1) ? GroupMode::day : GroupMode::place);
    QImage frame(g.grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        g.grid->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["cards"] = double(g.grid->visibleTiles().size());
    state.counters["sections"] = double(g.grid->sectionCount());
}

} // namespace

BENCHMARK(PaintViewport)
    ->ArgNames({"flights", "byDay"})
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::map<int, std::unique_ptr<Gallery>> made;
    galleries = &made;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
