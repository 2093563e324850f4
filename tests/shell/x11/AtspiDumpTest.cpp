// Every screen as a screen reader reads it from the desktop's accessibility bus: the application, signed in to
// the demo library, walks through its screens, and each time its whole tree is read back over AT-SPI, written to
// screenshots/atspi/<screen>.txt under the build folder, and searched for an object on screen that takes the
// keyboard and has no name.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "AppUnderTest.h"
#include "AtspiReader.h"
#include "QuickClicks.h"
#include "RealDialogs.h"
#include "RunTask.h"
#include "TestPaths.h"
#include "app/AuxiliaryWindow.h"
#include "clips/ClipLightboxView.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryMapView.h"
#include "gallery/MacGalleryView.h"
#include "output/RenderPreviewView.h"
#include "platform/TileMapView.h"
#include "player/FlightPlayerView.h"
#include "player/PlayerModel.h"
#include "signin/MacLoginView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/StoryCardsGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>

// The web engine's own accessibility tree, on while a screen reader is, deletes one of its objects by a type of
// another size when the theater's page goes; that is inside Qt's library, not ours.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::AppUnderTest;
using TestSupport::AtspiNode;
using TestSupport::AtspiReader;
using TestSupport::waitUntil;

namespace {

template <typename T> T* shown(QWidget* in)
{
    for (T* each : in->findChildren<T*>()) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

QWidget* shownTopLevel(const QString& name)
{
    for (QWidget* each : QApplication::topLevelWidgets()) {
        if (each->isVisible() && each->objectName() == name)
            return each;
    }
    return nullptr;
}

QAccessibleInterface* childNamed(QWidget* list, const std::function<bool(const QString&)>& matches)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; read && i < read->childCount(); ++i) {
        if (matches(read->child(i)->text(QAccessible::Name)))
            return read->child(i);
    }
    return nullptr;
}

void press(QAccessibleInterface* item)
{
    ASSERT_TRUE(item && item->actionInterface());
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

class AtspiDumpTest : public ::testing::Test {
protected:
    // Before the first interface is made: Qt's bridge reads it once, when the accessibility bus comes.
    static void SetUpTestSuite() { qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); }

    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "the desktop's accessibility bus (at-spi2-core)";
        m_address = AtspiReader::busAddress();
        ASSERT_FALSE(m_address.isEmpty());
        QDir().mkpath(folder());
    }

    static QString folder() { return TestSupport::buildDir() + u"/screenshots/atspi"_s; }

    // This process's tree from the bus, read on another thread: the bridge answers on this one.
    std::optional<AtspiNode> readOwnTree()
    {
        static std::atomic<int> reads{0};
        const QString name = u"atspi-dump-%1"_s.arg(++reads);
        const qint64 pid = QCoreApplication::applicationPid();
        QFuture<std::optional<AtspiNode>> reading =
            QtConcurrent::run([address = m_address, name, pid]() -> std::optional<AtspiNode> {
                AtspiReader reader(address, name);
                const auto root = reader.isConnected() ? reader.application(pid) : std::nullopt;
                if (!root)
                    return std::nullopt;
                return reader.read(root->first, root->second);
            });
        if (!waitUntil([&] { return reading.isFinished(); }, 240s))
            return std::nullopt;
        return reading.result();
    }

    // Reads the tree as it is now into <screen>.txt and fails on a nameless object that takes the keyboard.
    void dump(const QString& screen, AtspiNode* read = nullptr)
    {
        SCOPED_TRACE(screen.toStdString());
        std::optional<AtspiNode> tree;
        // The application registers with the bus once its bridge is on.
        ASSERT_TRUE(waitUntil([&] { return (tree = readOwnTree()) && !tree->children.isEmpty(); }, 60s))
            << "the application on the accessibility bus";
        QFile file(folder() + u'/' + screen + u".txt"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tree->dump().toUtf8());
        const QStringList nameless = tree->namelessFocusable();
        EXPECT_TRUE(nameless.isEmpty()) << screen.toStdString() << ": nameless objects that take the keyboard:\n"
                                        << nameless.join(u"\n"_s).toStdString();
        // A reader names each layered pane it passes as the focus moves into it, in every list and page.
        EXPECT_FALSE(tree->dump().contains(u"layered pane"_s)) << screen.toStdString();
        if (read)
            *read = *tree;
    }

    QString m_address;
};

TEST_F(AtspiDumpTest, EveryScreenOfTheLibrary)
{
    AppUnderTest app;
    ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
    app.window->resize(1280, 860);
    app.window->show();
    auto gallery = [&] { return shown<MacGalleryView>(app.window); };
    ASSERT_TRUE(waitUntil(
        [&] {
            return gallery() && gallery()->grid() && gallery()->grid()->isVisible() &&
                   !gallery()->grid()->visibleTiles().isEmpty() &&
                   TestSupport::findAccessible(app.window, QAccessible::RadioButton, u"Map"_s);
        },
        30s));
    ASSERT_NO_FATAL_FAILURE(dump(u"gallery"_s));

    // The filter popover, under its button.
    gallery()->findChild<QAbstractButton*>(u"filtersButton"_s)->click();
    QWidget* popover = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (popover = shownTopLevel(u"filterPopoverWindow"_s)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(dump(u"gallery-filters"_s));
    popover->close();

    // The map.
    press(TestSupport::findAccessible(app.window, QAccessible::RadioButton, u"Map"_s));
    GalleryMapView* map = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (map = shown<GalleryMapView>(app.window)) && !map->map()->shownMarkers().isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(dump(u"gallery-map"_s));
    press(TestSupport::findAccessible(app.window, QAccessible::RadioButton, u"Grid"_s));
    ASSERT_TRUE(waitUntil([&] { return gallery()->grid()->isVisible(); }));

    // The player, and the 3D theater over it.
    press(childNamed(gallery()->grid(), [](const QString& n) { return n.contains(u"DJI"_s); }));
    FlightPlayerView* player = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (player = shown<FlightPlayerView>(app.window)) && player->model().clipsLoaded(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(dump(u"player"_s));
    player->findChild<QAbstractButton*>(u"theaterButton"_s)->click();
    QWidget* theater = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (theater = shownTopLevel(u"theaterSheet"_s)) != nullptr; }, 20s));
    ASSERT_NO_FATAL_FAILURE(dump(u"theater"_s));
    theater->close();
    ASSERT_TRUE(waitUntil([&] { return shownTopLevel(u"theaterSheet"_s) == nullptr; }, 20s));

    // Clips and the lightbox.
    QTest::mouseClick(app.window->findChild<QWidget*>(u"clipsTab"_s), Qt::LeftButton);
    ClipsBrowserView* clips = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (clips = shown<ClipsBrowserView>(app.window)) && !clips->grid()->visibleTiles().isEmpty(); },
        30s));
    ASSERT_NO_FATAL_FAILURE(dump(u"clips"_s));
    QAccessibleInterface* clipItems = QAccessible::queryAccessibleInterface(clips->grid());
    for (int i = 0; i < clipItems->childCount(); ++i) {
        if (clipItems->child(i)->role() == QAccessible::ListItem) {
            press(clipItems->child(i));
            break;
        }
    }
    auto* lightbox = RealDialogs::waitFor<ClipLightboxView>(20s);
    ASSERT_TRUE(lightbox);
    ASSERT_NO_FATAL_FAILURE(dump(u"lightbox"_s));
    lightbox->close();

    // Stories, the new story alert, the editor, its alerts and sheets.
    QTest::mouseClick(app.window->findChild<QWidget*>(u"reelsTab"_s), Qt::LeftButton);
    ReelsListView* stories = nullptr;
    QAccessibleInterface* card = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            stories = shown<ReelsListView>(app.window);
            card = stories ? childNamed(stories->cards()->grid(),
                                        [](const QString& n) { return n.startsWith(u"Summer from above, "_s); })
                           : nullptr;
            return card != nullptr;
        },
        30s));
    ASSERT_NO_FATAL_FAILURE(dump(u"stories"_s));
    press(TestSupport::findAccessible(app.window, QAccessible::Button, u"New story"_s));
    QWidget* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownTopLevel(u"newStoryDialog"_s)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(dump(u"new-story-alert"_s));
    alert->close();

    // The card as it is now: the store's later answers make the grid's items anew.
    ASSERT_TRUE(waitUntil([&] {
        return (card = childNamed(stories->cards()->grid(),
                                  [](const QString& n) { return n.startsWith(u"Summer from above, "_s); }));
    }));
    press(card);
    ReelDetailView* editor = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            editor = shown<ReelDetailView>(app.window);
            return editor && editor->content() && editor->findChild<QAbstractButton*>(u"link"_s) &&
                   editor->findChild<QAbstractButton*>(u"link"_s)->isVisible();
        },
        30s))
        << "the story editor with its video";
    ASSERT_NO_FATAL_FAILURE(dump(u"story-editor"_s));
    press(TestSupport::findAccessible(app.window, QAccessible::Button, u"Rename story"_s));
    ASSERT_TRUE(waitUntil([&] { return (alert = shownTopLevel(u"renameDialog"_s)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(dump(u"rename-alert"_s));
    alert->close();

    editor->findChild<QAbstractButton*>(u"link"_s)->click();
    QWidget* share = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            share = shownTopLevel(u"ShareReelSheet"_s);
            return share && share->findChild<QWidget*>(u"linkBox"_s)->isVisible();
        },
        30s));
    ASSERT_NO_FATAL_FAILURE(dump(u"share-sheet"_s));
    share->close();

    editor->findChild<QAbstractButton*>(u"create"_s)->click();
    auto* render = RealDialogs::waitFor<RenderPreviewView>();
    ASSERT_TRUE(render);
    AtspiNode tree;
    ASSERT_NO_FATAL_FAILURE(dump(u"render-sheet"_s, &tree));
    // On the bus too, a picker's name is its label, not its choice.
    for (const QString& label : {u"Music"_s, u"Sync"_s, u"Format"_s})
        EXPECT_TRUE(tree.find(u"combo box"_s, label)) << label.toStdString();
    render->close();

    // The other windows.
    app.app().openWindow(WindowID::ingest);
    AuxiliaryWindow* ingest = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ingest = app.app().window(WindowID::ingest)) && ingest->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(dump(u"import"_s));
    ingest->close();
    app.app().openWindow(WindowID::cut);
    AuxiliaryWindow* cut = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cut = app.app().window(WindowID::cut)) && cut->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(dump(u"cut"_s));
    cut->close();
    app.app().openSettings();
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (settings = app.app().settingsWindow()) && settings->isVisible(); }));
    auto* tabs = settings->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ASSERT_NO_FATAL_FAILURE(dump(u"settings-"_s + tabs->tabText(i).toLower(), &tree));
        const AtspiNode* tab = tree.find(u"page tab"_s, tabs->tabText(i));
        ASSERT_TRUE(tab);
        EXPECT_TRUE(tab->has(TestSupport::AtspiState::selected)) << "the chosen tab";
    }
    settings->close();
}

TEST_F(AtspiDumpTest, SignIn)
{
    TestSupport::AppOptions options;
    options.signedIn = false;
    AppUnderTest app(options);
    ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
    app.window->resize(1280, 860);
    app.window->show();
    ASSERT_TRUE(waitUntil([&] { return shown<MacLoginView>(app.window) != nullptr; }, 20s));
    ASSERT_NO_FATAL_FAILURE(dump(u"sign-in"_s));
    // The other ways in, shown by three clicks on the welcome.
    TestSupport::clicksInARun(app.window->findChild<QWidget*>(u"loginWelcome"_s), 3);
    QWidget* ways = app.window->findChild<QWidget*>(u"signInWith"_s);
    ASSERT_TRUE(ways && waitUntil([&] { return ways->isVisible(); }));
    for (const QString& way : {u"API token"_s, u"Password"_s}) {
        press(TestSupport::findAccessible(app.window, QAccessible::RadioButton, way));
        ASSERT_TRUE(waitUntil(
            [&] { return TestSupport::findAccessible(app.window, QAccessible::RadioButton, way)->state().checked; }));
        ASSERT_NO_FATAL_FAILURE(dump(u"sign-in-"_s + way.toLower().replace(u' ', u'-')));
    }
}

} // namespace
