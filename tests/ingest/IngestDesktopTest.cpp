#include "ingest/IngestDesktop.h"
#include "RealDialogs.h"
#include "RunTask.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the next file dialog once it is open, as a person would.
void answerPanel(std::function<void(QFileDialog&)> answer)
{
    QTimer::singleShot(100, qApp, [answer] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
                answer(*dialog);
                return;
            }
        }
        ADD_FAILURE() << "no panel open";
    });
}

TEST(IngestDesktopTest, SystemPanelsHandBackWhatWasChosen)
{
    QTemporaryDir dir;
    const QString card = dir.filePath(u"NO NAME"_s);
    ASSERT_TRUE(QDir().mkpath(card + u"/DCIM"_s));
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const IngestDesktop desktop = IngestDesktop::system();

    QString shown;
    answerPanel([&](QFileDialog& dialog) {
        shown = dialog.windowTitle() + u'|' + dialog.labelText(QFileDialog::Accept) + u'|' + dialog.directory().path();
        // Typed, not selected in the list: the list fills in the background, and a selection made before it
        // has read the folder is lost.
        EXPECT_TRUE(RealDialogs::acceptPath(&dialog, card + u"/DCIM"_s));
    });
    const std::optional<QString> picked = TestSupport::runTask(
        desktop.cardPanel(&window, card, u"Click Scan to look"_s, u"Scan"_s), std::chrono::seconds(10));
    EXPECT_EQ(shown, u"Click Scan to look|Scan|"_s + card);
    EXPECT_EQ(picked, card + u"/DCIM"_s);

    answerPanel([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(TestSupport::runTask(desktop.pickFolder(&window), std::chrono::seconds(10)), std::nullopt);
}

} // namespace

namespace {

// "Add Folder…" opens where the pilot last chose a folder, never in the folder the process was started from.
TEST(IngestDesktopTest, TheFolderPanelOpensWhereTheLastChoiceWas)
{
    QTemporaryDir dir;
    const QString flights = dir.filePath(u"flights"_s);
    ASSERT_TRUE(QDir().mkpath(flights + u"/DCIM"_s));
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const IngestDesktop desktop = IngestDesktop::system();

    QString first, second;
    answerPanel([&](QFileDialog& dialog) {
        first = RealDialogs::shownFolder(&dialog);
        EXPECT_TRUE(RealDialogs::acceptPath(&dialog, flights));
    });
    EXPECT_EQ(TestSupport::runTask(desktop.pickFolder(&window), std::chrono::seconds(10)), flights);
    EXPECT_NE(QDir(first), QDir(dir.path())) << "not the working folder";

    answerPanel([&](QFileDialog& dialog) {
        second = RealDialogs::shownFolder(&dialog);
        dialog.reject();
    });
    EXPECT_EQ(TestSupport::runTask(desktop.pickFolder(&window), std::chrono::seconds(10)), std::nullopt);
    EXPECT_EQ(QDir(second), QDir(flights));
    QDir::setCurrent(started);
}

} // namespace
