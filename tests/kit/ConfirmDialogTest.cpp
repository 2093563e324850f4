#include "kit/ConfirmDialog.h"
#include "RealDialogs.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

ConfirmDialog::Question deleteFlight()
{
    ConfirmDialog::Question question;
    question.title = u"Delete this flight?"_s;
    question.message = u"Its video is removed. This can't be undone."_s;
    question.confirm = u"Delete Flight"_s;
    question.objectName = u"deleteConfirmation"_s;
    return question;
}

// The keyboard moved to the red button, as Shift+Tab from Cancel moves it, and a key pressed there.
void pressOnRed(QMessageBox* box, Qt::Key key)
{
    QApplication::setActiveWindow(box);
    auto* red = box->findChild<QPushButton*>(u"confirmButton"_s);
    red->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(red->hasFocus());
    QTest::keyClick(red, key);
}

// Every way out of the box, and the answer it gives: only the red button confirms.
TEST(ConfirmDialogTest, OnlyTheDestructiveButtonConfirmsAndReturnCancelsUnlessOnIt)
{
    struct Case {
        const char* way;
        std::function<void(QMessageBox*)> close;
        bool confirmed;
    };
    const Case cases[] = {
        {"Return", [](QMessageBox* box) { RealDialogs::pressReturn(box); }, false},
        {"Escape", [](QMessageBox* box) { RealDialogs::pressEscape(box); }, false},
        {"Cancel", [](QMessageBox* box) { RealDialogs::click(box, u"Cancel"_s); }, false},
        {"window closed", [](QMessageBox* box) { box->close(); }, false},
        {"Delete Flight", [](QMessageBox* box) { RealDialogs::click(box, u"Delete Flight"_s); }, true},
        {"Return on the focused red button", [](QMessageBox* box) { pressOnRed(box, Qt::Key_Return); }, true},
        {"Space on the focused red button", [](QMessageBox* box) { pressOnRed(box, Qt::Key_Space); }, true},
    };
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.way);
            QWidget window;
            ThemedRoot::apply(&window, *theme);
            window.setAttribute(Qt::WA_DontShowOnScreen);
            window.show();
            std::vector<bool> answers;
            ConfirmDialog::ask(&window, deleteFlight(), [&](bool confirmed) { answers.push_back(confirmed); });
            QMessageBox* box = RealDialogs::waitForMessageBox();
            ASSERT_TRUE(box);
            EXPECT_EQ(box->objectName(), u"deleteConfirmation"_s);
            EXPECT_EQ(box->windowTitle(), u"Delete this flight?"_s);
            EXPECT_EQ(box->text(), u"Delete this flight?"_s);
            EXPECT_EQ(box->informativeText(), u"Its video is removed. This can't be undone."_s);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            EXPECT_EQ(RealDialogs::buttonTexts(box), (QStringList{u"Delete Flight"_s, u"Cancel"_s}));
            EXPECT_EQ(RealDialogs::defaultButtonText(box), u"Cancel"_s);
            auto* red = box->findChild<QPushButton*>(u"confirmButton"_s);
            ASSERT_TRUE(red);
            EXPECT_EQ(red->palette().color(QPalette::Active, QPalette::ButtonText), theme->destructive);

            c.close(box);
            ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
            EXPECT_EQ(answers, std::vector<bool>{c.confirmed});
        }
    }
}

} // namespace
