// The gallery by the keyboard on a display, with a screen reader listening on the accessibility bus: Escape in the
// filter panel's open drop-down list, through the window system as a pilot's key comes; Return on a map cluster;
// what becomes of the cards the pilot picks, hides, deletes or searches for.
#include "../GalleryViewTestSupport.h"
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "SystemKeys.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryFilterBar.h"
#include "gallery/GalleryFilterPopover.h"
#include "gallery/GalleryMapView.h"
#include "platform/TileMapView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

using namespace GalleryTest;

namespace {

// Qt's bridge is on from the start, as on a desktop with a screen reader; it connects once the test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class GalleryKeys : public StandinGallery {
protected:
    void TearDown() override { view.reset(); }

    // A flight of its own drone model, at a place if given.
    void addFlightOf(const QString& id, const QString& model, std::optional<std::pair<double, double>> at = {})
    {
        const QString folder = dir.filePath(u"library/flights/"_s + id);
        ASSERT_TRUE(QDir().mkpath(folder));
        QJsonObject meta{{"model"_L1, model}, {"place"_L1, u"Harbor"_s}, {"duration"_L1, 120}};
        if (at)
            meta.insert("centroid"_L1, QJsonObject{{"lat"_L1, at->first}, {"lon"_L1, at->second}});
        ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/flight.json"_s, {{"meta"_L1, meta}}));
    }
};

// Escape in the open drone-model list closes the list; the panel and the pilot's place in it stay.
TEST_F(GalleryKeys, EscapeInTheOpenModelListClosesOnlyTheList)
{
    if (!TestSupport::systemKeysAvailable())
        GTEST_SKIP() << "no xdotool or no X11 display";
    addFlightOf(u"20240301_100000_a"_s, u"Mini 4 Pro"_s);
    addFlightOf(u"20240302_100000_b"_s, u"Avata 2"_s);
    show();
    ASSERT_TRUE(loaded());
    auto* bar = view->findChild<GalleryFilterBar*>();
    QWidget* button = view->findChild<QWidget*>(u"filtersButton"_s);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(bar->showFilters());
    QPointer<QWidget> popup = bar->popover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QPointer<QComboBox> models = popup->findChild<QComboBox*>(u"modelPicker"_s);
    ASSERT_TRUE(models && models->isVisible());
    models->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return models->hasFocus(); }));

    TestSupport::sendSystemKeys({u"alt+Down"_s}, 50, view.get());
    ASSERT_TRUE(waitUntil([&] { return models->view()->isVisible(); })) << "the list opens";
    // The keys that opened it have been let go, and the list has finished showing.
    QTest::qWait(300);
    TestSupport::sendSystemKeys({u"Escape"_s}, 50, view.get());
    ASSERT_TRUE(waitUntil([&] { return !models || !models->view()->isVisible(); })) << "the list closes";
    // Whatever else the key would do has been done.
    QTest::qWait(300);
    ASSERT_TRUE(popup && models) << "the panel was closed";
    EXPECT_TRUE(bar->showFilters() && popup->isVisible());
    EXPECT_TRUE(models->hasFocus()) << "the keyboard is back on the picker";

    // The next Escape is the panel's.
    QProcess* keys = TestSupport::sendSystemKeys({u"Escape"_s}, 50, view.get());
    EXPECT_TRUE(waitUntil([&] { return !bar->showFilters(); }));
    EXPECT_TRUE(waitUntil([&] { return keys->state() == QProcess::NotRunning; }));
}

// Return on a cluster zooms in and says so; the keyboard, its ring and the reader's focus then stand on one of the
// markers it parted into, and the next Return opens that flight.
TEST_F(GalleryKeys, ReturnOnAClusterZoomsInAndTheKeyboardStaysOnItsMarkers)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    addFlightOf(u"20240301_100000_a"_s, u"Mini 4 Pro"_s, std::pair(46.3625, 14.0936));
    addFlightOf(u"20240302_100000_b"_s, u"Mini 4 Pro"_s, std::pair(46.3630, 14.0940));
    addFlightOf(u"20240303_100000_c"_s, u"Mini 4 Pro"_s, std::pair(40.0, 3.0));
    show();
    ASSERT_TRUE(loaded());
    view->model().setLayout(GalleryLayout::map);
    GalleryMapView* gallery = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (gallery = view->findChild<GalleryMapView*>()) && gallery->isVisible(); }));
    TileMapView& map = *gallery->map();
    ASSERT_TRUE(waitUntil([&] { return !map.animating() && map.shownMarkers().size() == 2; }));

    // With a reader on the bus Qt hands each key to it first and delivers the key once it comes back.
    map.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return map.hasFocus() && !map.keyMarker().isEmpty(); }));
    if (map.keyMarker().size() != 2)
        QTest::keyClick(&map, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return map.keyMarker().size() == 2; })) << "on the cluster";
    const QList<int> cluster = map.keyMarker();
    QTest::keyClick(&map, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return map.animating(); }));
    ASSERT_TRUE(waitUntil([&] { return !map.animating(); }));

    ASSERT_EQ(map.keyMarker().size(), 1) << "on one marker of the cluster";
    EXPECT_TRUE(cluster.contains(map.keyMarker().front()));
    bool shown = false;
    for (const TileMapView::ShownMarkers& each : map.shownMarkers())
        shown = shown || each.members == map.keyMarker();
    EXPECT_TRUE(shown) << "its ring is on a marker on screen";
    const QString marker = map.markerName(map.keyMarker());
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"focused"_s, u"push button"_s).contains(marker); }))
        << bus.names(u"focused"_s, u"push button"_s).join(u" | "_s).toStdString();
    EXPECT_TRUE(bus.names(u"showing"_s, u"notification"_s).contains(u"Zoomed in on 2 flights"_s))
        << bus.names(u"showing"_s, u"notification"_s).join(u" | "_s).toStdString();

    QTest::keyClick(&map, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->model().opened().has_value(); }));
    const QString opened = view->model().opened()->id;
    EXPECT_TRUE(opened == u"20240301_100000_a"_s || opened == u"20240302_100000_b"_s) << opened.toStdString();
}

// What the pilot does to the cards is said where the keyboard is: a pick with the count, a hide, a delete and what a
// search leaves. A card that goes hands the keyboard to the one that now reads in its place, and a reader hears it.
TEST_F(GalleryKeys, PicksHidesDeletesAndSearchesAreSaid)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    addFlights(4);
    addFlight(u"20240401_100000_lake"_s, u"Lakeside"_s);
    show();
    ASSERT_TRUE(loaded());
    view->model().setGroup(GroupMode::flat);
    GalleryModel& model = view->model();
    GalleryCardGrid* grid = view->grid();
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return grid->hasFocus() && grid->currentTile(); }));
    const auto notices = [&] { return bus.names(u"showing"_s, u"notification"_s); };
    const auto flightAt = [&](const SectionedGrid::Index& index) {
        return model.flights()[grid->positionAt(index)].id;
    };
    // The card a reader last heard take the focus, and the one the grid says has it.
    const auto heard = [&] {
        const QStringList cards = bus.names(u"focused"_s, u"list item"_s);
        return cards.isEmpty() ? QString() : cards.last();
    };
    const auto focusedCard = [&] {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
        QAccessibleInterface* card = list ? list->focusChild() : nullptr;
        return card ? card->text(QAccessible::Name) : QString();
    };

    auto* select = view->findChild<QAbstractButton*>(u"selectButton"_s);
    select->click();
    EXPECT_TRUE(select->isCheckable() && select->isChecked()) << "a toggle that says selection mode is on";
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return notices().size() >= 4; }));
    EXPECT_EQ(notices(), (QStringList{u"Selected, 1 selected"_s, u"Selected, 2 selected"_s, u"Deselected, 1 selected"_s,
                                      u"Selected, 2 selected"_s}));
    // "Clear" says what it did; Done hands the keyboard back to the cards, not on to the window's first control.
    auto* clear = view->findChild<QAbstractButton*>(u"clearSelection"_s);
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return notices().size() >= 5; }));
    EXPECT_EQ(notices().last(), u"Selection cleared, 0 selected"_s);
    auto* done = view->findChild<QAbstractButton*>(u"doneSelecting"_s);
    done->setFocus(Qt::TabFocusReason);
    QTest::keyClick(done, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !model.selecting(); }));
    EXPECT_FALSE(select->isChecked());
    EXPECT_TRUE(grid->hasFocus());

    // The Menu key's menu shows its first item highlighted, so that a reader says it.
    grid->requestTileMenu(*grid->currentTile());
    QMenu* keyed = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (keyed = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    ASSERT_TRUE(waitUntil([&] { return keyed->activeAction() != nullptr; }));
    EXPECT_EQ(keyed->activeAction()->text(), u"Hide Flight"_s);
    keyed->close();

    // The last card hidden: the one before it takes the keyboard, and a reader hears it.
    QTest::keyClick(grid, Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return grid->currentTile() == SectionedGrid::Index{0, 4}; }));
    const QString before = flightAt({0, 3});
    std::unique_ptr<QMenu> menu(grid->contextMenuFor(grid->positionAt(*grid->currentTile()), nullptr));
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return notices().contains(u"Flight hidden"_s); }));
    ASSERT_TRUE(waitUntil([&] { return model.shownCount() == 4; })) << "the hidden card has gone";
    ASSERT_TRUE(grid->currentTile());
    EXPECT_EQ(flightAt(*grid->currentTile()), before);
    EXPECT_TRUE(waitUntil([&] { return heard() == focusedCard(); })) << heard().toStdString();

    // Deleted, after the confirmation: the card that followed it reads in its place.
    QTest::keyClick(grid, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return grid->currentTile() == SectionedGrid::Index{0, 2}; }));
    ASSERT_TRUE(waitUntil([&] { return heard() == focusedCard(); }));
    const QString deleted = flightAt(*grid->currentTile());
    const QString after = flightAt({0, 3});
    menu.reset(grid->contextMenuFor(grid->positionAt(*grid->currentTile()), nullptr));
    menu->actions().at(1)->trigger();
    QMessageBox* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = view->findChild<QMessageBox*>(u"deleteConfirmation"_s)); }));
    confirm->findChild<QAbstractButton*>(u"confirmButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return notices().contains(u"Flight deleted"_s); }));
    ASSERT_TRUE(waitUntil([&] { return model.shownCount() == 3; })) << "the deleted card has gone";
    EXPECT_TRUE(model.index().positionsOf(deleted).isEmpty());
    ASSERT_TRUE(grid->currentTile());
    EXPECT_EQ(flightAt(*grid->currentTile()), after);
    EXPECT_TRUE(waitUntil([&] { return heard() == focusedCard(); })) << heard().toStdString();

    // Typed, and once the typing rests, what the search leaves.
    auto* search = view->findChild<QLineEdit*>(u"searchEdit"_s);
    search->setFocus(Qt::TabFocusReason);
    const qsizetype said = notices().size();
    QTest::keyClicks(search, u"Lakes"_s);
    ASSERT_TRUE(waitUntil([&] { return notices().size() > said; }));
    QTest::qWait(1000);
    EXPECT_EQ(notices().mid(said), QStringList{u"1 of 4 flights"_s}) << "once, not at each letter";
}

} // namespace
