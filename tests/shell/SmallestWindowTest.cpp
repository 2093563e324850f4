#include "AppUnderTest.h"
#include "RunTask.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/MacGalleryView.h"
#include "player/FlightPlayerView.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

template <typename T> T* shown(QWidget* in)
{
    for (T* each : in->findChildren<T*>()) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

// The main window at its smallest, as the pilot may have left it: a flight opened in it plays in the room there is,
// and the window keeps its size.
TEST(SmallestWindow, OpeningAFlightLeavesTheWindowAsItIs)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    const QSize smallest = MainWindow::smallestSize();
    app.window->resize(smallest);
    app.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    MacGalleryView* gallery = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (gallery = shown<MacGalleryView>(app.window)) && gallery->grid() && gallery->grid()->tileCount(0) > 0;
        }, 60s));
    ASSERT_EQ(app.window->size(), smallest);

    GalleryCardGrid* grid = gallery->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect({0, 0}).center().toPoint());
    FlightPlayerView* player = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (player = shown<FlightPlayerView>(app.window)) != nullptr; }, 30s));
    // The flight's track and telemetry come in after the screen: each can change what the screen asks for.
    EXPECT_FALSE(waitUntil([&] { return app.window->size() != smallest; }, 5s))
        << app.window->width() << "×" << app.window->height();
}

} // namespace
