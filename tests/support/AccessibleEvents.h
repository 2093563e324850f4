#pragma once

// What a screen reader would hear of a window, without the platform's bridge (offscreen tests have none): each
// object the focus moves to, by its accessible name, and each announcement, as its notification shows. The bus
// itself is heard by the tests under a display (tests/<folder>/x11). Header-only, for tests that link the kit.

#include "kit/Announce.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

class AccessibleEvents : public QObject {
public:
    AccessibleEvents()
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (QAccessibleInterface* iface = now ? QAccessible::queryAccessibleInterface(now) : nullptr)
                focused << iface->text(QAccessible::Name);
        });
    }

    void clear()
    {
        focused.clear();
        announced.clear();
    }

    QStringList focused;   // each object given the focus, by name
    QStringList announced; // each announcement

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (Announce::notice(widget) == widget)
                announced << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        }
        return false;
    }
};

} // namespace TestSupport
