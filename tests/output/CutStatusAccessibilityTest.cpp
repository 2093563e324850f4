// The cut window's Status column as a screen reader reads it: each cell by its row's label and status, and every
// new state, above all a failure, announced wherever the focus is.
#include "AccessibleEvents.h"
#include "CutTestSupport.h"
#include "output/CutWindowView.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTableWidget>

using namespace CutTest;
using TestSupport::AccessibleEvents;

namespace {

class CutStatusAccessibilityTest : public CutFixture {
protected:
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
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0404"_s, 0, 2, u"gone.mp4"_s, u""_s),
            item(3, u"DJI_0001"_s, 3, 3, u"zero.mp4"_s, u"Ridge"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    AccessibleEvents heard;
    plan(*model);
    QApplication::processEvents();
    EXPECT_EQ(statusNames(view), (QStringList{u"Lake: Ready"_s, u"Clip 2: No original"_s, u"Ridge: Zero-length"_s}));
    EXPECT_TRUE(heard.announced.isEmpty()) << "a new plan is read, not announced";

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
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0002"_s, 1, 2, u"alps_02.mp4"_s, u"Ridge"_s)});
    const QString blocker = m_dir.filePath(u"blocker"_s);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->indexCount() > 0; }, 10000));
    model->useOutputRoot(blocker + u"/cuts"_s);
    runTask(model->selectReel(ProjectSummary{u"p1"_s, u"Alps"_s, 2, {}, {}, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().size() == 2; }, 10000));

    AccessibleEvents heard;
    model->run();
    ASSERT_TRUE(waitRun(*model));
    QApplication::processEvents();
    const QString reason = u"Failed: Couldn't make the folder "_s + blocker + u"/cuts/alps: Not a directory"_s;
    EXPECT_EQ(statusNames(view), (QStringList{u"Lake: "_s + reason, u"Ridge: "_s + reason}));
    const QString all = heard.announced.join(u" | "_s);
    EXPECT_EQ(all.count(u"Lake: "_s + reason), 1) << all.toStdString();
    EXPECT_EQ(all.count(u"Ridge: "_s + reason), 1) << all.toStdString();
    EXPECT_TRUE(all.endsWith(u"0 clips cut, 2 failed."_s)) << all.toStdString();
}

} // namespace
