/*
 * Builds and opens a dialog that deletes itself once closed, from a title, an optional muted
 * message, an optional line edit and a row of buttons, and returns it at once. Each button reads
 * the field's text, closes the dialog, then hands that text to its action. The dialog's finished
 * signal runs `onClose`. Results arrive only through these callbacks, so the returned pointer must
 * not be kept past the close.
 */
#include "stories/StoryDialogs.h"

#include "kit/Font.h"
#include "kit/Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

QDialog* StoryDialogs::open(QWidget* parent, const QString& objectName, const QString& title,
                            const std::optional<QString>& message, const std::optional<Field>& field,
                            const QList<Button>& buttons, std::function<void()> onClose)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(340);
    const Theme theme = Theme::of(parent);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(u"title"_s);
    heading->setFont(Font::system(15, QFont::DemiBold));
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    if (message) {
        auto* text = new QLabel(*message, dialog);
        text->setObjectName(u"message"_s);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        text->setFont(Font::system(13));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, theme.muted);
        text->setPalette(palette);
        column->addWidget(text);
    }
    QLineEdit* edit = nullptr;
    if (field) {
        edit = new QLineEdit(field->text, dialog);
        edit->setObjectName(u"field"_s);
        edit->setPlaceholderText(field->placeholder);
        // The field has no label of its own: its placeholder says what it holds, and stays its name once typed over.
        edit->setAccessibleName(field->placeholder);
        column->addWidget(edit);
    }
    // Long choice lists stack; two buttons sit side by side.
    QBoxLayout* row =
        buttons.size() > 2 ? static_cast<QBoxLayout*>(new QVBoxLayout) : static_cast<QBoxLayout*>(new QHBoxLayout);
    row->setSpacing(8);
    column->addLayout(row);
    for (const Button& button : buttons) {
        auto* push = new QPushButton(button.text, dialog);
        // The object name is "button-" plus the text, e.g. "button-Delete"; two buttons with the
        // same text share a name.
        push->setObjectName(u"button-"_s + button.text);
        // Without auto-default, a button that has focus does not take over Enter; only the button
        // marked default below answers it.
        push->setAutoDefault(false);
        if (button.role == Role::destructive) {
            QPalette palette = push->palette();
            palette.setColor(QPalette::ButtonText, theme.destructive);
            push->setPalette(palette);
        }
        // Only the first button can become default, and only when its role is normal. With two or
        // fewer buttons, every other normal button is explicitly set to non-default. In a stacked
        // list, the other buttons are left untouched.
        if (button.role == Role::normal && (buttons.size() <= 2 || &button == &buttons.first()))
            push->setDefault(&button == &buttons.first());
        row->addWidget(push);
        // The text is read before closing. The close emits finished, so `onClose` runs before the
        // action. Without a field, the action gets an empty string.
        QObject::connect(push, &QPushButton::clicked, dialog, [dialog, edit, action = button.action] {
            const QString text = edit ? edit->text() : QString();
            dialog->close();
            if (action)
                action(text);
        });
    }
    QObject::connect(dialog, &QDialog::finished, dialog, [onClose] {
        if (onClose)
            onClose();
    });
    // open() shows the dialog window-modal and returns at once, so the focus given to the field
    // lands after the dialog is shown.
    dialog->open();
    if (edit)
        edit->setFocus();
    return dialog;
}
