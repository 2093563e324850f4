// The cut window as a screen reader hears it over the accessibility bus from planning to the story video: the
// prompt about originals missing from the folder, the story video's start and result, and, when the pilot closes
// the window and opens it again, nothing of what was said before.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "CutTestSupport.h"
#include "RunTask.h"
#include "output/CutWindowView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>

using namespace CutTest;
using TestSupport::waitUntil;

namespace {

// Qt's bridge is on from the start, as on a desktop with a screen reader; it connects once the test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

using CutStoryOnTheBus = CutFixture;

TEST_F(CutStoryOnTheBus, TheMissingOriginalsAndTheStoryVideoAreHeardAndNotAgainOnReopening)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";

    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0002"_s, 0, 1, u"lake.mp4"_s, u"Lake"_s),
            item(2, u"DJI_0404"_s, 0, 1, u"gone.mp4"_s, u"Ridge"_s),
            item(3, u"DJI_0405"_s, 0, 1, u"lost.mp4"_s, u"Church"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NO_FATAL_FAILURE(plan(*model));
    const QString notification = u"notification"_s;
    const auto heard = [&] { return bus.names(u"showing"_s, notification).join(u" | "_s); };
    const QString missing = view.findChild<QLabel*>(u"missingPromptText"_s)->text();
    ASSERT_TRUE(missing.startsWith(u"2 clips have no original in this folder"_s)) << missing.toStdString();
    EXPECT_TRUE(waitUntil([&] { return heard().contains(missing); }, std::chrono::seconds(10)))
        << heard().toStdString();

    model->setMakeStory(true);
    model->setTrack(u"none"_s);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    ASSERT_TRUE(waitUntil([&] { return model->stitch().kind == CutFlowModel::StitchState::Kind::done; },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(waitUntil([&] { return heard().contains(u"Story video done"_s); }, std::chrono::seconds(10)))
        << heard().toStdString();
    const qsizetype making = heard().indexOf(u"Making the story video…"_s);
    EXPECT_TRUE(making >= 0 && making < heard().indexOf(u"Story video done"_s))
        << "its start is said first: " << heard().toStdString();

    // Closed and opened again, as the window is between uses.
    QTest::qWait(500);
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    const qsizetype before = bus.names(u"showing"_s, notification).size();
    view.hide();
    QTest::qWait(300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(1000);
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    EXPECT_EQ(bus.names(u"showing"_s, notification).mid(before), QStringList()) << "said again on opening";
}

} // namespace
