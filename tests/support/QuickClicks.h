#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace TestSupport {

// A left click at `at` (window coordinates) `gap` ms after the pointer's last event by the windowing system's clock,
// delivered as the windowing system delivers one: a second press soon enough at the same spot is a double click, and
// it goes to whatever lies under the pointer by then. QTest's own clicks lie half a second apart by that clock, so
// that they never make a double click.
inline void clickAfter(QWindow* window, QPoint at, int gap)
{
    QTest::lastMouseTimestamp += gap;
    const QPointF global = window->mapToGlobal(QPointF(at));
    qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {},
                        QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += 30;
    qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                        QTest::lastMouseTimestamp);
    QApplication::processEvents();
}

// `count` left clicks at `at` (the widget's centre by default) through its window, `gap` ms apart, as a pilot's quick
// clicks arrive, however long each takes to be handled.
inline void clicksInARun(QWidget* widget, int count, int gap = 120, QPoint at = {-1, -1})
{
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return;
    const QPoint local = widget->mapTo(widget->window(), at.x() < 0 ? widget->rect().center() : at);
    for (int i = 0; i < count; ++i)
        clickAfter(window, local, gap);
}

} // namespace TestSupport
