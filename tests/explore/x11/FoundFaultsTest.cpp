#include "AppUnderTest.h"
#include "RealDialogs.h"
#include "RunTask.h"
#include "app/AuxiliaryWindow.h"

#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

// Faults the explorer found, each replayed as the steps that showed it, in the whole application.

using namespace Qt::StringLiterals;
using TestSupport::waitUntil;

namespace {

QWidget* importWindow(TestSupport::AppUnderTest& app)
{
    return app.app().window(WindowID::ingest);
}

// A toolbar action's button, clicked with the mouse.
void clickAction(QWidget* window, const QString& actionName)
{
    auto* action = window->findChild<QAction*>(actionName);
    ASSERT_TRUE(action) << actionName.toStdString();
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (QWidget* button = bar->widgetForAction(action)) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            return;
        }
    }
    FAIL() << "no button for " << actionName.toStdString();
}

// Seed 3, steps 21–28: one video added, then its whole card folder, then the first row removed with its own
// button. The queue went on reading the removed row's identifier after the rows had been rebuilt (a
// use-after-free under the sanitizers).
TEST(ExploreFound, RemovingAnImportRowRightAfterAddingItsCard)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    auto* import = app.window->findChild<QToolButton*>(u"importButton"_s);
    ASSERT_TRUE(import);
    QTest::mouseClick(import, Qt::LeftButton, {}, import->rect().center());
    ASSERT_TRUE(waitUntil([&] { return importWindow(app) && importWindow(app)->isVisible(); }));
    QWidget* window = importWindow(app);

    auto* addFiles = window->findChild<QPushButton*>(u"emptyAddFiles"_s);
    ASSERT_TRUE(waitUntil([&] { return addFiles && addFiles->isVisible(); }));
    QTest::mouseClick(addFiles, Qt::LeftButton, {}, addFiles->rect().center());
    const QString video = app.card() + u"/DCIM/100MEDIA/DJI_20240914183310_0032_D.MP4"_s;
    ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), video));
    ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<QToolButton*>(u"rowRemove"_s).isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(clickAction(window, u"addFolderAction"_s));
    ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), app.card()));
    ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    ASSERT_TRUE(waitUntil([&] { return window->findChildren<QToolButton*>(u"rowRemove"_s).size() == 3; }));

    QToolButton* remove = window->findChildren<QToolButton*>(u"rowRemove"_s).first();
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    EXPECT_TRUE(waitUntil([&] {
        int shown = 0;
        for (QToolButton* each : window->findChildren<QToolButton*>(u"rowRemove"_s))
            shown += each->isVisibleTo(window) ? 1 : 0;
        return shown == 2;
    }));
}

} // namespace
