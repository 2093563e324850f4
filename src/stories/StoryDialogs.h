#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The stories list's alerts and confirmation dialogs: a title shown in the dialog, an optional message and an
// optional text field, and buttons in order. Every way of closing the dialog (a button, Escape, the window's
// close) runs `onClose` once. Opened window-modal with open(), never with a nested event loop.
namespace StoryDialogs {

enum class Role { normal, cancel, destructive };

struct Button {
    QString text;
    Role role = Role::normal;
    // Given the field's text ("" without a field).
    std::function<void(const QString& field)> action;
};

struct Field {
    QString placeholder;
    QString text;
};

QDialog* open(QWidget* parent, const QString& objectName, const QString& title, const std::optional<QString>& message,
              const std::optional<Field>& field, const QList<Button>& buttons, std::function<void()> onClose = {});

} // namespace StoryDialogs
