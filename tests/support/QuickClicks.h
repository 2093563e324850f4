#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace TestSupport {

// `count` left clicks at `at` (the widget's centre by default) through its window, `gap` ms apart by the windowing
// system's clock, as a pilot's quick clicks arrive, however long each takes to be handled. QTest's own clicks lie
// half a second apart by that clock, so that they never make a double click.
inline void clicksInARun(QWidget* widget, int count, int gap = 120, QPoint at = {-1, -1})
{
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return;
    const QPoint local = widget->mapTo(widget->window(), at.x() < 0 ? widget->rect().center() : at);
    const QPointF global = window->mapToGlobal(QPointF(local));
    for (int i = 0; i < count; ++i) {
        QTest::lastMouseTimestamp += gap;
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {},
                            QTest::lastMouseTimestamp);
        QTest::lastMouseTimestamp += 30;
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                            QTest::lastMouseTimestamp);
        QApplication::processEvents();
    }
}

} // namespace TestSupport
