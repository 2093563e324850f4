#pragma once

// Menus entered as a person does: the button that opens one is clicked, the popup that appears is found, and
// its item is clicked where it is drawn. Header-only.

#include "RunTask.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace TestSupport {

// The menu popped up now, once one is; null when none appears.
inline QMenu* openPopupMenu()
{
    QMenu* menu = nullptr;
    waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

// A click at `at` in `widget`, delivered to its window as the windowing system delivers one: through the
// window's popup and grab handling, not straight to the widget.
inline void clickThroughWindow(QWidget* widget, QPoint at)
{
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at);
    QTest::mouseMove(window->windowHandle(), inWindow);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
}

// Clicks `opener` and returns the menu it pops up.
inline QMenu* clickForMenu(QWidget* opener)
{
    clickThroughWindow(opener, opener->rect().center());
    return openPopupMenu();
}

// Clicks the item of `menu` whose text is `text`; false when there is none or it is disabled. The release
// returns as soon as the menu has handled it, with no events processed after it, so that what the item's
// action deleted at once can be told from what it left for later.
inline bool clickMenuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() != text)
            continue;
        if (!action->isEnabled() || !action->isVisible())
            return false;
        QWindow* window = menu->window()->windowHandle();
        const QPoint at = menu->mapTo(menu->window(), menu->actionGeometry(action).center());
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTestPrivate::qtestMouseButtons.setFlag(Qt::LeftButton, false);
        qt_handleMouseEvent(window, at, window->mapToGlobal(at), QTestPrivate::qtestMouseButtons, Qt::LeftButton,
                            QEvent::MouseButtonRelease, {}, ++QTest::lastMouseTimestamp);
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
        return true;
    }
    return false;
}

// Clicks `button`, whose menu opens in a loop of its own, and chooses the item `text` from there with the mouse;
// false when the menu has no such item (it is then closed).
inline bool chooseFromButtonMenu(QWidget* button, QMenu* menu, const QString& text)
{
    bool chosen = false;
    QTimer::singleShot(0, menu, [&] {
        waitUntil([&] { return menu->isVisible(); });
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
            }
        }
        if (!chosen)
            menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return chosen;
}

} // namespace TestSupport
