// The tile map: grid clustering at 25,000 to 400,000 markers (linear: 4× the markers should take under 5× the
// time), and painting one frame of a 1280×800 map of 100,000 clustered markers on the raster engine while it pans,
// with tiles from the stand-in library server already loaded.

#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "platform/MarkerClustering.h"
#include "platform/TileMapView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Markers crowded around a few dozen spots over the world, as a large library's flights would be.
std::vector<QPointF> crowdedMarkers(std::size_t n)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spot(0.05, 0.95);
    std::vector<QPointF> spots(40);
    for (QPointF& s : spots)
        s = {spot(random), spot(random) * 0.6 + 0.2};
    std::normal_distribution<double> spread(0, 0.01);
    std::vector<QPointF> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& s = spots[i % spots.size()];
        points.emplace_back(MapGeometry::wrapX(s.x() + spread(random)), std::clamp(s.y() + spread(random), 0.0, 1.0));
    }
    return points;
}

void Clustering(benchmark::State& state)
{
    const std::vector<QPointF> points = crowdedMarkers(static_cast<std::size_t>(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {
        auto clusters = MarkerClustering::cluster(points, 6, 56);
        benchmark::DoNotOptimize(clusters.clusters.data());
        count = clusters.clusters.size();
    }
    state.counters["clusters"] = static_cast<double>(count);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A marker painter like the gallery's: one cached pixmap per count, copied into place.
TileMapView::MarkerPainter pixmapPainter()
{
    auto cache = std::make_shared<QHash<int, QPixmap>>();
    return [cache](QPainter& painter, const TileMapView::MarkerPaint& paint) {
        auto it = cache->find(paint.count);
        if (it == cache->end()) {
            QPixmap pixmap(40, 40);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(QColor(0x2f, 0x6f, 0xe4));
            p.drawEllipse(QPointF(20, 20), 16, 16);
            if (paint.count > 1)
                p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, QString::number(paint.count));
            p.end();
            it = cache->insert(paint.count, pixmap);
        }
        painter.drawPixmap((paint.at - QPointF(20, 20)).toPoint(), *it);
    };
}

void PanPaint(benchmark::State& state)
{
    const double zoom = static_cast<double>(state.range(0)) / 10;
    QTemporaryDir dir;
    StandinLibrary library(dir.filePath(u"library"_s), StandinLibrary::Options{});
    ScriptedHttp::ScriptedServer server;
    server.setLogging(false);
    server.setFallback([&](const ScriptedHttp::ScriptedServer::Request& r) { return library.handle(r); });
    if (!server.start()) {
        state.SkipWithError("no server");
        return;
    }
    TileLoader loader{QString()};
    TileMapView view(nullptr, &loader, TileSource{server.baseUrl() + u"/tiles/"_s, {}});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1280, 800);
    view.show();
    QList<TileMapView::Marker> markers;
    for (const QPointF& p : crowdedMarkers(100000))
        markers.append({MapGeometry::unproject(p), {}});
    view.setMarkers(std::move(markers));
    view.setMarkerPainter(pixmapPainter());
    view.setMarkerRadius(18);
    const MapGeometry::Camera start{{0.45, 0.42}, zoom};

    // Visit the panning range first so that its tiles are loaded and decoded at the zoom's size.
    const double step = 4 / MapGeometry::scale(zoom);
    for (int i = -40; i <= 40; i += 10) {
        view.setCamera({start.centre + QPointF(i * step, i * step / 2), zoom});
        TestSupport::waitUntil([&] { return view.pendingTileCount() == 0; }, std::chrono::seconds(60));
    }
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(300)); // the sharp re-decode
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        const int offset = (i++ % 80) - 40;
        view.setCamera({start.centre + QPointF(offset * step, offset * step / 2), zoom});
        view.render(&frame);
    }
    state.counters["tiles"] = view.loadedTileCount();
    state.counters["clusters"] = static_cast<double>(view.clusters().clusters.size());
}

} // namespace

BENCHMARK(Clustering)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(PanPaint)->ArgName("zoom×10")->Arg(40)->Arg(45)->Arg(70)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
