/*
 * Tests the clip lightbox against a scripted library server. The fixture writes a five-clip file
 * for flight F1, loads it into a store, and opens the lightbox on a hidden parent widget over a
 * fake player. Each test drives that player by hand, completing seeks, setting its time and
 * ticking the engine, so the lightbox sees its picture and leaves its busy state. The tests cover
 * stepping with keys, keep and toss with their toasts and busy waits, trims through the filmstrip,
 * the scrim, sign-out, play-all, failure and waiting notes on the real player, and screenshots in
 * both themes.
 */
#include "clips/ClipLightboxView.h"
#include "ClipsTestSupport.h"
#include "LibraryFolder.h"
#include "Screenshots.h"
#include "clips/ClipFilmstripView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/LightboxEngine.h"
#include "kit/ToastView.h"
#include "kit/VideoFailure.h"
#include "platform/VideoView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

using TestSupport::FakePlayer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// Five clips of F1 (the proxy's flight): s1…s4 suggested, m1 the pilot's own.
constexpr const char* clipsFile = R"({"clips":[
    {"id":"s1","in":1,"out":4,"label":"Orbit","auto":true,"why":"orbit"},
    {"id":"s2","in":5,"out":8,"label":"Reveal","auto":true},
    {"id":"s3","in":9,"out":12,"label":"","auto":true},
    {"id":"s4","in":13,"out":16,"label":"Pass","auto":true},
    {"id":"m1","in":16,"out":19,"label":"Mine"}]})";

// Builds on ClipsFixture, whose client(), server, library, root(), holdProxy() and releaseProxy()
// these tests use.
class ClipLightboxViewTest : public ClipsTest::ClipsFixture {
protected:
    void SetUp() override
    {
        ClipsFixture::SetUp();
        // The clip file is written before the store loads, so the load reads these five clips; the
        // assert stops the test at once if the write fails.
        ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/F1/clips.json"_s, clipsFile));
        store = std::make_unique<ClipsBrowserStore>(client());
        runTask(store->load());
        // Pool order is file order: s1, s2, s3, s4, m1. An unfiltered open(3) therefore starts on
        // s4.
        ASSERT_EQ(store->all().size(), 5);
    }

    // The lightbox on `index` of the pool, shown through `filter` (all clips when none).
    ClipLightboxView* open(int index, std::function<bool(const PoolClip&)> filter = {}, bool playAll = false)
    {
        // Ownership of the fake moves into the lightbox below; the test keeps a raw pointer so it
        // can complete seeks and set times afterwards.
        auto fake = std::make_unique<FakePlayer>();
        player = fake.get();
        ClipLightboxView::Host host;
        // The shown list is rebuilt from the store on every call, so it follows edits. Under the
        // suggested filter, keeping s2 at index 1 drops it from the list and s3 takes index 1.
        host.shownClips = [this, filter] {
            QList<PoolClip> shown;
            for (const PoolClip& c : store->all())
                if (!filter || filter(c))
                    shown << c;
            return shown;
        };
        host.playAll = [playAll] { return playAll; };
        // reportedIndex stays std::nullopt until the lightbox reports a move, which one test
        // relies on.
        host.indexChanged = [this](int i) { reportedIndex = i; };
        // Each open gets a fresh parent. Replacing the old one deletes it, and Qt's parent
        // ownership takes the earlier lightbox with it, so a second open in one test leaves a
        // single lightbox.
        parent = std::make_unique<QWidget>();
        auto* lightbox = new ClipLightboxView(*store, host, index, parent.get(), std::move(fake));
        // WA_DontShowOnScreen lets the widget be shown, laid out and painted without a window on
        // the display.
        lightbox->setAttribute(Qt::WA_DontShowOnScreen);
        lightbox->resize(ClipLightboxView::minimumSheetSize);
        lightbox->show();
        // Opening ends with the first clip's picture shown, so a test can press keep or toss at
        // once instead of waiting out the busy state.
        showPicture(lightbox);
        return lightbox;
    }

    // The player shows the loaded clip's range and plays a tenth of a second of it.
    void showPicture(ClipLightboxView* box)
    {
        // Finishes the seek made on load. As KeepAndTossWaitUntilTheClipIsOnScreen shows, a
        // finished seek alone still leaves the lightbox busy.
        player->completeSeek();
        QApplication::processEvents();
        // Two times inside the range, start and start + 0.1 (1 and 1.1 for s1), make the clock
        // advance; these tests treat that as the picture having been seen.
        player->setTime(box->engine()->bounds.start);
        player->setTime(box->engine()->bounds.start + 0.1);
        QApplication::processEvents();
    }

    // Waits until an edit is done and the clip shown after it, if any, is on screen.
    bool settled(ClipLightboxView* box)
    {
        // Each poll that finds the lightbox busy shows the next clip's picture again, since a keep
        // stays busy until then. A hidden lightbox, closed after tossing its only clip, is only
        // waited on.
        return waitUntil([&] {
            if (box->isVisible() && box->busy())
                showPicture(box);
            return !box->busy();
        });
    }

    static bool shown(ClipLightboxView* box, const QString& name)
    {
        // A missing child counts as not shown. isVisibleTo(box) judges visibility relative to the
        // box, so it works while nothing is on screen.
        auto* w = box->findChild<QWidget*>(name);
        return w && w->isVisibleTo(box);
    }
    static QString text(ClipLightboxView* box, const QString& name) { return box->findChild<QLabel*>(name)->text(); }
    // The empty string stands for a clip with no id.
    static QString clipId(ClipLightboxView* box) { return box->currentClip()->clipId.value_or(QString()); }

    std::unique_ptr<ClipsBrowserStore> store;
    std::unique_ptr<QWidget> parent;
    FakePlayer* player = nullptr;
    std::optional<int> reportedIndex;
};

TEST_F(ClipLightboxViewTest, PlaysTheClipAndStepsWithTheKeys)
{
    ClipLightboxView* box = open(0);
    // One load only, carrying the session's bearer token and starting at s1's in point of 1 s.
    ASSERT_EQ(player->loads().size(), 1);
    EXPECT_EQ(player->loads()[0].headerFields.value(u"Authorization"_s), u"Bearer secret"_s);
    EXPECT_EQ(player->loads()[0].start, 1);
    EXPECT_TRUE(player->isMuted());
    EXPECT_EQ(text(box, u"title"_s), u"Orbit"_s);
    EXPECT_EQ(text(box, u"badgeText"_s), u"suggested · orbit"_s);
    EXPECT_TRUE(shown(box, u"keep"_s));
    EXPECT_TRUE(shown(box, u"toss"_s));
    EXPECT_FALSE(shown(box, u"saveTrim"_s));

    // Left on the first clip leaves the index at 0 and reports nothing.
    QTest::keyClick(box, Qt::Key_Left); // the first clip: nothing
    EXPECT_EQ(box->index(), 0);
    QTest::keyClick(box, Qt::Key_Right);
    QTest::keyClick(box, Qt::Key_Right);
    EXPECT_EQ(box->index(), 2);
    EXPECT_EQ(reportedIndex, 2);
    EXPECT_EQ(text(box, u"title"_s), u"(no label)"_s);
    // s3 is on F1 like s1, so stepping seeks to its in point of 9 instead of loading the video
    // again.
    EXPECT_EQ(player->loads().size(), 1) << "clips of one flight share the loaded video";
    EXPECT_EQ(player->seeks().last().target, 9);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(player->isPlaying());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());

    // The track arrives and the read-out follows the time.
    ASSERT_TRUE(waitUntil([&] { return !box->track().isEmpty(); }));
    // A tick at 10 s is 1 s into s3 (9 s to 12 s), so the readout starts 0:01 / 0:03.
    box->engine()->tick(10);
    EXPECT_TRUE(text(box, u"readout"_s).startsWith(u"0:01 / 0:03 · "_s)) << text(box, u"readout"_s).toStdString();

    // m1 has no auto flag, so the badge and keep are hidden, and K posts nothing.
    box->go(4); // the pilot's own clip: only the chevrons
    EXPECT_FALSE(shown(box, u"badge"_s));
    EXPECT_FALSE(shown(box, u"keep"_s));
    QTest::keyClick(box, Qt::Key_K);
    EXPECT_TRUE(server->requests(u"POST"_s, u"/api/clips/F1"_s).isEmpty());
    QTest::keyClick(box, Qt::Key_Right); // the last clip: nothing
    EXPECT_EQ(box->index(), 4);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    // Closing stops the engine watching the player.
    EXPECT_FALSE(box->engine()->isObserving());
}

TEST_F(ClipLightboxViewTest, KeepUnderTheSuggestedFilterShowsTheFollowingClipInItsPlace)
{
    // The filter shows s1 to s4, so index 1 is s2.
    ClipLightboxView* box = open(1, [](const PoolClip& c) { return c.isAuto.value_or(false); });
    QTest::keyClick(box, Qt::Key_K);
    EXPECT_TRUE(box->busy());
    // Right and the second K arrive while the keep is under way; only one POST may reach the
    // server.
    QTest::keyClick(box, Qt::Key_Right); // disabled while busy
    QTest::keyClick(box, Qt::Key_K);
    ASSERT_TRUE(settled(box));
    EXPECT_EQ(server->requests(u"POST"_s, u"/api/clips/F1"_s).size(), 1);
    EXPECT_EQ(store->toastText(), u"Kept — it's your clip now"_s);
    EXPECT_EQ(box->index(), 1);
    EXPECT_EQ(clipId(box), u"s3"_s);
}

// A keep or toss acts on the clip on screen only: after a keep the panel stays busy until the next clip's picture
// is there, and a clip stepped to waits for its picture too. A key held down does not repeat.
TEST_F(ClipLightboxViewTest, KeepAndTossWaitUntilTheClipIsOnScreen)
{
    ClipLightboxView* box = open(0, [](const PoolClip& c) { return c.isAuto.value_or(false); });
    const auto posts = [&] { return server->requests(u"POST"_s, u"/api/clips/F1"_s).size(); };
    QTest::keyClick(box, Qt::Key_K);
    // Kept: the lightbox moves to s2 and seeks to its start.
    ASSERT_TRUE(waitUntil([&] { return clipId(box) == u"s2"_s && player->isSeeking(); }));
    // Moving to s2 keeps the lightbox busy until its picture is seen, so the K and X just after
    // are dropped.
    EXPECT_TRUE(box->busy()) << "s2 is still on its way to the screen";
    QTest::keyClick(box, Qt::Key_K);
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_EQ(posts(), 1);

    player->completeSeek(); // s2's start is shown, but not yet seen
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_K);
    EXPECT_EQ(posts(), 1);
    showPicture(box);
    EXPECT_FALSE(box->busy());
    // The last argument marks an auto-repeated press, which the lightbox must ignore.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, u"k"_s, true);
    QApplication::sendEvent(box, &held);
    EXPECT_FALSE(box->busy()) << "a key held down does not repeat";

    // Stepping to s3 makes it wait for s3's picture; the X in between neither tosses nor turns
    // busy.
    QTest::keyClick(box, Qt::Key_Right); // s3, not yet shown
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_FALSE(box->busy());
    EXPECT_EQ(posts(), 1);
    showPicture(box);
    QTest::keyClick(box, Qt::Key_K);
    // Keeping s3 removes it from the suggested list, so s4 takes its place.
    ASSERT_TRUE(settled(box));
    EXPECT_EQ(posts(), 2);
    EXPECT_EQ(clipId(box), u"s4"_s);
}

TEST_F(ClipLightboxViewTest, TossingTheOnlyShownClipClosesAndARefusedKeepStays)
{
    // Only s4 is shown; tossing it leaves nothing to show, and the lightbox closes.
    ClipLightboxView* box = open(0, [](const PoolClip& c) { return c.clipId == u"s4"_s; });
    QTest::keyClick(box, Qt::Key_X);
    ASSERT_TRUE(settled(box));
    EXPECT_EQ(store->toastText(), u"Tossed — won't be suggested again"_s);
    EXPECT_FALSE(box->isVisible());

    ClipLightboxView* again = open(0);
    // A 500 answer to the keep's POST must leave the lightbox on s1 with keep still offered.
    ScriptedHttp::ScriptedServer::Answer refused = ScriptedHttp::ScriptedServer::Answer::withStatus(500);
    server->on(u"POST"_s, u"/api/clips/F1"_s, refused);
    QTest::keyClick(again, Qt::Key_K);
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(store->toastText(), u"Keep failed"_s);
    EXPECT_EQ(clipId(again), u"s1"_s);
    EXPECT_TRUE(shown(again, u"keep"_s));
}

TEST_F(ClipLightboxViewTest, SavingATrimKeepsASuggestionAtItsNewRange)
{
    ClipLightboxView* box = open(3); // s4, 13 s to 16 s
    // 13.04 to 15.96 differs from 13 to 16 by 0.04 at each end, inside the 0.05 s margin, so keep
    // stays.
    box->filmstrip()->setDraft(ClipRange{13.04, 15.96});
    EXPECT_TRUE(shown(box, u"keep"_s)) << "within 0.05 s counts as unchanged";
    box->filmstrip()->setDraft(ClipRange{12.3456, 16});
    EXPECT_EQ(box->engine()->bounds, (ClipRange{12.3456, 16})) << "the loop follows the draft";
    EXPECT_FALSE(shown(box, u"keep"_s));
    ASSERT_TRUE(shown(box, u"saveTrim"_s));
    EXPECT_EQ(box->findChild<QAbstractButton*>(u"saveTrim"_s)->text(), u"Save trim & keep"_s);

    box->findChild<QAbstractButton*>(u"saveTrim"_s)->click();
    ASSERT_TRUE(settled(box));
    EXPECT_EQ(store->toastText(), u"Trimmed — it's your clip now"_s);
    const ToastView* toast = box->findChild<ToastView*>();
    ASSERT_TRUE(toast) << "the lightbox shows the section's messages itself";
    EXPECT_TRUE(toast->isVisibleTo(box));
    EXPECT_EQ(toast->message(), u"Trimmed — it's your clip now"_s);
    // A draft start of 12.3456 is stored as 12.35, and the loop bounds follow the stored value.
    EXPECT_EQ(box->currentClip()->start, 12.35);
    EXPECT_EQ(clipId(box), u"s4"_s);
    EXPECT_FALSE(box->filmstrip()->draft());
    EXPECT_FALSE(shown(box, u"keep"_s)) << "now the pilot's own";
    EXPECT_EQ(box->engine()->bounds, (ClipRange{12.35, 16}));

    // Cancel drops the draft and goes back to the stored range.
    box->filmstrip()->setDraft(ClipRange{12.35, 14});
    // The clip is now the pilot's own, so the button no longer says it also keeps.
    EXPECT_EQ(box->findChild<QAbstractButton*>(u"saveTrim"_s)->text(), u"Save trim"_s);
    box->findChild<QAbstractButton*>(u"cancelTrim"_s)->click();
    EXPECT_FALSE(box->filmstrip()->draft());
    EXPECT_EQ(box->engine()->bounds, (ClipRange{12.35, 16}));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(ClipLightboxViewTest, AScrimDimsTheWindowUnderItWhileItShows)
{
    ClipLightboxView* box = open(0);
    // The parent is shown and resized after the lightbox opened, so the scrim must follow the
    // parent's size rather than take it once.
    parent->setAttribute(Qt::WA_DontShowOnScreen);
    parent->show();
    parent->resize(1200, 800);
    const QWidget* scrim = parent->findChild<QWidget*>(u"lightboxScrim"_s);
    ASSERT_TRUE(scrim);
    EXPECT_TRUE(scrim->isVisibleTo(parent.get()));
    EXPECT_EQ(scrim->geometry(), parent->rect()) << "the whole window, following its size";
    const QImage shot = parent->grab().toImage();
    // The centre pixel is opaque and differs from the window colour: the scrim dims rather than
    // clears.
    EXPECT_EQ(shot.pixelColor(600, 400).alpha(), 255);
    EXPECT_NE(shot.pixelColor(600, 400), parent->palette().window().color()) << "dimmed";
    box->close();
    // Runs the deferred deletions, which the test's own loop would not, so the scrim is gone by
    // the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(parent->findChild<QWidget*>(u"lightboxScrim"_s)) << "gone with the lightbox";
}

TEST_F(ClipLightboxViewTest, AnEditEndingAfterTheCloseStillShowsItsToast)
{
    // The POST answer is held back 400 ms, so the keep is still under way when Escape closes the
    // box.
    ScriptedHttp::ScriptedServer::Answer slow = ScriptedHttp::ScriptedServer::Answer::withStatus(200);
    slow.delay = std::chrono::milliseconds(400);
    server->on(u"POST"_s, u"/api/clips/F1"_s, slow);
    ClipLightboxView* box = open(0);
    QPointer<ClipLightboxView> guard(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QTest::keyClick(box, Qt::Key_K);
    QTest::keyClick(box, Qt::Key_Escape); // Escape works while busy
    EXPECT_FALSE(box->isVisible());
    // The tests run inside the application's loop, which alone would carry out the deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The guard shows the lightbox was deleted before the edit ended, yet the store still sets the
    // toast.
    ASSERT_FALSE(guard);
    ASSERT_TRUE(waitUntil([&] { return !store->toastText().isEmpty(); }));
    EXPECT_EQ(store->toastText(), u"Kept — it's your clip now"_s);
    EXPECT_EQ(reportedIndex, std::nullopt) << "no lightbox index moved";
}

// Signed out with the lightbox still up: a keep or toss is not sent with the old credentials, whether pressed after
// the sign-out or under way when it came (the clip file read, the write not yet sent), and says that it failed.
TEST_F(ClipLightboxViewTest, AKeepOrTossAfterSignOutSaysItFailedAndSendsNothing)
{
    const struct {
        const char* name;
        Qt::Key key;
        bool underWay;
        QString toast;
    } cases[] = {{"keep after", Qt::Key_K, false, u"Keep failed"_s},
                 {"toss under way", Qt::Key_X, true, u"Toss failed"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store and lightbox, so a toast or held request from one case does
        // not reach the next.
        store = std::make_unique<ClipsBrowserStore>(client());
        runTask(store->load());
        ClipLightboxView* box = open(0);
        const auto asked = [this] { return server->requests(u"GET"_s, u"/flights/F1/clips.json"_s).size(); };
        const qsizetype before = asked();
        // Every read of the clip file is held until released, which lets the under-way case sign
        // out between the read and the write.
        server->on(u"GET"_s, u"/flights/F1/clips.json"_s, [this](const ScriptedHttp::ScriptedServer::Request& r) {
            ScriptedHttp::ScriptedServer::Answer held = library->handle(r);
            held.hold = true;
            return held;
        });
        // Under way: the key starts the edit, the test waits until its file read is held, then
        // signs out and lets the read finish.
        if (c.underWay) {
            QTest::keyClick(box, c.key);
            ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
            store->client()->endSession();
            server->releaseAll();
        } else {
            store->client()->endSession();
            QTest::keyClick(box, c.key);
        }
        ASSERT_TRUE(settled(box));
        EXPECT_EQ(store->toastText(), c.toast);
        EXPECT_EQ(clipId(box), u"s1"_s);
        EXPECT_TRUE(shown(box, u"keep"_s));
        // One held read in the under-way case, none when the sign-out came first; in neither case
        // is a POST sent.
        EXPECT_EQ(asked() - before, c.underWay ? 1 : 0);
        EXPECT_TRUE(server->requests(u"POST"_s, u"/api/clips/F1"_s).isEmpty());
    }
}

TEST_F(ClipLightboxViewTest, PlayAllAdvancesAndClosesAfterTheLast)
{
    // Play-all from s4 (13 s to 16 s), the fourth of five shown clips.
    ClipLightboxView* box = open(3, {}, true);
    EXPECT_TRUE(text(box, u"infoLine"_s).endsWith(u" · 4/5"_s));
    player->completeSeek();
    // A tick at 16.5 s passes s4's end, so play-all moves on to m1 at index 4.
    box->engine()->tick(16.5);
    EXPECT_EQ(box->index(), 4);
    player->completeSeek();
    QApplication::processEvents();
    // A tick at 19.5 s passes m1's end of 19 s, the last clip, and the lightbox closes.
    box->engine()->tick(19.5);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(ClipLightboxViewTest, AVideoTheLibraryRefusesSaysSoOverThePlayerAndInTheStrip)
{
    // A 403 for the proxy must show the failure over the picture and in the strip, with the close
    // button still reachable.
    server->on(u"GET"_s, u"/flights/F1/proxy.mp4"_s, ScriptedHttp::ScriptedServer::Answer::withStatus(403));
    parent = std::make_unique<QWidget>();
    ClipLightboxView::Host host;
    host.shownClips = [this] { return store->all(); };
    host.playAll = [] { return false; };
    // No player is passed, so the lightbox uses its real one on the real proxy request.
    auto* box = new ClipLightboxView(*store, host, 0, parent.get()); // on libmpv
    box->setAttribute(Qt::WA_DontShowOnScreen);
    box->resize(ClipLightboxView::minimumSheetSize);
    box->show();

    auto* failure = box->findChild<VideoFailureOverlay*>();
    ASSERT_NE(failure, nullptr);
    ASSERT_TRUE(waitUntil([&] { return failure->isVisibleTo(box); }, std::chrono::seconds(20)));
    EXPECT_EQ(failure->headlineLabel()->text(), u"This video could not be read."_s);
    EXPECT_EQ(failure->reasonLabel()->text(), u"The library refused to send it."_s);
    EXPECT_FALSE(box->findChild<VideoView*>()->isVisibleTo(box));
    EXPECT_TRUE(box->findChild<QWidget*>(u"closeButton"_s)->isVisibleTo(box)) << "the way out stays";

    ClipFilmstripView* strip = box->filmstrip();
    ASSERT_TRUE(waitUntil([&] { return !strip->failureText().isEmpty(); }, std::chrono::seconds(20)));
    // The strip's single line joins the overlay's headline and reason with a space.
    EXPECT_EQ(strip->failureText(), u"This video could not be read. The library refused to send it."_s);
    EXPECT_TRUE(strip->frames().isEmpty());
}

// While the library holds the video back, the lightbox says so over its picture and in its strip within two seconds,
// in place of a black picture, and shows the clip once its bytes come.
TEST_F(ClipLightboxViewTest, AVideoTheLibraryHoldsBackIsWaitedForOverThePlayerAndInTheStrip)
{
    holdProxy();
    parent = std::make_unique<QWidget>();
    ClipLightboxView::Host host;
    host.shownClips = [this] { return store->all(); };
    host.playAll = [] { return false; };
    auto* box = new ClipLightboxView(*store, host, 0, parent.get()); // on libmpv
    box->setAttribute(Qt::WA_DontShowOnScreen);
    box->resize(ClipLightboxView::minimumSheetSize);
    box->show();
    // Waits until the server holds at least two requests before starting the two-second clock.
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() >= 2; }, std::chrono::seconds(10)));
    QElapsedTimer clock;
    clock.start();
    auto* view = box->findChild<VideoView*>();
    QLabel* note = view->waitingNote();
    ClipFilmstripView* strip = box->filmstrip();
    ASSERT_TRUE(waitUntil([&] { return note->isVisibleTo(box) && strip->isWaiting(); }, std::chrono::seconds(5)));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(note->text(), u"Waiting for the video…"_s);

    releaseProxy();
    // After release, playback must pass 0.3 s into the clip before the waiting notes are checked
    // to be gone.
    ASSERT_TRUE(waitUntil([&] { return box->engine()->current() > box->currentClip()->start + 0.3; },
                          std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return !note->isVisibleTo(box) && !strip->isWaiting(); }));
    EXPECT_TRUE(view->isVisibleTo(box));
    EXPECT_FALSE(box->findChild<VideoFailureOverlay*>()->isVisibleTo(box));
}

// A clip whose video cannot be read has played none of it, wherever the player last stood: its readout starts at
// 0:00 (never "0:03 / 0:03"), and follows playback again once a video opens.
TEST_F(ClipLightboxViewTest, AFailedClipDoesNotReadAsPlayed)
{
    ClipLightboxView* box = open(1); // "Reveal", 0:05–0:08 of F1
    // 7.9 s is 2.9 s into Reveal (5 s to 8 s), so the readout reads 0:02.
    player->setTime(7.9);
    box->engine()->tick(7.9);
    ASSERT_TRUE(text(box, u"readout"_s).startsWith(u"0:02 / 0:03"_s)) << text(box, u"readout"_s).toStdString();

    // After the failure the readout drops to 0:00, and the tick just after at the old time keeps
    // it there.
    player->fail(ByteReader::Failure::of(ByteReader::Failure::Kind::Status, 403));
    EXPECT_TRUE(text(box, u"readout"_s).startsWith(u"0:00 / 0:03"_s)) << text(box, u"readout"_s).toStdString();
    box->engine()->tick(player->currentTime()); // the player's clock still stands where it stood
    EXPECT_TRUE(text(box, u"readout"_s).startsWith(u"0:00 / 0:03"_s)) << text(box, u"readout"_s).toStdString();

    // With a duration set and time at 6.1 s, 1.1 s into the clip, the readout follows playback
    // again at 0:01.
    player->setDuration(30);
    player->setTime(6.1);
    box->engine()->tick(6.1);
    EXPECT_TRUE(text(box, u"readout"_s).startsWith(u"0:01 / 0:03"_s)) << text(box, u"readout"_s).toStdString();
}

TEST_F(ClipLightboxViewTest, Screenshots)
{
    struct Shot {
        const char* name;
        int index;
        std::optional<ClipRange> draft;
    };
    // Three shots, each in the light and dark theme: a suggestion, the pilot's own clip, and s2
    // being trimmed from 3.6 s.
    for (const Shot& shot : {Shot{"lightbox-suggested", 0, {}}, Shot{"lightbox-own", 4, {}},
                             Shot{"lightbox-trimming", 1, ClipRange{3.6, 8}}}) {
        for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
            parent = std::make_unique<QWidget>();
            // Each lightbox gets a new parent carrying the theme, so it paints in that theme.
            Theme::set(parent.get(), *theme);
            ClipLightboxView::Host host;
            host.shownClips = [this] { return store->all(); };
            host.playAll = [] { return false; };
            auto* box = new ClipLightboxView(*store, host, shot.index, parent.get());
            box->setAttribute(Qt::WA_DontShowOnScreen);
            box->resize(ClipLightboxView::minimumSheetSize);
            box->show();
            ClipFilmstripView* strip = box->filmstrip();
            // The shot waits for every frame the strip's current size calls for, and for the
            // track, before it is taken.
            const int n = FilmstripGeometry::frameCount(strip->width(), strip->height());
            ASSERT_TRUE(waitUntil([&] { return strip->frames().size() == n && !box->track().isEmpty(); },
                                  std::chrono::seconds(30)));
            if (shot.draft)
                strip->setDraft(shot.draft);
            // Waits up to three seconds for playback past half a second; the result is not
            // checked, so a slow start still yields a shot.
            waitUntil([&] { return box->engine()->current() > box->currentClip()->start + 0.5; },
                      std::chrono::seconds(3));
            TestSupport::saveScreenshot(u"clips"_s, QString::fromLatin1(shot.name), *box, *theme,
                                        ClipLightboxView::minimumSheetSize);
            // The lightbox is deleted before the next round replaces its parent.
            delete box;
        }
    }
}

} // namespace
