// The story editor's sheets by the keyboard alone, as a screen reader hears them over the accessibility bus: the
// add-clips sheet's tiles take Return as Add and offer Preview and Add in their menu, each add is said (also one
// made from the preview), and Return on "Done" closes the sheet; the story preview's play button takes Space and
// Return and says what it did, its step buttons and "Vertical" are Tab stops, and each clip stepped to is said by
// its counter line.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "ScriptedServer.h"
#include "StoriesTestSupport.h"
#include "SystemKeys.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/ThemedRoot.h"
#include "platform/IPlayer.h"
#include "stories/AddClipsView.h"
#include "stories/ClipPreviewView.h"
#include "stories/PreviewWidgets.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"
#include "stories/StoryPlayer.h"
#include "stories/StoryPreviewView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace StoriesTest;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;

namespace {

const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class StorySheetsKeys : public ::testing::Test, public EngineHarness {
protected:
    void SetUp() override
    {
        if (!TestSupport::systemKeysAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
        ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
        bus = std::make_unique<AtspiEvents>(AtspiEvents::busAddress());
        ASSERT_TRUE(bus->listen()) << "registered with the accessibility registry";
    }

    // Sent from the test, whose windows may close on them.
    bool keys(const QStringList& names)
    {
        QProcess* process = TestSupport::sendSystemKeys(names, 80, &keysOwner);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                         std::chrono::seconds(20));
    }
    bool heard(const QString& state, const QString& role, const QString& name, int times = 1)
    {
        return waitUntil([&] { return bus->names(state, role).count(name) >= times; }, std::chrono::seconds(20));
    }
    std::string said(const QString& state, const QString& role) const
    {
        return bus->names(state, role).join(u" | "_s).toStdString();
    }
    static bool activate(QWidget* window)
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    QObject keysOwner;
    std::unique_ptr<AtspiEvents> bus;
    const QString focused = u"focused"_s;
    const QString notification = u"notification"_s;
};

TEST_F(StorySheetsKeys, ATileTakesReturnAsAddItsMenuPreviewsAndReturnOnDoneCloses)
{
    ScriptedServer server;
    ASSERT_TRUE(server.start());
    server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[{"id":"p1","title":"Alps","count":0}]})"));
    server.on(u"GET"_s, u"/api/renders"_s, Answer::json(R"({"renders":[]})"));
    server.on(u"GET"_s, u"/api/shares"_s, Answer::json(R"({"shares":[]})"));
    server.on(u"POST"_s, u"/api/projects/p1"_s, Answer::json("{}"));
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[
        {"flightId":"F1","clipId":"c1","in":12,"out":31,"label":"Over the lake","place":"Bled, Slovenia"},
        {"flightId":"F2","clipId":"c2","in":5,"out":25,"label":"Ridge","place":"Piran"}]})"));
    const std::shared_ptr<ReelsStore> store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
    TestSupport::runTask(store->load());
    Project project;
    project.id = u"p1"_s;
    project.title = u"Alps"_s;
    const std::shared_ptr<ReelModel> model = ReelModel::make(project, store);
    auto* sheet = new AddClipsView(model);
    QPointer<AddClipsView> alive(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setPreviewFactory([this](const ClipPreview& clip, QWidget* parent) {
        return new ClipPreviewView(clip, client, parent, fake(), quality.get());
    });
    ThemedRoot::apply(sheet, Theme::light());
    sheet->resize(760, 600);
    ASSERT_TRUE(activate(sheet));
    sheet->searchField()->setFocus(Qt::OtherFocusReason);

    // From the search field past "Hide added" to the grid, whose first tile the reader hears.
    ASSERT_TRUE(keys({u"Tab"_s, u"Tab"_s}));
    ASSERT_TRUE(waitUntil([&] { return sheet->grid()->hasFocus(); }))
        << QApplication::focusWidget()->objectName().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const QStringList tiles = bus->names(focused, u"list item"_s);
        return !tiles.isEmpty() && tiles.last().startsWith(u"Over the lake"_s);
    })) << said(focused, u"list item"_s);

    // Return adds the tile's clip and says so; an add made again while the toast still shows is said again.
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return model->project().items.size() == 1; }));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"Added to story"_s)) << said(u"showing"_s, notification);
    ASSERT_TRUE(keys({u"space"_s}));
    ASSERT_TRUE(waitUntil([&] { return model->project().items.size() == 2; }));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"Added to story"_s, 2)) << said(u"showing"_s, notification);
    EXPECT_EQ(model->project().items.first().label, u"Over the lake"_s);

    // The tile's menu previews its clip: opened from the keyboard, it shows its first item highlighted.
    ASSERT_TRUE(keys({u"shift+F10"_s}));
    ASSERT_TRUE(waitUntil([] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->activeAction() && menu->activeAction()->text() == u"Preview"_s;
    }));
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return sheet->previewSheet() && sheet->previewSheet()->isVisible(); }));
    QPointer<QDialog> preview = sheet->previewSheet();
    ASSERT_TRUE(waitUntil([&] { return preview->isActiveWindow(); }));
    ASSERT_TRUE(keys({u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return !preview || !preview->isVisible(); }));
    ASSERT_TRUE(activate(sheet)); // no window manager here hands the activation back
    EXPECT_EQ(model->project().items.size(), 2) << "previewing adds nothing";

    // "Add to story" in the preview adds and closes it; the add is said by the sheet under it, once the toast of
    // the adds before has gone.
    ASSERT_TRUE(waitUntil([&] { return store->toast().text().isEmpty(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(keys({u"shift+F10"_s}));
    ASSERT_TRUE(waitUntil([] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->activeAction() && menu->activeAction()->text() == u"Preview"_s;
    }));
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return sheet->previewSheet() && sheet->previewSheet()->isActiveWindow(); }));
    preview = sheet->previewSheet();
    auto* addToStory = preview->findChild<QAbstractButton*>(u"addToStory"_s);
    ASSERT_TRUE(addToStory);
    for (int i = 0; i < 4 && !addToStory->hasFocus(); ++i)
        ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(addToStory->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return !preview || !preview->isVisible(); }));
    EXPECT_EQ(model->project().items.size(), 3);
    ASSERT_TRUE(heard(u"showing"_s, notification, u"Added to story"_s, 3)) << said(u"showing"_s, notification);
    ASSERT_TRUE(activate(sheet));

    // Tab to "Done", heard; Return there closes the sheet and leaves "Hide added" as it was.
    QPushButton* done = sheet->toolbar()->doneButton();
    for (int i = 0; i < 4 && alive && !done->hasFocus(); ++i)
        ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(done->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    ASSERT_TRUE(heard(focused, u"push button"_s, u"Done"_s)) << said(focused, u"push button"_s);
    const bool hidingAdded = sheet->hideAddedToggle()->isChecked();
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return !alive; })) << "Return on Done closes the sheet";
    EXPECT_FALSE(hidingAdded);
}

TEST_F(StorySheetsKeys, TheStepButtonsAndVerticalAreTabStopsAndEachClipSteppedToIsSaid)
{
    QList<ClipPreview> clips{clip(u"F1"_s, 0, 6, u"Lake"_s, u"Bled"_s), clip(u"F1"_s, 10, 16, {}, u"Bled"_s),
                             clip(u"F2"_s, 20, 26, u"Ridge"_s, u"Piran"_s)};
    auto* sheet = new StoryPreviewView(clips, client, false, nullptr, fake(), quality.get());
    QPointer<StoryPreviewView> alive(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    ThemedRoot::apply(sheet, Theme::light());
    ASSERT_TRUE(activate(sheet));
    PreviewButton* next = sheet->nextButton();
    PreviewButton* previous = sheet->previousButton();

    // The video's play button has the keyboard first: Space and Return press it, and what it did is said.
    auto* playPause = sheet->videoFrame()->findChild<QAbstractButton*>(u"playPause"_s);
    ASSERT_TRUE(playPause);
    ASSERT_TRUE(waitUntil([&] { return playPause->hasFocus(); }));
    ASSERT_TRUE(waitUntil([&] { return sheet->storyPlayer().player()->isPlaying(); }));
    ASSERT_TRUE(keys({u"space"_s}));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"Paused"_s)) << said(u"showing"_s, notification);
    EXPECT_FALSE(sheet->storyPlayer().player()->isPlaying());
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"Playing"_s)) << said(u"showing"_s, notification);
    EXPECT_TRUE(sheet->storyPlayer().player()->isPlaying());
    EXPECT_TRUE(alive) << "Return stays the play button's";

    // Previous is disabled on the first clip: Tab goes on to Next, named.
    for (int i = 0; i < 3 && !next->hasFocus(); ++i)
        ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(next->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    ASSERT_TRUE(heard(focused, u"push button"_s, u"Next"_s)) << said(focused, u"push button"_s);

    // Return steps on and the counter line is said; on the last clip Next goes out and the keyboard moves on.
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"2 / 3 · Untitled clip"_s)) << said(u"showing"_s, notification);
    EXPECT_EQ(sheet->storyPlayer().index(), 1);
    ASSERT_TRUE(keys({u"space"_s}));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"3 / 3 · Ridge"_s)) << said(u"showing"_s, notification);
    EXPECT_FALSE(next->isEnabled());
    PreviewButton* vertical = sheet->verticalToggle();
    ASSERT_TRUE(waitUntil([&] { return vertical->hasFocus(); }));

    // "Vertical" is a toggle: Space turns the look on, and a reader reads it checked.
    ASSERT_TRUE(heard(focused, u"check box"_s, u"Vertical"_s)) << said(focused, u"check box"_s);
    ASSERT_TRUE(keys({u"space"_s}));
    ASSERT_TRUE(waitUntil([&] { return sheet->verticalLook(); }));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(vertical)->state().checked);

    // Back past the disabled Next to Previous, which steps back.
    ASSERT_TRUE(keys({u"shift+Tab"_s}));
    ASSERT_TRUE(waitUntil([&] { return previous->hasFocus(); }));
    ASSERT_TRUE(heard(focused, u"push button"_s, u"Previous"_s)) << said(focused, u"push button"_s);
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(heard(u"showing"_s, notification, u"2 / 3 · Untitled clip"_s, 2)) << said(u"showing"_s, notification);
    sheet->close();
}

} // namespace
