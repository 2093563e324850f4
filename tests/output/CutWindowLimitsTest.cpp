// The cut window at its edges: a story deleted while the window was open, a save folder that cannot be made, and
// the smallest window the pilot can make.
#include "CutTestSupport.h"
#include "MemorySecretStore.h"
#include "RealDialogs.h"
#include "app/AuxiliaryWindow.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"
#include "output/CutWindowView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolBar>

using namespace CutTest;
using Kind = CutPlanRow::Status::Kind;

namespace {

class CutWindowLimitsTest : public CutFixture {
protected:
    // Where `name` lies in `window`.
    static QRect place(QWidget& window, const QString& name)
    {
        auto* widget = window.findChild<QWidget*>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget ? QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()) : QRect();
    }
};

// A story deleted elsewhere while the window showed it: choosing it says so in words and drops it from the list.
TEST_F(CutWindowLimitsTest, AStoryDeletedMeanwhileIsSaidToBeGoneAndLeavesTheList)
{
    setStories({{u"p1"_s, u"Alps"_s, 1}, {u"p2"_s, u"Bay"_s, 2}});
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s)});
    server.on(u"GET"_s, u"/api/projects/p2/edl"_s, ScriptedServer::Answer::withStatus(404));
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 2; }, 10000));

    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QMessageBox* alert = RealDialogs::waitForMessageBox(std::chrono::seconds(10));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), u"Cut Reel Clips"_s);
    EXPECT_EQ(alert->text(), u"“Bay” is no longer in your library."_s);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(model->reels().first().id, u"p1"_s);
    EXPECT_FALSE(model->edl()) << "the list stays";
    alert->button(QMessageBox::Ok)->click();

    // Another failure still reads as one.
    server.on(u"GET"_s, u"/api/projects/p1/edl"_s, ScriptedServer::Answer::withStatus(500));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    alert = RealDialogs::waitForMessageBox(std::chrono::seconds(10));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), u"Couldn't fetch the cut list: Server returned 500."_s);
    EXPECT_EQ(list->count(), 1);
    alert->button(QMessageBox::Ok)->click();
}

// Brought back (from the menu, or by a click on it), the window shows the stories as they are now: one made
// meanwhile, and the new name of one renamed. The keyboard's story keeps its place in the list.
TEST_F(CutWindowLimitsTest, TheStoryListIsLoadedAgainWhenTheWindowIsBroughtBack)
{
    setStories({{u"p1"_s, u"Alps"_s, 1}, {u"p2"_s, u"Bay"_s, 2}});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    QApplication::setActiveWindow(&view);
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    const auto titles = [&] {
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) {
            const QList<QLabel*> labels = list->itemWidget(list->item(i))->findChildren<QLabel*>();
            shown << (labels.isEmpty() ? QString() : labels.first()->text());
        }
        return shown;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles() == QStringList{u"Alps"_s, u"Bay"_s}; }, 10000));
    list->setCurrentRow(1);

    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    setStories({{u"p3"_s, u"Coast"_s, 4}, {u"p1"_s, u"Alps at dawn"_s, 1}, {u"p2"_s, u"Bay"_s, 2}});
    QApplication::setActiveWindow(&view);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return titles() == QStringList{u"Coast"_s, u"Alps at dawn"_s, u"Bay"_s};
        },
        10000))
        << titles().join(u", "_s).toStdString();
    EXPECT_EQ(list->currentRow(), 2) << "the keyboard stays on Bay";

    // A reload that fails keeps the list and says nothing: the window's first load said what was wrong.
    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::withStatus(500));
    QApplication::setActiveWindow(&elsewhere);
    QApplication::setActiveWindow(&view);
    QTest::qWait(300); // an alert that must not come: no event to wait for
    EXPECT_FALSE(RealDialogs::current<QMessageBox>());
    EXPECT_EQ(titles().size(), 3);
}

// A save folder that cannot be made (its parent is a file; permissions would not stop root): every row says which
// folder and why, the row's tooltip holds the whole text, and a wide window gives the status the room.
TEST_F(CutWindowLimitsTest, ACutThatCannotBeWrittenSaysWhyInItsRow)
{
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0002"_s, 1, 2, u"alps_02.mp4"_s, u"Ridge"_s)});
    const QString blocker = m_dir.filePath(u"blocker"_s);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(1560, 700);
    view.show();
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->indexCount() > 0; }, 10000));
    model->useOutputRoot(blocker + u"/cuts"_s);
    runTask(model->selectReel(ProjectSummary{u"p1"_s, u"Alps"_s, 2, {}, {}, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().size() == 2; }, 10000));

    model->run();
    ASSERT_TRUE(waitRun(*model));
    const QString expected = u"Couldn't make the folder "_s + blocker + u"/cuts/alps: Not a directory"_s;
    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    QApplication::processEvents();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(model->rows().at(row).status.kind(), Kind::failed);
        EXPECT_EQ(model->rows().at(row).status.message(), expected);
        QWidget* cell = table->cellWidget(row, 4);
        auto* text = cell->findChild<QLabel*>(u"statusText"_s);
        EXPECT_EQ(text->text(), expected);
        EXPECT_EQ(cell->toolTip(), expected);
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(table->item(row, column)->toolTip(), expected) << column;
        // The whole reason shows at this width, and the label keeps only what its text needs.
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(expected));
        EXPECT_GT(table->horizontalHeader()->sectionSize(4), table->horizontalHeader()->sectionSize(1));
    }
    EXPECT_FALSE(QFileInfo::exists(blocker + u"/cuts"_s));
}

// A disk that fills up while ffmpeg writes (real ffmpeg, its output sent to a device that is always full): the row
// says which file and "No space left on device", as a file that cannot be made is said, and the whole reason
// stands in the row at the window's least width, without a tooltip.
TEST_F(CutWindowLimitsTest, ADiskThatFillsUpSaysWhichFileWholeAtTheLeastWidth)
{
    const QString wrapper = m_dir.filePath(u"ffmpeg-to-full-disk"_s);
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/bash\nexec ffmpeg \"${@:1:$#-1}\" -f mp4 /dev/full\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    qputenv("ALTIVARDEN_FFMPEG", wrapper.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("ALTIVARDEN_FFMPEG"); });

    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s, u"Lake"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(720, 480);
    view.show();
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->indexCount() > 0; }, 10000));
    model->useOutputRoot(output);
    runTask(model->selectReel(ProjectSummary{u"p1"_s, u"Alps"_s, 1, {}, {}, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().size() == 1; }, 10000));

    model->run();
    ASSERT_TRUE(waitRun(*model));
    const QString expected = u"Couldn't write "_s + model->rows().at(0).outURL + u": No space left on device"_s;
    ASSERT_EQ(model->rows().at(0).status.kind(), Kind::failed);
    EXPECT_EQ(model->rows().at(0).status.message(), expected);

    QApplication::processEvents();
    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    QWidget* cell = table->cellWidget(0, 4);
    auto* text = cell->findChild<QLabel*>(u"statusText"_s);
    EXPECT_EQ(text->text(), expected);
    const QRect lines =
        text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 10000), Qt::TextWrapAnywhere, expected);
    EXPECT_GE(text->height(), lines.height()) << "every line of the reason in the label";
    EXPECT_GE(table->rowHeight(0), text->height()) << "and the label in its row";
    EXPECT_LE(table->columnViewportPosition(4) + table->columnWidth(4), table->viewport()->width())
        << "the status column within the window";
}

// The window itself stops where its plan still fits: the run button, the index count, the story video's state and
// the footer stay whole at the smallest size the pilot can drag it to.
TEST_F(CutWindowLimitsTest, TheSmallestCutWindowShowsItsPlanWhole)
{
    server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(R"({"id":1,"email":"p@example.com"})"));
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s)});
    MemorySecretStore secrets;
    DevSwitches switches;
    switches.signIn = DevSwitches::SignIn{.base = server.baseUrl(), .token = u"t0ken"_s};
    AppModel session(secrets, *defaults, switches);
    ThemeManager themes(*defaults);
    struct NoWindows : WindowCommands {
        void openWindow(WindowID) override {}
        void openSettings() override {}
    } windows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.loggedIn(); }, 10000));
    auto model = makeModel();
    AuxiliaryWindow window({session, themes, windows}, WindowID::cut,
                           [&](const ScreenContext&) { return new CutWindowView(model.get()); });
    window.show();
    plan(*model);

    window.resize(560, 420); // as far as a window manager's drag may ask
    QApplication::processEvents();
    EXPECT_GE(window.width(), 720);
    EXPECT_GE(window.height(), 480);

    auto* view = window.findChild<CutWindowView*>();
    view->findChild<QWidget*>(u"stitchRunning"_s)->show();
    view->findChild<QLabel*>(u"stitchPercent"_s)->setText(view->stitchText(0.42));
    QApplication::processEvents();
    auto* toolbar = view->findChild<QToolBar*>(u"planToolbar"_s);
    QWidget* run = toolbar->widgetForAction(view->findChild<QAction*>(u"runAction"_s));
    ASSERT_TRUE(run);
    run->setObjectName(u"runButton"_s);
    const QRect inside = window.rect();
    for (const QString& name :
         {u"runButton"_s, u"indexedLabel"_s, u"stitchPercent"_s, u"footerCounts"_s, u"revealFolderButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QRect shown = place(window, name);
        EXPECT_TRUE(inside.contains(shown)) << "cut off by the window's edge";
        EXPECT_GE(shown.width(), window.findChild<QWidget*>(name)->sizeHint().width()) << "squeezed";
    }
}

} // namespace
