// The keyboard's tile as the accessibility bus hears of it, on a real display, where Qt's bridge is active.
#include "../AccessibleGridFixture.h"
#include "AccessibilityBus.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// As a desktop with a screen reader starts the application: Qt's bridge to the accessibility bus is on from the
// start, before the QApplication exists.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

using AccessibleGrid::Fixture;
using Index = SectionedGrid::Index;

// What the accessibility bus hears, as the platform's bridge would get it.
QList<std::pair<QAccessible::Event, QString>> heard;
void listen(QAccessibleEvent* event)
{
    QAccessibleInterface* iface = event->accessibleInterface();
    heard.append({event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

// A window activated late (a busy window manager) repeats the focus it already had: a repeat is one event to a
// reader, which says nothing new.
QStringList focusNames()
{
    QStringList names;
    for (const auto& [type, name] : std::as_const(heard)) {
        if (type == QAccessible::Focus && (names.isEmpty() || names.last() != name))
            names << name;
    }
    return names;
}

TEST(SectionedGridFocusTest, TheKeyboardsTileIsHeardWhenItMovesAndWhenItIsPicked)
{
    Fixture f;
    f.grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.grid));
    heard.clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&listen);
    struct Restore {
        QAccessible::UpdateHandler previous;
        ~Restore() { QAccessible::installUpdateHandler(previous); }
    } restore{previous};
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));

    // Focusing the grid: the grid's own focus first, then its first tile, which is what the reader says, with the
    // section it is in; a tile in the next section says that section too, one beside the last does not.
    f.grid.clearFocus();
    heard.clear();
    f.grid.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusNames().size() >= 2; }, 2000))
        << focusNames().join(u", "_s).toStdString();
    EXPECT_EQ(focusNames(), (QStringList{u"Tiles"_s, u"Section 0, Tile 0.0"_s}));

    // While anything listens on the bus (a reader, another test) Qt hands each key to it first and delivers the
    // key once it comes back.
    heard.clear();
    QTest::keyClick(&f.grid, Qt::Key_Right);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusNames().size() >= 3; }, 2000));
    EXPECT_EQ(focusNames(), (QStringList{u"Tile 0.1"_s, u"Tile 0.3"_s, u"Section 1, Tile 1.0"_s}))
        << "the last one scrolled into view, and so into the list";
    QAccessibleInterface* focused = f.root()->focusChild();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(QAccessible::Name), u"Section 1, Tile 1.0"_s);
    EXPECT_TRUE(focused->state().focused);

    // Picking with Space is heard as the tile's selection changing.
    f.selecting = true;
    QObject::connect(&f.grid, &SectionedGrid::tileClicked, &f.grid, [&](Index index) {
        if (index.section == 0)
            f.picked.insert(index.item);
    });
    QTest::keyClick(&f.grid, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.grid.currentTile() == Index{0, 3}; }, 2000));
    heard.clear();
    QTest::keyClick(&f.grid, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 2000));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.first().first, QAccessible::SelectionAdd);
    EXPECT_EQ(heard.first().second, u"Section 0, Tile 0.3"_s);
}

} // namespace
