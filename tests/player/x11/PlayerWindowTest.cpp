#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "LibraryFolder.h"
#include "Screenshots.h"
#include "StandinTestSupport.h"
#include "SystemKeys.h"
#include "core/Defaults.h"
#include "kit/ThemedRoot.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "platform/MpvPlayer.h"
#include "player/FlightMapView.h"
#include "player/FlightPlayerView.h"
#include "player/FlightTimelineView.h"
#include "player/GlassChip.h"
#include "player/JogBarView.h"
#include "player/PlayerOverlays.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// As a desktop with a screen reader starts the application: Qt's bridge to the accessibility bus is on from the
// start. It connects once a test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

// The player in a real window, playing the flight's proxy from the stand-in library with the real player; keys
// come through the X server.
class PlayerWindow : public StandinTest::StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        defaults = std::make_unique<Defaults>(scratch() + u"/Altivarden.conf"_s);
        units = std::make_unique<UnitsPref>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
    }

    // A flight of `seconds` whose proxy has 30 frames a second, as the drones record.
    void addFlightOf(const QString& id, double seconds)
    {
        const QString dir = root() + u"/flights/"_s + id;
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(LibraryFolder::writeFile(dir + u"/flight.json"_s,
                                             StandinTest::flightRecord(u"Bled, Slovenia"_s, 46.36, 14.09, seconds)));
        TestSupport::VideoSpec spec;
        spec.duration = seconds;
        spec.rate = 30;
        ASSERT_FALSE(TestSupport::makeVideo(dir, u"proxy.mp4"_s, spec).isEmpty());
    }

    // The screen in an active window of that size and theme, playing.
    std::unique_ptr<FlightPlayerView> open(const QString& id, QSize size, const Theme& theme)
    {
        Flight flight;
        for (const Flight& f : runTask(client()->fetchManifest()).flights)
            if (f.id == id)
                flight = f;
        EXPECT_EQ(flight.id, id);
        FlightPlayerOptions options;
        options.makePlayer = [] { return std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}); };
        options.context.units = units.get();
        options.context.quality = quality.get();
        options.tileSource = TileSource{u"http://127.0.0.1:9/"_s, {}};
        auto view = std::make_unique<FlightPlayerView>(flight, client(), options);
        ThemedRoot::apply(view.get(), theme);
        view->resize(size);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EXPECT_TRUE(waitUntil([&] { return view->map() && view->model().current() > 0.5; }, std::chrono::seconds(60)))
            << "playback runs: " << view->model().player().errorMessage().toStdString();
        return view;
    }

    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<PlaybackQuality> quality;
};

// i, then o 1.6 s later: the range layout's map still shows the whole track, the marked stretch drawn over it, and
// is not zoomed in to the few metres the drone flew meanwhile.
TEST_F(PlayerWindow, AShortRangeMarkedWithTheKeysKeepsTheWholeTrackOnTheMap)
{
    if (!TestSupport::systemKeysAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    const QString id = u"DJI_20240601101500_0001_D"_s;
    addFlightOf(id, 20);
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        const auto view = open(id, QSize(1200, 800), *theme);
        FlightMapView* map = view->map();
        const qreal wholeZoom = map->camera().zoom;

        QProcess* keys = TestSupport::sendSystemKeys({u"i"_s, u"o"_s}, 1600, view.get());
        ASSERT_TRUE(waitUntil([&] { return view->model().hasRange(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(waitUntil([&] { return keys->state() == QProcess::NotRunning; }));
        QApplication::processEvents();
        // The range is the video played between the moments the two keys were handled: on a busy machine less than
        // the 1.6 s between the keys (0.77 s seen), but a stretch, not a frame or two.
        const double length = *view->model().markOut() - *view->model().markIn();
        EXPECT_GT(length, 0.3);
        EXPECT_LT(length, 4);
        ASSERT_TRUE(map->highlightLine().has_value()) << "the stretch is drawn";
        EXPECT_LE(map->camera().zoom, wholeZoom + 1) << "fitted to the whole track in the range layout's panel";
        const QRectF room = QRectF(map->rect()).adjusted(23, 23, -23, -23);
        for (const PlayerModel::Coordinate& c : view->model().pathCoords()) {
            const QPointF at = map->toScreen({c.lat, c.lon});
            ASSERT_TRUE(room.contains(at)) << "a track point at " << at.x() << "," << at.y() << " is off the map";
        }
        ASSERT_TRUE(view->grab().save(TestSupport::screenshotPath(u"player"_s, u"window-range-map"_s, *theme)));
    }
}

// At the end of the flight the control bar over the video, the clock chip and the jog bar read the same time: the
// seconds passed, though the last frame lies a thirtieth of a second before the end.
TEST_F(PlayerWindow, AtTheEndTheControlsTheClockChipAndTheJogBarAgree)
{
    const QString id = u"DJI_20240601101500_0002_D"_s;
    addFlightOf(id, 3);
    const auto view = open(id, QSize(1200, 800), Theme::dark());
    IPlayer& player = view->model().player();
    ASSERT_TRUE(waitUntil([&] { return player.isAtEnd(); }, std::chrono::seconds(30)));
    QApplication::processEvents();
    ASSERT_GT(player.currentTime(), 2.95) << "the last frame";
    ASSERT_LT(player.currentTime(), 3);

    const auto* elapsed = view->videoView()->findChild<QLabel*>(u"elapsed"_s);
    const auto* total = view->videoView()->findChild<QLabel*>(u"total"_s);
    ASSERT_TRUE(elapsed && total) << "the video's control bar";
    const auto* readouts = view->videoPanel()->findChild<VideoReadouts*>();
    ASSERT_TRUE(readouts);
    const auto [jogNow, jogTotal] = view->timeline()->jogBar()->timeTexts();
    EXPECT_EQ(elapsed->text(), u"0:02"_s);
    EXPECT_EQ(readouts->clockText()->text(), elapsed->text() + u" / "_s + total->text());
    EXPECT_EQ(jogNow, elapsed->text());
    EXPECT_EQ(jogTotal, u"/ "_s + total->text());
    ASSERT_TRUE(view->grab().save(TestSupport::screenshotPath(u"player"_s, u"window-at-end"_s, Theme::dark())));
}

// Pausing and seeking by keys, as a screen reader hears it over the accessibility bus: Tab reaches the play button,
// which Space and Return press, and what it did is said; the focused timeline takes the arrows and Home as a slider
// does, each move heard as its new value; the focused jog bar's arrows hold the shuttle a notch further until they
// bring it back.
using PlayerOnTheBus = PlayerWindow;

TEST_F(PlayerOnTheBus, ThePlayButtonTheTimelineAndTheJogBarTakeTheKeys)
{
    if (!TestSupport::systemKeysAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    const QString id = u"DJI_20240601101500_0003_D"_s;
    addFlightOf(id, 60);
    const auto view = open(id, QSize(1400, 900), Theme::light());
    PlayerModel& model = view->model();
    QObject owner;
    const auto keys = [&](const QStringList& names) {
        QProcess* process = TestSupport::sendSystemKeys(names, 80, &owner);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                         std::chrono::seconds(20));
    };
    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 24; ++i) {
            const QWidget* focus = QApplication::focusWidget();
            if (focus && focus->objectName() == name)
                return true;
            if (!keys({u"Tab"_s}))
                return false;
            // On a busy machine the key may still be on its way once xdotool has sent it.
            waitUntil([&] { return QApplication::focusWidget() != focus; }, std::chrono::seconds(2));
        }
        return false;
    };
    const auto heard = [&](const QString& state, const QString& role, const QString& name) {
        return waitUntil([&] { return bus.names(state, role).contains(name); }, std::chrono::seconds(20));
    };

    // The play button: a Tab stop, named by what it does; Space pauses, Return plays again.
    ASSERT_TRUE(tabTo(u"playPause"_s));
    ASSERT_TRUE(heard(u"focused"_s, u"push button"_s, u"Pause"_s))
        << bus.names(u"focused"_s, u"push button"_s).join(u" | "_s).toStdString();
    ASSERT_TRUE(keys({u"space"_s}));
    ASSERT_TRUE(waitUntil([&] { return !model.player().isPlaying(); }));
    ASSERT_TRUE(heard(u"showing"_s, u"notification"_s, u"Paused"_s));
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return model.player().isPlaying(); }));
    ASSERT_TRUE(heard(u"showing"_s, u"notification"_s, u"Playing"_s));

    // The timeline: Right seeks five seconds on, Home to the start; each move is the slider's new value.
    ASSERT_TRUE(tabTo(u"altitudePlot"_s));
    ASSERT_TRUE(heard(u"focused"_s, u"slider"_s, u"Timeline position"_s))
        << bus.names(u"focused"_s, u"slider"_s).join(u" | "_s).toStdString();
    const qsizetype valuesBefore = bus.names(u"accessible-value"_s, u"slider"_s).size();
    const double before = model.current();
    ASSERT_TRUE(keys({u"Right"_s}));
    ASSERT_TRUE(waitUntil([&] { return model.current() >= before + 4.5; })) << model.current() << " from " << before;
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"accessible-value"_s, u"slider"_s).size() > valuesBefore; }));
    ASSERT_TRUE(waitUntil([&] { return model.player().isPlaying(); })) << "playback goes on, as after a scrub";
    ASSERT_TRUE(keys({u"Home"_s}));
    ASSERT_TRUE(waitUntil([&] { return model.current() < 2; })) << model.current();

    // The jog bar: two notches down shuttle forwards at 1× until two notches up bring the knob back.
    ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(heard(u"focused"_s, u"slider"_s, u"Jog"_s))
        << bus.names(u"focused"_s, u"slider"_s).join(u" | "_s).toStdString();
    JogBarView* jog = view->timeline()->jogBar();
    const qsizetype jogValuesBefore = bus.names(u"accessible-value"_s, u"slider"_s).size();
    ASSERT_TRUE(keys({u"Down"_s, u"Down"_s}));
    ASSERT_TRUE(waitUntil([&] { return model.isJogging() && jog->displacement() == 0.5; }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(jog)->valueInterface()->currentValue().toDouble(), 1.0)
        << "the value is the shuttle's speed";
    const double shuttled = model.current();
    ASSERT_TRUE(waitUntil([&] { return model.current() > shuttled + 0.5; })) << "the shuttle runs while held";
    EXPECT_FALSE(model.player().isPlaying());
    ASSERT_TRUE(keys({u"Up"_s, u"Up"_s}));
    ASSERT_TRUE(waitUntil([&] { return !model.isJogging() && model.player().isPlaying(); }));
    EXPECT_EQ(jog->displacement(), 0);
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"accessible-value"_s, u"slider"_s).size() >= jogValuesBefore + 4; }))
        << "each notch is heard";
}

} // namespace
