#include "player/FlightPlayerView.h"
#include "AccessibleEvents.h"
#include "FakePlayer.h"
#include "RealDialogs.h"
#include "RealMenus.h"
#include "Screenshots.h"
#include "StandinTestSupport.h"
#include "TabWalk.h"
#include "core/Defaults.h"
#include "core/NotificationHub.h"
#include "kit/ThemedRoot.h"
#include "kit/ToastView.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoControls.h"
#include "platform/VideoView.h"
#include "player/ClipCard.h"
#include "player/ClipNameCard.h"
#include "player/ClipStrip.h"
#include "player/FlightMapView.h"
#include "player/FlightTimelineView.h"
#include "player/JogBarView.h"
#include "player/MarkControls.h"
#include "player/NavHeader.h"
#include "player/PlayerFailurePanel.h"
#include "player/PlayerMarks.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::FakePlayer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString flightId = u"DJI_20240601101500_0001_D"_s;

// Leaves the application without an active window as the widget hides.
class InactiveWhenHidden : public QObject {
public:
    explicit InactiveWhenHidden(QWidget* widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            QApplication::setActiveWindow(nullptr);
        return false;
    }
};

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++count;
        return false;
    }
};

class PlayerScreen : public StandinTest::StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        addFlight(flightId);
        defaults = std::make_unique<Defaults>(scratch() + u"/Altivarden.conf"_s);
        units = std::make_unique<UnitsPref>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
    }

    Flight flight()
    {
        const Manifest manifest = runTask(client()->fetchManifest());
        for (const Flight& f : manifest.flights)
            if (f.id == flightId)
                return f;
        ADD_FAILURE() << "the stand-in does not list the flight";
        return {};
    }

    FlightPlayerOptions options()
    {
        FlightPlayerOptions o;
        o.close = [this] { ++closes; };
        o.makePlayer = [this] {
            auto fake = std::make_unique<FakePlayer>();
            player = fake.get();
            return fake;
        };
        o.context.units = units.get();
        o.context.quality = quality.get();
        o.context.toastDelay = std::chrono::seconds(60);
        o.rendering = VideoView::Rendering::Software;
        o.tiles = &tiles;
        o.tileSource = TileSource{u"http://127.0.0.1:9/"_s, {}};
        o.makeTheater = [this](const QString& id, std::shared_ptr<const APIClient>, std::function<void()> close) {
            theaterIds << id;
            closeTheater = std::move(close);
            return new QLabel(u"theater"_s);
        };
        return o;
    }

    // The screen at that size, shown in an active window, with its flight loaded.
    std::unique_ptr<FlightPlayerView> open(QSize size)
    {
        auto view = std::make_unique<FlightPlayerView>(flight(), client(), options());
        ThemedRoot::apply(view.get(), Theme::dark());
        QSignalSpy loaded(&view->model(), &PlayerModel::loadFinished);
        view->resize(size);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EXPECT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
        return view;
    }

    // Marks a range from `in` to `out` the way the pilot does, with the keys.
    void markRange(FlightPlayerView& view, double in, double out)
    {
        player->setTime(in);
        QTest::keyClick(&view, Qt::Key_I);
        player->setTime(out);
        QTest::keyClick(&view, Qt::Key_O);
    }

    QList<Clip> storedClips() { return runTask(client()->fetchClips(flightId)); }

    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<PlaybackQuality> quality;
    TileLoader tiles{QString()};
    FakePlayer* player = nullptr;
    int closes = 0;
    QStringList theaterIds;
    std::function<void()> closeTheater;
};

// The header shows the flight's date in the short form the cards use: no seconds, also in the C locale.
TEST_F(PlayerScreen, HeaderDateHasNoSeconds)
{
    ASSERT_EQ(QLocale().language(), QLocale::C) << "tests pin the C locale";
    Flight dated = flight();
    dated.date = u"2024-06-01T10:15:42"_s;
    FlightPlayerView view(dated, client(), options());
    EXPECT_EQ(view.header()->title(), u"1 Jun 2024, 10:15"_s);
}

TEST_F(PlayerScreen, LayoutFollowsTheWindowAndTheRange)
{
    const auto view = open(QSize(900, 1000));
    ASSERT_TRUE(view->map()) << "made once the track has loaded";
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::stacked);
    // 0.42 × H (under (W − 32) × 9 / 16): the sections under the video scroll rather than squeeze it.
    const QRect panel = view->videoPanel()->geometry();
    EXPECT_EQ(panel, QRect(16, 76, 868, 420));
    EXPECT_TRUE(view->mapPanel()->isVisible());
    EXPECT_TRUE(view->timeline()->isVisible());
    EXPECT_TRUE(view->header()->theaterButton()->isVisible());
    EXPECT_FALSE(view->nameCard()->isVisible());

    VideoView* video = view->videoView();
    view->resize(1200, 800);
    QApplication::processEvents();
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::sideBySide);
    // 0.5 × H; the marks card is its designed 84 high in both themes, as no shadow takes room in it.
    for (const Theme& theme : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(theme.isDark ? "dark" : "light");
        ThemedRoot::apply(view.get(), theme);
        QApplication::processEvents();
        EXPECT_EQ(view->videoPanel()->geometry(), QRect(16, 76, 756, 400));
        EXPECT_EQ(view->marksRow()->geometry(), QRect(16, 76 + 400 + 12, 756, 84));
        EXPECT_LE(view->clipStrip()->geometry().bottom(), 800);
    }

    markRange(*view, 4, 9);
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::range);
    EXPECT_TRUE(view->nameCard()->isVisible());
    EXPECT_FALSE(view->marksRow()->isVisible());
    EXPECT_FALSE(view->clipStrip()->isVisible());
    EXPECT_FALSE(view->header()->theaterButton()->isVisible()) << "no 3D button in range mode";
    EXPECT_EQ(view->header()->subtitle(), u"New clip · 0:05.0"_s);
    EXPECT_EQ(view->rangeTimeline()->values().subtitle, u"0:04.0 – 0:09.0"_s);
    EXPECT_EQ(view->rangeChips()->clip()->value(), u"0:05.0"_s);
    EXPECT_EQ(view->videoView(), video) << "one video view in every layout";
    EXPECT_EQ(video->window(), view.get());
    view->showTheaterSheet();
    EXPECT_TRUE(theaterIds.isEmpty());
}

TEST_F(PlayerScreen, TheTimelineAndTheMarksStayWholeInTallWindowsAndAtTheMinimumSize)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, u"Climb"_s, true, u"climb"_s}}));
    // The least window of each layout: the side-by-side one as wide as its two columns need.
    const auto probe = open(QSize(1200, 800));
    ASSERT_TRUE(waitUntil([&] { return probe->clipStrip()->cards().size() == 2; }));
    const int sideBySideHeight = probe->minimumSizeHint().height();
    probe->resize(900, 1000);
    const QSize stacked = probe->minimumSizeHint();
    probe->hide();
    const QSize sizes[] = {{900, 1000}, stacked, {1000, sideBySideHeight}, {1600, 1000}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const auto view = open(size);
        ASSERT_TRUE(waitUntil([&] { return view->clipStrip()->cards().size() == 2; }));
        QApplication::processEvents();
        const FlightTimelineView* timeline = view->timeline();
        ASSERT_TRUE(timeline->isVisible());
        EXPECT_GE(timeline->plot()->height(), 110) << "the altitude plot";
        ASSERT_TRUE(timeline->jogBar()->isVisible());
        EXPECT_GE(timeline->jogBar()->height(), timeline->jogBar()->minimumSizeHint().height())
            << "the jog bar, 80 high under its read-outs";
        EXPECT_GE(timeline->height(), timeline->minimumSizeHint().height()) << "the statistics row is not cut";
        // A stacked window too low for every section scrolls the part under the video to show the strip.
        QScrollBar* scroll = view->bodyScrollBar();
        scroll->setValue(scroll->maximum());
        const QRect strip(view->clipStrip()->mapTo(view.get(), QPoint(0, 0)), view->clipStrip()->size());
        EXPECT_LE(strip.bottom(), size.height()) << "the strip stays in the window";
        if (view->layoutKind() == PlayerLayout::Kind::stacked) {
            // 0.42 of the height, or in a low window less, down to its least.
            EXPECT_LE(view->videoPanel()->height(),
                      std::ceil(std::min(0.42 * size.height(), (size.width() - 32) * 9 / 16.0)));
            EXPECT_GE(view->videoPanel()->height(), 180);
        }
        const MarksRow* marks = view->marksRow();
        const QWidget* parts[] = {marks->inButton(), marks->outButton(), marks->chips()->in(), marks->chips()->clip(),
                                  marks->chips()->out()};
        for (const QWidget* part : parts) {
            SCOPED_TRACE(part->objectName().toStdString());
            EXPECT_GE(part->width(), part->sizeHint().width()) << "the marks row shows it whole";
        }
    }
}

// In a window that takes its least size from the screen, as the main window does, the least follows the layout in
// use: 900 × 1000 is stacked, and the same window made wider than high is side by side and wider. Stacked, the
// window may be much lower than its sections: a 900-wide window fits a 1000-point screen with its title bar, and
// the part under the video scrolls.
TEST_F(PlayerScreen, AWindowTallerThanWideKeepsItsWidthAndIsStacked)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, u"Climb"_s, true, u"climb"_s}}));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new FlightPlayerView(flight(), client(), options());
    layout->addWidget(view);
    ThemedRoot::apply(&window, Theme::dark());
    QSignalSpy loaded(&view->model(), &PlayerModel::loadFinished);
    window.resize(900, 1000);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0 && view->map() && view->clipStrip()->cards().size() == 2; }));
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(900, 1000));
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::stacked);
    EXPECT_GE(view->timeline()->plot()->height(), 110);
    EXPECT_GE(view->timeline()->jogBar()->height(), 80);
    EXPECT_EQ(view->videoPanel()->height(), 420) << "0.42 × H: the sections under it scroll";
    EXPECT_TRUE(view->bodyScrollBar()->isVisible());

    const int least = window.minimumSizeHint().height();
    EXPECT_LE(least, 900) << "room for a title bar and a panel on a 1000-point screen";
    window.resize(900, least);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(900, least));
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::stacked);
    EXPECT_GE(view->videoPanel()->height(), 180) << "the video gives way down to its least";
    EXPECT_GE(view->timeline()->plot()->height(), 110);
    EXPECT_GE(view->timeline()->jogBar()->height(), 80);
    EXPECT_GE(view->body()->height(), view->clipStrip()->height()) << "the clip strip can be seen whole";
    QScrollBar* scroll = view->bodyScrollBar();
    ASSERT_TRUE(scroll->isVisible());
    // Tab to a clip card brings it into view; the wheel scrolls back up.
    ClipCard* card = view->clipStrip()->cards().first();
    card->setFocus(Qt::TabFocusReason);
    const QRect shown(card->mapTo(view->body(), QPoint(0, 0)), card->size());
    EXPECT_TRUE(view->body()->rect().contains(shown)) << "the card under the fold scrolled into view";
    EXPECT_GT(scroll->value(), 0);
    // In the margin beside the sections, whatever the scroll has brought there.
    const QPoint over(4, view->body()->height() / 2);
    QWheelEvent wheel(over, view->body()->mapToGlobal(over), QPoint(), QPoint(0, 120 * 20), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A turn scrolls a page at most: a few turns.
    for (int turn = 0; turn < 4; ++turn)
        QApplication::sendEvent(view->body(), &wheel);
    EXPECT_EQ(scroll->value(), 0);
    // 12 under the video, to the point: the video's height need not be a whole number of points.
    EXPECT_NEAR(view->marksRow()->mapTo(view, QPoint(0, 0)).y(), view->videoPanel()->geometry().bottom() + 1 + 12, 1);

    // Made wide enough for two columns, then lower than wide: side by side, as low as that layout allows.
    window.resize(1000, 1000);
    QApplication::processEvents();
    window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1000, 700));
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::sideBySide);
    EXPECT_LT(window.minimumHeight(), 700);
    EXPECT_FALSE(scroll->isVisible());
}

TEST_F(PlayerScreen, HiddenKeysMarkOnlyInMarkingModeAndLeaveTheNameFieldItsLetters)
{
    const auto view = open(QSize(1200, 800));
    TestSupport::AccessibleEvents events;
    player->setTime(3);
    QTest::keyClick(view.get(), Qt::Key_O);
    EXPECT_FALSE(view->model().markOut().has_value()) << "no out mark without an in mark";
    EXPECT_FALSE(view->markOutShortcut()->isEnabled());

    player->setTime(5);
    // A held key repeats: only its first press marks.
    qt_sendShortcutOverrideEvent(view.get(), 0, Qt::Key_I, Qt::NoModifier, u"i"_s, true);
    EXPECT_FALSE(view->model().markIn().has_value()) << "an auto-repeated key is ignored";
    QTest::keyClick(view.get(), Qt::Key_I);
    EXPECT_EQ(view->model().markIn(), 5.0);
    EXPECT_TRUE(view->markOutShortcut()->isEnabled());
    EXPECT_TRUE(view->marksRow()->outButton()->isEnabled());

    player->setTime(11.5);
    QTest::keyClick(view.get(), Qt::Key_O);
    EXPECT_EQ(view->model().markOut(), 11.5);
    EXPECT_FALSE(player->isPlaying()) << "the out mark pauses";
    ClipNameField* field = view->nameCard()->field();
    EXPECT_TRUE(field->hasFocus()) << "the name field takes the keys at once";
    // Each mark is said where it went; the field says what it is for.
    EXPECT_EQ(events.announced, (QStringList{u"In at 0:05"_s, u"Out at 0:11"_s}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), u"Clip name"_s);

    QTest::keyClicks(QApplication::focusWidget(), u"io"_s);
    EXPECT_EQ(field->text(), u"io"_s);
    EXPECT_EQ(view->model().markIn(), 5.0);
    EXPECT_EQ(view->model().markOut(), 11.5);
}

TEST_F(PlayerScreen, NamedRangeIsSavedOnceAndThereAfterReopening)
{
    {
        const auto view = open(QSize(1200, 800));
        markRange(*view, 2, 8.25);
        ClipNameField* field = view->nameCard()->field();
        QTest::keyClicks(field, u"  Lake pass "_s);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(field->text().isEmpty()) << "emptied as the save starts";
        QTest::keyClick(field, Qt::Key_Return); // a second Return finds no range
        view->saveNamedClip();
        EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::sideBySide);
        EXPECT_TRUE(player->isPlaying());
        ASSERT_TRUE(waitUntil([&] { return !view->model().busy(); }));
        EXPECT_EQ(view->toast()->message(), PlayerModel::savedToast);
    }
    const QList<Clip> stored = storedClips();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().label, u"Lake pass"_s);
    EXPECT_EQ(stored.first().start, 2);
    EXPECT_EQ(stored.first().end, 8.25);

    const auto again = open(QSize(1200, 800));
    ASSERT_TRUE(waitUntil([&] { return again->clipStrip()->cards().size() == 1; }));
    EXPECT_EQ(again->header()->pill()->countText(), u"Clips · 1"_s);
}

TEST_F(PlayerScreen, SaveAnsweringLateKeepsTheNameTypedForTheNextClip)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json("{}");
    held.hold = true;
    server->on(u"POST"_s, u"/api/clips/"_s + flightId, held);
    const auto view = open(QSize(1200, 800));
    markRange(*view, 1, 4);
    QTest::keyClicks(view->nameCard()->field(), u"first"_s);
    view->saveNamedClip();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));

    markRange(*view, 6, 9);
    ClipNameField* field = view->nameCard()->field();
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, u"second"_s);
    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !view->model().saving(); }));
    EXPECT_EQ(field->text(), u"second"_s);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(view->layoutKind(), PlayerLayout::Kind::range);
}

TEST_F(PlayerScreen, BackLeavesTheRangeFirstThenTheScreen)
{
    const auto view = open(QSize(1200, 800));
    using Discard = std::function<void(FlightPlayerView&)>;
    const Discard ways[] = {
        [](FlightPlayerView& v) { v.header()->backButton()->click(); },
        [](FlightPlayerView& v) { v.nameCard()->clearButton()->click(); },
    };
    for (const Discard& discard : ways) {
        markRange(*view, 3, 7);
        QTest::keyClicks(view->nameCard()->field(), u"dropped"_s);
        discard(*view);
        EXPECT_FALSE(view->model().markIn().has_value());
        EXPECT_FALSE(view->model().markOut().has_value());
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(view->nameCard()->field()->text().isEmpty());
        EXPECT_EQ(closes, 0) << "the screen stays";
    }
    view->header()->backButton()->click();
    EXPECT_EQ(closes, 1);
}

// A flight deleted while a range is marked: the page that says so names the flight, not the clip that can no
// longer be made.
TEST_F(PlayerScreen, TheGonePageKeepsNoClipInItsSubtitle)
{
    const auto view = open(QSize(1200, 800));
    const QString named = view->header()->subtitle();
    markRange(*view, 3, 6.2);
    ASSERT_EQ(view->header()->subtitle(), u"New clip · 0:03.2"_s);
    NotificationHub::shared().postFlightDeleted(flightId);
    ASSERT_TRUE(waitUntil([&] { return view->failurePanel() && view->failurePanel()->isVisible(); }));
    EXPECT_EQ(view->failurePanel()->message()->text(), PlayerModel::goneText);
    EXPECT_EQ(view->header()->subtitle(), named);
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        ThemedRoot::apply(view.get(), *theme);
        QApplication::processEvents();
        ASSERT_TRUE(view->grab().save(TestSupport::screenshotPath(u"player"_s, u"screen-gone"_s, *theme)));
    }
}

TEST_F(PlayerScreen, HidingStopsAndShowingLoadsAgain)
{
    const auto view = open(QSize(1200, 800));
    EXPECT_TRUE(player->isPlaying());
    const int trackReads = server->requests(u"GET"_s, u"/flights/"_s + flightId + u"/flight.json"_s).size();
    view->hide();
    EXPECT_FALSE(player->isPlaying());
    player->setTime(13);
    EXPECT_NE(view->model().current(), 13) << "no time observer behind a hidden screen";

    QSignalSpy loaded(&view->model(), &PlayerModel::loadFinished);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(server->requests(u"GET"_s, u"/flights/"_s + flightId + u"/flight.json"_s).size(), trackReads + 1);
}

TEST_F(PlayerScreen, HidingDuringTheLoadDoesNotStartPlayback)
{
    ScriptedServer::Answer slow = ScriptedServer::Answer::json("{\"clips\":[]}");
    slow.hold = true;
    server->on(u"GET"_s, u"/flights/"_s + flightId + u"/clips.json"_s, slow);
    auto view = std::make_unique<FlightPlayerView>(flight(), client(), options());
    view->resize(1200, 800);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    view->hide();
    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !view->model().busy(); }));
    EXPECT_FALSE(player->isPlaying());
}

// A video that cannot be loaded is said so in place of the sections, once the flight's record has answered (it
// could still turn out to be gone), and the way back is offered; the keys mark nothing behind it.
TEST_F(PlayerScreen, AVideoThatCannotLoadSaysWhyAndOffersTheWayBack)
{
    server->on(u"GET"_s, u"/flights/"_s + flightId + u"/flight.json"_s, [this](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = true;
        return answer;
    });
    auto view = std::make_unique<FlightPlayerView>(flight(), client(), options());
    ThemedRoot::apply(view.get(), Theme::light());
    view->resize(900, 1000); // stacked: the sections would scroll
    view->show();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    player->fail(ByteReader::Failure::of(ByteReader::Failure::Kind::Status, 500));
    EXPECT_EQ(view->failurePanel(), nullptr) << "nothing said before the record answers";

    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->failurePanel() && view->failurePanel()->isVisible(); }));
    EXPECT_EQ(view->failurePanel()->message()->text(),
              u"This video could not be read. The library ran into a problem of its own."_s);
    // The keyboard is on Back, which a screen reader says with the failure.
    EXPECT_EQ(QApplication::focusWidget(), view->failurePanel()->backButton());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->failurePanel()->backButton())->text(QAccessible::Description),
              view->failurePanel()->message()->text());
    EXPECT_FALSE(view->model().gone());
    ASSERT_TRUE(waitUntil([&] { return !view->model().busy(); }));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_GE(view->failurePanel()->geometry().top(), view->header()->geometry().bottom()) << "the header stays";
    EXPECT_EQ(view->failurePanel()->geometry().bottom(), view->height() - 1);
    QTest::keyClick(view.get(), Qt::Key_I);
    EXPECT_FALSE(view->model().markIn().has_value());
    // Only the way back: the header counts no clips and offers no theater behind the message.
    EXPECT_FALSE(view->header()->pill()->isVisible());
    EXPECT_FALSE(view->header()->theaterButton()->isVisible());
    EXPECT_TRUE(view->header()->backButton()->isVisible());
    EXPECT_FALSE(view->bodyScrollBar()->isVisible()) << "no scroll bar over the message";
    // What lies under the panel stays hidden: shown and hidden again at every pass, it was told to screen readers
    // without end and kept the processor busy.
    EXPECT_FALSE(view->videoPanel()->isVisible());
    {
        ShowCounter shows(view->videoPanel());
        QTest::qWait(300);
        EXPECT_EQ(shows.count, 0);
    }
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        ThemedRoot::apply(view.get(), *theme);
        QApplication::processEvents();
        const QImage shot = view->grab().toImage();
        ASSERT_TRUE(shot.save(TestSupport::screenshotPath(u"player"_s, u"screen-video-failed"_s, *theme)));
        // The Back button is drawn as the player's buttons are: a capsule of the primary colour.
        const QAbstractButton* back = view->failurePanel()->backButton();
        const QRect at(back->mapTo(view.get(), QPoint(0, 0)), back->size());
        EXPECT_GE(at.width(), 120);
        EXPECT_EQ(shot.pixelColor(at.center().x(), at.top() + 4), theme->primary);
        EXPECT_EQ(shot.pixelColor(at.center().x(), at.bottom() - 4), theme->primary);
    }

    QTest::mouseClick(view->failurePanel()->backButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// When the whole library stalls, the flight's record may answer long after the video has failed: the failure is held
// back until then (the flight could still turn out to be gone), and meanwhile the view still says it waits, from the
// read's first quiet second until the failure is said.
TEST_F(PlayerScreen, AFailureHeldForTheRecordStillSaysItWaits)
{
    const auto held = [this](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = true;
        return answer;
    };
    for (const QString& file : {u"flight.json"_s, u"proxy.mp4"_s, u"proxy_480.mp4"_s})
        server->on(u"GET"_s, u"/flights/"_s + flightId + u'/' + file, held);
    RequestLimits limits;
    limits.readStall = std::chrono::milliseconds(2500);
    FlightPlayerOptions o = options();
    o.makePlayer = [] { return std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}); };
    auto view = std::make_unique<FlightPlayerView>(
        flight(), APIClient::make(server->baseUrl(), library->authorization(), limits), o);
    ThemedRoot::apply(view.get(), Theme::dark());
    view->resize(1200, 800);
    view->show();
    auto* waiting = view->videoView()->findChild<QLabel*>(u"waiting"_s);
    ASSERT_TRUE(waiting);
    const auto saysItWaits = [&] {
        return waiting->isVisibleTo(view.get()) && waiting->text() == VideoControls::waitingText();
    };
    EXPECT_TRUE(waitUntil(saysItWaits)) << "the read waits";

    const IPlayer& video = view->model().player();
    ASSERT_TRUE(waitUntil([&] { return video.failure().kind != ByteReader::Failure::Kind::None; }, 30s));
    QApplication::processEvents();
    EXPECT_EQ(video.failure().kind, ByteReader::Failure::Kind::Stalled);
    EXPECT_FALSE(video.isWaiting());
    EXPECT_EQ(view->failurePanel(), nullptr) << "nothing said before the record answers";
    EXPECT_TRUE(saysItWaits()) << "no black picture without words while the failure is held";

    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->failurePanel() && view->failurePanel()->isVisible(); }));
    EXPECT_EQ(view->failurePanel()->message()->text(),
              u"This video could not be read. The library took too long to answer."_s);
    EXPECT_FALSE(waiting->isVisibleTo(view.get())) << "the failure, once said, ends the wait";
}

// A screen reader hears the wait as its words show: once as each wait begins, and not again when the read's wait
// becomes a failure held back for the flight's record.
TEST_F(PlayerScreen, AWaitIsSaidAsItBeginsOnce)
{
    server->on(u"GET"_s, u"/flights/"_s + flightId + u"/flight.json"_s, [this](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = true;
        return answer;
    });
    auto view = std::make_unique<FlightPlayerView>(flight(), client(), options());
    ThemedRoot::apply(view.get(), Theme::light());
    view->resize(1200, 800);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    TestSupport::AccessibleEvents heard;
    const auto waits = [&] { return heard.announced.count(VideoControls::waitingText()); };

    player->setWaiting(true);
    ASSERT_TRUE(waitUntil([&] { return waits() == 1; }));
    player->setWaiting(false);
    QTest::qWait(50);
    player->setWaiting(true);
    ASSERT_TRUE(waitUntil([&] { return waits() == 2; })) << "a new wait";

    player->setWaiting(false);
    player->fail(ByteReader::Failure::of(ByteReader::Failure::Kind::Stalled));
    ASSERT_TRUE(view->model().failureHeld());
    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->failurePanel() && view->failurePanel()->isVisible(); }));
    QTest::qWait(50);
    EXPECT_EQ(waits(), 2) << heard.announced.join(u" | "_s).toStdString();
}

TEST_F(PlayerScreen, NewClipTileMarksInAtThePlayhead)
{
    const auto view = open(QSize(1200, 800));
    player->setTime(6.5);
    Q_EMIT view->clipStrip()->newClipRequested();
    EXPECT_EQ(view->model().markIn(), 6.5);
}

// A card chosen where the keyboard is (pressed as a screen reader or the platform's keys press it) plays its clip
// and says which, as the keyboard stays on it.
TEST_F(PlayerScreen, ACardChosenSaysWhichClipPlays)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, QString(), std::nullopt, std::nullopt}}));
    const auto view = open(QSize(1600, 1000));
    ClipStrip* strip = view->clipStrip();
    ASSERT_TRUE(waitUntil([&] { return strip->cards().size() == 2; }));
    TestSupport::AccessibleEvents heard;
    for (const auto& [index, said] : {std::pair{0, u"Playing Lake"_s}, std::pair{1, u"Playing Untitled"_s}}) {
        SCOPED_TRACE(said.toStdString());
        heard.clear();
        ClipCard* card = strip->cards().at(index);
        card->setFocus(Qt::TabFocusReason);
        QAccessible::queryAccessibleInterface(card)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(waitUntil([&] { return !heard.announced.isEmpty(); }));
        EXPECT_EQ(heard.announced, QStringList{said});
        EXPECT_EQ(QApplication::focusWidget(), card);
    }
}

// The open message box's button with that text, clicked; false when no such box is shown.
bool answerMessageBox(const QString& button)
{
    QMessageBox* box = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        return box != nullptr;
    });
    if (!box)
        return false;
    for (QAbstractButton* b : box->buttons())
        if (b->text() == button) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}

TEST_F(PlayerScreen, DeletingAClipThenKeepingASuggestionThroughTheMenus)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, u"Climb"_s, true, u"climb"_s}}));
    const auto view = open(QSize(1600, 1000));
    ClipStrip* strip = view->clipStrip();
    ASSERT_TRUE(waitUntil([&] { return strip->cards().size() == 2; }));
    const auto cardNamed = [&](const QString& label) -> ClipCard* {
        for (ClipCard* card : strip->cards())
            if (card->content().label == label)
                return card;
        return nullptr;
    };
    const auto menuOf = [&](const QString& label) -> QMenu* {
        ClipCard* card = cardNamed(label);
        return card ? TestSupport::clickForMenu(card->findChild<QAbstractButton*>(u"clipMenuButton"_s)) : nullptr;
    };

    QMenu* menu = menuOf(u"Lake"_s);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TestSupport::clickMenuItem(menu, u"Delete clip"_s));
    ASSERT_TRUE(answerMessageBox(u"Delete clip"_s));
    ASSERT_TRUE(waitUntil([&] { return strip->cards().size() == 1 && !view->model().busy(); }));

    menu = menuOf(u"Climb"_s);
    ASSERT_TRUE(menu);
    // The keep rebuilds the row at once. The menu that ran it must outlive its own click: one deleted inside
    // it damages memory some steps later.
    const QPointer<QMenu> chosen(menu);
    ASSERT_TRUE(TestSupport::clickMenuItem(menu, u"Keep — make it your clip"_s));
    EXPECT_TRUE(chosen) << "deleted inside its own action";
    ASSERT_TRUE(waitUntil([&] { return !view->model().busy(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->toast()->message(), PlayerModel::keptToast);
    const QList<Clip> stored = storedClips();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, u"c2"_s);
    EXPECT_FALSE(stored.first().isAuto.has_value()) << "the suggestion is the pilot's clip now";
    ASSERT_EQ(strip->cards().size(), 1);
    EXPECT_FALSE(strip->cards().first()->content().suggested);
}

// A key pressed on the keyboard: delivered to the window, which hands it to its shortcuts or its focus widget.
void pressKey(QWidget& view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(view.window()->windowHandle(), key, modifiers);
}

TEST_F(PlayerScreen, NoButtonTakesTheKeysSoSpaceNeverLeaves)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt}}));
    const auto view = open(QSize(1600, 1000));
    ASSERT_TRUE(waitUntil([&] { return view->clipStrip()->cards().size() == 1; }));
    using Step = std::function<void(FlightPlayerView&)>;
    const std::pair<const char*, Step> steps[] = {
        {"right after opening", [](FlightPlayerView&) {}},
        {"after clicking In", [](FlightPlayerView& v) { QTest::mouseClick(v.marksRow()->inButton(), Qt::LeftButton); }},
        {"after clicking a clip",
         [](FlightPlayerView& v) { QTest::mouseClick(v.clipStrip()->cards().first(), Qt::LeftButton); }},
    };
    player->setTime(7);
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step(*view);
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_FALSE(qobject_cast<const QAbstractButton*>(focus)) << focus->metaObject()->className();
        const std::optional<double> in = view->model().markIn();
        pressKey(*view, Qt::Key_Space);
        EXPECT_EQ(closes, 0) << "Space does not go back";
        EXPECT_EQ(view->model().markIn(), in) << "nor mark";
    }
}

// A pilot without a mouse reaches every control of the screen with Tab, sees where the focus is, presses what it
// rings with Return, opens a clip's menu with the Menu key or Shift+F10, and leaves with Escape; Space stays
// meaningless even on a ringed button.
TEST_F(PlayerScreen, TabReachesEveryControlWithItsRingAndEscapeGoesBack)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, u"Suggested"_s, true, u"climb"_s}}));
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        const int closed = closes;
        const auto view = open(QSize(1600, 1000));
        ThemedRoot::apply(view.get(), *theme);
        ASSERT_TRUE(waitUntil([&] { return view->clipStrip()->cards().size() == 2; }));
        player->setTime(3);
        pressKey(*view, Qt::Key_I); // Out takes the keys only once In is set

        const TestSupport::TabWalk walk = TestSupport::walkWithTab(view.get());
        EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
        EXPECT_EQ(walk.names(), (QStringList{u"backButton"_s,
                                             u"theaterButton"_s,
                                             u"playPause"_s,
                                             u"altitudeReadout"_s,
                                             u"speedReadout"_s,
                                             u"clockReadout"_s,
                                             u"markInButton"_s,
                                             u"markOutButton"_s,
                                             u"inChip"_s,
                                             u"clipChip"_s,
                                             u"outChip"_s,
                                             u"altitudePlot"_s,
                                             u"jogBar"_s,
                                             u"timelineStats"_s,
                                             u"hudInfoReadout"_s,
                                             u"recenterButton"_s,
                                             u"hudCoordinatesReadout"_s,
                                             u"clipCard"_s,
                                             u"clipMenuButton"_s,
                                             u"clipCard"_s,
                                             u"clipMenuButton"_s,
                                             u"newClipSlot"_s}));
        EXPECT_TRUE(walk.unringed().isEmpty()) << walk.unringed().join(u", "_s).toStdString();
        for (const TestSupport::TabStop& stop : walk.stops) {
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(stop.widget)->text(QAccessible::Name).isEmpty())
                << stop.name.toStdString() << " is a silent stop";
        }
        // A read-out the focus rests on reads the moment the reader asks, not the one it was reached at.
        QWidget* position = view->findChild<QWidget*>(u"altitudePlot"_s);
        position->setFocus(Qt::TabFocusReason);
        player->setTime(8);
        QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(position);
        EXPECT_TRUE(reading->state().focused);
        EXPECT_EQ(reading->valueInterface()->currentValue().toDouble(), 8.0);
        EXPECT_TRUE(reading->text(QAccessible::Value).startsWith(u"0:08 / "_s))
            << reading->text(QAccessible::Value).toStdString();

        QAbstractButton* back = view->header()->backButton();
        back->setFocus(Qt::TabFocusReason);
        pressKey(*view, Qt::Key_Space);
        EXPECT_EQ(closes, closed) << "Space means nothing, even on the ringed Back";

        ClipCard* card = view->clipStrip()->cards().first();
        card->setFocus(Qt::TabFocusReason);
        pressKey(*view, Qt::Key_Return);
        ASSERT_FALSE(player->seeks().isEmpty());
        EXPECT_EQ(player->seeks().last().target, 2.0) << "Return plays the ringed clip";
        player->completeSeek();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, card->rect().center(),
                                  card->mapToGlobal(card->rect().center()));
        QCoreApplication::sendEvent(card, &menuKey); // what the Menu key delivers
        QMenu* menu = TestSupport::openPopupMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->actions().first()->text(), u"Play clip"_s);
        menu->close();
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
        ASSERT_TRUE(TestSupport::activate(view.get())); // nothing hands the activation back offscreen
        card->setFocus(Qt::TabFocusReason);
        pressKey(*view, Qt::Key_F10, Qt::ShiftModifier);
        menu = TestSupport::openPopupMenu();
        ASSERT_TRUE(menu) << "Shift+F10 opens it too";
        menu->close();
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));

        // In range mode the name field takes the first Escape; no Escape throws the range or its name away, the
        // header's Back does. With nothing marked Escape goes back; with an In mark it leaves the mark alone.
        ASSERT_TRUE(TestSupport::activate(view.get()));
        markRange(*view, 3, 7);
        ASSERT_TRUE(view->nameCard()->field()->hasFocus());
        QTest::keyClicks(view->nameCard()->field(), u"Ridge"_s);
        pressKey(*view, Qt::Key_Escape);
        EXPECT_FALSE(view->nameCard()->field()->hasFocus());
        pressKey(*view, Qt::Key_Escape);
        pressKey(*view, Qt::Key_Escape);
        EXPECT_TRUE(view->model().hasRange());
        EXPECT_EQ(view->nameCard()->field()->text(), u"Ridge"_s);
        EXPECT_EQ(closes, closed);
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_FALSE(view->model().hasRange());
        view->clipStrip()->cards().first()->setFocus(Qt::TabFocusReason);
        pressKey(*view, Qt::Key_Escape);
        EXPECT_EQ(closes, closed + 1) << "Escape goes back to the gallery";
        player->setTime(4);
        pressKey(*view, Qt::Key_I);
        pressKey(*view, Qt::Key_Escape);
        EXPECT_EQ(closes, closed + 1);
        EXPECT_EQ(view->model().markIn(), 4.0) << "the In mark stays";
        back->setFocus(Qt::TabFocusReason);
        pressKey(*view, Qt::Key_Return);
        EXPECT_EQ(closes, closed + 2) << "Return on the ringed Back goes back";
    }
}

// The keyboard stays in the strip when its question deletes the clip it was on: the window, active again, gives it
// to the stop now in that place, never to a control far away.
TEST_F(PlayerScreen, AClipDeletedByItsMenuHandsTheKeyboardToTheOneInItsPlace)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, u"Climb"_s, std::nullopt, std::nullopt}}));
    const auto view = open(QSize(1600, 1000));
    ClipStrip* strip = view->clipStrip();
    ASSERT_TRUE(waitUntil([&] { return strip->cards().size() == 2; }));
    auto* disc = strip->cards().first()->findChild<QAbstractButton*>(u"clipMenuButton"_s);
    disc->setFocus(Qt::TabFocusReason);
    QMenu* menu = TestSupport::clickForMenu(disc);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TestSupport::clickMenuItem(menu, u"Delete clip"_s));
    QMessageBox* box = RealDialogs::waitForMessageBox();
    ASSERT_TRUE(box);
    // As under a window manager, no window is active from the question's end until the manager hands the
    // activation back: the application's focus is nowhere meanwhile.
    InactiveWhenHidden inactive(box);
    ASSERT_TRUE(RealDialogs::click(box, u"Delete clip"_s));
    ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    ASSERT_TRUE(waitUntil([&] { return strip->cards().size() == 1 && !view->model().busy(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    const QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->accessibleName(), u"Clip menu, Climb, 0:09 → 0:13"_s);
}

TEST_F(PlayerScreen, MarkingKeysWorkAfterAStripQuestionWasCancelled)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Lake"_s, std::nullopt, std::nullopt}}));
    const auto view = open(QSize(1600, 1000));
    ASSERT_TRUE(waitUntil([&] { return view->clipStrip()->cards().size() == 1; }));
    QMenu* menu =
        TestSupport::clickForMenu(view->clipStrip()->cards().first()->findChild<QAbstractButton*>(u"clipMenuButton"_s));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TestSupport::clickMenuItem(menu, u"Delete clip"_s));
    QMessageBox* box = RealDialogs::waitForMessageBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(RealDialogs::click(box, u"Cancel"_s));
    ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    // Without a window manager nothing hands the activation back once the question is gone, and the focus
    // stays on whatever child had it.
    QApplication::setActiveWindow(nullptr);

    player->setTime(4);
    pressKey(*view, Qt::Key_I);
    EXPECT_EQ(view->model().markIn(), 4.0);
    player->setTime(9);
    pressKey(*view, Qt::Key_O);
    EXPECT_EQ(view->model().markOut(), 9.0);
    ASSERT_EQ(view->clipStrip()->cards().size(), 1) << "cancelled, so kept";
}

TEST_F(PlayerScreen, TheaterOpensAsAWindowModalSheetOnce)
{
    const auto view = open(QSize(1200, 800));
    view->header()->theaterButton()->click();
    view->header()->theaterButton()->click();
    // The theater is made once the sheet has shown its loading state.
    ASSERT_TRUE(waitUntil([&] { return !theaterIds.isEmpty(); }));
    ASSERT_EQ(theaterIds, QStringList{flightId});
    QPointer<QDialog> sheet = view->theaterSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->width(), 1000);
    EXPECT_GE(sheet->height(), 640);
    EXPECT_TRUE(player->isPlaying()) << "the player plays on under the theater";
    closeTheater();
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "the sheet goes, and its theater with it";
}

// The pilot's pan sticks through the resizes that follow, also one made while the screen was still settling and
// after the screen was left and shown again; a map the pilot has not moved shows the whole track at every size.
TEST_F(PlayerScreen, APanStaysThroughResizesAndAnUntouchedMapKeepsTheWholeTrack)
{
    const auto view = open(QSize(1200, 800));
    FlightMapView* map = view->map();
    ASSERT_TRUE(map);
    const QList<MapGeometry::GeoCoordinate> track = [&] {
        QList<MapGeometry::GeoCoordinate> out;
        for (const PlayerModel::Coordinate& c : view->model().pathCoords())
            out.append({c.lat, c.lon});
        return out;
    }();
    const auto inside = [&] {
        const QRectF room = QRectF(map->rect()).adjusted(23, 23, -23, -23);
        return std::all_of(track.cbegin(), track.cend(),
                           [&](const auto& c) { return room.contains(map->toScreen(c)); });
    };
    for (const QSize size : {QSize(1200, 640), QSize(1400, 900), QSize(1000, 620), QSize(700, 900), QSize(480, 640)}) {
        SCOPED_TRACE(testing::Message() << "untouched at " << size.width() << "x" << size.height());
        view->resize(size);
        QApplication::processEvents();
        EXPECT_TRUE(inside()) << "the whole track, within the padding";
    }

    view->resize(1200, 800);
    QApplication::processEvents();
    const MapGeometry::GeoCoordinate fitted = map->centre();
    const QPoint from = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    QTest::mouseMove(map, from + QPoint(20, 10));
    QTest::mouseMove(map, from + QPoint(70, 40));
    QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(70, 40));
    const MapGeometry::GeoCoordinate panned = map->centre();
    ASSERT_NE(panned, fitted);
    const auto steps = {QSize(1000, 620), QSize(1400, 900), QSize(700, 900)};
    for (const QSize size : steps) {
        SCOPED_TRACE(testing::Message() << "panned at " << size.width() << "x" << size.height());
        view->resize(size);
        QApplication::processEvents();
        EXPECT_NEAR(map->centre().lat, panned.lat, 1e-9);
        EXPECT_NEAR(map->centre().lon, panned.lon, 1e-9);
    }
    // Left for another section and back: the screen loads again, and the map stays where the pilot put it.
    QSignalSpy loaded(&view->model(), &PlayerModel::loadFinished);
    view->hide();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    view->resize(1200, 700);
    QApplication::processEvents();
    EXPECT_NEAR(map->centre().lat, panned.lat, 1e-9);
    EXPECT_NEAR(map->centre().lon, panned.lon, 1e-9);
}

// In a window narrow enough to stack the sections, a wheel that scrolls them zooms the map once the map comes under
// the pointer. The range layout and the layout after it open the map afresh: fitted to the whole track.
// The stacked sections scroll under the wheel; the map that comes under the pointer meanwhile lets the turns go on
// scrolling them, and takes the wheel only once it has rested. The clip row likewise.
TEST_F(PlayerScreen, TheWheelScrollingTheStackedSectionsGoesOnOverTheMap)
{
    const auto view = open(QSize(700, 900));
    FlightMapView* map = view->map();
    ASSERT_TRUE(map);
    QScrollBar* scroll = view->bodyScrollBar();
    ASSERT_TRUE(scroll->isVisible()) << "stacked, the sections need more height than they have";
    auto* row = view->clipStrip()->findChild<QAbstractScrollArea*>(u"clipRow"_s);
    ASSERT_TRUE(row);
    const double zoom = map->zoom();
    quint64 clock = 100000; // the window system's, in ms
    // One turn down at the pilot's pace, `after` ms after the last, sent to `target` as the pointer finds it there.
    const auto turn = [&](QWidget* target, int after, int delta = -120) {
        clock += quint64(after);
        const QPointF at = QRectF(target->rect()).center();
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(clock);
        QApplication::sendEvent(target, &wheel);
    };
    turn(view->body(), 0);
    const int first = scroll->value();
    ASSERT_GT(first, 0) << "the sections scrolled";
    turn(map, 60);
    turn(map, 60);
    EXPECT_GT(scroll->value(), first) << "the sections went on scrolling";
    EXPECT_EQ(map->zoom(), zoom) << "the map passed the turns on";
    // Scrolled, the sections go out of sight at a seam apart from the video.
    const int videoFoot = view->videoPanel()->geometry().bottom();
    EXPECT_GT(view->body()->geometry().top(), videoFoot + 1);
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        ThemedRoot::apply(view.get(), *theme);
        QApplication::processEvents();
        ASSERT_TRUE(view->grab().save(TestSupport::screenshotPath(u"player"_s, u"screen-stacked-scrolled"_s, *theme)));
    }
    const int down = scroll->value();
    turn(row->viewport(), 60, 120);
    EXPECT_LT(scroll->value(), down) << "the clip row passed the turn up on too";

    turn(map, 1500);
    EXPECT_LT(map->zoom(), zoom) << "after a rest the map takes the wheel";
    const int rested = scroll->value();
    turn(map, 60);
    EXPECT_EQ(scroll->value(), rested);
}

TEST_F(PlayerScreen, TheRangeLayoutAndTheOneAfterItFitTheMapToTheTrack)
{
    for (const QSize size : {QSize(700, 900), QSize(760, 1000)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const auto view = open(size);
        FlightMapView* map = view->map();
        ASSERT_TRUE(map);
        QList<MapGeometry::GeoCoordinate> track;
        for (const PlayerModel::Coordinate& c : view->model().pathCoords())
            track.append({c.lat, c.lon});
        // Fitted, not only inside: within the padding, and reaching it on one side or the other.
        const auto fitted = [&] {
            const QRectF room = QRectF(map->rect()).adjusted(23, 23, -23, -23);
            QRectF bounds;
            for (const auto& c : track) {
                const QPointF at = map->toScreen(c);
                if (!room.contains(at))
                    return false;
                bounds = bounds.isNull() ? QRectF(at, QSizeF(0.001, 0.001)) : bounds.united(QRectF(at, QSizeF(1, 1)));
            }
            return bounds.width() > room.width() * 0.9 || bounds.height() > room.height() * 0.9;
        };
        ASSERT_TRUE(fitted()) << "fitted as it opened";
        const double zoom = map->zoom();

        // The pilot wheels the sections down, and once the wheel has rested, wheels the map out.
        ASSERT_TRUE(view->bodyScrollBar()->isVisible()) << "the sections scroll under the video";
        const QPoint over = map->rect().center();
        for (int turn = 0; turn < 3; ++turn) {
            QWheelEvent wheel(over, map->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(map, &wheel);
        }
        ASSERT_LT(map->zoom(), zoom - 0.5) << "the wheel zoomed the map";
        EXPECT_EQ(view->bodyScrollBar()->value(), 0) << "the map took the wheel";

        markRange(*view, 10, 14);
        QApplication::processEvents();
        ASSERT_TRUE(view->model().hasRange());
        EXPECT_TRUE(fitted()) << "fitted in the range layout";
        QTest::mouseClick(view->nameCard()->clearButton(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_FALSE(view->model().hasRange());
        EXPECT_TRUE(fitted()) << "fitted again once the range is gone";
        EXPECT_NEAR(map->zoom(), zoom, 1e-9);
    }
}

TEST_F(PlayerScreen, Screenshots)
{
    runTask(client()->saveClips(flightId, {Clip{u"c1"_s, 2, 5, u"Over the lake"_s, std::nullopt, std::nullopt},
                                           Clip{u"c2"_s, 9, 13, u"Suggested"_s, true, u"climb"_s},
                                           Clip{u"c3"_s, 14, 16, u"Ridge"_s, std::nullopt, std::nullopt},
                                           Clip{u"c4"_s, 17, 18.5, u""_s, std::nullopt, std::nullopt},
                                           Clip{u"c5"_s, 19, 20, u"Landing"_s, std::nullopt, std::nullopt}}));
    struct Shot {
        QString name;
        QSize size;
        bool range;
    };
    for (const Shot& shot :
         {Shot{u"marking-1200x800"_s, {1200, 800}, false}, Shot{u"marking-1600x1000"_s, {1600, 1000}, false},
          Shot{u"marking-900x1000"_s, {900, 1000}, false}, Shot{u"range"_s, {1200, 800}, true}}) {
        for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
            const auto view = open(shot.size);
            ThemedRoot::apply(view.get(), *theme);
            player->setTime(6);
            if (shot.range) {
                markRange(*view, 6, 12.4);
                QTest::keyClicks(view->nameCard()->field(), u"Lake pass"_s);
            }
            const QWidget* header = view->findChild<QWidget*>(u"clipStripHeader"_s);
            ASSERT_TRUE(waitUntil([&] { return header->height() == header->sizeHint().height(); }))
                << "the clip strip keeps room for its header in the new theme";
            QApplication::processEvents();
            const QString path = TestSupport::screenshotPath(u"player"_s, u"screen-"_s + shot.name, *theme);
            ASSERT_TRUE(view->grab().save(path));
        }
    }
}

} // namespace
