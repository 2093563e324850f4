/*
 * Tests the sheet that plays one listed render. Each case builds a RenderPlayerView from a fixed
 * entry, a client for an address that is never answered and the fake desktop, whose players record
 * what they were asked to load. The tests check the title and labels, that showing the sheet loads
 * the stamped address with the client's authorisation and plays unmuted, the play button's
 * announcements, pausing on hide, a fresh player each time it is shown again, the frame shape per
 * aspect, the texts of an entry without a video, and screenshots in both shapes.
 */
#include "output/RenderPlayerView.h"
#include "AccessibleEvents.h"
#include "OutputTestSupport.h"
#include "PinnedClock.h"
#include "Screenshots.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "library/APIClient.h"
#include "output/OutputWidgets.h"
#include "platform/VideoView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>

using namespace OutputTest;

namespace {

class RenderPlayerViewTest : public ::testing::Test {
protected:
    const PinnedClock pinned;
    // Port 9 on the local host: loads are only recorded by the fake players, never served.
    std::shared_ptr<const APIClient> client = APIClient::make(u"http://127.0.0.1:9/"_s, u"Bearer T0ken"_s);
    FakeDesktop desktop;

    // A listed render with an address, a stamp, a duration, a size and settings, so every label
    // has something to show.
    static RenderEntry entry()
    {
        RenderEntry e;
        e.id = u"r7"_s;
        e.url = u"renders/r7.mp4"_s;
        e.rendered = u"2024-05-01T13:07:00Z"_s;
        e.duration = 65;
        e.size = 12'600'000;
        e.settings = RenderStatus::RenderSettings{u"rock/01.Sunset Drive.mp3"_s, u"beat"_s, {}, true};
        return e;
    }
};

TEST_F(RenderPlayerViewTest, PlaysTheVideoUnmutedFromItsStampedAddressAndPausesOnClose)
{
    RenderPlayerView sheet(entry(), u"Bled"_s, client, nullptr, desktop.services());
    EXPECT_EQ(sheet.windowTitle(), u"Video · Bled"_s);
    EXPECT_EQ(sheet.musicLabel()->text(), u"Sunset Drive  ·  rock"_s);
    // The detail line is the date label followed by the summary line. Aspect is unset, so no
    // format symbol appears.
    EXPECT_EQ(sheet.detailLabel()->text(), u"May 1, 1:07 PM · beat-sync · HUD · 1:05 · 13MB"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.detailLabel())->text(QAccessible::Name),
              u"May 1, 1:07 PM, Sync: Beat — subtle, HUD, 1:05, 13 MB"_s);
    sheet.show();
    // The player is created when the sheet is shown, not when it is built.
    FakePlayer* player = desktop.lastPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->loads().size(), 1);
    EXPECT_EQ(player->loads().first().url.toString(QUrl::FullyEncoded),
              u"http://127.0.0.1:9/renders/r7.mp4?t=2024-05-01T13%3A07%3A00Z"_s);
    EXPECT_EQ(player->loads().first().headerFields.value(u"Authorization"_s), u"Bearer T0ken"_s);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isMuted());
    EXPECT_TRUE(sheet.videoFrame()->isVisible());
    EXPECT_EQ(sheet.videoFrame()->videoView()->player(), player);

    // The play button from the keyboard: its new name goes unsaid, so what it did is said.
    auto* play = sheet.videoFrame()->findChild<QAbstractButton*>(u"playPause"_s);
    ASSERT_NE(play, nullptr);
    TestSupport::AccessibleEvents events;
    QTest::keyClick(play, Qt::Key_Space);
    EXPECT_FALSE(player->isPlaying());
    QTest::keyClick(play, Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());
    // Each press of the button is announced, because the button's new name alone would go unsaid.
    EXPECT_EQ(events.announced, (QStringList{u"Paused"_s, u"Playing"_s}));

    sheet.hide();
    EXPECT_FALSE(player->isPlaying());
    // Opening again starts afresh.
    sheet.show();
    ASSERT_EQ(desktop.players.size(), 2);
    // Showing the sheet again makes a second player, and it plays from the start, with no start
    // position carried over.
    EXPECT_TRUE(desktop.lastPlayer()->isPlaying());
    EXPECT_TRUE(desktop.lastPlayer()->loads().first().start == std::nullopt);
}

TEST_F(RenderPlayerViewTest, FrameFollowsTheAspectAndAnEntryWithoutVideoShowsItsTexts)
{
    const struct {
        std::optional<QString> aspect;
        double ratio;
        std::optional<int> maxHeight;
    } cases[] = {
        {u"vertical"_s, 9.0 / 16.0, 560},         {u"landscape"_s, 16.0 / 9.0, std::nullopt},
        {u"both"_s, 16.0 / 9.0, std::nullopt},    {u"Vertical"_s, 16.0 / 9.0, std::nullopt},
        {std::nullopt, 16.0 / 9.0, std::nullopt},
    };
    for (const auto& c : cases) {
        RenderEntry e = entry();
        e.aspect = c.aspect;
        RenderPlayerView sheet(e, u"Bled"_s, client, nullptr, desktop.services());
        EXPECT_DOUBLE_EQ(sheet.videoFrame()->aspect(), c.ratio);
        EXPECT_EQ(sheet.videoFrame()->maxFrameHeight(), c.maxHeight);
    }

    RenderEntry bare;
    bare.id = u"r8"_s;
    RenderPlayerView sheet(bare, u"Story"_s, client, nullptr, desktop.services());
    sheet.show();
    // With no address, no player is made and the frame stays hidden.
    EXPECT_EQ(sheet.player(), nullptr);
    EXPECT_FALSE(sheet.videoFrame()->isVisible());
    EXPECT_EQ(sheet.windowTitle(), u"Video · Story"_s);
    EXPECT_EQ(sheet.musicLabel()->text(), u"no music"_s);
    // An unknown date shows "?", followed by an empty summary.
    EXPECT_EQ(sheet.detailLabel()->text(), u"? · "_s);
}

TEST_F(RenderPlayerViewTest, Screenshots)
{
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "landscape");
        TestSupport::saveScreenshots(
            u"output"_s, vertical ? u"render-player-vertical"_s : u"render-player"_s,
            vertical ? QSize(480, 760) : QSize(760, 620),
            [&](const Theme&) {
                RenderEntry e = entry();
                e.aspect = vertical ? u"vertical"_s : u"landscape"_s;
                return new RenderPlayerView(e, u"Bled"_s, client, nullptr, desktop.services());
            },
            [&](RenderPlayerView& sheet, const Theme& theme, const QImage& shot) {
                SCOPED_TRACE(theme.isDark ? "dark" : "light");
                // Checks the listed parts for the general sheet faults, across both themes.
                const QStringList faults = TestSupport::sheetFaults(
                    sheet, theme, shot,
                    {sheet.videoFrame(), sheet.musicLabel(), sheet.detailLabel(), sheet.toolbar()->doneButton()});
                EXPECT_TRUE(faults.isEmpty()) << faults.join(u"; "_s).toStdString();
                // The video in its own shape, and the screen colour beside an upright one.
                const QRect frame =
                    sheet.videoFrame()->frameRect().translated(sheet.videoFrame()->mapTo(&sheet, QPoint()));
                // The frame's width over its height, within 0.02 of the expected ratio.
                EXPECT_NEAR(double(frame.width()) / frame.height(), vertical ? 9.0 / 16.0 : 16.0 / 9.0, 0.02);
                if (vertical) {
                    // An upright frame is narrower than the sheet, so 8 pixels to its left must be
                    // the plain screen background.
                    EXPECT_EQ(shot.pixelColor(frame.left() - 8, frame.center().y()), theme.screenBg);
                }
                // Nothing is ever served, so the frame's centre stays dark.
                EXPECT_LT(shot.pixelColor(frame.center()).lightness(), 40) << "the video's black";
            });
    }
}

} // namespace
