/*
 * Finds the application's visible dialogs and drives them through their child widgets. Buttons are
 * matched by the text a pilot reads, with mnemonic ampersands removed by plain(). They are clicked
 * or given keys through QTest, so the dialogs' own handlers run. Every function here takes a null
 * dialog, and then returns false or empty.
 */
#include "RealDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace RealDialogs {

namespace {

QString plain(QString text)
{
    // For example, "&Save" becomes "Save".
    return text.remove(QLatin1Char('&'));
}

} // namespace

QMessageBox* waitForMessageBox(std::chrono::milliseconds timeout)
{
    return waitFor<QMessageBox>(timeout);
}

QFileDialog* waitForFileDialog(std::chrono::milliseconds timeout)
{
    return waitFor<QFileDialog>(timeout);
}

QStringList buttonTexts(QDialog* dialog)
{
    QStringList texts;
    if (!dialog)
        return texts;
    const auto buttons = dialog->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->isVisible())
            texts << plain(button->text());
    }
    return texts;
}

bool click(QDialog* dialog, const QString& text)
{
    if (!dialog)
        return false;
    const auto buttons = dialog->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        // The first visible match decides: when it is disabled, the result is false without
        // looking for another button with the same text.
        if (button->isVisible() && plain(button->text()) == text) {
            if (!button->isEnabled())
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

void pressReturn(QDialog* dialog)
{
    // The key goes to the focused child when there is one, so a focused field or button handles
    // Return as it would for a pilot.
    if (dialog)
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
}

void pressEscape(QDialog* dialog)
{
    if (dialog)
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
}

QString defaultButtonText(QDialog* dialog)
{
    if (!dialog)
        return {};
    // A message box is asked for its own default button first; other dialogs are searched for a
    // visible push button marked default.
    if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->defaultButton())
        return plain(box->defaultButton()->text());
    const auto buttons = dialog->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->isVisible() && button->isDefault())
            return plain(button->text());
    }
    return {};
}

bool acceptPath(QFileDialog* dialog, const QString& path)
{
    if (!dialog)
        return false;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    // The whole path at once, as pasted: typed key by key, the dialog's completion would change folders and
    // select entries on the way.
    name->setFocus();
    name->setText(path);
    // The completion list is hidden so that the accept click reaches the dialog and not the list.
    if (QCompleter* completer = name->completer(); completer && completer->popup())
        completer->popup()->hide();
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return false;
    const auto buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        // Only an enabled accept-role button is clicked; otherwise the result is false.
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

QString shownFolder(QFileDialog* dialog)
{
    return dialog ? dialog->directory().absolutePath() : QString();
}

} // namespace RealDialogs
