// A cut with failures as a screen reader hears it over the accessibility bus: every change of a row's state is
// announced once in words of its own, a failure is never read with the next row's words in its place, and the
// run's end says how many clips were cut and how many failed.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "CutTestSupport.h"
#include "RunTask.h"
#include "output/CutWindowView.h"

#include <QAccessible>
#include <QApplication>
#include <QTableWidget>

using namespace CutTest;
using TestSupport::waitUntil;

namespace {

// Qt's bridge is on from the start, as on a desktop with a screen reader; it connects once the test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

using CutOnTheBus = CutFixture;

TEST_F(CutOnTheBus, TwoFailuresAreBothAnnouncedAndTheEndSaysHowManyWereCutAndFailed)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";

    // A corrupt original fails at once, and the next row starts cutting in the same pass; two suggestions of two
    // flights share their name.
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0666"_s, 0, 2, u"bad.mp4"_s, u"Fastest pass"_s),
            item(3, u"DJI_0002"_s, 1, 2, u"three.mp4"_s, u"Ridge"_s),
            item(4, u"DJI_0666"_s, 1, 2, u"worse.mp4"_s, u"Fastest pass"_s),
            item(5, u"DJI_0002"_s, 2, 3, u"five.mp4"_s, u"Church"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_NO_FATAL_FAILURE(plan(*model));
    QApplication::processEvents();
    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    EXPECT_EQ(table->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "the rows are reached by Tab";
    EXPECT_FALSE(table->tabKeyNavigation()) << "and left by Tab, not walked cell by cell";

    model->run();
    ASSERT_TRUE(waitRun(*model));
    const QString notification = u"notification"_s;
    const auto heard = [&] { return bus.names(u"showing"_s, notification).join(u" "_s); };
    ASSERT_TRUE(waitUntil([&] { return heard().contains(u"3 clips cut, 2 failed."_s); }, std::chrono::seconds(20)))
        << heard().toStdString();
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    const QStringList said = bus.names(u"showing"_s, notification);
    const QString all = said.join(u" | "_s);
    for (const QString& failed : {u"Fastest pass, clip 2: Failed: "_s, u"Fastest pass, clip 4: Failed: "_s})
        EXPECT_EQ(all.count(failed), 1) << failed.toStdString() << " in " << all.toStdString();
    for (const QString& done : {u"Lake: Done"_s, u"Ridge: Done"_s, u"Church: Done"_s})
        EXPECT_EQ(all.count(done), 1) << done.toStdString() << " in " << all.toStdString();
    EXPECT_TRUE(said.last().endsWith(u"3 clips cut, 2 failed."_s)) << all.toStdString();

    // The table reads each row apart.
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->cellAt(1, 1)->text(QAccessible::Name), u"Fastest pass, clip 2"_s);
    EXPECT_EQ(cells->cellAt(3, 1)->text(QAccessible::Name), u"Fastest pass, clip 4"_s);
    EXPECT_EQ(cells->cellAt(0, 1)->text(QAccessible::Name), u"Lake"_s);
}

} // namespace
