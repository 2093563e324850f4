#include "AppUnderTest.h"
#include "PilotHands.h"
#include "RealDialogs.h"
#include "RunTask.h"
#include "WindowManager.h"
#include "app/AuxiliaryWindow.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "output/CutFlowModel.h"
#include "output/CutRoot.h"
#include "player/FlightPlayerView.h"
#include "player/NavHeader.h"
#include "shell/MacMainView.h"
#include "shell/SectionTabBar.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

using H = PilotHands;

template <typename T> T* shown(QWidget* in, const QString& name)
{
    for (T* each : in->findChildren<T*>(name)) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

QPoint centre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool handsDone(const PilotHands& hands)
{
    return waitUntil([&] { return hands.done(); }, 3 * PilotHands::patience) && hands.ok();
}

// The second click of a pilot's double click, through the X server with a window manager, in the whole
// application: it was aimed at the control the first one pressed, and must not act on what that put under the
// pointer.
class QuickPairs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windowManager.running()) << "a window manager on the test's display (openbox, scripts/setup)";
        ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
        app.window->move(0, 0);
        app.window->resize(1400, 900);
        app.window->show();
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
        ASSERT_TRUE(
            waitUntil([&] { return gallery() && gallery()->grid() && gallery()->grid()->tileCount(0) > 0; }, 60s));
    }

    MacGalleryView* gallery() const { return shown<MacGalleryView>(app.window, u"MacGalleryView"_s); }
    FlightPlayerView* player() const { return shown<FlightPlayerView>(app.window, u"FlightPlayerView"_s); }

    FlightPlayerView* openFirstFlight()
    {
        GalleryCardGrid* grid = gallery()->grid();
        QWidget* viewport = grid->viewport();
        const H hands({H::click(viewport->mapToGlobal(grid->tileRect({0, 0}).center().toPoint()))});
        if (!handsDone(hands) || !waitUntil([&] { return player() != nullptr; }, 30s))
            return nullptr;
        return player();
    }

    TestSupport::WindowManager windowManager;
    TestSupport::AppUnderTest app;
};

TEST_F(QuickPairs, ADoubleClickOnBackLeavesTheGalleryOutOfSelection)
{
    FlightPlayerView* view = openFirstFlight();
    ASSERT_TRUE(view);
    const QPoint back = centre(view->header()->backButton());
    // What a single Back uncovers under the pointer: the gallery's "Select".
    {
        const H hands({H::click(back)});
        ASSERT_TRUE(handsDone(hands));
        ASSERT_TRUE(waitUntil([&] { return gallery() != nullptr; }));
        QWidget* under = app.window->childAt(app.window->mapFromGlobal(back));
        auto* select = gallery()->findChild<QWidget*>(u"selectButton"_s);
        ASSERT_TRUE(under && select && (under == select || select->isAncestorOf(under)))
            << "the gallery's Select lies under Back";
    }

    ASSERT_TRUE(openFirstFlight());
    const H hands({H::doubleClick(back), H::pause(800ms)});
    ASSERT_TRUE(handsDone(hands));
    ASSERT_TRUE(waitUntil([&] { return gallery() != nullptr; })) << "Back left the player";
    EXPECT_FALSE(gallery()->model().selecting()) << "the second click did not press Select";
}

TEST_F(QuickPairs, ADoubleClickOnTheRunButtonStartsTheCutAndLetsItRun)
{
    // Each clip takes a while to cut, as a long original does: Stop stays in the run button's place meanwhile.
    const QString slow = app.path(u"slow-ffmpeg"_s);
    QFile script(slow);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 1\nexec ffmpeg \"$@\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    qputenv("ALTIVARDEN_FFMPEG", slow.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("ALTIVARDEN_FFMPEG"); });

    app.app().openWindow(WindowID::cut);
    AuxiliaryWindow* window = app.app().window(WindowID::cut);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* stories = shown<QListWidget>(window, u"storyList"_s);
    ASSERT_TRUE(waitUntil([&] { return (stories = shown<QListWidget>(window, u"storyList"_s)) && stories->count(); }));
    QTest::mouseClick(stories->viewport(), Qt::LeftButton, {}, stories->visualItemRect(stories->item(0)).center());
    auto* save = [&] {
        QPushButton* button = nullptr;
        waitUntil([&] { return (button = shown<QPushButton>(window, u"savePromptButton"_s)) != nullptr; });
        return button;
    }();
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    const QString out = app.path(u"Cut clips"_s);
    QDir().mkpath(out);
    ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), out));
    ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());

    CutFlowModel* model = window->findChild<CutRoot*>()->model();
    auto* runAction = window->findChild<QAction*>(u"runAction"_s);
    auto* stopAction = window->findChild<QAction*>(u"stopAction"_s);
    ASSERT_TRUE(waitUntil([&] { return model->pendingCount() > 1 && runAction->isEnabled(); }, 60s));
    const int clips = int(model->rows().size());
    QToolBar* toolbar = nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (bar->widgetForAction(runAction))
            toolbar = bar;
    }
    ASSERT_TRUE(toolbar);
    QWidget* run = toolbar->widgetForAction(runAction);
    // Near the run button's trailing edge, where the narrower Stop comes to lie.
    const QPoint at = run->mapToGlobal(QPoint(run->width() - 10, run->height() / 2));

    const H hands({H::doubleClick(at), H::pause(300ms)});
    ASSERT_TRUE(handsDone(hands));
    ASSERT_TRUE(model->running()) << "the second click did not stop the run";
    QWidget* stop = toolbar->widgetForAction(stopAction);
    EXPECT_TRUE(stop->isVisible() && stop->rect().contains(stop->mapFromGlobal(at))) << "Stop lies under the pointer";
    ASSERT_TRUE(waitUntil([&] { return !model->running(); }, 120s));
    EXPECT_EQ(model->doneCount(), clips) << "every clip was cut";
}

// Where the window's frame lies among the screen's top-level windows, bottom first; -1 when it is not on the screen.
int stackingPlace(const QWidget* window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto done = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return -1;
    auto tree = [connection](xcb_window_t of) {
        return std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, of), nullptr), &std::free);
    };
    // Up from the window to the root's child that holds it: the window manager's frame.
    xcb_window_t frame = xcb_window_t(window->winId());
    xcb_window_t root = 0;
    for (;;) {
        const auto up = tree(frame);
        if (!up)
            return -1;
        root = up->root;
        if (up->parent == root)
            break;
        frame = up->parent;
    }
    const auto top = tree(root);
    if (!top)
        return -1;
    const xcb_window_t* children = xcb_query_tree_children(top.get());
    for (int i = 0; i < xcb_query_tree_children_length(top.get()); ++i) {
        if (children[i] == frame)
            return i;
    }
    return -1;
}

// A double click on Import… or Cut Clips…: the second press, which the guard drops, reaches the window manager all
// the same, and it raises the main window on it. The window the first click opened is in front when the clicks end,
// with the keyboard.
TEST_F(QuickPairs, ADoubleClickOnAButtonThatOpensAWindowLeavesThatWindowInFront)
{
    struct Case {
        QString button;
        WindowID window;
    };
    for (const Case& c : {Case{u"importButton"_s, WindowID::ingest}, Case{u"cutButton"_s, WindowID::cut}}) {
        SCOPED_TRACE(c.button.toStdString());
        auto* button = shown<QWidget>(app.window, c.button);
        ASSERT_TRUE(button);
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
        const H hands({H::pause(1200ms), H::doubleClick(centre(button)), H::pause(1500ms)});
        ASSERT_TRUE(handsDone(hands));
        QPointer<AuxiliaryWindow> opened = app.app().window(c.window);
        ASSERT_TRUE(opened && opened->isVisible());
        EXPECT_TRUE(waitUntil([&] { return opened->isActiveWindow(); }, 5s)) << "the opened window has the keyboard";
        EXPECT_GT(stackingPlace(opened), stackingPlace(app.window)) << "the opened window lies over the main window";
        opened->close();
        ASSERT_TRUE(waitUntil([&] { return !opened || !opened->isVisible(); }));
    }
}

// The presses that reach the widgets of the window named `name`, each counted once however far it goes up.
class PressesIn : public QObject {
public:
    explicit PressesIn(QString name) : m_name(std::move(name)) { qApp->installEventFilter(this); }
    ~PressesIn() override { qApp->removeEventFilter(this); }
    PressesIn(const PressesIn&) = delete;
    PressesIn& operator=(const PressesIn&) = delete;

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->objectName() == m_name) {
            const quint64 time = static_cast<QMouseEvent*>(event)->timestamp();
            if (std::exchange(m_last, time) != time)
                ++m_count;
        }
        return false;
    }

private:
    QString m_name;
    int m_count = 0;
    quint64 m_last = 0;
};

// "Import…" in Clips, and 150 ms later, or as soon as the import window has come up there, a click inside it over a
// clip card of the main window: the click reaches the import window, and the card behind it stays closed.
TEST_F(QuickPairs, AClickIntoTheImportWindowAsItComesUpReachesIt)
{
    auto* main = app.window->findChild<MacMainView*>();
    ASSERT_TRUE(main);
    QTest::mouseClick(main->sectionBar()->tab(AppSection::clips), Qt::LeftButton);
    ClipsBrowserView* clips = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            clips = qobject_cast<ClipsBrowserView*>(main->sectionContent());
            return clips && !clips->store().loading() && clips->grid()->tileCount(0) > 0;
        },
        60s));
    const QPoint import = centre(main->findChild<QWidget*>(u"importButton"_s));

    // Where the import window comes up, learnt from one opened and closed again.
    QRect frame;
    {
        const H hands({H::click(import)});
        ASSERT_TRUE(handsDone(hands));
        QPointer<AuxiliaryWindow> window;
        ASSERT_TRUE(waitUntil([&] { return (window = app.app().window(WindowID::ingest)) && window->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(500); // the window manager's placing
        frame = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        window->close();
        ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }));
    }
    // A card of the grid inside that frame, away from its edges.
    ClipsGrid* grid = clips->grid();
    std::optional<QPoint> target;
    for (int tile = 0; tile < grid->tileCount(0) && !target; ++tile) {
        const QPoint at = grid->viewport()->mapToGlobal(grid->tileRect({0, tile}).center().toPoint());
        if (frame.adjusted(40, 40, -40, -40).contains(at))
            target = at;
    }
    ASSERT_TRUE(target) << "a clip card lies where the import window comes up";

    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(1000); // the longest a desktop offers
    const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    const PressesIn presses(u"ingestWindow"_s);
    const H hands({H::pause(1200ms), H::click(import), H::waitForWindow(u"Import Flights"_s), H::click(*target),
                   H::pause(800ms)});
    ASSERT_TRUE(handsDone(hands)) << "the import window came up";
    EXPECT_EQ(presses.count(), 1) << "the click reached the import window";
    EXPECT_FALSE(clips->lightboxOpen()) << "the card behind it stayed closed";
}

} // namespace
