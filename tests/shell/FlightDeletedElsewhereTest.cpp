// Two main windows of one application against the stand-in: what one window learns of a flight (deleted there, or
// found gone by the server's answer) every window shows, and a gallery counts only the clips the server holds.
#include "AccessibleTree.h"
#include "AppUnderTest.h"
#include "RealDialogs.h"
#include "RealMenus.h"
#include "RunTask.h"
#include "app/MainWindow.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "library/APIClient.h"
#include "player/ClipNameCard.h"
#include "player/FlightPlayerView.h"
#include "player/NavHeader.h"
#include "player/PlayerFailurePanel.h"
#include "shell/MacMainView.h"
#include "shell/SectionTabBar.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

const QString goneText = u"This flight is no longer in your library."_s;

class FlightDeletedElsewhere : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.error(), QString());
        ASSERT_TRUE(waitUntil([&] { return app.shell->session().loggedIn(); }, 30s));
        first = app.window;
        first->resize(1300, 860);
        first->show();
        ASSERT_NO_FATAL_FAILURE(newWindowFromTheMenu());
        // Each gallery's flights, and the clip counts that can come after them (the library holds clips).
        for (MainWindow* window : {first, second})
            ASSERT_TRUE(waitUntil(
                [&] {
                    const GalleryModel& model = gallery(window)->model();
                    return !model.flights().isEmpty() && !model.clipCounts().isEmpty();
                },
                30s));
        // The first two cards on screen, in both windows alike.
        GalleryCardGrid* grid = gallery(first)->grid();
        const QList<SectionedGrid::Index> shown = grid->visibleTiles();
        ASSERT_GE(shown.size(), 2);
        const QList<Flight>& flights = gallery(first)->model().flights();
        played = flights.at(grid->positionAt(shown.at(0))).id;
        other = flights.at(grid->positionAt(shown.at(1))).id;
    }

    // File → New Window, with the mouse.
    void newWindowFromTheMenu()
    {
        QMenuBar* bar = first->menuBar();
        QAction* file = nullptr;
        for (QAction* each : bar->actions())
            if (each->text().remove(u'&') == u"File"_s)
                file = each;
        ASSERT_TRUE(file);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        QMenu* menu = file->menu();
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        ASSERT_TRUE(TestSupport::clickMenuItem(menu, u"New Window"_s));
        ASSERT_TRUE(waitUntil([&] { return app.app().mainWindows().size() == 2; }));
        second = app.app().mainWindows().last();
        ASSERT_NE(second, first);
        second->resize(1300, 860);
        ASSERT_TRUE(waitUntil([&] { return second->isVisible(); }));
    }

    static MacGalleryView* gallery(MainWindow* window) { return window->findChild<MacGalleryView*>(); }

    static bool lists(MainWindow* window, const QString& id)
    {
        return !gallery(window)->model().index().positionsOf(id).isEmpty();
    }

    static std::optional<QString> badge(MainWindow* window, const QString& id)
    {
        const GalleryModel& model = gallery(window)->model();
        return model.card(model.index().positionsOf(id).value(0, -1)).clipBadge;
    }

    // The flight's card, scrolled into view; its centre in the grid's viewport.
    static std::optional<QPoint> cardCentre(MainWindow* window, const QString& id)
    {
        GalleryCardGrid* grid = gallery(window)->grid();
        const qsizetype position = gallery(window)->model().index().positionsOf(id).value(0, -1);
        for (const SectionedGrid::Index& index : grid->visibleTiles())
            if (grid->positionAt(index) == position)
                return grid->tileRect(index).center().toPoint();
        return std::nullopt;
    }

    FlightPlayerView* open(MainWindow* window, const QString& id)
    {
        const std::optional<QPoint> at = cardCentre(window, id);
        if (!at) {
            ADD_FAILURE() << "no card of " << id.toStdString();
            return nullptr;
        }
        QTest::mouseClick(gallery(window)->grid()->viewport(), Qt::LeftButton, {}, *at);
        auto* player = qobject_cast<FlightPlayerView*>(gallery(window)->destination());
        if (player && !waitUntil([&] { return player->model().clipsLoaded(); }, 30s))
            ADD_FAILURE() << "the player read no clips";
        return player;
    }

    // The card's menu, as a right click opens it, then "Delete Flight…" and the question's "Delete Flight".
    void deleteFromTheGallery(MainWindow* window, const QString& id)
    {
        const std::optional<QPoint> at = cardCentre(window, id);
        ASSERT_TRUE(at);
        QWidget* viewport = gallery(window)->grid()->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, *at, viewport->mapToGlobal(*at));
        QCoreApplication::sendEvent(viewport, &click);
        QMenu* menu = TestSupport::openPopupMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(TestSupport::clickMenuItem(menu, u"Delete Flight…"_s));
        QMessageBox* question = RealDialogs::waitForMessageBox();
        ASSERT_TRUE(question);
        ASSERT_TRUE(RealDialogs::click(question, u"Delete Flight"_s));
    }

    // A range marked and named in the player, then Return in its name field.
    static void saveAClip(FlightPlayerView* player, const QString& name)
    {
        player->model().setMarkIn(0.2);
        player->model().setMarkOut(0.6);
        QLineEdit* field = player->nameCard()->field();
        ASSERT_TRUE(waitUntil([&] { return field->isVisible(); }));
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }

    static bool showsGone(FlightPlayerView* player)
    {
        return player->failurePanel() && player->failurePanel()->isVisible() &&
               player->failurePanel()->message()->text() == goneText;
    }

    TestSupport::AppUnderTest app;
    MainWindow* first = nullptr;
    MainWindow* second = nullptr;
    QString played;
    QString other;
};

// Window 1 plays a flight, window 2 deletes it: window 1's player says the flight is gone, and no window's gallery
// lists it any more.
TEST_F(FlightDeletedElsewhere, ADeletionInOneWindowReachesThePlayerAndTheGalleryOfTheOther)
{
    FlightPlayerView* player = open(first, played);
    ASSERT_TRUE(player);
    player->model().setMarkIn(0.2);
    ASSERT_NO_FATAL_FAILURE(deleteFromTheGallery(second, played));

    EXPECT_TRUE(waitUntil([&] { return !lists(second, played); })) << "gone from the window it was deleted in";
    EXPECT_FALSE(lists(first, played)) << "and so from the other window's gallery";
    EXPECT_TRUE(lists(first, other));
    ASSERT_TRUE(waitUntil([&] { return showsGone(player); })) << "the other window's player says it is gone";
    EXPECT_FALSE(player->model().player().isPlaying());
    // The player's controls under the panel are out of reach: Tab from the panel's Back meets only the header's
    // and the panel's buttons, and a screen reader finds no In button.
    QStringList tabStops;
    QWidget* each = player->failurePanel()->backButton();
    for (int step = 0; step < 500; ++step) {
        each = each->nextInFocusChain();
        if (each == player->failurePanel()->backButton())
            break;
        if (player->isAncestorOf(each) && each->isVisible() && (each->focusPolicy() & Qt::TabFocus))
            tabStops << each->objectName() + u"/"_s + each->accessibleName();
    }
    EXPECT_EQ(tabStops.size(), 1) << tabStops.join(u", "_s).toStdString();
    EXPECT_FALSE(TestSupport::findAccessible(player, QAccessible::Button, u"In"_s)) << "the In button";

    QTest::mouseClick(player->failurePanel()->backButton(), Qt::LeftButton);
    EXPECT_EQ(gallery(first)->destination(), nullptr);
    EXPECT_FALSE(cardCentre(first, played)) << "no card of it on the way back";
}

// Deleted from outside the application (another computer), then a clip saved in window 1: the server's "not found"
// is no connection failure. The player shows its panel, window 1's gallery drops the flight, and window 2's Clips
// its clips.
TEST_F(FlightDeletedElsewhere, ASaveAnsweredNotFoundShowsThePanelInPlaceOfAFailedSave)
{
    auto* secondMain = second->findChild<MacMainView*>();
    ASSERT_TRUE(secondMain);
    QTest::mouseClick(secondMain->sectionBar()->tab(AppSection::clips), Qt::LeftButton);
    auto* clips = qobject_cast<ClipsBrowserView*>(secondMain->sectionContent());
    ASSERT_TRUE(clips);
    const auto clipsOfPlayed = [&] {
        const QList<PoolClip>& all = clips->store().all();
        return std::count_if(all.begin(), all.end(), [&](const PoolClip& c) { return c.flightId == played; });
    };
    ASSERT_TRUE(waitUntil([&] { return !clips->store().loading() && clipsOfPlayed() > 0; }, 30s));

    FlightPlayerView* player = open(first, played);
    ASSERT_TRUE(player);
    runTask(APIClient::make(app.base, u"Bearer "_s + app.token)->deleteFlight(played));
    ASSERT_NO_FATAL_FAILURE(saveAClip(player, u"Ridge"_s));

    EXPECT_TRUE(waitUntil([&] { return showsGone(player); }, 20s));
    EXPECT_NE(player->model().toast().value_or(QString()), PlayerModel::saveFailedToast) << "not a connection failure";
    EXPECT_FALSE(lists(first, played));
    EXPECT_TRUE(waitUntil([&] { return !clips->store().loading() && clipsOfPlayed() == 0; }));
}

// A clip whose save failed stays in the player, but the galleries count what the server holds.
TEST_F(FlightDeletedElsewhere, TheGalleriesCountOnlySavedClips)
{
    const std::optional<QString> before = badge(first, other);
    ASSERT_EQ(badge(second, other), before);
    FlightPlayerView* player = open(first, other);
    ASSERT_TRUE(player);
    const int saved = player->model().userClips();
    app.server->on(u"POST"_s, u"/api/clips/"_s + other, ScriptedServer::Answer::withStatus(500));
    ASSERT_NO_FATAL_FAILURE(saveAClip(player, u"Ridge"_s));
    ASSERT_TRUE(waitUntil([&] { return player->model().toast() == PlayerModel::saveFailedToast; }, 20s));
    EXPECT_EQ(player->model().userClips(), saved + 1) << "the clip stays in the player's list";

    QTest::mouseClick(player->header()->backButton(), Qt::LeftButton);
    EXPECT_EQ(gallery(first)->destination(), nullptr);
    EXPECT_EQ(badge(first, other), before) << "an unsaved clip is not counted";
    EXPECT_EQ(badge(second, other), before);
}

} // namespace
