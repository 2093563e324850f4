// The cut window with an original that cannot fill every clip: a clip it ends partway through is done and says how
// long it is, one past its end fails in the pilot's words, and both read so to a screen reader.
#include "CutTestSupport.h"
#include "Screenshots.h"
#include "kit/Theme.h"
#include "output/CutWindowView.h"

#include <QAccessible>
#include <QLabel>
#include <QTableWidget>

using namespace CutTest;

namespace {

class CutShortOriginalTest : public CutFixture {};

TEST_F(CutShortOriginalTest, AClipCutShortSaysSoAndOnePastTheEndFailsInWords)
{
    // The original lasts 8 s.
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0002"_s, 6, 10, u"tail.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0002"_s, 9, 11, u"late.mp4"_s, u"Ridge"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_NO_FATAL_FAILURE(plan(*model));
    model->run();
    ASSERT_TRUE(waitRun(*model));

    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    const auto shown = [&](int row) {
        QWidget* cell = table->cellWidget(row, 4);
        auto* label = cell ? cell->findChild<QLabel*>(u"statusText"_s) : nullptr;
        return label ? label->text() : QString();
    };
    const QString shorter = u"Done — only 2.0s: the original ends at 0:08"_s;
    const QString late = u"The original ends before this clip."_s;
    EXPECT_EQ(shown(0), shorter);
    EXPECT_EQ(table->cellWidget(0, 4)->toolTip(), u"only 2.0s: the original ends at 0:08"_s);
    EXPECT_EQ(shown(1), late);

    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->cellAt(0, 4)->text(QAccessible::Name), u"Lake: "_s + shorter);
    EXPECT_EQ(cells->cellAt(1, 4)->text(QAccessible::Name), u"Ridge: Failed: "_s + late);
    EXPECT_EQ(view.footerText(), u"2 clips · 0 ready · 1 done"_s);

    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        Theme::set(&view, *theme);
        view.setPalette(theme->palette());
        QCoreApplication::processEvents();
        TestSupport::saveScreenshot(u"output"_s, u"cut-short-original"_s, view, *theme, QSize(980, 560));
    }
}

} // namespace
