/*
 * Checks the delete confirmation built by ConfirmDialog::ask: it must open as a window-modal
 * message box with the question's texts, Cancel as its default and the confirm button in the
 * theme's destructive colour, and each way of closing it must report one answer. A second test
 * measures whether a long heading fits its label. Each case builds its own window and waits for
 * the box to be gone before the next, so waitForMessageBox never finds a leftover box.
 */
#include "kit/ConfirmDialog.h"
#include "RealDialogs.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"

#include <QApplication>
#include <QLabel>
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
    // The box is made the active window first, so the focus set next takes hold and the key goes
    // to the red button rather than to the box's default.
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
    // Only the last three cases confirm: Return alone goes to the default button, Cancel, and
    // counts as no.
    const Case cases[] = {
        {"Return", [](QMessageBox* box) { RealDialogs::pressReturn(box); }, false},
        {"Escape", [](QMessageBox* box) { RealDialogs::pressEscape(box); }, false},
        {"Cancel", [](QMessageBox* box) { RealDialogs::click(box, u"Cancel"_s); }, false},
        {"window closed", [](QMessageBox* box) { box->close(); }, false},
        {"Delete Flight", [](QMessageBox* box) { RealDialogs::click(box, u"Delete Flight"_s); }, true},
        {"Return on the focused red button", [](QMessageBox* box) { pressOnRed(box, Qt::Key_Return); }, true},
        {"Space on the focused red button", [](QMessageBox* box) { pressOnRed(box, Qt::Key_Space); }, true},
    };
    // Every case runs under both themes, since the red button's colour is read from the theme
    // applied to its parent window.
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
            // A one-element vector: the callback must have run exactly once, with the case's
            // answer.
            EXPECT_EQ(answers, std::vector<bool>{c.confirmed});
        }
    }
}

// The heading is set in a larger font than the box's: a long title (a story's name in it) is shown whole, on one
// line while it fits and wrapped beyond, never cut at the box's edge.
TEST(ConfirmDialogTest, ALongTitleIsShownWhole)
{
    // The first title fits on one line and the second has to wrap; both must fit the heading's
    // space.
    for (const QString& title :
         {u"Delete story “Summer over the lakes”?"_s,
          u"Delete story “Summer over the lakes, the long ridge walk and the harbour at dusk”?"_s}) {
        SCOPED_TRACE(title.toStdString());
        QWidget window;
        ThemedRoot::apply(&window, Theme::dark());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(900, 700);
        window.show();
        ConfirmDialog::Question question = deleteFlight();
        question.title = title;
        ConfirmDialog::ask(&window, question, [](bool) {});
        QMessageBox* box = RealDialogs::waitForMessageBox();
        ASSERT_TRUE(box);
        auto* heading = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        ASSERT_TRUE(heading);
        // The label's width is only settled once the box has been laid out and shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heading->isVisible() && heading->width() > 0; }));
        const QRect room = heading->contentsRect();
        // Lays the title out with word wrap in the label's own font and alignment within its
        // contents rect; a result wider or taller than that rect means the label cuts it off.
        const QRect needed =
            QFontMetrics(heading->font()).boundingRect(room, int(heading->alignment()) | Qt::TextWordWrap, title);
        EXPECT_LE(needed.width(), room.width()) << "the title runs past the heading's right edge";
        EXPECT_LE(needed.height(), room.height()) << "the title's lines run past the heading's foot";
        box->close();
        ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    }
}

} // namespace
