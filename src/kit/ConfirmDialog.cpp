#include "kit/ConfirmDialog.h"

#include "kit/Font.h"
#include "kit/Theme.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

QMessageBox* ConfirmDialog::ask(QWidget* parent, const Question& question, std::function<void(bool)> answered)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, question.title, question.title, QMessageBox::NoButton, parent);
    box->setObjectName(question.objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    if (!question.message.isEmpty())
        box->setInformativeText(question.message);
    const Theme theme = Theme::of(parent);
    Theme::set(box, theme);
    if (auto* heading = box->findChild<QLabel*>(u"qt_msgbox_label"_s)) {
        heading->setFont(Font::system(15, QFont::DemiBold));
        heading->setMinimumWidth(320);
    }

    QPushButton* confirm = box->addButton(question.confirm, QMessageBox::DestructiveRole);
    confirm->setObjectName(question.confirmName.isEmpty() ? u"confirmButton"_s : question.confirmName);
    confirm->setAutoDefault(false);
    QPalette red = confirm->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        red.setColor(group, QPalette::ButtonText, theme.destructive);
    confirm->setPalette(red);
    QPushButton* cancel = box->addButton(question.cancel, QMessageBox::RejectRole);
    cancel->setObjectName(question.cancelName.isEmpty() ? u"cancelButton"_s : question.cancelName);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    QPointer<QPushButton> chosen = confirm;
    QObject::connect(box, &QMessageBox::finished, box, [box, chosen, answered = std::move(answered)](int) {
        if (answered)
            answered(chosen && box->clickedButton() == chosen);
    });
    box->open();
    cancel->setFocus();
    return box;
}
