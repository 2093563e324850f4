// What Qt's bridge puts on the desktop's accessibility bus of the kit's choices and gauges, as Orca listens to it:
// a chosen page tab as the selected state, which Orca says when Space chose it; a gauge's new figure as no progress
// bar's, which Orca would say as a bare percentage wherever the pilot is.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "kit/Accessibility.h"
#include "kit/CapacityGauge.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// As a desktop with a screen reader starts the application: Qt's bridge is on before the QApplication exists.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class KitOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
        ASSERT_TRUE(bridgeOn && QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
        ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
        column = new QVBoxLayout(&window);
    }
    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Whatever was sent has arrived and been read back.
    bool settle()
    {
        QTest::qWait(300);
        return QTest::qWaitFor([&] { return bus.settled(); }, 10000);
    }

    AtspiEvents bus{AtspiEvents::busAddress()};
    QWidget window;
    QVBoxLayout* column = nullptr;
};

TEST_F(KitOnTheBus, AChosenPageTabIsSelectedOnTheBus)
{
    auto* flights = new QPushButton(u"Flights"_s);
    auto* clips = new QPushButton(u"Clips"_s);
    for (QPushButton* tab : {flights, clips}) {
        Accessibility::setChoice(tab, QAccessible::PageTab);
        column->addWidget(tab);
    }
    ASSERT_NO_FATAL_FAILURE(show());

    Accessibility::setChosen(flights, true);
    Accessibility::setChosen(flights, false);
    Accessibility::setChosen(clips, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(bus.names(u"selected"_s, u"page tab"_s), (QStringList{u"Flights"_s, u"Clips"_s}));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(clips)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(flights)->state().selected);
}

TEST_F(KitOnTheBus, AGaugesNewFigureIsReadWhenReachedNotSaidAsAProgress)
{
    auto* gauge = new CapacityGauge;
    gauge->setRange(0, 1000);
    gauge->setFixedSize(180, 6);
    column->addWidget(gauge);
    ASSERT_NO_FATAL_FAILURE(show());

    gauge->setValue(20);
    gauge->setReading(u"0.1 of 5 GB"_s);
    gauge->setValue(246);
    gauge->setReading(u"1.2 of 5 GB"_s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(bus.names(u"accessible-value"_s, u"progress bar"_s), QStringList());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(gauge);
    EXPECT_EQ(read->text(QAccessible::Name), u"Storage used, 1.2 of 5 GB"_s);
    ASSERT_TRUE(read->valueInterface());
    EXPECT_NEAR(read->valueInterface()->currentValue().toDouble(), 0.246, 1e-9);
}

// A menu its button opens from the keyboard says its first item, as the focus: opened in silence, the pilot heard
// nothing until an arrow key, and did not know a menu was open. A click opens it as before.
TEST_F(KitOnTheBus, AMenuOpenedByKeysSaysItsFirstItem)
{
    auto* button = new QPushButton(u"Share…"_s);
    column->addWidget(button);
    auto* menu = new QMenu(button);
    menu->addAction(u"Open in Browser"_s);
    menu->addAction(u"Send by E-mail"_s);
    Accessibility::highlightFirstWhenKeyed(button, menu);
    QObject::connect(button, &QPushButton::clicked, menu,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    ASSERT_NO_FATAL_FAILURE(show());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QCursor::setPos(window.screen()->geometry().bottomRight()); // the pointer away from the button
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(menu->activeAction(), menu->actions().value(0));
    EXPECT_EQ(bus.names(u"focused"_s, u"menu item"_s), QStringList{u"Open in Browser"_s});
    menu->hide();

    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(menu->activeAction(), nullptr) << "a click highlights nothing";
    menu->hide();
}

} // namespace
