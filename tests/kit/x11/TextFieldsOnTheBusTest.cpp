// A text field as a screen reader meets it on the accessibility bus, with Tab pressed through the X server: the
// focus is told before the selection the field makes as it takes it, and the field's text is one attribute run, so
// that a reader joining the runs to speak it reads it whole.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "SystemKeys.h"
#include "kit/AccessibleNames.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

bool waitUntil(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 20000);
}

TEST(TextFieldsOnTheBus, TabIntoAFieldTellsItsFocusBeforeItsSelectionAndItsTextIsOneRun)
{
    if (!TestSupport::systemKeysAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }));
    AccessibleNames::install();
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen() && bus.listenToText()) << "registered with the accessibility registry";

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(u"Before"_s, &window);
    auto* field = new QLineEdit(u"Lakes"_s, &window);
    field->setAccessibleName(u"Search"_s);
    column->addWidget(before);
    column->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"focused"_s, u"push button"_s).contains(u"Before"_s); }));

    QProcess* keys = TestSupport::sendSystemKeys({u"Tab"_s}, 60, &window);
    ASSERT_TRUE(waitUntil([&] { return keys->state() == QProcess::NotRunning && field->hasFocus(); }));
    ASSERT_TRUE(waitUntil([&] { return !bus.names(u"text-selection-changed"_s, u"text"_s).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }));
    QStringList order;
    for (const AtspiEvents::Event& event : bus.all()) {
        if (event.role == u"text"_s && (event.state == u"focused"_s || event.state.startsWith(u"text-"_s)))
            order << event.state;
    }
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), u"focused"_s)
        << "the reader follows the focus first: " << order.join(u", "_s).toStdString();
    EXPECT_EQ(order.count(u"focused"_s), 1) << "and is told of it once: " << order.join(u", "_s).toStdString();

    // Each offset's run is the whole text: a reader that ends the text where the last run ends reads "Lakes".
    AtspiEvents::Event focused;
    for (const AtspiEvents::Event& event : bus.with(u"focused"_s)) {
        if (event.role == u"text"_s)
            focused = event;
    }
    for (int offset = 0; offset < 5; ++offset) {
        SCOPED_TRACE(offset);
        const QList<QVariant> run = bus.ask(focused, u"org.a11y.atspi.Text"_s, u"GetAttributeRun"_s, {offset, false});
        ASSERT_EQ(run.size(), 3);
        EXPECT_EQ(run.at(1).toInt(), 0);
        EXPECT_EQ(run.at(2).toInt(), 5);
    }
    const QList<QVariant> selection = bus.ask(focused, u"org.a11y.atspi.Text"_s, u"GetSelection"_s, {0});
    ASSERT_EQ(selection.size(), 2);
    EXPECT_EQ(selection.at(0).toInt(), 0);
    EXPECT_EQ(selection.at(1).toInt(), 5) << "Tab selected the whole text";
}

} // namespace
