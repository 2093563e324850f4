// Painting a screenful of cards as a grid does: 300 cards of 180×120 with the light palette (which has the shadow)
// and the dark one (which has none), each with a content callback that fills a thumbnail to the card's edges.

#include "kit/CardSurface.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void PaintCards(benchmark::State& state)
{
    const Theme& theme = state.range(0) ? Theme::light() : Theme::dark();
    const int cards = int(state.range(1));
    QImage frame(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(theme.screenBg);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < cards; ++i) {
            const QRectF card(12 + (i % 8) * 196, 12 + (i / 8 % 7) * 136, 180, 120);
            CardSurface::paint(p, card, theme, 16.0, [&](QPainter& painter) {
                painter.fillRect(QRectF(card.topLeft(), QSizeF(180, 90)), theme.actTint);
            });
        }
    }
    state.SetItemsProcessed(state.iterations() * cards);
}

} // namespace

BENCHMARK(PaintCards)->ArgNames({"light", "cards"})->Args({1, 300})->Args({0, 300})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
