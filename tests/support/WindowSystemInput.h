#pragma once

// Clicks and keys through the X server (its XTest extension), as a pilot's mouse and keyboard make them: the server
// sends them to whichever window is under the pointer or has the input focus at that moment, and the application
// reads them from its connection like any other, whatever its main thread is busy with meanwhile. A test that uses
// it links Xlib and libXtst (pkg-config "x11" and "xtst").

#include <QPoint>
#include <QWidget>

// The few Xlib and XTest functions used, declared here: Xlib's headers define macros that break Qt's and
// GoogleTest's.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
int XFlush(_XDisplay* display);
unsigned char XKeysymToKeycode(_XDisplay* display, unsigned long keysym);
int XTestFakeMotionEvent(_XDisplay* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(_XDisplay* display, unsigned int button, int press, unsigned long delay);
int XTestFakeKeyEvent(_XDisplay* display, unsigned int keycode, int press, unsigned long delay);
}

class WindowSystemInput {
public:
    static constexpr unsigned long escape = 0xff1b; // XK_Escape

    WindowSystemInput() : m_display(XOpenDisplay(nullptr)) {}
    ~WindowSystemInput()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    WindowSystemInput(const WindowSystemInput&) = delete;
    WindowSystemInput& operator=(const WindowSystemInput&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // A left click at the middle of the widget, where it is on the screen now.
    void click(const QWidget* widget) { clickAt(widget->mapToGlobal(widget->rect().center())); }

    void moveTo(QPoint global)
    {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), 0);
        XFlush(m_display);
    }

    void clickAt(QPoint global)
    {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), 0);
        XTestFakeButtonEvent(m_display, 1, 1, 0);
        XTestFakeButtonEvent(m_display, 1, 0, 0);
        XFlush(m_display);
    }

    // A key pressed and released, by its keysym (e.g. `escape`), with Shift held around it when `shifted`.
    void key(unsigned long keysym, bool shifted = false)
    {
        const unsigned int shift = XKeysymToKeycode(m_display, 0xffe1); // XK_Shift_L
        const unsigned int code = XKeysymToKeycode(m_display, keysym);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, 1, 0);
        XTestFakeKeyEvent(m_display, code, 1, 0);
        XTestFakeKeyEvent(m_display, code, 0, 0);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, 0, 0);
        XFlush(m_display);
    }

private:
    _XDisplay* m_display;
};
