// What a screen reader hears of a choice made by the keyboard, on a real display where Qt's bridge is active: the
// segmented controls as radio groups, and a combo box's new choice.
#include "AccessibilityBus.h"
#include "AccessibleEvents.h"
#include "kit/AccessibleNames.h"
#include "kit/SegmentRow.h"
#include "kit/SegmentedPicker.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// As a desktop with a screen reader starts the application: Qt's bridge to the accessibility bus is on from the
// start, before the QApplication exists.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

// Each object the bridge is told took the focus, by role and name, as a reader follows it; a repeat is one.
QStringList heard;
void listen(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::Focus)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    // A reader follows only an object that says it has the focus.
    if (!iface || !iface->state().focused)
        return;
    const QString said = (iface->role() == QAccessible::RadioButton ? u"radio "_s : u"other "_s) +
                         iface->text(QAccessible::Name) + (iface->state().checked ? u" checked"_s : u""_s);
    if (heard.isEmpty() || heard.last() != said)
        heard << said;
}

class ChoiceSpeech : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = QAccessible::installUpdateHandler(&listen);
        ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
        ASSERT_TRUE(bridgeOn && QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
        column = new QVBoxLayout(&window);
        before = new QPushButton(u"Before"_s, &window);
        column->addWidget(before);
    }
    void TearDown() override { QAccessible::installUpdateHandler(previous); }

    void show()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QApplication::processEvents();
        heard.clear();
    }
    bool hear(const QStringList& wanted)
    {
        return QTest::qWaitFor([&] { return heard == wanted; }, 2000);
    }

    QAccessible::UpdateHandler previous = nullptr;
    QWidget window;
    QVBoxLayout* column = nullptr;
    QPushButton* before = nullptr;
};

// Tabbing onto a segmented control lands on its checked segment, named, and never on a nameless panel; an arrow
// moves the check and the focus together.
TEST_F(ChoiceSpeech, ASegmentedControlReadsAsARadioGroup)
{
    int chosen = 1;
    auto* row = new SegmentRow(
        {u"Grid"_s, u"Map"_s, u"Globe"_s}, [&](int i) { return i == chosen; }, [&](int i) { chosen = i; });
    row->setAccessibleName(u"Layout"_s);
    auto* picker = new SegmentedPicker({u"Link"_s, u"Password"_s});
    picker->setAccessibleName(u"Sign in with"_s);
    column->addWidget(row);
    column->addWidget(picker);
    show();

    const struct {
        QWidget* control;
        QStringList onTab;
        Qt::Key key;
        QStringList onKey;
    } cases[] = {
        {row, {u"radio Map checked"_s}, Qt::Key_Right, {u"radio Globe checked"_s}},
        {picker, {u"radio Link checked"_s}, Qt::Key_Right, {u"radio Password checked"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->accessibleName().toStdString());
        heard.clear();
        c.control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(hear(c.onTab)) << heard.join(u" | "_s).toStdString();
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(c.control)->state().focused)
            << "the group gives its focus to the checked segment";
        heard.clear();
        QTest::keyClick(c.control, c.key);
        EXPECT_TRUE(hear(c.onKey)) << heard.join(u" | "_s).toStdString();
    }
}

// A bound value that no segment carries leaves the group itself with the focus, named, rather than nothing.
TEST_F(ChoiceSpeech, ASegmentedControlWithNothingChosenKeepsTheFocus)
{
    auto* row = new SegmentRow(
        {u"Day"_s, u"Night"_s}, [](int) { return false; }, [](int) {});
    row->setAccessibleName(u"Time of day"_s);
    column->addWidget(row);
    show();
    row->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(hear({u"other Time of day"_s})) << heard.join(u" | "_s).toStdString();
}

// A combo box's choice changed by the arrow keys while it is closed is said once; a choice the program sets while
// the pilot is elsewhere is not.
TEST_F(ChoiceSpeech, AComboBoxSaysAChoiceMadeByTheArrowKeys)
{
    AccessibleNames::install();
    auto* music = new QComboBox;
    music->addItems({u"Sunset"_s, u"No music"_s, u"Drift"_s});
    music->setAccessibleName(u"Music"_s);
    column->addWidget(music);
    show();
    TestSupport::AccessibleEvents events;

    music->setCurrentIndex(2);
    music->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->hasFocus(); }, 2000));
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(music));
    // While anything listens on the bus Qt hands each key to it first and delivers the key once it comes back.
    QTest::keyClick(music, Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor([&] { return music->currentText() == u"No music"_s; }, 2000));
    EXPECT_EQ(events.announced, QStringList{u"No music"_s});
    QTest::keyClick(music, Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor([&] { return music->currentText() == u"Sunset"_s; }, 2000));
    EXPECT_EQ(events.announced, (QStringList{u"No music"_s, u"Sunset"_s}));

    events.clear();
    before->setFocus();
    music->setCurrentIndex(2);
    EXPECT_TRUE(events.announced.isEmpty());
}

} // namespace
