/*
 * Checks that the cut flow's system folder panels each open on the folder last picked for their
 * purpose (told apart here only by canCreateFolders) and return the chosen path. A zero-delay
 * timer drives the real file dialog while pickFolder's task waits, reading the folder it shows and
 * then accepting or rejecting it. The first round picks both folders; the second cancels each
 * panel, expecting nullopt and the folder chosen earlier.
 */
#include "RealDialogs.h"
#include "RunTask.h"
#include "output/CutFlowModel.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The folder panels of the cut window start where the pilot last picked for the same purpose, never in the
// process's working folder, and hand back what was chosen.
TEST(CutDesktopTest, FolderPanelsStartInTheLastFolderOfTheirPurpose)
{
    QTemporaryDir dir;
    // Canonical paths let these strings compare equal to the paths the dialog shows and returns,
    // even if the temporary folder's path passes through a link.
    const QString originals = QDir(dir.path()).canonicalPath() + u"/Originals"_s;
    const QString output = QDir(dir.path()).canonicalPath() + u"/Cuts"_s;
    ASSERT_TRUE(QDir().mkpath(originals));
    ASSERT_TRUE(QDir().mkpath(output));
    QWidget window;
    window.show();
    window.activateWindow();
    const CutFlowModel::Desktop desktop = CutFlowModel::Desktop::system();
    // Each panel opens on the active window, as it does over the cut window.
    const auto activate = [&] {
        // Deleting the last round's closed panel first means the next wait finds the new dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    };

    struct Pick {
        bool canCreateFolders;
        QString folder;
    };
    for (const Pick& pick : {Pick{false, originals}, Pick{true, output}}) {
        SCOPED_TRACE(pick.folder.toStdString());
        ASSERT_TRUE(activate());
        QString shown;
        // A fatal assert here only leaves the lambda, so the test carries on to runTask's
        // ten-second limit.
        QTimer::singleShot(0, &window, [&] {
            QFileDialog* panel = RealDialogs::waitForFileDialog();
            ASSERT_TRUE(panel);
            shown = RealDialogs::shownFolder(panel);
            EXPECT_TRUE(RealDialogs::acceptPath(panel, pick.folder));
        });
        const std::optional<QString> chosen =
            TestSupport::runTask(desktop.pickFolder(u"Pick"_s, pick.canCreateFolders), std::chrono::seconds(10));
        EXPECT_EQ(chosen, pick.folder);
        // In the first round nothing has been remembered yet, so only the working folder is ruled
        // out.
        EXPECT_NE(shown, QDir::currentPath());
    }
    for (const Pick& pick : {Pick{false, originals}, Pick{true, output}}) {
        SCOPED_TRACE(pick.folder.toStdString());
        ASSERT_TRUE(activate());
        QString shown;
        QTimer::singleShot(0, &window, [&] {
            QFileDialog* panel = RealDialogs::waitForFileDialog();
            ASSERT_TRUE(panel);
            shown = RealDialogs::shownFolder(panel);
            panel->reject();
        });
        EXPECT_EQ(TestSupport::runTask(desktop.pickFolder(u"Pick"_s, pick.canCreateFolders), std::chrono::seconds(10)),
                  std::nullopt);
        EXPECT_EQ(shown, pick.folder) << "each purpose keeps its own folder";
    }
}

} // namespace
