/*
 * Checks the accessibility tree that SectionedGrid exposes, using AccessibleGrid::Fixture. The
 * fixture's root() is the grid's list interface. Its children() gives each child as a "role name"
 * string in order, its tile() finds a child by name, and its global() maps a grid rectangle to a
 * global point. The fixture's selecting, picked and pressed fields are state that the tiles read
 * or that a tile's button writes. The tests scroll the grid or replace its sections and then
 * reread the tree.
 */
#include "AccessibleGridFixture.h"
#include "AccessibleTree.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccessibleGrid::Fixture;
using Index = SectionedGrid::Index;

TEST(SectionedGridAccessibleTest, ChildrenAreTheHeadersAndTilesOnScreenInReadingOrder)
{
    Fixture f;
    QAccessibleInterface* list = f.root();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"Tiles"_s);
    // Section 1's header is listed without its tiles, which still lie below the visible area.
    EXPECT_EQ(f.children(), (QStringList{u"heading Section 0"_s, u"item Tile 0.0"_s, u"item Tile 0.1"_s,
                                         u"item Tile 0.2"_s, u"item Tile 0.3"_s, u"heading Section 1"_s}));
    EXPECT_EQ(f.tile(u"Tile 0.2"_s)->text(QAccessible::Description), u"details"_s);
    // A child's rect is in global coordinates, so the tile's grid rectangle is mapped through
    // f.global before the comparison.
    EXPECT_TRUE(f.tile(u"Tile 0.2"_s)->rect().contains(f.global(f.grid.tileRect({0, 2}))));
    EXPECT_EQ(f.tile(u"Tile 0.2"_s)->rect().size(), QSize(100, 50));

    // Scrolled: section 0's header stays first while pinned, and section 1's tiles come into the list.
    f.grid.setScrollPosition(60);
    EXPECT_EQ(f.children(),
              (QStringList{u"heading Section 0"_s, u"item Tile 0.0"_s, u"item Tile 0.1"_s, u"item Tile 0.2"_s,
                           u"item Tile 0.3"_s, u"heading Section 1"_s, u"item Tile 1.0"_s, u"item Tile 1.1"_s}));
    // A pinned header's top sits at the viewport's top, mapped to global coordinates.
    EXPECT_EQ(f.tile(u"Section 0"_s)->rect().top(), f.grid.viewport()->mapToGlobal(QPoint(0, 0)).y()) << "pinned";

    // A screen reader's pointer finds what lies under it: the pinned header over a tile's remains, a tile, none.
    const QPoint top = f.grid.viewport()->mapToGlobal(QPoint(15, 5));
    ASSERT_TRUE(list->childAt(top.x(), top.y()));
    EXPECT_EQ(list->childAt(top.x(), top.y())->text(QAccessible::Name), u"Section 0"_s);
    const QPoint third = f.global(f.grid.tileRect({0, 3}));
    ASSERT_TRUE(list->childAt(third.x(), third.y()));
    EXPECT_EQ(list->childAt(third.x(), third.y())->text(QAccessible::Name), u"Tile 0.3"_s);
    const QPoint gap = f.grid.viewport()->mapToGlobal(QPoint(115, 60));
    // A point between tiles gives no child at all, rather than the list itself.
    EXPECT_EQ(list->childAt(gap.x(), gap.y()), nullptr);

    // Thousands of tiles: only those on screen are children.
    f.grid.setSections({3000}, true);
    // With 3000 tiles, the child count stays bounded by what fits on screen.
    EXPECT_LE(list->childCount(), 16);
}

TEST(SectionedGridAccessibleTest, ATileSaysItsStateAndTakesItsActions)
{
    Fixture f;
    QAccessibleInterface* first = f.tile(u"Tile 0.0"_s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->state().focusable);
    EXPECT_FALSE(first->state().selectable) << "nothing to pick outside selection";

    f.selecting = true;
    // Picking index 1 marks only Tile 0.1 as selected.
    f.picked = {1};
    EXPECT_TRUE(first->state().selectable);
    EXPECT_FALSE(first->state().selected);
    EXPECT_TRUE(f.tile(u"Tile 0.1"_s)->state().selected);

    // Press is what a click does, and comes first: it is the default action.
    QAccessibleActionInterface* actions = first->actionInterface();
    ASSERT_TRUE(actions);
    // The order matters, since the first action is the default one.
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()}))
        << "no menu action on a grid without tile menus";
    EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::pressAction()), u"Open"_s);
    QSignalSpy clicks(&f.grid, &SectionedGrid::tileClicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The click signal may arrive after doAction returns, so the spy waits up to two seconds.
    ASSERT_TRUE(clicks.wait(2000));
    EXPECT_EQ(clicks.first().first().value<Index>(), (Index{0, 0}));

    QSignalSpy menus(&f.grid, &SectionedGrid::tileContextMenuRequested);
    // Once any receiver is connected to tileContextMenuRequested, the tiles offer the showMenu
    // action that was absent before.
    QObject::connect(&f.grid, &SectionedGrid::tileContextMenuRequested, &f.grid, [] {});
    QAccessibleActionInterface* third = f.tile(u"Tile 0.2"_s)->actionInterface();
    ASSERT_TRUE(third->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    third->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(menus.wait(2000));
    EXPECT_EQ(menus.first().first().value<Index>(), (Index{0, 2}));

    third->doAction(QAccessibleActionInterface::setFocusAction());
    // setFocus moves the grid's keyboard tile to this one.
    EXPECT_EQ(f.grid.currentTile(), (Index{0, 2}));

    // A painted button on a tile is a child of its own, pressed as the pilot's click presses it.
    QAccessibleInterface* second = f.tile(u"Tile 0.1"_s);
    ASSERT_EQ(second->childCount(), 1);
    QAccessibleInterface* play = second->child(0);
    EXPECT_EQ(play->role(), QAccessible::Button);
    EXPECT_EQ(play->text(QAccessible::Name), u"Play"_s);
    EXPECT_EQ(play->parent(), second);
    EXPECT_EQ(second->indexOfChild(play), 0);
    const QPoint on = play->rect().center();
    // Hit testing inside the tile returns the very same interface object as child(0).
    EXPECT_EQ(second->childAt(on.x(), on.y()), play);
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pressed == QStringList{u"Play"_s}; }, 2000));
    // Only Tile 0.1 carries a painted button; Tile 0.0 has no children.
    EXPECT_EQ(first->childCount(), 0);
    EXPECT_TRUE(TestSupport::namelessControls(&f.grid).isEmpty())
        << TestSupport::namelessControls(&f.grid).join(u"\n"_s).toStdString();
}

TEST(SectionedGridAccessibleTest, NewSectionsStandForOtherTiles)
{
    Fixture f;
    QAccessibleInterface* before = f.tile(u"Tile 0.3"_s);
    ASSERT_TRUE(before);
    // The id is kept so the old interface can be looked up after the sections change.
    const QAccessible::Id id = QAccessible::uniqueId(before);
    EXPECT_EQ(f.tile(u"Tile 0.3"_s), before) << "the same object while it stands for the same tile";

    f.grid.setSections({3}, true);
    // New sections drop the old interfaces rather than reusing them for other tiles.
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "the old children are gone";
    EXPECT_EQ(f.children(),
              (QStringList{u"heading Section 0"_s, u"item Tile 0.0"_s, u"item Tile 0.1"_s, u"item Tile 0.2"_s}));
    EXPECT_EQ(f.tile(u"Tile 0.3"_s), nullptr);
}

} // namespace
