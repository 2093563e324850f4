#pragma once

class QWidget;

// The compact layout flag that views read to choose their compact layout: the nearest value set on the widget
// or an ancestor, false by default. Nothing in the application sets it yet, so every reader sees false.
bool isCompact(const QWidget* widget);
void setCompact(QWidget* widget, bool compact);
