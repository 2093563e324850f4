#include "AccessibleTree.h"
#include "kit/Accessibility.h"
#include "kit/AccessibleLineEdit.h"
#include "kit/AccessibleNames.h"
#include "kit/SegmentRow.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A painted segmented picker is a group of radio buttons: each segment named by its label, the chosen one checked,
// and pressing one chooses it as a click does.
TEST(KitAccessibilityTest, ASegmentRowIsAGroupOfRadioButtons)
{
    int chosen = 0;
    SegmentRow row(
        {u"Grid"_s, u"Map"_s}, [&](int i) { return i == chosen; }, [&](int i) { chosen = i; });
    row.setAccessibleName(u"Layout"_s);
    row.resize(200, 30);
    row.show();
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Layout"_s);
    ASSERT_EQ(group->childCount(), 2);
    QAccessibleInterface* map = group->child(1);
    EXPECT_EQ(map->role(), QAccessible::RadioButton);
    EXPECT_EQ(map->text(QAccessible::Name), u"Map"_s);
    EXPECT_EQ(map->parent(), group);
    EXPECT_EQ(group->indexOfChild(map), 1);
    EXPECT_TRUE(group->child(0)->state().checked);
    EXPECT_FALSE(map->state().checked);
    const QPoint middle = map->rect().center();
    EXPECT_EQ(group->childAt(middle.x(), middle.y()), map);

    map->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen == 1; }, 2000));
    EXPECT_TRUE(map->state().checked);
    EXPECT_TRUE(TestSupport::namelessControls(&row).isEmpty());
}

// A decoration drawn as a button, kept from screen readers, is not a nameless button to them.
// A text field answers as Qt's own does, but with its text as one attribute run; a password field keeps its text
// from the reader as Qt's does: only as many stars, and nothing through the text interface.
TEST(KitAccessibilityTest, ATextFieldIsOneRunAndAPasswordStaysHidden)
{
    AccessibleLineEdit::install();
    QLineEdit field(u"Lakes"_s);
    field.setPlaceholderText(u"Search flights"_s);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&field);
    ASSERT_TRUE(read && read->textInterface() && read->editableTextInterface());
    EXPECT_EQ(read->role(), QAccessible::EditableText);
    EXPECT_EQ(read->text(QAccessible::Value), u"Lakes"_s);
    EXPECT_EQ(read->text(QAccessible::Description), u"Search flights"_s) << "its prompt, as Qt gives it";
    for (int offset : {0, 4}) {
        int start = -1;
        int end = -1;
        read->textInterface()->attributes(offset, &start, &end);
        EXPECT_EQ(start, 0) << offset;
        EXPECT_EQ(end, 5) << offset;
    }
    field.setSelection(1, 3);
    int start = -1;
    int end = -1;
    read->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(read->textInterface()->text(start, end), u"ake"_s);

    QLineEdit password(u"secret"_s);
    password.setEchoMode(QLineEdit::Password);
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(&password);
    EXPECT_TRUE(hidden->state().passwordEdit);
    EXPECT_EQ(hidden->text(QAccessible::Value), u"******"_s);
    EXPECT_TRUE(hidden->textInterface()->text(0, 6).isEmpty());
    EXPECT_TRUE(hidden->textInterface()->textAtOffset(0, QAccessible::LineBoundary, &start, &end).isEmpty());
}

TEST(KitAccessibilityTest, AHiddenWidgetStaysAwayFromScreenReaders)
{
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    auto* named = new QPushButton(u"Done"_s, &box);
    auto* decoration = new QPushButton(&box);
    column->addWidget(named);
    column->addWidget(decoration);
    box.show();
    EXPECT_EQ(TestSupport::namelessControls(&box).size(), 1) << "a button without a name";

    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    auto* glass = new QPushButton(&other);
    Accessibility::hide(glass);
    layout->addWidget(glass);
    other.show();
    EXPECT_TRUE(TestSupport::namelessControls(&other).isEmpty());
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(glass);
    EXPECT_TRUE(hidden->state().invisible);
    EXPECT_EQ(hidden->actionInterface() ? hidden->actionInterface()->actionNames() : QStringList(), QStringList());
}

// A stack of pages reads as a plain container, not as a "layered pane" that readers name at every move of the focus
// into it; its page is there as before.
TEST(KitAccessibilityTest, AStackOfPagesIsAPlainContainer)
{
    AccessibleNames::install();
    QStackedWidget stack;
    auto* page = new QPushButton(u"Play all"_s);
    stack.addWidget(page);
    stack.show();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&stack);
    EXPECT_EQ(read->role(), QAccessible::Client);
    ASSERT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(0)->text(QAccessible::Name), u"Play all"_s);
}

} // namespace
