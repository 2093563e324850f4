/*
 * Lays out and colours the grouped form every Settings tab shares. make sets the form's margins,
 * spacing and alignment, and trailing pushes a control to the right edge of its row. Labels passed
 * to secondary get a "secondary" property as well as the muted colour. restyle uses that mark to
 * find and repaint them when the palette changes, because a colour set once in a label's palette
 * would otherwise stay at the old theme's value.
 */
#include "settings/SettingsForm.h"

#include "kit/Font.h"
#include "kit/Theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace SettingsForm {

QFormLayout* make(QWidget* tab)
{
    auto* form = new QFormLayout(tab);
    form->setContentsMargins(20, 20, 20, 20);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Label and field always share one row, so narrow tabs never drop a control below its label.
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

QWidget* trailing(QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch before the content takes all spare width, so the content sits at the right edge.
    layout->addStretch(1);
    layout->addWidget(content);
    return row;
}

void colour(QLabel* label, const QColor& colour)
{
    // Copies the label's own palette and changes only the text role, so its other roles keep what
    // they had.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

void secondary(QLabel* label)
{
    // This property is the only mark restyle looks for; a label coloured through colour() alone is
    // not repainted on a theme change.
    label->setProperty("secondary", true);
    colour(label, Theme::of(label).muted);
}

void restyle(QWidget* root)
{
    const QColor muted = Theme::of(root).muted;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->property("secondary").toBool())
            colour(label, muted);
}

QLabel* explanation(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(Font::system(12));
    secondary(label);
    return label;
}

QColor success(const Theme& theme)
{
    return theme.success;
}

QColor failure(const Theme& theme)
{
    return theme.danger;
}

} // namespace SettingsForm
