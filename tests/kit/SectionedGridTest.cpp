#include "kit/SectionedGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Index = SectionedGrid::Index;

// Tiles of 100 × 50 (at the minimum width), 10 apart, headers of 30 on top of each section.
SectionedGrid::Metrics metrics()
{
    SectionedGrid::Metrics m;
    m.minTileWidth = 100;
    m.columnGap = 10;
    m.rowGap = 10;
    m.sectionGap = 20;
    m.headerGap = 0;
    m.headerHeight = 30;
    m.margins = QMargins(10, 10, 10, 10);
    m.tileHeight = [](qreal w) { return w / 2; };
    return m;
}

struct Fixture {
    SectionedGrid grid;
    QList<Index> painted;
    QList<int> headers;

    explicit Fixture(int width = 340, int height = 200)
    {
        grid.setMetrics(metrics());
        grid.setTilePainter([this](QPainter&, const SectionedGrid::Tile& t) { painted.append(t.index); });
        grid.setHeaderPainter([this](QPainter&, int s, const QRectF&) { headers.append(s); });
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(width, height);
        grid.show();
    }

    void paint()
    {
        painted.clear();
        headers.clear();
        QImage target(grid.size(), QImage::Format_ARGB32_Premultiplied);
        grid.viewport()->render(&target);
    }
};

TEST(SectionedGridTest, ColumnsFollowTheMinimumWidthAndShareTheRest)
{
    const struct {
        int width;
        int columns;
        qreal tileWidth;
    } cases[] = {{340, 3, 100}, {339, 2, 154.5}, {100, 1, 80}, {1000, 9, 100}, {1020, 9, (1000 - 80) / 9.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Fixture f(c.width);
        f.grid.setSections({5}, true);
        EXPECT_EQ(f.grid.columns(), c.columns);
        EXPECT_DOUBLE_EQ(f.grid.tileWidth(), c.tileWidth);
    }
}

TEST(SectionedGridTest, HitTestingFindsTilesAndHeadersNotGapsOrEmptyCells)
{
    Fixture f; // 3 columns of 100 × 50 at x 10, 120, 230
    f.grid.setSections({4, 2}, true);
    // Section 0: header 10..40, rows at 40 and 100; section 1 at 170: header to 200, row at 200.
    EXPECT_EQ(f.grid.tileAt({15, 45}), (Index{0, 0}));
    EXPECT_EQ(f.grid.tileAt({235, 45}), (Index{0, 2}));
    EXPECT_EQ(f.grid.tileAt({15, 105}), (Index{0, 3}));
    EXPECT_EQ(f.grid.tileAt({125, 105}), std::nullopt) << "an empty cell of the last row";
    EXPECT_EQ(f.grid.tileAt({115, 45}), std::nullopt) << "the gap between columns";
    EXPECT_EQ(f.grid.tileAt({15, 95}), std::nullopt) << "the gap between rows";
    EXPECT_EQ(f.grid.tileAt({15, 20}), std::nullopt);
    EXPECT_EQ(f.grid.headerAt({15, 20}), 0);
    EXPECT_EQ(f.grid.headerAt({15, 185}), 1);
    EXPECT_DOUBLE_EQ(f.grid.contentHeight(), 200 + 50 + 10);

    // Scrolled by 60: section 0's header is pinned over the first row's remains and takes its clicks.
    f.grid.setScrollPosition(60);
    ASSERT_EQ(f.grid.scrollPosition(), 60);
    EXPECT_EQ(f.grid.pinnedSection(), 0);
    EXPECT_EQ(f.grid.headerAt({15, 5}), 0);
    EXPECT_EQ(f.grid.tileAt({15, 5}), std::nullopt);
    EXPECT_EQ(f.grid.tileAt({15, 45}), (Index{0, 3}));
}

TEST(SectionedGridTest, PaintsOnlyTheVisibleTilesAndPinsTheCurrentHeader)
{
    Fixture f(340, 200);
    f.grid.setSections({3000, 3}, true); // 1,000 rows
    f.paint();
    EXPECT_EQ(f.painted.size(), 9) << "rows at 40, 100 and 160 reach into 200 points";
    EXPECT_EQ(f.headers, QList<int>{0});

    // Deep down: the same few tiles, and the first section's header pinned.
    f.grid.setScrollPosition(30000);
    f.paint();
    EXPECT_LE(f.painted.size(), 15);
    EXPECT_EQ(f.painted, f.grid.visibleTiles());
    EXPECT_EQ(f.headers, QList<int>{0});
    for (const Index& index : std::as_const(f.painted))
        EXPECT_GT(f.grid.tileRect(index).bottom(), 0);

    // At the end: the second section's header in its place, the first pushed off.
    f.grid.setScrollPosition(f.grid.verticalScrollBar()->maximum());
    f.paint();
    EXPECT_TRUE(f.headers.contains(1));
    EXPECT_TRUE(f.painted.contains(Index{1, 2}));
}

TEST(SectionedGridTest, ClicksNewSectionsAndTheScrollPosition)
{
    Fixture f;
    f.grid.setSections({30}, false);
    EXPECT_FALSE(f.grid.pinnedSection());
    QSignalSpy clicks(&f.grid, &SectionedGrid::tileClicked);
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(130, 20));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().first().value<Index>(), (Index{0, 1}));
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(115, 20));
    EXPECT_EQ(clicks.size(), 1) << "a gap is no tile";

    f.grid.setScrollPosition(250);
    f.grid.setSections({30, 4}, false);
    EXPECT_EQ(f.grid.scrollPosition(), 250) << "new sections keep the scroll position";
    f.grid.setSections({3}, false);
    EXPECT_EQ(f.grid.scrollPosition(), 0) << "clamped to the new height";
}

} // namespace

namespace {

// The keyboard walks the tiles as they read, row by row across sections, and Return clicks the current one.
TEST(SectionedGridTest, ArrowsWalkTheTilesAndReturnClicksTheCurrentOne)
{
    Fixture f(340, 200); // three columns
    f.grid.setSections({4, 2}, true);
    f.grid.setFocus();
    f.grid.activateWindow();
    QApplication::setActiveWindow(&f.grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.grid));
    EXPECT_EQ(f.grid.currentTile(), (Index{0, 0})) << "focus picks the first tile on screen";
    EXPECT_EQ(f.grid.focusPolicy(), Qt::StrongFocus);

    struct Step {
        Qt::Key key;
        Index to;
    };
    const Step steps[] = {
        {Qt::Key_Right, {0, 1}}, {Qt::Key_Down, {0, 3}}, // the next row: only one tile, under the first column
        {Qt::Key_Right, {1, 0}},                         // past a section's end into the next
        {Qt::Key_Up, {0, 3}},    {Qt::Key_Down, {1, 0}},  {Qt::Key_Left, {0, 3}},
        {Qt::Key_End, {1, 1}},   {Qt::Key_Right, {1, 1}}, // nothing after the last
        {Qt::Key_Home, {0, 0}},  {Qt::Key_Up, {0, 0}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&f.grid, s.key);
        EXPECT_EQ(f.grid.currentTile(), s.to) << int(s.key);
    }

    QSignalSpy clicks(&f.grid, &SectionedGrid::tileClicked);
    QTest::keyClick(&f.grid, Qt::Key_Right);
    QTest::keyClick(&f.grid, Qt::Key_Return);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<Index>(), (Index{0, 1}));
    QTest::keyClick(&f.grid, Qt::Key_Space);
    ASSERT_EQ(clicks.size(), 2) << "Space presses it as it presses a button";
    EXPECT_EQ(clicks.at(1).at(0).value<Index>(), (Index{0, 1}));

    // The Menu key's event lands on the grid's middle; the menu is the keyboard's tile's all the same.
    QSignalSpy menus(&f.grid, &SectionedGrid::tileContextMenuRequested);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, f.grid.rect().center(),
                              f.grid.mapToGlobal(f.grid.rect().center()));
    QCoreApplication::sendEvent(&f.grid, &menuKey);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.at(0).at(0).value<Index>(), (Index{0, 1}));
    EXPECT_TRUE(f.grid.tileRect({0, 1}).contains(f.grid.viewport()->mapFromGlobal(menus.at(0).at(1).toPoint())));

    // Fewer tiles: a current tile that is gone is dropped, not kept past the end.
    QTest::keyClick(&f.grid, Qt::Key_End);
    f.grid.setSections({4, 1}, true);
    EXPECT_FALSE(f.grid.currentTile());
}

// Tab into the grid lands on the keyboard's tile: one the pilot scrolled away from, or the first one on screen half
// under the pinned header, comes into view below the header, as the arrows bring a tile.
TEST(SectionedGridTest, TabBringsTheKeyboardsTileIntoViewBelowThePinnedHeader)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"));
    auto* grid = new SectionedGrid;
    grid->setMetrics(metrics());
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(before);
    column->addWidget(grid);
    window.resize(340, 260);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setSections({12, 12}, true); // four rows each
    const auto shown = [&] {
        const QRectF tile = grid->tileRect(*grid->currentTile());
        return tile.top() >= metrics().headerHeight && tile.bottom() <= grid->viewport()->height();
    };
    const auto tabFromBefore = [&] {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        return grid->hasFocus();
    };

    // The first tile on screen lies under the header that the scrolled section pins.
    grid->setScrollPosition(60);
    ASSERT_TRUE(tabFromBefore());
    ASSERT_TRUE(grid->currentTile());
    EXPECT_TRUE(shown()) << "the first tile on screen, below the header";

    // The keyboard's tile, left behind by a scroll.
    grid->setCurrentTile(Index{0, 4});
    before->setFocus(Qt::OtherFocusReason);
    grid->setScrollPosition(int(grid->contentHeight()));
    ASSERT_FALSE(shown());
    ASSERT_TRUE(tabFromBefore());
    EXPECT_EQ(grid->currentTile(), (Index{0, 4}));
    EXPECT_TRUE(shown()) << "the tile left behind, back in view";
}

} // namespace
