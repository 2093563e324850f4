#pragma once

// A pilot without a mouse: walks a window with Tab alone and records every control that got the focus and whether
// its focus ring showed. Header-only, for the test executables that link the app library.

#include "kit/FocusRing.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdlib>

namespace TestSupport {

// Makes a window the active one, so that it holds the keyboard focus (offscreen windows are not activated).
inline bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// How many pixels of the theme's focus colour the ring adds around `control` (within `margin` of what it rings):
// the window drawn as after a Tab, less the same drawn as after a click, which shows no ring.
inline int ringPixels(QWidget* control, int margin = 4)
{
    QWidget* window = control->window();
    const QColor ring = Theme::of(control).focusRing;
    const QWidget* ringed = FocusRing::ringedWidget(control);
    const QRect area =
        QRect(ringed->mapTo(window, QPoint(0, 0)), ringed->size()).adjusted(-margin, -margin, margin, margin);
    const bool keyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage shown = window->grab(area.intersected(window->rect())).toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage hidden = window->grab(area.intersected(window->rect())).toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    const auto isRing = [&ring](QRgb pixel) {
        return std::abs(qRed(pixel) - ring.red()) <= 16 && std::abs(qGreen(pixel) - ring.green()) <= 16 &&
               std::abs(qBlue(pixel) - ring.blue()) <= 16;
    };
    int count = 0;
    for (int y = 0; y < shown.height() && y < hidden.height(); ++y) {
        for (int x = 0; x < shown.width() && x < hidden.width(); ++x) {
            if (isRing(shown.pixel(x, y)) && !isRing(hidden.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

struct TabStop {
    QPointer<QWidget> widget;
    QString name; // the object name, else the class name
    int ring = 0; // ring pixels, as ringPixels() counts them
};

struct TabWalk {
    QList<TabStop> stops;
    bool closed = false; // Tab came back to the first stop, every stop reached once on the way

    QStringList names() const
    {
        QStringList out;
        for (const TabStop& stop : stops)
            out.append(stop.name);
        return out;
    }
    // The stops whose ring did not show, by name.
    QStringList unringed(int least = 12) const
    {
        QStringList out;
        for (const TabStop& stop : stops) {
            if (stop.ring < least)
                out.append(stop.name);
        }
        return out;
    }
};

// Presses Tab from the window's focus (or the window) until the focus comes back to the first control it reached,
// at most `limit` times.
inline TabWalk walkWithTab(QWidget* window, int limit = 80)
{
    TabWalk walk;
    for (int i = 0; i < limit; ++i) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from && from->window() == window ? from : window, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != window)
            return walk;
        if (!walk.stops.isEmpty() && now == walk.stops.first().widget) {
            walk.closed = true;
            return walk;
        }
        for (const TabStop& stop : walk.stops) {
            if (stop.widget == now)
                return walk; // a loop that never comes back to the start
        }
        const QString name = now->objectName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                                         : now->objectName();
        walk.stops.append({now, name, ringPixels(now)});
    }
    return walk;
}

} // namespace TestSupport
