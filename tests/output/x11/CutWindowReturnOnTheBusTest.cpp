// The cut window as a screen reader hears it when the pilot comes back to it (from the folder panel, from another
// window): its stories are loaded again behind the cut list, and that hidden list says nothing. The reader stays on
// the control the keyboard is on.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "CutTestSupport.h"
#include "RunTask.h"
#include "output/CutWindowView.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

using namespace CutTest;
using TestSupport::waitUntil;

namespace {

// Qt's bridge is on from the start, as on a desktop with a screen reader; it connects once the test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

using CutWindowReturn = CutFixture;

TEST_F(CutWindowReturn, TheStoriesLoadedAgainBehindTheCutListAreNotHeard)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));

    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s, u"Lake"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    view.activateWindow();
    model->startLoadingReels();
    ASSERT_TRUE(waitUntil([&] { return model->reels().size() == 1; }, std::chrono::seconds(10)));
    // The pilot chose the story by the keyboard: it is the list's current row.
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentRow(0);
    ASSERT_NO_FATAL_FAILURE(plan(*model));
    ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); })) << "the cut list in the list's place";
    QWidget* saveTo = view.findChild<QWidget*>(u"saveToButton"_s);
    saveTo->setFocus(Qt::TabFocusReason);

    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    QSignalSpy reloaded(model.get(), &CutFlowModel::reelsChanged);
    model->startLoadingReels(true);
    ASSERT_TRUE(reloaded.wait(10000));
    // Whatever the reload sends has reached the bus and been read back.
    QTest::qWait(500);
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(bus.names(u"focused"_s, u"list item"_s).isEmpty())
        << "the hidden list said: " << bus.names(u"focused"_s, u"list item"_s).join(u", "_s).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), saveTo);
    EXPECT_EQ(list->currentRow(), 0) << "the list keeps the story for when it shows again";
}

} // namespace
