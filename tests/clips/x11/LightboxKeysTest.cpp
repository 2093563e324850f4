#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "LibraryFolder.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "StandinTestSupport.h"
#include "SystemKeys.h"
#include "clips/ClipFilmstripView.h"
#include "clips/ClipLightboxView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/LightboxEngine.h"
#include "kit/ThemedRoot.h"
#include "platform/MpvPlayer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// As a desktop with a screen reader starts the application: Qt's bridge to the accessibility bus is on from the
// start, before the QApplication exists. It connects once a test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

// The lightbox on a real display, playing the flights' proxy videos from the stand-in library with the real
// player, and keys pressed through the X server as the pilot's keyboard sends them.
class LightboxKeys : public StandinTest::StandinFixture {
protected:
    void SetUp() override
    {
        if (!TestSupport::systemKeysAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"secret"_s;
        for (const QString& flight : {u"F1"_s, u"F2"_s, u"F3"_s})
            addFlight(flight, u"Bled, Slovenia"_s, true);
        start();
    }

    // One suggestion on each of three flights, so that the clip after a keep is another flight's video; a server
    // and a pool that know nothing of earlier runs.
    void seed()
    {
        const std::pair<QString, const char*> clips[] = {
            {u"F1"_s, R"({"clips":[{"id":"a","in":2,"out":6,"label":"Sharpest turn","auto":true,"why":"turn"},
                                   {"id":"a2","in":9,"out":13,"label":"Fastest pass","auto":true}]})"},
            {u"F2"_s, R"({"clips":[{"id":"b","in":3,"out":7,"label":"Highest point","auto":true,"why":"climb"}]})"},
            {u"F3"_s, R"({"clips":[{"id":"c","in":1,"out":5,"label":"Long pass","auto":true}]})"},
        };
        for (const auto& [flight, file] : clips)
            ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flight + u"/clips.json"_s, file));
        restart();
        store = std::make_unique<ClipsBrowserStore>(client());
        runTask(store->load());
        ASSERT_EQ(store->all().size(), 4);
    }

    // A video that opens slowly, as on a busy machine: each request for its proxy answers after `delay`.
    void slowVideo(const QString& flight, std::chrono::milliseconds delay)
    {
        server->on(u"GET"_s, u"/flights/"_s + flight + u"/proxy.mp4"_s,
                   [this, delay](const ScriptedServer::Request& r) {
                       ScriptedServer::Answer answer = library->handle(r);
                       answer.delay = delay;
                       return answer;
                   });
    }

    // The lightbox on the first suggestion, shown and active, once that clip's video plays.
    ClipLightboxView* open(const Theme& theme)
    {
        window = std::make_unique<QWidget>();
        ThemedRoot::apply(window.get(), theme);
        window->resize(1000, 760);
        window->show();
        ClipLightboxView::Host host;
        host.shownClips = [this] {
            QList<PoolClip> shown;
            for (const PoolClip& c : store->all())
                if (c.isAuto.value_or(false))
                    shown << c;
            std::sort(shown.begin(), shown.end(), [](const PoolClip& a, const PoolClip& b) {
                return std::pair(a.flightId, a.start) < std::pair(b.flightId, b.start);
            });
            return shown;
        };
        host.playAll = [] { return false; };
        auto* box = new ClipLightboxView(*store, host, 0, window.get(),
                                         std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->resize(ClipLightboxView::minimumSheetSize);
        box->show();
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        EXPECT_TRUE(playing(box, u"Sharpest turn"_s));
        return box;
    }

    // Whether the clip with that title is up and its video plays inside its range.
    static bool playing(ClipLightboxView* box, const QString& title)
    {
        return waitUntil(
            [&] {
                const ClipRange range = box->engine()->bounds;
                const double t = box->engine()->player()->currentTime();
                return box->findChild<QLabel*>(u"title"_s)->text() == title && !box->busy() &&
                       box->engine()->player()->isPlaying() && t > range.start + 0.2 && t < range.end;
            },
            std::chrono::seconds(30));
    }

    // What the lightbox shows, for a failure's message.
    static std::string state(ClipLightboxView* box)
    {
        const ClipRange range = box->engine()->bounds;
        return QStringLiteral("title %1, busy %2, playing %3, at %4 in %5-%6")
            .arg(box->findChild<QLabel*>(u"title"_s)->text())
            .arg(box->busy())
            .arg(box->engine()->player()->isPlaying())
            .arg(box->engine()->player()->currentTime())
            .arg(range.start)
            .arg(range.end)
            .toStdString();
    }

    static bool dimmed(ClipLightboxView* box)
    {
        const QWidget* panel = box->findChild<QWidget*>(u"infoPanel"_s);
        return !panel->isEnabled() && qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    }

    // The suggestions that the server still holds as suggestions, by flight.
    QStringList suggestedOnServer()
    {
        QStringList out;
        for (const QString& flight : {u"F1"_s, u"F2"_s, u"F3"_s})
            for (const Clip& c : runTask(client()->fetchClips(flight)))
                if (c.isAuto.value_or(false))
                    out << flight + u"/"_s + c.id;
        return out;
    }

    std::unique_ptr<ClipsBrowserStore> store;
    std::unique_ptr<QWidget> window;
};

// "k" pressed three times 50 ms apart keeps the clip on screen and nothing else: the next clip of the same flight
// is a seek away, the next flight's video opens slowly; either way the panel is busy until the clip moved to has
// played, and the keys pressed meanwhile decide nothing the pilot has not seen.
TEST_F(LightboxKeys, ARepeatedKeepKeepsOnlyTheClipOnScreen)
{
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        seed();
        slowVideo(u"F2"_s, std::chrono::milliseconds(1500));
        ClipLightboxView* box = open(*theme);
        QPointer<ClipLightboxView> alive(box);
        const auto keys = [&](const QStringList& names) {
            QProcess* process = TestSupport::sendSystemKeys(names, 50, box);
            return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                             std::chrono::seconds(20));
        };

        // The next clip of the same flight.
        ASSERT_TRUE(keys({u"k"_s, u"k"_s, u"k"_s}));
        ASSERT_TRUE(playing(box, u"Fastest pass"_s)) << state(box);
        EXPECT_EQ(suggestedOnServer(), (QStringList{u"F1/a2"_s, u"F2/b"_s, u"F3/c"_s}))
            << "only the clip on screen was kept";

        // The next flight's video: its keep is answered while the video is still on its way.
        QSignalSpy shown(box->engine(), &LightboxEngine::rangeShown);
        ASSERT_TRUE(keys({u"k"_s, u"k"_s, u"k"_s}));
        ASSERT_TRUE(waitUntil([&] { return box->currentClip()->flightId == u"F2"_s; }, std::chrono::seconds(20)));
        EXPECT_TRUE(shown.isEmpty()) << "the next video answers only after 1.5 s";
        EXPECT_TRUE(box->busy());
        EXPECT_TRUE(dimmed(box)) << "the panel shows that it is busy";
        QApplication::processEvents();
        ASSERT_TRUE(box->grab().save(TestSupport::screenshotPath(u"clips"_s, u"lightbox-busy"_s, *theme)));
        ASSERT_TRUE(playing(box, u"Highest point"_s));
        EXPECT_FALSE(dimmed(box));
        EXPECT_EQ(suggestedOnServer(), (QStringList{u"F2/b"_s, u"F3/c"_s}));

        // Now on screen, the clip is the pilot's to keep.
        ASSERT_TRUE(keys({u"k"_s}));
        ASSERT_TRUE(playing(box, u"Long pass"_s));
        EXPECT_EQ(suggestedOnServer(), (QStringList{u"F3/c"_s}));
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(alive);
    }
}

// The same lightbox as a screen reader hears it over the accessibility bus: Tab to Keep, Return, Right.
using LightboxOnTheBus = LightboxKeys;

TEST_F(LightboxOnTheBus, TabToKeepReturnAndRightAreHeardAsFocusAndAnnouncedClips)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    seed();
    ClipLightboxView* box = open(Theme::light());
    auto* keep = box->findChild<QAbstractButton*>(u"keep"_s);
    const auto keys = [&](const QStringList& names) {
        QProcess* process = TestSupport::sendSystemKeys(names, 50, box);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                         std::chrono::seconds(20));
    };
    const auto heard = [&](const QString& state, const QString& role, const QString& name) {
        return waitUntil([&] { return bus.names(state, role).contains(name); }, std::chrono::seconds(20));
    };
    const QString focused = u"focused"_s;
    const QString showing = u"showing"_s;
    const QString notification = u"notification"_s;

    // The first clip plays (a press while it loads does nothing); Tab goes from the picture past the filmstrip's
    // start, end and playhead to Keep.
    ASSERT_TRUE(playing(box, u"Sharpest turn"_s)) << state(box);
    ASSERT_TRUE(keys({u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s}));
    ASSERT_TRUE(heard(focused, u"push button"_s, u"Keep"_s))
        << bus.names(focused, u"push button"_s).join(u" | "_s).toStdString();
    EXPECT_EQ(box->focusWidget(), keep);

    // Return keeps the clip; the next one is announced, and the focus is on Keep again. (A window that the window
    // manager activates again tells its focus again: the bus may repeat an event, never reorder them.)
    const qsizetype focusedBefore = bus.names(focused, u"push button"_s).size();
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(playing(box, u"Fastest pass"_s)) << state(box);
    ASSERT_TRUE(heard(showing, notification, u"Fastest pass, Bled, Slovenia, 1 of 3"_s))
        << bus.names(showing, notification).join(u" | "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return bus.names(focused, u"push button"_s).mid(focusedBefore).contains(u"Keep"_s); },
                          std::chrono::seconds(20)))
        << bus.names(focused, u"push button"_s).join(u" | "_s).toStdString();
    EXPECT_EQ(box->focusWidget(), keep);
    EXPECT_EQ(suggestedOnServer(), (QStringList{u"F1/a2"_s, u"F2/b"_s, u"F3/c"_s}));

    // Right steps to the next flight's clip from Keep, and says so.
    ASSERT_TRUE(keys({u"Right"_s}));
    ASSERT_TRUE(heard(showing, notification, u"Highest point, Bled, Slovenia, 2 of 3"_s))
        << bus.names(showing, notification).join(u" | "_s).toStdString();
    EXPECT_EQ(box->focusWidget(), keep);
    QStringList announced = bus.names(showing, notification);
    announced.removeDuplicates();
    // Keeping says so (its toast may come before or after the next clip), and each clip is said once.
    announced.sort();
    EXPECT_EQ(announced, (QStringList{u"Fastest pass, Bled, Slovenia, 1 of 3"_s,
                                      u"Highest point, Bled, Slovenia, 2 of 3"_s, u"Kept — it's your clip now"_s}));
    ASSERT_TRUE(playing(box, u"Highest point"_s));
    box->close();
}

// The filmstrip's ends by the keyboard: Tab reaches them as sliders read with their times, the arrows and Home move
// them, each move heard as the slider's new value, and the moved range waits for "Save trim" as a drag's does.
TEST_F(LightboxOnTheBus, TheFilmstripsEndsAreSlidersTheArrowsAndHomeMove)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    seed();
    ClipLightboxView* box = open(Theme::light());
    ASSERT_TRUE(playing(box, u"Sharpest turn"_s)) << state(box);
    const auto keys = [&](const QStringList& names) {
        QProcess* process = TestSupport::sendSystemKeys(names, 60, box);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                         std::chrono::seconds(20));
    };
    const QString slider = u"slider"_s;
    const auto heard = [&](const QString& state, const QString& name) {
        return waitUntil([&] { return bus.names(state, slider).contains(name); }, std::chrono::seconds(20));
    };

    ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(heard(u"focused"_s, u"Start, 0:02.0"_s))
        << bus.names(u"focused"_s, slider).join(u" | "_s).toStdString();
    ASSERT_TRUE(keys({u"Right"_s, u"shift+Right"_s}));
    ASSERT_TRUE(heard(u"accessible-value"_s, u"Start, 0:03.1"_s))
        << bus.names(u"accessible-value"_s, slider).join(u" | "_s).toStdString();
    ASSERT_TRUE(box->filmstrip()->draft().has_value());
    EXPECT_NEAR(box->filmstrip()->draft()->start, 3.1, 1e-6);
    EXPECT_EQ(box->currentClip()->label, u"Sharpest turn"_s) << "the arrows moved the start, not to another clip";
    EXPECT_TRUE(box->findChild<QAbstractButton*>(u"saveTrim"_s)->isVisible());
    ASSERT_TRUE(keys({u"Home"_s}));
    ASSERT_TRUE(heard(u"accessible-value"_s, u"Start, 0:00.0"_s))
        << bus.names(u"accessible-value"_s, slider).join(u" | "_s).toStdString();

    // The focus heard first: its name is read as the reader gets to it, which on a busy machine can be after a Left
    // sent right behind the Tab.
    ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(heard(u"focused"_s, u"End, 0:06.0"_s)) << bus.names(u"focused"_s, slider).join(u" | "_s).toStdString();
    ASSERT_TRUE(keys({u"Left"_s}));
    ASSERT_TRUE(heard(u"accessible-value"_s, u"End, 0:05.9"_s))
        << bus.names(u"accessible-value"_s, slider).join(u" | "_s).toStdString();
    EXPECT_NEAR(box->filmstrip()->draft()->end, 5.9, 1e-6);
    box->close();
}

// While a clip plays, its position, clock and readout move on every tick without the focus: a reader told of each
// change queues them all and falls silent. They are read when asked, and nothing of them is sent.
TEST_F(LightboxOnTheBus, APlayingVideoSendsNoChangesOfItsMovingValues)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    seed();
    ClipLightboxView* box = open(Theme::light());
    auto* readout = box->findChild<QLabel*>(u"readout"_s);
    auto* elapsed = box->findChild<QLabel*>(u"elapsed"_s);
    auto* position = box->findChild<QSlider*>(u"position"_s);
    ASSERT_TRUE(readout && elapsed && position);
    // What the window sent as it opened is not playback's.
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    QTest::qWait(300);
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    const qsizetype valuesBefore = bus.with(u"accessible-value"_s).size();
    const qsizetype namesBefore = bus.with(u"accessible-name"_s).size();
    const QString readoutBefore = readout->text();
    const int positionBefore = position->value();
    QTest::qWait(2500);
    ASSERT_TRUE(box->engine()->player()->isPlaying());
    EXPECT_NE(readout->text(), readoutBefore) << "the readout moved with playback";
    EXPECT_NE(position->value(), positionBefore) << "the position moved with playback";
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    QStringList changed;
    for (const auto& [property, before] :
         {std::pair(u"accessible-value"_s, valuesBefore), std::pair(u"accessible-name"_s, namesBefore)})
        for (const AtspiEvents::Event& event : bus.with(property).mid(before))
            changed << property + u": "_s + event.role + u" "_s + event.name;
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " changes: " << changed.mid(0, 12).join(u" | "_s).toStdString();

    // Read when asked: the position's value is where the video plays.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(position);
    ASSERT_TRUE(slider && slider->valueInterface());
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), position->value());
    box->close();
}

} // namespace
