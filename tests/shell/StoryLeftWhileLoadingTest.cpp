#include "AppUnderTest.h"
#include "RealDialogs.h"
#include "RealMenus.h"
#include "RunTask.h"
#include "TabWalk.h"
#include "app/MainWindow.h"
#include "kit/SectionedGrid.h"
#include "library/AppModel.h"
#include "shell/MacMainView.h"
#include "shell/SectionTabBar.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/ReelsStore.h"
#include "stories/StoryCardsGrid.h"

#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

namespace {

enum class Leave { back, escape, signOut };

// The account menu's "Sign Out", chosen with the mouse from the menu the button opens in a loop of its own.
void signOut(MainWindow* window)
{
    auto* account = window->findChild<QToolButton*>(u"accountMenu"_s);
    ASSERT_TRUE(account);
    QMenu* menu = account->menu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TestSupport::chooseFromButtonMenu(account, menu, u"Sign Out"_s));
    if (QMessageBox* box = RealDialogs::waitForMessageBox(2s)) {
        EXPECT_TRUE(RealDialogs::click(box, u"Sign Out"_s));
    }
}

// A story left while it still shows "Loading story…" (its request held by the server, as on a slow link): the view
// goes, and the fetch it started ends without reaching it. Under the sanitizers, a fetch that resumed inside the
// view's destruction called the view after it had stopped being one.
TEST(StoryLeftWhileLoading, BackEscapeAndSignOutLeaveTheLoadingStoryQuietly)
{
    const struct {
        const char* name;
        Leave leave;
    } cases[] = {{"Back", Leave::back}, {"Escape", Leave::escape}, {"Sign Out", Leave::signOut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::AppUnderTest app;
        ASSERT_EQ(app.error(), QString());
        ASSERT_TRUE(waitUntil([&] { return app.shell->session().loggedIn(); }, 30s));
        const QStringList stories = QDir(app.root() + u"/projects"_s).entryList({u"*.json"_s}, QDir::Files);
        ASSERT_FALSE(stories.isEmpty()) << "the demo holds a story";
        const QString path = u"/api/projects/"_s + QFileInfo(stories.first()).completeBaseName();
        auto asked = std::make_shared<std::atomic<bool>>(false);
        app.server->on(u"GET"_s, path, [&app, asked](const ScriptedServer::Request& request) {
            ScriptedServer::Answer answer = app.library->handle(request);
            answer.hold = true;
            *asked = true;
            return answer;
        });

        auto* main = app.window->findChild<MacMainView*>();
        ASSERT_TRUE(main);
        app.window->resize(1200, 800);
        app.window->show();
        QTest::mouseClick(main->sectionBar()->tab(AppSection::reels), Qt::LeftButton);
        auto* list = qobject_cast<ReelsListView*>(main->sectionContent());
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitUntil([&] { return list->bodyState() == u"cards"_s && !list->store()->loading(); }, 30s));
        SectionedGrid* grid = list->cards()->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          (grid->tileRect({0, 0}).topLeft() + QPointF(10, 10)).toPoint());
        QPointer<ReelDetailView> story = qobject_cast<ReelDetailView*>(list->pushedEditor());
        ASSERT_TRUE(story);
        ASSERT_TRUE(waitUntil([&] { return asked->load(); }));
        EXPECT_EQ(story->state(), u"loading"_s);

        switch (c.leave) {
        case Leave::back:
            QTest::mouseClick(story->findChild<QPushButton*>(u"back"_s), Qt::LeftButton);
            break;
        case Leave::escape:
            ASSERT_TRUE(TestSupport::activate(app.window));
            QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
            break;
        case Leave::signOut:
            ASSERT_NO_FATAL_FAILURE(signOut(app.window));
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return story.isNull(); })) << "the story's view goes";
        // The fetch it started is given up; a little later the held answer is let go, to nobody.
        QTest::qWait(100);
        app.server->releaseAll();
        QTest::qWait(100);
        if (c.leave != Leave::signOut) {
            EXPECT_EQ(list->pushedEditor(), nullptr);
            EXPECT_TRUE(list->isVisible()) << "back at the stories";
        }
    }
}

} // namespace
