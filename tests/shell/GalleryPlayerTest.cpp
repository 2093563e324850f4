// The gallery with the real player screen, as the shell puts them together: what the pilot does in the player
// reaches the cards on the way back.
#include "FakePlayer.h"
#include "GalleryViewTestSupport.h"
#include "gallery/GalleryCardGrid.h"
#include "library/PlaybackQuality.h"
#include "player/ClipNameCard.h"
#include "player/FlightPlayerView.h"
#include "player/NavHeader.h"
#include "player/PlayerFailurePanel.h"
#include "shell/SectionScreens.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

using namespace GalleryTest;
using TestSupport::FakePlayer;
using TestSupport::runTask;

namespace {

class GalleryPlayerTest : public StandinGallery {
protected:
    void SetUp() override
    {
        StandinGallery::SetUp();
        // Made once the base setup has run; each player's options hold only its raw pointer, so it
        // must outlive every player screen.
        quality = std::make_unique<PlaybackQuality>(*defaults);
    }

    // The gallery whose cards open the real player; on libmpv unless `fake` is asked for.
    void showWithPlayer(bool fake)
    {
        GalleryScreens screens;
        // Called each time a card opens the player, with the gallery's client and reports passed
        // through to the screen.
        screens.player = [this, fake](const Flight& flight, std::shared_ptr<const APIClient> c, PlayerReports reports) {
            FlightPlayerOptions options;
            if (fake) {
                options.makePlayer = [this] {
                    auto made = std::make_unique<FakePlayer>();
                    // The screen owns the fake once it is returned; this pointer lets the test
                    // move its clock and is only good while that screen lives.
                    player = made.get();
                    return made;
                };
            }
            options.context.units = units.get();
            options.context.quality = quality.get();
            options.rendering = VideoView::Rendering::Software;
            options.tiles = &tiles;
            options.tileSource = TileSource{u"http://127.0.0.1:9/"_s, {}};
            return SectionScreens::makeGalleryPlayer(flight, std::move(c), std::move(reports), std::move(options));
        };
        show({1200, 800}, screens);
        ASSERT_TRUE(loaded());
    }

    // Gives -1 when no card lists the flight, because value(0, -1) falls back on an empty list of
    // positions; a deleted flight therefore reads -1.
    qsizetype positionOf(const QString& id) const { return view->model().index().positionsOf(id).value(0, -1); }
    std::optional<QString> badge(const QString& id) const { return view->model().card(positionOf(id)).clipBadge; }

    // Only tiles on screen are searched, so the card must already be visible. The click lands on
    // the tile's centre in viewport coordinates, and a destination that is not a player comes back
    // null.
    FlightPlayerView* open(const QString& id)
    {
        GalleryCardGrid* grid = view->grid();
        for (const SectionedGrid::Index& index : grid->visibleTiles()) {
            if (grid->positionAt(index) == positionOf(id)) {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(index).center().toPoint());
                return qobject_cast<FlightPlayerView*>(view->destination());
            }
        }
        ADD_FAILURE() << "no card of " << id.toStdString();
        return nullptr;
    }

    std::unique_ptr<PlaybackQuality> quality;
    TileLoader tiles{QString()};
    FakePlayer* player = nullptr;
};

// Deleted on the server after the gallery loaded: the player says so instead of playing black, and the card goes.
TEST_F(GalleryPlayerTest, AFlightDeletedOnTheServerSaysSoAndLeavesTheGallery)
{
    // Two flights, so that exactly one is left after the deletion below.
    addFlight(u"20240301_100000_a"_s);
    addFlight(u"20240302_100000_b"_s);
    showWithPlayer(false);
    const QString gone = u"20240301_100000_a"_s;
    // Deleted through the client, not the gallery, so the loaded gallery still shows the card and
    // learns of the deletion only from the player.
    runTask(client->deleteFlight(gone));

    FlightPlayerView* screen = open(gone);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->failurePanel() && screen->failurePanel()->isVisible(); }));
    EXPECT_EQ(screen->failurePanel()->message()->text(), u"This flight is no longer in your library."_s);
    EXPECT_FALSE(screen->model().player().isPlaying()) << "no pause button over a black picture";
    EXPECT_FALSE(screen->markInShortcut()->isEnabled()) << "nothing to mark";
    EXPECT_EQ(positionOf(gone), -1) << "the gallery drops the card at once";

    QTest::mouseClick(screen->failurePanel()->backButton(), Qt::LeftButton);
    EXPECT_EQ(view->destination(), nullptr);
    EXPECT_TRUE(view->grid()->isVisible());
    EXPECT_EQ(view->model().flights().size(), 1);
}

// A third clip marked in the player shows on the card when the pilot goes back, without a reload.
TEST_F(GalleryPlayerTest, TheCardCountsTheClipsSavedInThePlayer)
{
    const QString id = u"20240301_100000_a"_s;
    // Two stored clips, shown on the card as "★ 2".
    addFlight(id, u"Harbor"_s, 2);
    showWithPlayer(true);
    EXPECT_EQ(badge(id), u"★ 2"_s);
    // Taken before opening, so the last check can prove that the new badge came without the
    // gallery fetching again.
    const int manifests = requestsTo(u"/manifest.json"_s);

    FlightPlayerView* screen = open(id);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->model().clipsLoaded(); }));
    player->setTime(50);
    QTest::keyClick(screen, Qt::Key_I);
    player->setTime(60);
    QTest::keyClick(screen, Qt::Key_O);
    ASSERT_TRUE(screen->nameCard()->isVisible());
    QTest::keyClicks(screen->nameCard()->field(), u"Third"_s);
    QTest::keyClick(screen->nameCard()->field(), Qt::Key_Return);
    // Waiting until the model is no longer busy lets the save reach the server before the clips
    // are counted: 2 stored plus 1 saved gives 3.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().busy(); }));
    ASSERT_EQ(runTask(client->fetchClips(id)).size(), 3);

    QTest::mouseClick(screen->header()->backButton(), Qt::LeftButton);
    EXPECT_EQ(view->destination(), nullptr);
    EXPECT_EQ(badge(id), u"★ 3"_s);
    EXPECT_EQ(requestsTo(u"/manifest.json"_s), manifests) << "without a reload";
}

} // namespace
