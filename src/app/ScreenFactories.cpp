/*
 * Makes a parentless widget, with its object name set to `name`, that shows that name centred in
 * the placeholder text colour at 1.4 times the label's font size.
 */
#include "app/ScreenFactories.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* makePlaceholderScreen(const QString& name)
{
    auto* screen = new QWidget;
    screen->setObjectName(name);
    auto* label = new QLabel(name, screen);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label->setFont(font);
    auto* layout = new QVBoxLayout(screen);
    layout->addWidget(label);
    return screen;
}
