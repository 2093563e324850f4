#include "FakePlayer.h"
#include "PilotHands.h"
#include "TheaterFixture.h"
#include "WindowManager.h"
#include "core/Defaults.h"
#include "kit/ThemedRoot.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "player/ClipNameCard.h"
#include "player/FlightPlayerView.h"
#include "player/NavHeader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

using TheaterTest::flightId;

const QString sheetTitle = u"3D theater"_s;
// The loading state's close button: a 42-point square in the sheet's top right corner.
constexpr QPoint loadingCloseFromTopRight(21, 21);

// Makes the theater's library take until open() to open (tests/theater/gate): the first theater's library opens
// with the dynamic loader's lock held all that time, as the web engine's loading holds it for seconds on a busy
// machine.
class LoaderGate {
public:
    LoaderGate()
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_read = ends[0];
        m_write = ends[1];
        qputenv("ALTIVARDEN_TEST_LOADER_GATE", QByteArray::number(m_read));
        qputenv("ALTIVARDEN_THEATER_LIBRARY", ALTIVARDEN_THEATER_GATE_FILE);
    }
    ~LoaderGate() { open(); }
    LoaderGate(const LoaderGate&) = delete;
    LoaderGate& operator=(const LoaderGate&) = delete;

    bool isSet() const { return m_write >= 0; }

    // Lets the library's opening finish; from any thread. (The reading end stays open for the library.)
    void open()
    {
        if (const int write = m_write.exchange(-1); write >= 0)
            ::close(write);
    }

private:
    int m_read = -1;
    std::atomic<int> m_write = -1;
};

// The presses of the mouse that reach the theater's sheet, each counted once however far it goes up. The pilot's
// hands click again when a click of theirs never reached the application: one that did, and did nothing, is a
// fault that the second click must not hide.
class SheetPresses : public QObject {
public:
    SheetPresses() { qApp->installEventFilter(this); }
    ~SheetPresses() override { qApp->removeEventFilter(this); }
    SheetPresses(const SheetPresses&) = delete;
    SheetPresses& operator=(const SheetPresses&) = delete;

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->objectName() == u"theaterSheet"_s) {
            const quint64 time = static_cast<QMouseEvent*>(event)->timestamp();
            if (std::exchange(m_last, time) != time)
                ++m_count;
        }
        return false;
    }

private:
    int m_count = 0;
    quint64 m_last = 0;
};

// The theater as the pilot opens it: the 3D button of the player screen, clicked and typed at through the X server
// while the theater's library, its web engine and its page load.
class TheaterFromThePlayer : public TheaterTest::TokenLibrary {
protected:
    void SetUp() override
    {
        TokenLibrary::SetUp();
        defaults = std::make_unique<Defaults>(scratch() + u"/Altivarden.conf"_s);
        units = std::make_unique<UnitsPref>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
        ASSERT_TRUE(windowManager.running()) << "a window manager on the test's display (openbox, scripts/setup)";
    }

    std::unique_ptr<FlightPlayerView> openPlayer()
    {
        Flight flight;
        for (const Flight& f : runTask(client()->fetchManifest()).flights)
            if (f.id == flightId)
                flight = f;
        FlightPlayerOptions options;
        options.close = [this] { ++backs; };
        options.makePlayer = [] { return std::make_unique<TestSupport::FakePlayer>(); };
        options.context.units = units.get();
        options.context.quality = quality.get();
        options.rendering = VideoView::Rendering::Software;
        options.tileSource = TileSource{u"http://127.0.0.1:9/"_s, {}};
        auto view = std::make_unique<FlightPlayerView>(flight, client(), options);
        ThemedRoot::apply(view.get(), Theme::dark());
        QSignalSpy loaded(&view->model(), &PlayerModel::loadFinished);
        view->resize(1300, 860);
        view->show();
        view->activateWindow();
        // The buttons' places are read once the window has settled; clicked where it was before, the pilot's hands
        // would miss.
        const std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> display(XOpenDisplay(nullptr), XCloseDisplay);
        if (!display || !waitUntil([&] { return settledOnScreen(display.get(), view.get()); }, PilotHands::patience)) {
            ADD_FAILURE() << "the window manager never gave the player the keyboard where the player has it";
            return nullptr;
        }
        EXPECT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
        EXPECT_TRUE(view->header()->theaterButton()->isVisible());
        return view;
    }

    // Whether the window manager has given `window` the keyboard, as the X server reports it, and Qt has heard of
    // that and of where the window manager put it. On a busy machine the window manager gets to a new window late,
    // and may move it as it frames it.
    static bool settledOnScreen(_XDisplay* display, const QWidget* window)
    {
        if (!window->isActiveWindow())
            return false;
        unsigned long focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const std::optional<QRect> shown = focus > 1 ? XScreen::rectOf(display, focus) : std::nullopt;
        return shown && QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) == *shown;
    }

    // The frame the window manager has put around `window` and where the window's own top left lies, as the X server
    // has them: the frame is its window just below the root. None while the window has no frame yet. Qt learns of
    // the frame later, and on a busy machine may go on with what it read before the frame was made.
    struct Framed {
        QRect frame;
        QPoint origin;
    };
    static std::optional<Framed> frameOnScreen(const QWidget* window)
    {
        const std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> display(XOpenDisplay(nullptr), XCloseDisplay);
        if (!display)
            return std::nullopt;
        unsigned long top = window->winId();
        for (;;) {
            const std::optional<XScreen::Up> up = XScreen::parentOf(display.get(), top);
            if (!up)
                return std::nullopt;
            if (up->parent == up->root || up->parent == 0)
                break;
            top = up->parent;
        }
        if (top == window->winId())
            return std::nullopt;
        const std::optional<QRect> frame = XScreen::rectOf(display.get(), top);
        const std::optional<QRect> own = XScreen::rectOf(display.get(), window->winId());
        if (!frame || !own)
            return std::nullopt;
        return Framed{*frame, own->topLeft()};
    }

    // The theater's close button that is on screen: the loading state's, or the theater's own once it is there.
    static QAbstractButton* shownCloseButton(QDialog& sheet)
    {
        for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>()) {
            const QString name = button->objectName();
            if ((name == u"theaterLoadingClose"_s || name == u"theaterClose"_s) && button->isVisible())
                return button;
        }
        return nullptr;
    }

    static QPoint centre(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

    // Waits while the pilot's hands act; whether the windows they waited for showed and went.
    static bool handsDone(const PilotHands& hands)
    {
        return waitUntil([&] { return hands.done(); }, 3 * PilotHands::patience) && hands.ok();
    }

    static bool theaterLibraryOpen()
    {
        void* opened = dlopen(ALTIVARDEN_THEATER_TEST_FILE, RTLD_NOW | RTLD_NOLOAD);
        if (opened)
            dlclose(opened);
        return opened != nullptr;
    }

    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<PlaybackQuality> quality;
    // As on a pilot's desktop: the window manager, not the application, gives the sheet the keyboard.
    TestSupport::WindowManager windowManager;
    int backs = 0;
};

// From the first frame of the sheet, before its page has come (while the theater's library opens, and while the page
// waits for its session), and once the page shows: the sheet has the keyboard without a click into it, Esc and the
// close button close it, and Back then leaves the player. The pilot's hands wait for nothing but the sheet coming
// up and going away on the screen, as a pilot does before typing at it or clicking beside it.
TEST_F(TheaterFromThePlayer, EscapeTheCloseButtonAndBackWorkFromTheFirstFrame)
{
    const auto view = openPlayer();
    ASSERT_TRUE(view);
    const QPoint theaterButton = centre(view->header()->theaterButton());
    const QPoint backButton = centre(view->header()->backButton());
    // The library's own session answer, held back while the theater is to stay loading.
    auto holdSession = std::make_shared<bool>(true);
    server->on(u"POST"_s, u"/api/auth/session"_s, [this, holdSession](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer = library->handle(request);
        answer.hold = *holdSession;
        return answer;
    });

    // The first theater opens the theater's library, here until the pilot has closed it: meanwhile the main thread
    // must never wait for that opening, or the keys and clicks wait with it. Then the opening goes on, and the pilot
    // opens the theater again and closes it by the button in its corner as soon as it shows.
    ASSERT_FALSE(theaterLibraryOpen());
    {
        LoaderGate gate;
        ASSERT_TRUE(gate.isSet());
        const qsizetype pagesBefore = pageRequests().size();
        const SheetPresses presses;
        using H = PilotHands;
        const PilotHands hands(
            {H::click(theaterButton), H::waitForWindow(sheetTitle), H::key(H::escape), H::waitUntilGone(sheetTitle),
             [&gate](PilotHands&) {
                 gate.open();
                 return true;
             },
             H::click(theaterButton), H::waitForWindow(sheetTitle),
             H::closingClickFromTopRight(loadingCloseFromTopRight), H::waitUntilGone(sheetTitle), H::click(backButton)},
            [&gate] { gate.open(); });
        EXPECT_TRUE(handsDone(hands)) << "the sheet came up and closed, by Esc and by its close button, while the "
                                         "library opened";
        EXPECT_EQ(presses.count(), 1) << "the first click that reached the close button closed the sheet";
        EXPECT_TRUE(waitUntil([&] { return backs == 1; })) << "Back leaves the player";
        EXPECT_EQ(pageRequests().size(), pagesBefore) << "closed before its page was asked for";
        ASSERT_TRUE(waitUntil([] { return theaterLibraryOpen(); }, std::chrono::seconds(60)));
        const QDialog* sheet = view->theaterSheet(); // deleted later
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the closed theaters stay closed once the library is open";
    }

    struct Case {
        const char* name;
        bool pageShown;
        bool byKey;
    };
    const Case cases[] = {
        {"Esc while the page waits", false, true},
        {"close button while the page waits", false, false},
        {"Esc on the page", true, true},
        {"close button on the page", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backs = 0;
        *holdSession = !c.pageShown;
        const qsizetype pagesBefore = pageRequests().size();

        {
            const PilotHands hands({PilotHands::click(theaterButton), PilotHands::waitForWindow(sheetTitle)});
            ASSERT_TRUE(handsDone(hands)) << "the sheet comes up with the keyboard";
        }
        QPointer<QDialog> sheet = view->theaterSheet();
        ASSERT_TRUE(sheet);
        if (c.pageShown) {
            // The web view shows once its page has loaded.
            ASSERT_TRUE(waitUntil(
                [&] {
                    const auto* page = sheet->findChild<QWidget*>(u"theaterWebView"_s);
                    return page && page->isVisible();
                },
                std::chrono::seconds(60)));
            EXPECT_GT(pageRequests().size(), pagesBefore);
        }
        QAbstractButton* close = shownCloseButton(*sheet);
        ASSERT_TRUE(close);
        {
            const SheetPresses presses;
            const PilotHands hands(
                {PilotHands::waitForWindow(sheetTitle),
                 c.byKey ? PilotHands::key(PilotHands::escape) : PilotHands::closingClick(centre(close)),
                 PilotHands::waitUntilGone(sheetTitle), PilotHands::click(backButton)});
            EXPECT_TRUE(handsDone(hands)) << "the sheet closes";
            EXPECT_EQ(presses.count(), c.byKey ? 0 : 1) << "the first click that reached the close button closed it";
        }
        EXPECT_TRUE(waitUntil([&] { return backs == 1; })) << "Back leaves the player";
        if (!c.pageShown) {
            EXPECT_EQ(pageRequests().size(), pagesBefore) << "closed before its page was asked for";
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server->releaseAll();
    }
}

// Escape twice at a pilot's pace, as `xdotool key --delay 150 Escape Escape` types it: on the theater the first closes
// the sheet and the second, once the player has the keyboard again, leaves the player and its In mark alone; in range
// mode the range and the name typed for it stay. Each run of keys ends with one whose effect shows that the Escapes
// before it have been handled.
TEST_F(TheaterFromThePlayer, EscapeTwiceAtAPilotsPaceKeepsTheMarksAndThePlayer)
{
    using H = PilotHands;
    constexpr unsigned long keyI = 0x69, keyO = 0x6f, keyR = 0x72, keyS = 0x73; // XK_i, XK_o, XK_r, XK_s
    const H::Step pause = [](PilotHands&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return true;
    };
    const auto view = openPlayer();
    ASSERT_TRUE(view);
    const QString playerTitle = u"Flight player"_s;
    view->setWindowTitle(playerTitle);
    const QPoint theaterButton = centre(view->header()->theaterButton());
    PlayerModel& model = view->model();
    auto& player = static_cast<TestSupport::FakePlayer&>(model.player());
    player.setTime(2);
    {
        const PilotHands hands({H::waitForWindow(playerTitle), H::key(keyI)});
        ASSERT_TRUE(handsDone(hands));
    }
    ASSERT_TRUE(waitUntil([&] { return model.markIn() == 2.0; }));
    player.setTime(6);
    {
        const PilotHands hands({H::click(theaterButton), H::waitForWindow(sheetTitle), H::key(H::escape), pause,
                                H::waitForWindow(playerTitle), H::key(H::escape), H::key(keyO)});
        EXPECT_TRUE(handsDone(hands)) << "the sheet came up and went";
    }
    ASSERT_TRUE(waitUntil([&] { return model.hasRange(); })) << "the keys after the Escapes reached the player";
    EXPECT_EQ(backs, 0) << "no Escape left the player";
    EXPECT_EQ(model.markIn(), 2.0) << "the In mark stayed";
    ASSERT_TRUE(waitUntil([&] { return view->nameCard()->field()->hasFocus(); }));

    // Range mode: a name typed, Escape twice, then a click into the name field and one more letter.
    {
        const PilotHands hands({H::key(keyR), H::key(H::escape), pause, H::key(H::escape), pause,
                                H::click(centre(view->nameCard()->field())), pause, H::key(keyS)});
        EXPECT_TRUE(handsDone(hands));
    }
    EXPECT_TRUE(waitUntil([&] { return view->nameCard()->field()->text() == u"rs"_s; }))
        << "the name stays, and its field with it: " << view->nameCard()->field()->text().toStdString();
    EXPECT_TRUE(model.hasRange());
    EXPECT_EQ(model.markIn(), 2.0);
    EXPECT_EQ(model.markOut(), 6.0);
    EXPECT_EQ(backs, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sheet comes up centred over the player, where its window manager's close box can land under the pointer
// that pressed 3D: the second click of a double click on 3D, meant for the button, must not close the theater.
TEST_F(TheaterFromThePlayer, ADoubleClickOnThreeDLeavesTheTheaterOpen)
{
    const auto view = openPlayer();
    ASSERT_TRUE(view);
    using H = PilotHands;
    // A pause after which the next click makes no double click with the one before.
    const auto pastDoubleClick = [] { return std::chrono::milliseconds(QApplication::doubleClickInterval() + 100); };
    // Where the sheet's close box lies for a player of this size, made sure of by a click that closes the sheet.
    const auto closeBox = [&]() -> std::optional<QPoint> {
        {
            const PilotHands hands({H::click(centre(view->header()->theaterButton())), H::waitForWindow(sheetTitle)});
            if (!handsDone(hands))
                return std::nullopt;
        }
        QPointer<QDialog> sheet = view->theaterSheet();
        std::optional<Framed> framed;
        if (!sheet || !waitUntil([&] {
                framed = sheet ? frameOnScreen(sheet) : std::nullopt;
                return framed && framed->frame.top() < framed->origin.y();
            }))
            return std::nullopt;
        const QRect frame = framed->frame;
        const int title = framed->origin.y() - frame.top();
        const QPoint box(frame.right() - title / 2, frame.top() + title / 2);
        // Not so soon that the sheet would take the click for the second of a double click on 3D.
        const PilotHands hands({H::waitForWindow(sheetTitle), H::pause(pastDoubleClick()), H::closingClick(box),
                                H::waitUntilGone(sheetTitle)});
        if (!handsDone(hands) || !waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !view->theaterSheet();
            }))
            return std::nullopt;
        return box;
    };
    // The sheet is centred over the player and 3D keeps its place from the player's top right corner: a player
    // wider by twice the distance between the two puts the close box under 3D.
    view->move(0, 0);
    std::optional<QPoint> box;
    for (int tries = 0; tries < 3; ++tries) {
        box = closeBox();
        ASSERT_TRUE(box) << "a click on the sheet's title bar, at its right end, closes the sheet";
        const QPoint delta = *box - centre(view->header()->theaterButton());
        if (delta.manhattanLength() <= 2)
            break;
        const QSize size(view->width() + 2 * delta.x(), view->height() - 2 * delta.y());
        view->resize(size);
        ASSERT_TRUE(waitUntil([&] { return view->size() == size; })) << "the window manager took the size";
        QTest::qWait(200); // the layout follows the new size on its next turn
    }
    ASSERT_LE((*box - centre(view->header()->theaterButton())).manhattanLength(), 2)
        << "the sheet's close box lies under 3D";

    // The second click lands once the sheet's frame has come up under the pointer, as it did for the pilot whose
    // sheet came within the pair of clicks. The longest double-click time a desktop offers gives a busy machine the
    // time to bring the sheet up within the pair; a pair that still took longer is two clicks, and is tried again
    // (beside ten busy programs and two more runs of this test, 8 pairs in 20 took longer: 0.45 to 1.9 s).
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(1000);
    const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    QPointer<QDialog> sheet;
    for (int tries = 0;; ++tries) {
        ASSERT_LT(tries, 10) << "the sheet came up within a double click";
        std::chrono::milliseconds after{};
        {
            const PilotHands hands({H::pause(pastDoubleClick()),
                                    H::doubleClickOnWhatComesUp(centre(view->header()->theaterButton())),
                                    H::pause(pastDoubleClick())});
            ASSERT_TRUE(handsDone(hands)) << "the sheet came up under the pointer";
            after = hands.secondClickAfter();
        }
        sheet = view->theaterSheet();
        if (after < std::chrono::milliseconds(QApplication::doubleClickInterval()))
            break;
        if (sheet && sheet->isVisible()) {
            const PilotHands hands({H::waitForWindow(sheetTitle), H::closingClick(*box), H::waitUntilGone(sheetTitle)});
            ASSERT_TRUE(handsDone(hands));
        }
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view->theaterSheet();
        }));
    }
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the second click did not close the theater";
    // A moment later the close box closes the sheet.
    const PilotHands hands({H::waitForWindow(sheetTitle), H::closingClick(*box), H::waitUntilGone(sheetTitle)});
    EXPECT_TRUE(handsDone(hands));
}

// A pilot's double click on 3D (xdotool click --repeat 2 --delay 100): one theater, and it has the keyboard, however
// the second click fell, so that Esc closes it without a click into it first.
TEST_F(TheaterFromThePlayer, ADoubleClickOnThreeDLeavesTheKeyboardInTheTheater)
{
    const auto view = openPlayer();
    ASSERT_TRUE(view);
    using H = PilotHands;
    const QPoint theaterButton = centre(view->header()->theaterButton());
    const auto pastDoubleClick = std::chrono::milliseconds(QApplication::doubleClickInterval() + 200);
    const auto sheets = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count += top->objectName() == u"theaterSheet"_s && top->isVisible();
        return count;
    };
    for (int pair = 0; pair < 4; ++pair) {
        SCOPED_TRACE(pair);
        {
            const PilotHands hands(
                {H::doubleClick(theaterButton), H::waitForWindow(sheetTitle), H::pause(pastDoubleClick)});
            ASSERT_TRUE(handsDone(hands)) << "the theater came up with the keyboard";
        }
        EXPECT_EQ(sheets(), 1);
        QPointer<QDialog> sheet = view->theaterSheet();
        ASSERT_TRUE(sheet);
        {
            const PilotHands hands({H::key(H::escape)});
            ASSERT_TRUE(handsDone(hands));
        }
        EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, std::chrono::seconds(20)))
            << "Esc reached the theater";
        if (sheet && sheet->isVisible()) {
            const PilotHands hands({H::closingClick(centre(shownCloseButton(*sheet))), H::waitUntilGone(sheetTitle)});
            ASSERT_TRUE(handsDone(hands));
        }
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view->theaterSheet();
        }));
        EXPECT_EQ(backs, 0) << "no Esc reached the player";
    }
}

// A click into the theater as soon as it has come up over the pointer, 150 ms after the one on 3D or a little later:
// it reaches the theater, a window-modal sheet, and is not lost to the player behind it. Here it closes the theater
// by its close button.
TEST_F(TheaterFromThePlayer, AQuickClickIntoTheTheaterAsItComesUpReachesIt)
{
    const auto view = openPlayer();
    ASSERT_TRUE(view);
    using H = PilotHands;
    const QPoint theaterButton = centre(view->header()->theaterButton());
    // Where the theater's close button comes up, learnt from a theater opened and closed with Esc.
    QPoint close;
    {
        const PilotHands hands({H::click(theaterButton), H::waitForWindow(sheetTitle)});
        ASSERT_TRUE(handsDone(hands));
        QPointer<QDialog> sheet = view->theaterSheet();
        ASSERT_TRUE(sheet);
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return sheet && (button = shownCloseButton(*sheet)) != nullptr; }));
        close = centre(button);
        const PilotHands out({H::key(H::escape), H::waitUntilGone(sheetTitle)});
        ASSERT_TRUE(handsDone(out));
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view->theaterSheet();
        }));
    }
    // The longest double-click time a desktop offers: the theater comes up within it on a busy machine too.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(1000);
    const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    const SheetPresses presses;
    const PilotHands hands({H::pause(std::chrono::milliseconds(1200)), H::click(theaterButton),
                            H::waitForWindow(sheetTitle), H::click(close)});
    ASSERT_TRUE(handsDone(hands)) << "the theater came up";
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view->theaterSheet();
        },
        std::chrono::seconds(20)))
        << "the click closed the theater";
    EXPECT_EQ(presses.count(), 1);
}

} // namespace
