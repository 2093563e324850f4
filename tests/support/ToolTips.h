#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace TestSupport {

// The tooltip that shows when the pointer rests at `at` (in the widget's own coordinates): what the widget puts up for
// the ToolTip event there; empty when it shows none.
inline QString toolTipAt(QWidget* widget, QPoint at)
{
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace TestSupport
