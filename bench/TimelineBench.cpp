// The altitude timeline at the 30 Hz jog playhead for a 60-minute flight (36,000 track samples thinned to the
// chart's points as the player model does, 150 saved clips, 50 suggestions and 50 moments): one frame is a new
// playhead time and the repaint of the plot (cached layers blitted, playhead, mark labels, knob and chip drawn)
// and of the jog bar's clock, each limited to what the move dirtied. For comparison, a frame whose cached layers must
// be drawn again (a mark moved). Run with QT_SCALE_FACTOR=2 for a high-density screen.

#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "player/AltitudePlot.h"
#include "player/JogBarView.h"
#include "player/PlayerModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cmath>

namespace {

constexpr double flightSeconds = 3600;

AltitudePlot::Chart sixtyMinuteChart()
{
    QList<TrackSample> track;
    for (int i = 0; i < 36'000; ++i) {
        TrackSample s;
        s.t = i / 10.0;
        s.lat = 47 + i * 1e-6;
        s.lon = 8 + i * 1e-6;
        const double phase = s.t / flightSeconds;
        s.relAlt = 120 * std::min({1.0, phase * 8, (1 - phase) * 6}) * (0.8 + 0.2 * std::sin(s.t / 40));
        track.append(s);
    }
    AltitudePlot::Chart chart;
    chart.points = PlayerModel::altPoints(track);
    for (AltPoint& p : chart.points)
        p.alt = PlayerModel::displayHeight(p.alt, false);
    chart.duration = flightSeconds;
    for (int i = 0; i < 200; ++i) {
        const TimelineBand band{i * 18.0, i * 18.0 + 9};
        (i % 4 == 3 ? chart.suggestedBands : chart.clipBands).append(band);
    }
    for (int i = 0; i < 50; ++i)
        chart.momentBands.append({i * 72.0 + 30, i * 72.0 + 40});
    return chart;
}

struct Rig {
    QWidget window;
    AltitudePlot* plot;
    JogBarView* bar;
    QImage plotImage;
    QImage barImage;

    Rig()
    {
        ThemedRoot::apply(&window, Theme::dark());
        plot = new AltitudePlot(&window);
        plot->setGeometry(0, 0, 560, 190);
        plot->setChart(sixtyMinuteChart());
        plot->setMarks(1200, 1260);
        plot->setJogging(true);
        bar = new JogBarView(&window);
        bar->setGeometry(570, 0, 104, 260);
        window.resize(700, 300);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        const qreal dpr = window.devicePixelRatioF();
        plotImage = QImage((QSizeF(plot->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        plotImage.setDevicePixelRatio(dpr);
        barImage = QImage((QSizeF(bar->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        barImage.setDevicePixelRatio(dpr);
        plot->render(&plotImage);
    }
};

void BM_TimelinePlayheadFrame(benchmark::State& state)
{
    Rig rig;
    const int before = rig.plot->staticRenders();
    double t = 0;
    for (auto _ : state) {
        const double next = std::fmod(t + 1.0 / 30 * 4, flightSeconds);
        // What the backing store repaints for the move.
        const QRegion dirty = rig.plot->playheadRegion(t, next);
        t = next;
        rig.plot->setCurrent(t);
        rig.bar->setTimes(t, flightSeconds);
        rig.plot->render(&rig.plotImage, QPoint(), dirty);
        rig.bar->render(&rig.barImage, QPoint(), QRegion(0, 0, rig.bar->width(), 30)); // its clock row
        benchmark::DoNotOptimize(rig.plotImage.constBits());
    }
    state.counters["static_redraws"] = rig.plot->staticRenders() - before;
    state.counters["points"] = rig.plot->chart().points.size();
    state.counters["dpr"] = rig.window.devicePixelRatioF();
}
BENCHMARK(BM_TimelinePlayheadFrame)->Unit(benchmark::kMillisecond);

// The same frames with the whole plot repainted, as when the window is exposed.
void BM_TimelinePlayheadWholePlot(benchmark::State& state)
{
    Rig rig;
    double t = 0;
    for (auto _ : state) {
        t = std::fmod(t + 1.0 / 30 * 4, flightSeconds);
        rig.plot->setCurrent(t);
        rig.plot->render(&rig.plotImage);
        benchmark::DoNotOptimize(rig.plotImage.constBits());
    }
}
BENCHMARK(BM_TimelinePlayheadWholePlot)->Unit(benchmark::kMillisecond);

void BM_TimelineFrameWithStaticRedraw(benchmark::State& state)
{
    Rig rig;
    double mark = 1200;
    for (auto _ : state) {
        mark = mark == 1200 ? 1201 : 1200;
        rig.plot->setMarks(mark, 1260);
        rig.plot->render(&rig.plotImage);
        benchmark::DoNotOptimize(rig.plotImage.constBits());
    }
}
BENCHMARK(BM_TimelineFrameWithStaticRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
