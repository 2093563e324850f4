#include "kit/ConfirmDialog.h"

#include "kit/Font.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

void paintRed(QPushButton* button)
{
    const QColor red = Theme::of(button).destructive;
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    button->setPalette(palette);
}

class PaletteFollower : public QObject {
public:
    PaletteFollower(QObject* parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

} // namespace

QMessageBox* ConfirmDialog::ask(QWidget* parent, const Question& question, std::function<void(bool)> answered)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, question.title, question.title, QMessageBox::NoButton, parent);
    box->setObjectName(question.objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    if (!question.message.isEmpty())
        box->setInformativeText(question.message);
    auto* heading = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
    if (heading) {
        heading->setFont(Font::system(15, QFont::DemiBold));
        // The box takes its width from its rows' least widths: the heading's is its title's up to a width past which
        // the box wraps it, so that a long title (a story's name in it) is neither cut at the edge nor one wide line.
        const int title = QFontMetrics(heading->font()).horizontalAdvance(question.title) + 2;
        heading->setMinimumWidth(std::clamp(title, 320, 500));
    }

    QPushButton* confirm = box->addButton(question.confirm, QMessageBox::DestructiveRole);
    confirm->setObjectName(question.confirmName.isEmpty() ? u"confirmButton"_s : question.confirmName);
    // Cancel is the default and has the focus as the box opens; the red button takes Return only once the keyboard
    // is on it, as a focused button does.
    confirm->setAutoDefault(true);
    paintRed(confirm);
    // The box takes its window's palette, also when the theme changes while it is open; the red goes with it.
    auto* follower = new PaletteFollower(box, [confirm] { paintRed(confirm); });
    box->installEventFilter(follower);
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
