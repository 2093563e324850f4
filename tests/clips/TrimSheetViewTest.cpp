/*
 * Checks the trim sheet: it loads the flight's proxy into a player starting at the item's
 * in-point, loops the range, shows title, subtitle and in, out, length and change readouts,
 * reports each finished handle drag through its callback, and shows a failure or a wait over both
 * the player and the filmstrip. The fixture's open builds the sheet under a themed host, off
 * screen, with a FakePlayer unless one is passed, and records every reported range in changes. The
 * failure, waiting and screenshot tests pass no player, so the sheet reads the real server through
 * its own.
 */
#include "clips/TrimSheetView.h"
#include "ClipsTestSupport.h"
#include "Screenshots.h"
#include "clips/ClipFilmstripView.h"
#include "clips/LightboxEngine.h"
#include "clips/LightboxParts.h"
#include "kit/VideoFailure.h"
#include "platform/VideoView.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

using TestSupport::FakePlayer;
using TestSupport::waitUntil;

namespace {

class TrimSheetViewTest : public ClipsTest::ClipsFixture {
protected:
    // The FakePlayer's raw pointer is kept in player before the unique_ptr is moved into the
    // sheet.
    TrimSheetView* open(TrimInput input, std::unique_ptr<IPlayer> made = nullptr)
    {
        if (!made) {
            auto fake = std::make_unique<FakePlayer>();
            player = fake.get();
            made = std::move(fake);
        }
        // Replacing host deletes the old host and, by Qt parenting, any sheet still under it.
        host = std::make_unique<QWidget>();
        Theme::set(host.get(), Theme::dark());
        auto* sheet = new TrimSheetView(
            std::move(input), client(),
            [this](double s, double e) {
                // Each report is appended, so tests count reports by the vector's size.
                changes.push_back({s, e});
            },
            host.get(), std::move(made));
        // Lets show() lay the sheet out and make it visible without a window on screen.
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(TrimSheetView::minimumSheetSize);
        sheet->show();
        return sheet;
    }

    static TrimInput item(const QString& label = u"Lake pass"_s, const QString& subtitle = u"Bled"_s)
    {
        // Range 10–14, so the readouts start at 0:10.0, 0:14.0 and clip 0:04.0.
        return {u"F1"_s, std::nullopt, label, subtitle, 10, 14};
    }

    static QString text(TrimSheetView* sheet, const QString& name)
    {
        auto* label = sheet->findChild<QLabel*>(name);
        // A missing or hidden label reads as empty, which is how an absent subtitle and an
        // unchanged length both compare to "".
        return label && label->isVisibleTo(sheet) ? label->text() : QString();
    }

    FakePlayer* player = nullptr;
    std::unique_ptr<QWidget> host;
    std::vector<ClipRange> changes;
};

TEST(TrimSheetTexts, ChangeOfLengthReadsWithItsSign)
{
    // A shortening is signed with U+2212, not a hyphen; a change under 0.05 either way shows
    // nothing.
    EXPECT_EQ(TrimSheetView::changeText(1.5), u"(+1.5s)"_s);
    EXPECT_EQ(TrimSheetView::changeText(-0.8), u"(\u22120.8s)"_s);
    EXPECT_EQ(TrimSheetView::changeText(0.04), u""_s);
    EXPECT_EQ(TrimSheetView::changeText(-0.049), u""_s);
    EXPECT_EQ(TrimSheetView::titleText(u""_s), u"Trim · Untitled clip"_s);
    EXPECT_EQ(TrimSheetView::titleText(u"Ridge"_s), u"Trim · Ridge"_s);
}

TEST_F(TrimSheetViewTest, LoopsTheItemsRangeAndReadsItOut)
{
    TrimSheetView* sheet = open(item());
    // One load of the proxy address, carrying the client's Authorization header, starting at the
    // in-point, muted and playing.
    ASSERT_EQ(player->loads().size(), 1);
    EXPECT_EQ(player->loads()[0].url, QUrl(server->baseUrl() + u"/flights/F1/proxy.mp4"_s));
    EXPECT_EQ(player->loads()[0].headerFields.value(u"Authorization"_s), u"Bearer secret"_s);
    EXPECT_EQ(player->loads()[0].start, 10);
    EXPECT_TRUE(player->isMuted());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(sheet->engine()->isObserving());
    EXPECT_EQ(text(sheet, u"title"_s), u"Trim · Lake pass"_s);
    EXPECT_EQ(text(sheet, u"subtitle"_s), u"Bled"_s);
    EXPECT_EQ(text(sheet, u"inReadout"_s), u"0:10.0"_s);
    EXPECT_EQ(text(sheet, u"outReadout"_s), u"0:14.0"_s);
    EXPECT_EQ(text(sheet, u"lengthReadout"_s), u"clip 0:04.0"_s);
    EXPECT_EQ(text(sheet, u"changeReadout"_s), u""_s);

    // Space pauses and resumes; Escape closes, tears the engine down and reports nothing.
    QTest::keyClick(sheet, Qt::Key_Space);
    // Space toggles play; Escape hides the sheet, stops the engine observing, pauses, and reports
    // no range.
    EXPECT_FALSE(player->isPlaying());
    QTest::keyClick(sheet, Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->engine()->isObserving());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(changes.empty());
}

TEST_F(TrimSheetViewTest, EveryHandleDragIsReportedOnceAndAScrubNever)
{
    TrimSheetView* sheet = open(item(u""_s, u""_s));
    EXPECT_EQ(text(sheet, u"title"_s), u"Trim · Untitled clip"_s);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"subtitle"_s), nullptr);
    // A duration gives the strip a window to map times to x.
    player->setDuration(20);
    ClipFilmstripView* strip = sheet->filmstrip();
    const ClipRange window = strip->window();
    // Turns a time into a point on the strip using the same geometry the strip draws with.
    const auto at = [&](double t) {
        return QPoint(int(std::lround(FilmstripGeometry::x(t, window, strip->width()))), 28);
    };

    // Pressing at 14, the out-point, takes the end handle; completeSeek finishes the fake player's
    // seek before the next mouse step.
    QTest::mousePress(strip, Qt::LeftButton, {}, at(14));
    player->completeSeek();
    QTest::mouseMove(strip, at(15.5));
    // The engine's loop follows the draft during the drag, before any report.
    EXPECT_NEAR(sheet->engine()->bounds.end, 15.5, 0.05) << "the loop follows the draft";
    QTest::mouseRelease(strip, Qt::LeftButton, {}, at(15.5));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0].end, 15.5, 0.05);
    // 15.5 − 14 gives the "(+1.5s)" readout.
    EXPECT_EQ(text(sheet, u"changeReadout"_s), u"(+1.5s)"_s);

    player->completeSeek();
    // A click at 12, inside the range and away from both handles, only moves the playhead and
    // reports nothing.
    QTest::mouseClick(strip, Qt::LeftButton, {}, at(12)); // a scrub
    EXPECT_EQ(changes.size(), 1u);

    player->completeSeek();
    // Clicking the start handle without moving it still counts as a finished drag, so a second
    // report arrives with start 10.
    QTest::mouseClick(strip, Qt::LeftButton, {}, at(10)); // a handle that stays put: reported again
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[1].start, 10, 0.05);
}

TEST_F(TrimSheetViewTest, AVideoThatCannotBeReadSaysWhyOverThePlayerAndInTheStrip)
{
    // Every read of the proxy gets a 500, so each theme's sheet must fail the same way.
    server->on(u"GET"_s, u"/flights/F1/proxy.mp4"_s, ScriptedHttp::ScriptedServer::Answer::withStatus(500));
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        host = std::make_unique<QWidget>();
        Theme::set(host.get(), *theme);
        // No callback and no player: the sheet makes its own player and reads the failing server.
        auto* sheet = new TrimSheetView(item(u"Over the lake"_s, u"Bled, Slovenia · Jun 1, 2024"_s), client(), {},
                                        host.get()); // on libmpv
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(TrimSheetView::minimumSheetSize);
        sheet->show();
        auto* failure = sheet->findChild<VideoFailureOverlay*>();
        ASSERT_NE(failure, nullptr);
        ASSERT_TRUE(waitUntil([&] { return failure->isVisibleTo(sheet); }, std::chrono::seconds(20)));
        EXPECT_EQ(failure->headlineLabel()->text(), u"This video could not be read."_s);
        EXPECT_EQ(failure->reasonLabel()->text(), u"The library ran into a problem of its own."_s)
            << failure->message().toStdString();
        // The video view is hidden while the failure shows over it.
        EXPECT_FALSE(sheet->findChild<VideoView*>()->isVisibleTo(sheet));

        ClipFilmstripView* strip = sheet->filmstrip();
        ASSERT_TRUE(waitUntil([&] { return !strip->failureText().isEmpty(); }, std::chrono::seconds(20)));
        // The strip's text is the headline and the reason joined by a space, with no frames drawn.
        EXPECT_EQ(strip->failureText(), u"This video could not be read. The library ran into a problem of its own."_s);
        EXPECT_TRUE(strip->frames().isEmpty());
        TestSupport::saveScreenshot(u"clips"_s, u"trim-sheet-unreadable"_s, *sheet, *theme,
                                    TrimSheetView::minimumSheetSize);
        // Deleted here so each theme starts from a fresh sheet.
        delete sheet;
    }
}

// While the library holds the video back, the sheet says so over the player and in the strip within two seconds, in
// place of a black picture over a grey strip, and shows the video and its frames once they come.
TEST_F(TrimSheetViewTest, AVideoTheLibraryHoldsBackIsWaitedForOverThePlayerAndInTheStrip)
{
    holdProxy();
    const Theme* themes[] = {&Theme::light(), &Theme::dark()};
    for (const Theme* theme : themes) {
        host = std::make_unique<QWidget>();
        Theme::set(host.get(), *theme);
        // Taken before the sheet opens, so the wait below counts only this sheet's two held reads.
        const int held = server->heldCount();
        auto* sheet = new TrimSheetView(item(u"Over the lake"_s, u"Bled, Slovenia · Jun 1, 2024"_s), client(), {},
                                        host.get()); // on libmpv
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(TrimSheetView::minimumSheetSize);
        sheet->show();
        // The player's read and the strip's.
        ASSERT_TRUE(waitUntil([&] { return server->heldCount() >= held + 2; }, std::chrono::seconds(10)));
        // Timed from when both reads are held, so the two-second limit measures how quickly the
        // wait is shown.
        QElapsedTimer clock;
        clock.start();
        QLabel* note = sheet->findChild<VideoView*>()->waitingNote();
        ClipFilmstripView* strip = sheet->filmstrip();
        ASSERT_TRUE(waitUntil([&] { return note->isVisibleTo(sheet) && strip->isWaiting(); }, std::chrono::seconds(5)));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(note->text(), u"Waiting for the video…"_s);
        TestSupport::saveScreenshot(u"clips"_s, u"trim-sheet-waiting"_s, *sheet, *theme,
                                    TrimSheetView::minimumSheetSize);
        // Only the second theme goes on to release the video; the first ends with its screenshot.
        if (theme != themes[1]) {
            delete sheet;
            continue;
        }
        releaseProxy();
        // The number of frames the strip's size calls for; the strip is full when it holds that
        // many.
        const int n = FilmstripGeometry::frameCount(strip->width(), strip->height());
        ASSERT_TRUE(waitUntil([&] { return strip->frames().size() == n; }, std::chrono::seconds(30)));
        EXPECT_TRUE(waitUntil([&] { return !note->isVisibleTo(sheet) && !strip->isWaiting(); }));
        EXPECT_TRUE(sheet->findChild<VideoView*>()->isVisibleTo(sheet));
        delete sheet;
    }
}

TEST_F(TrimSheetViewTest, Screenshots)
{
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        host = std::make_unique<QWidget>();
        Theme::set(host.get(), *theme);
        auto* sheet =
            new TrimSheetView(item(u"Over the lake"_s, u"Bled, Slovenia · Jun 1, 2024"_s), client(), {}, host.get());
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(TrimSheetView::minimumSheetSize);
        sheet->show();
        ClipFilmstripView* strip = sheet->filmstrip();
        const int n = FilmstripGeometry::frameCount(strip->width(), strip->height());
        ASSERT_TRUE(waitUntil([&] { return strip->frames().size() == n; }, std::chrono::seconds(30)));
        // A draft wider than 10–14 moves both handles for the picture; the playhead wait's result
        // is not checked, so the screenshot is taken either way.
        sheet->filmstrip()->setDraft(ClipRange{9.2, 15.5});
        waitUntil([&] { return sheet->engine()->current() > 9.3; }, std::chrono::seconds(3));
        TestSupport::saveScreenshot(u"clips"_s, u"trim-sheet"_s, *sheet, *theme, TrimSheetView::minimumSheetSize);
        delete sheet;
    }
}

} // namespace
