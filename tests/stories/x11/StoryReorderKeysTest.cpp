// A story's clips moved and removed by the keyboard alone, as a screen reader hears it over the accessibility bus:
// Alt+Down and Alt+Up move the focused row a place, say where it went, keep the focus on it and save the order as a
// drag does; the row's button offers the same moves as accessible actions. Opening the story says which it is, and
// a removed clip is said with the keyboard kept in the list.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "EditorParts.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "SystemKeys.h"
#include "kit/ThemedRoot.h"
#include "library/APIClient.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;

namespace {

const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

QJsonObject item(const QString& label, double in)
{
    return {{"flightId"_L1, "F1"_L1}, {"clipId"_L1, "c1"_L1}, {"in"_L1, in}, {"out"_L1, in + 5}, {"label"_L1, label}};
}

class StoryReorderKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::systemKeysAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        ASSERT_TRUE(server.start());
        QJsonArray items;
        for (const QString& label : {u"Lake"_s, u"Ridge"_s, u"Church"_s, u"Harbour"_s})
            items.append(item(label, items.size() * 10.0));
        server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[{"id":"p1","title":"Alps","count":4}]})"));
        server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[]})"));
        server.on(u"GET"_s, u"/api/renders"_s, Answer::json(R"({"renders":[]})"));
        server.on(u"GET"_s, u"/api/shares"_s, Answer::json(R"({"shares":[]})"));
        server.on(u"POST"_s, u"/api/projects/p1"_s, Answer::json("{}"));
        server.on(
            u"GET"_s, u"/api/projects/p1"_s,
            Answer::json(
                QJsonDocument(QJsonObject{{"id"_L1, "p1"_L1}, {"title"_L1, "Alps"_L1}, {"items"_L1, items}}).toJson()));
        store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
        runTask(store->load());
    }

    // The order of the last save.
    QStringList savedOrder() const
    {
        const auto posts = server.requests(u"POST"_s, u"/api/projects/p1"_s);
        QStringList out;
        if (posts.isEmpty())
            return out;
        for (const QJsonValue& v : QJsonDocument::fromJson(posts.last().body).object().value("items"_L1).toArray())
            out << v.toObject().value("label"_L1).toString();
        return out;
    }

    bool keys(const QStringList& names, QObject* owner)
    {
        QProcess* process = TestSupport::sendSystemKeys(names, 60, owner);
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                         std::chrono::seconds(20));
    }

    ScriptedServer server;
    std::shared_ptr<ReelsStore> store;
};

TEST_F(StoryReorderKeys, AltArrowsMoveTheFocusedClipSayWhereAndSave)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";

    // In a window with a menu bar, as the application's, which opens its menu when Alt is tapped alone.
    QMainWindow window;
    QMenuBar* menus = window.menuBar();
    QMenu* file = menus->addMenu(u"&File"_s);
    file->addAction(u"New Window"_s);
    auto* view = new ReelDetailView(
        store->summaries().first(), store, [] {}, u"Stories"_s);
    window.setCentralWidget(view);
    ThemedRoot::apply(&window, Theme::light());
    window.resize(900, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
    ReelDetailContent* content = view->content();
    CutListView* list = StoriesTest::cutList(content);
    ASSERT_EQ(list->rows().size(), 4);
    CutRow* ridge = list->row(1);
    ridge->thumbnail()->setFocus(Qt::TabFocusReason);
    const QString notification = u"notification"_s;
    const auto heard = [&](const QString& words) {
        return waitUntil([&] { return bus.names(u"showing"_s, notification).contains(words); },
                         std::chrono::seconds(20));
    };

    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    const qsizetype namesBefore = bus.names(u"accessible-name"_s, u"push button"_s).size();
    ASSERT_TRUE(keys({u"alt+Down"_s, u"alt+Down"_s}, view));
    ASSERT_TRUE(heard(u"Moved to 4 of 4"_s)) << bus.names(u"showing"_s, notification).join(u" | "_s).toStdString();
    EXPECT_EQ(list->row(3), ridge) << "the row keeps its identity";
    EXPECT_EQ(QApplication::focusWidget(), ridge->thumbnail()) << "the focus stays on the moved row";
    EXPECT_FALSE(menus->activeAction()) << "Alt let go after the move opens no menu";
    ASSERT_TRUE(waitUntil([&] { return !content->model()->saving() && !content->model()->dirty(); }));
    EXPECT_EQ(savedOrder(), (QStringList{u"Lake"_s, u"Church"_s, u"Harbour"_s, u"Ridge"_s}));
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    const QStringList renamed = bus.names(u"accessible-name"_s, u"push button"_s).mid(namesBefore);
    EXPECT_TRUE(renamed.isEmpty()) << "the rows' names did not change, and a reader is told nothing of them: "
                                   << renamed.join(u" | "_s).toStdString();

    // At the end it goes no further, and says so.
    ASSERT_TRUE(keys({u"alt+Down"_s}, view));
    ASSERT_TRUE(heard(u"Already last"_s)) << bus.names(u"showing"_s, notification).join(u" | "_s).toStdString();
    EXPECT_EQ(list->row(3), ridge);

    // The same move as the row button's accessible action, from anywhere in the row.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(ridge->thumbnail());
    ASSERT_TRUE(button && button->actionInterface());
    const QStringList actions = button->actionInterface()->actionNames();
    ASSERT_TRUE(actions.contains(u"Move up"_s) && actions.contains(u"Move down"_s))
        << actions.join(u", "_s).toStdString();
    button->actionInterface()->doAction(u"Move up"_s);
    ASSERT_TRUE(heard(u"Moved to 3 of 4"_s)) << bus.names(u"showing"_s, notification).join(u" | "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !content->model()->saving() && !content->model()->dirty(); }));
    EXPECT_EQ(savedOrder(), (QStringList{u"Lake"_s, u"Church"_s, u"Ridge"_s, u"Harbour"_s}));

    // The menu is still the keyboard's by its letter.
    ASSERT_TRUE(keys({u"alt+f"_s}, view));
    EXPECT_TRUE(waitUntil([&] { return file->isVisible(); })) << "Alt+F opens File";
    ASSERT_TRUE(keys({u"Escape"_s}, view));
}

// Opening a story puts the keyboard on it, which says which it is; Tab goes from the back button along the bar's
// buttons before the story; a clip removed by the keyboard is said, and the keyboard goes to the clip that took its
// place, or the one before it.
TEST_F(StoryReorderKeys, OpeningSaysTheStoryAndARemovedClipHandsTheKeyboardToItsNeighbour)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    const QString notification = u"notification"_s;
    const auto heard = [&](const QString& words) {
        return waitUntil([&] { return bus.names(u"showing"_s, notification).contains(words); },
                         std::chrono::seconds(20));
    };
    const auto said = [&] { return bus.names(u"showing"_s, notification).join(u" | "_s).toStdString(); };

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new ReelDetailView(
        store->summaries().first(), store, [] {}, u"‹ Stories"_s);
    column->addWidget(view);
    ThemedRoot::apply(&window, Theme::light());
    window.resize(900, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
    // The keyboard goes to the story, named by its title.
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"focused"_s, u"filler"_s).contains(u"Alps"_s); }))
        << bus.names(u"focused"_s, u"filler"_s).join(u" | "_s).toStdString();

    auto* back = view->findChild<QWidget*>(u"back"_s);
    back->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(keys({u"Tab"_s}, view));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != back; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"preview"_s);

    ReelDetailContent* content = view->content();
    CutListView* list = StoriesTest::cutList(content);
    CutRow* church = list->row(2);
    list->row(1)->removeButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(keys({u"space"_s}, view));
    ASSERT_TRUE(heard(u"Ridge removed from story"_s)) << said();
    ASSERT_EQ(list->rows().size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), church->thumbnail()) << "the next clip, in the removed one's place";

    // The last one: the keyboard goes back a clip.
    list->row(2)->removeButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(keys({u"space"_s}, view));
    ASSERT_TRUE(heard(u"Harbour removed from story"_s)) << said();
    EXPECT_EQ(QApplication::focusWidget(), church->thumbnail());
    ASSERT_TRUE(waitUntil([&] { return !content->model()->saving() && !content->model()->dirty(); }));
    EXPECT_EQ(savedOrder(), (QStringList{u"Lake"_s, u"Church"_s}));
}

} // namespace
