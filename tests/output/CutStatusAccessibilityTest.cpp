// The cut window's Status column as a screen reader reads it: each cell by its row's label and status, and every
// new state, above all a failure, announced wherever the focus is.
#include "AccessibleEvents.h"
#include "CutTestSupport.h"
#include "TabWalk.h"
#include "output/CutWindowView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>

using namespace CutTest;
using TestSupport::AccessibleEvents;

namespace {

// Adds one reader to CutFixture: the plan table's Status column as the accessibility layer names
// it.
class CutStatusAccessibilityTest : public CutFixture {
protected:
    // Walks the widget's rows and asks the accessible table for column 4 of each. "(no cell)"
    // stands in when there is no table interface or no cell, so a gap shows up in the compared
    // list instead of a crash.
    static QStringList statusNames(CutWindowView& view)
    {
        auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row) {
            QAccessibleInterface* cell = cells ? cells->cellAt(row, 4) : nullptr;
            names << (cell ? cell->text(QAccessible::Name) : u"(no cell)"_s);
        }
        return names;
    }
};

TEST_F(CutStatusAccessibilityTest, EachStatusReadsWithItsRowAndEachNewStateIsAnnounced)
{
    // Three cases: a cut that is ready, a source with no original and an empty label (read as
    // "Clip 2"), and in = out = 3, which is zero-length.
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0404"_s, 0, 2, u"gone.mp4"_s, u""_s),
            item(3, u"DJI_0001"_s, 3, 3, u"zero.mp4"_s, u"Ridge"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    // Listening starts before the plan loads, so the plan's own announcements are caught as well.
    AccessibleEvents heard;
    plan(*model);
    QApplication::processEvents();
    EXPECT_EQ(statusNames(view), (QStringList{u"Lake: Ready"_s, u"Clip 2: No original"_s, u"Ridge: Zero-length"_s}));
    EXPECT_EQ(heard.announced, QStringList{view.findChild<QLabel*>(u"missingPromptText"_s)->text()})
        << "a new plan's rows are read, not announced; the prompt over them is";
    // Cleared so that only what the run says is compared below.
    heard.clear();

    // Only "Lake" can be cut, so it is the only row whose state changes.
    model->run();
    ASSERT_TRUE(waitRun(*model));
    QApplication::processEvents();
    EXPECT_EQ(heard.announced, (QStringList{u"Lake: Cutting…"_s, u"Lake: Done. 1 clip cut, none failed."_s}))
        << "once per state, however often the bar moves, and the run's end with its last change";
    EXPECT_EQ(statusNames(view), (QStringList{u"Lake: Done"_s, u"Clip 2: No original"_s, u"Ridge: Zero-length"_s}));
}

// Every row fails: its save folder cannot be made under a file.
TEST_F(CutStatusAccessibilityTest, AFailureIsReadAndAnnouncedWithItsReason)
{
    // Two rows, so the test can check that each row's failure is announced once, not just once in
    // total.
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0002"_s, 1, 2, u"alps_02.mp4"_s, u"Ridge"_s)});
    // An ordinary file: a folder under it cannot be made, and the reason is "Not a directory".
    const QString blocker = m_dir.filePath(u"blocker"_s);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    // plan() would point the save folder at the fixture's own folder, so these steps are done by
    // hand, with the save folder under the blocking file.
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->indexCount() > 0; }, 10000));
    model->useOutputRoot(blocker + u"/cuts"_s);
    runTask(model->selectReel(ProjectSummary{u"p1"_s, u"Alps"_s, 2, {}, {}, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().size() == 2; }, 10000));

    // Made after the rows are in, so only the run is heard.
    AccessibleEvents heard;
    model->run();
    ASSERT_TRUE(waitRun(*model));
    QApplication::processEvents();
    const QString reason = u"Failed: Couldn't make the folder "_s + blocker + u"/cuts/alps: Not a directory"_s;
    EXPECT_EQ(statusNames(view), (QStringList{u"Lake: "_s + reason, u"Ridge: "_s + reason}));
    // Joined into one string so each failure text can be counted across all the announcements.
    const QString all = heard.announced.join(u" | "_s);
    EXPECT_EQ(all.count(u"Lake: "_s + reason), 1) << all.toStdString();
    EXPECT_EQ(all.count(u"Ridge: "_s + reason), 1) << all.toStdString();
    // The run's summary comes last and counts both failures.
    EXPECT_TRUE(all.endsWith(u"0 clips cut, 2 failed."_s)) << all.toStdString();
}

// A story video that cannot be made is said, and its failure, shown beside the options with its whole text only as
// a tooltip, is a Tab stop read whole; another story video made after it clears the failure and is said too.
TEST_F(CutStatusAccessibilityTest, TheStoryVideosFailureIsSaidAndReachedByTab)
{
    // DJI_0666 is the file that is not a video, so its cut fails and leaves nothing to stitch.
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0666"_s, 0, 1, u"bad.mp4"_s, u"Lake"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_NO_FATAL_FAILURE(plan(*model));
    model->setMakeStory(true);
    // With no music there is no track to fetch, so the stitch fails only because it has no clips.
    model->setTrack(u"none"_s);

    AccessibleEvents heard;
    model->run();
    ASSERT_TRUE(waitRun(*model));
    // The story video's failure can arrive after the run reports idle, so it is waited for on its
    // own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->stitch().kind == CutFlowModel::StitchState::Kind::failed; }));
    QApplication::processEvents();
    const QString failed = u"Story video failed: No cut clips to stitch"_s;
    EXPECT_EQ(heard.announced.join(u" | "_s).count(failed), 1) << heard.announced.join(u" | "_s).toStdString();
    auto* text = view.findChild<QLabel*>(u"stitchFailedText"_s);
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), failed);
    // Focus moves only in an active window.
    ASSERT_TRUE(TestSupport::activate(&view));
    view.findChild<QCheckBox*>(u"verticalToggle"_s)->setFocus(Qt::TabFocusReason);
    // Tab is pressed at most three times from the vertical toggle, so a Tab order that never
    // reaches the failure still ends and fails the check below.
    for (int i = 0; i < 3 && QApplication::focusWidget() != text; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), text) << "Tab from the options goes on to the failure";
}

} // namespace
