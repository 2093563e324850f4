#pragma once

// Finds texts that a layout cut: a label, button or field's prompt on screen narrower or lower than its text
// needs, or one that reaches past the edge of its window. Header-only, so that only executables with widgets use it.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

// The texts under `root` that are not shown whole, each as "<text>: <why>". Labels that wrap are judged by
// the height their width needs, others by their size hint; what sits in a scroll area may reach past the
// window's edge, since scrolling brings it in.
inline QStringList cutTexts(QWidget& root)
{
    QStringList cut;
    const QRect window = root.window()->rect();
    const auto outsideWindow = [&](QWidget* w) {
        for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(up))
                return false;
        return !window.contains(QRect(w->mapTo(root.window(), QPoint(0, 0)), w->size()));
    };
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root.window()) || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        const QString text = label->text().left(40);
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (label->height() < need)
                cut << text + QStringLiteral(": %1 high of %2").arg(label->height()).arg(need);
        } else if (label->width() < label->sizeHint().width() || label->height() < label->minimumSizeHint().height()) {
            cut << text + QStringLiteral(": %1×%2 of %3×%4")
                              .arg(label->width())
                              .arg(label->height())
                              .arg(label->sizeHint().width())
                              .arg(label->sizeHint().height());
        }
        if (outsideWindow(label))
            cut << text + QStringLiteral(": past the window's edge");
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root.window()) || button->text().isEmpty())
            continue;
        if (button->width() < button->sizeHint().width())
            cut << button->text() +
                       QStringLiteral(": button %1 wide of %2").arg(button->width()).arg(button->sizeHint().width());
        if (outsideWindow(button))
            cut << button->text() + QStringLiteral(": past the window's edge");
    }
    for (QLineEdit* field : root.findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(root.window()) || !field->text().isEmpty() || field->placeholderText().isEmpty())
            continue;
        // The room the field gives its text: its width less the frame and the margins a style keeps.
        const QMargins margins = field->textMargins();
        const int room = field->width() - margins.left() - margins.right() - 8;
        const int need = field->fontMetrics().horizontalAdvance(field->placeholderText());
        if (room < need)
            cut << field->placeholderText() + QStringLiteral(": field %1 wide of %2").arg(room).arg(need);
    }
    return cut;
}

} // namespace TestSupport
