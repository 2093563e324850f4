#pragma once

// A pilot's hands at the mouse and keyboard, on a thread of their own: clicks and keys go through the X server at
// the pilot's pace, however busy the application's main thread (the test's own) is meanwhile. Between them the
// hands wait only for what a pilot waits for, a window showing or going, as the X server reports it on a
// connection of their own; never for a state inside the application.

#include "WindowSystemInput.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

// What the hands ask the X server besides WindowSystemInput's, declared here for the same reason.
extern "C" {
int XFree(void* data);
int XGetInputFocus(_XDisplay* display, unsigned long* focus, int* revertTo);
int XFetchName(_XDisplay* display, unsigned long window, char** name);
unsigned long XDefaultRootWindow(_XDisplay* display);
int XGetGeometry(_XDisplay* display, unsigned long drawable, unsigned long* root, int* x, int* y, unsigned int* width,
                 unsigned int* height, unsigned int* border, unsigned int* depth);
int XTranslateCoordinates(_XDisplay* display, unsigned long from, unsigned long to, int x, int y, int* toX, int* toY,
                          unsigned long* child);
int XQueryPointer(_XDisplay* display, unsigned long window, unsigned long* root, unsigned long* child, int* rootX,
                  int* rootY, int* windowX, int* windowY, unsigned int* mask);
int XQueryTree(_XDisplay* display, unsigned long window, unsigned long* root, unsigned long* parent,
               unsigned long** children, unsigned int* count);
using XErrorHandler = int (*)(_XDisplay* display, void* error);
XErrorHandler XSetErrorHandler(XErrorHandler handler);
}

// Where a window lies on the screen and what it lies in, as the X server has them; none for a window gone.
namespace XScreen {

inline std::optional<QRect> rectOf(_XDisplay* display, unsigned long window)
{
    unsigned long root = 0;
    unsigned long child = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return QRect(x, y, int(width), int(height));
}

struct Up {
    unsigned long root = 0;
    unsigned long parent = 0; // 0 for the root itself
};

inline std::optional<Up> parentOf(_XDisplay* display, unsigned long window)
{
    Up up;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &up.root, &up.parent, &children, &count))
        return std::nullopt;
    if (children)
        XFree(children);
    return up;
}

} // namespace XScreen

class PilotHands {
public:
    static constexpr unsigned long escape = WindowSystemInput::escape;
    // How long a pilot looks for a window to show or go before giving up.
    static constexpr std::chrono::seconds patience{60};

    // One step; false when the screen never showed what the pilot waited for, which ends the steps.
    using Step = std::function<bool(PilotHands&)>;

    // Runs `steps` at once on the hands' thread, then `finally` there, whether or not every step ran.
    explicit PilotHands(std::vector<Step> steps, std::function<void()> finally = {})
        : m_thread([this, steps = std::move(steps), finally = std::move(finally)] {
              // A window asked about can go at any moment; Xlib's own handler would end the process.
              XSetErrorHandler([](_XDisplay*, void*) { return 0; });
              WindowSystemInput input;
              m_input = &input;
              m_display = XOpenDisplay(nullptr);
              bool ok = input.isOpen() && m_display != nullptr;
              for (auto step = steps.begin(); ok && step != steps.end(); ++step)
                  ok = (*step)(*this);
              if (m_display)
                  XCloseDisplay(m_display);
              if (finally)
                  finally();
              m_ok = ok;
              m_done = true;
          })
    {
    }
    ~PilotHands() { m_thread.join(); }
    PilotHands(const PilotHands&) = delete;
    PilotHands& operator=(const PilotHands&) = delete;

    bool done() const { return m_done; }
    // Whether every step ran: each window the pilot waited for showed, or went.
    bool ok() const { return m_ok; }
    std::chrono::milliseconds secondClickAfter() const { return m_secondClickAfter; }

    static Step click(QPoint global)
    {
        return [global](PilotHands& hands) {
            hands.m_input->clickAt(global);
            return true;
        };
    }

    // Two clicks at one spot, `gap` apart, as a pilot's double click (xdotool click --repeat 2 --delay 100).
    static Step doubleClick(QPoint global, std::chrono::milliseconds gap = std::chrono::milliseconds(100))
    {
        return [global, gap](PilotHands& hands) {
            hands.m_input->clickAt(global);
            std::this_thread::sleep_for(gap);
            hands.m_input->clickAt(global);
            return true;
        };
    }

    // A double click whose second click lands on the window that the first one brought up under the pointer, as it
    // does when that window comes up within the pilot's pair of clicks: the second click comes `gap` after the first,
    // or later, once another top-level window (its window manager's frame) lies under the pointer. How long after
    // the first it came is kept in secondClickAfter().
    static Step doubleClickOnWhatComesUp(QPoint global, std::chrono::milliseconds gap = std::chrono::milliseconds(100))
    {
        return clickOnWhatComesUp(global, global, gap);
    }

    // A click at `first`, and one at `second` `gap` later, or later still, once another top-level window than before
    // lies there: the window that the first click brings up, clicked into as soon as the pilot sees it. How long after
    // the first the second came is kept in secondClickAfter().
    static Step clickOnWhatComesUp(QPoint first, QPoint second,
                                   std::chrono::milliseconds gap = std::chrono::milliseconds(150))
    {
        return [first, second, gap](PilotHands& hands) {
            // What lies at the second spot before: asked once the pointer is there, on the hands' other connection.
            hands.m_input->moveTo(second);
            unsigned long before = 0;
            if (!hands.waitFor([&] { return (before = hands.topLevelAt(second)) != 0; }))
                return false;
            const auto start = std::chrono::steady_clock::now();
            hands.m_input->clickAt(first);
            hands.m_input->moveTo(second);
            std::this_thread::sleep_for(gap);
            if (!hands.waitFor([&] {
                    const unsigned long now = hands.topLevelAt(second);
                    return now != 0 && now != before;
                }))
                return false;
            hands.m_secondClickAfter =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            hands.m_input->clickAt(second);
            return true;
        };
    }

    // A pause of the pilot's, in which the screen goes on without them.
    static Step pause(std::chrono::milliseconds length)
    {
        return [length](PilotHands&) {
            std::this_thread::sleep_for(length);
            return true;
        };
    }

    // Printable ASCII typed key by key at `pace`, with Shift where a US keyboard needs it.
    static Step type(const QString& text, std::chrono::milliseconds pace = std::chrono::milliseconds(60))
    {
        return [text, pace](PilotHands& hands) {
            for (const QChar c : text) {
                const char ascii = c.toLatin1();
                const bool shifted = c.isUpper() || QByteArrayView("~!@#$%^&*()_+{}|:\"<>?").contains(ascii);
                const char base = shifted && c.isUpper() ? char(c.toLower().toLatin1()) : ascii;
                hands.m_input->key(static_cast<unsigned long>(base), shifted);
                std::this_thread::sleep_for(pace);
            }
            return true;
        };
    }

    static Step key(unsigned long keysym)
    {
        return [keysym](PilotHands& hands) {
            hands.m_input->key(keysym);
            return true;
        };
    }

    // Until a window titled `title` is on the screen with the keyboard: the pilot sees it come up, active, and only
    // then types at it. The window manager gives a new window the keyboard when it gets to it, which on a busy
    // machine can be a while after the application has shown it; a key sent before goes to the window below.
    static Step waitForWindow(const QString& title)
    {
        return [title](PilotHands& hands) {
            return hands.waitFor([&] {
                const auto [window, name] = hands.focused();
                if (name != title)
                    return false;
                hands.m_window = window;
                return true;
            });
        };
    }

    // Until no window titled `title` has the keyboard: the pilot sees it go.
    static Step waitUntilGone(const QString& title)
    {
        return [title](PilotHands& hands) { return hands.waitFor([&] { return hands.focused().second != title; }); };
    }

    // A click that closes the window waited for last, `offset` left of its right edge and below its top, or at
    // `global`; done once the window has gone from the screen. A pilot whose click did not take clicks again: on a
    // busy machine the window manager, which sees each click first, can keep one for itself (the application never
    // hears of it) and give the keyboard to the window below instead. Again only while the window is still on the
    // screen, a few seconds after the last click.
    static Step closingClickFromTopRight(QPoint offset)
    {
        return [offset](PilotHands& hands) {
            return hands.clickUntilGone([&hands, offset]() -> std::optional<QPoint> {
                const std::optional<QRect> window = XScreen::rectOf(hands.m_display, hands.m_window);
                if (!window)
                    return std::nullopt;
                return QPoint(window->right() + 1 - offset.x(), window->top() + offset.y());
            });
        };
    }
    static Step closingClick(QPoint global)
    {
        return [global](PilotHands& hands) { return hands.clickUntilGone([global] { return std::optional(global); }); };
    }

private:
    template <class Condition> bool waitFor(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The top-level window (a window manager's frame) under the pointer, once it is at `global`.
    unsigned long topLevelAt(QPoint global)
    {
        unsigned long root = 0;
        unsigned long child = 0;
        int x = 0;
        int y = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(m_display, XDefaultRootWindow(m_display), &root, &child, &x, &y, &windowX, &windowY, &mask);
        return QPoint(x, y) == global ? child : 0;
    }

    // Clicks where `where` says until the window waited for last has gone from the screen: at once, then again
    // every few seconds while it is still there.
    bool clickUntilGone(const std::function<std::optional<QPoint>()>& where)
    {
        return waitFor([&] {
            if (!framed(m_window))
                return true;
            if (const std::optional<QPoint> point = where())
                m_input->clickAt(*point);
            const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < again) {
                if (!framed(m_window))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        });
    }

    // Whether `window` is on the screen in the window manager's frame. The window manager takes a window that goes
    // out of its frame again (back to the root, as it found it); one destroyed has no parent at all.
    bool framed(unsigned long window)
    {
        const std::optional<XScreen::Up> up = XScreen::parentOf(m_display, window);
        return up && up->parent != 0 && up->parent != up->root;
    }

    // The window with the keyboard, and its title.
    std::pair<unsigned long, QString> focused()
    {
        unsigned long window = 0;
        int revert = 0;
        XGetInputFocus(m_display, &window, &revert);
        char* name = nullptr;
        if (window <= 1 || !XFetchName(m_display, window, &name) || !name) // None, PointerRoot, or untitled
            return {window, {}};
        const QString title = QString::fromUtf8(name);
        XFree(name);
        return {window, title};
    }

    WindowSystemInput* m_input = nullptr;
    _XDisplay* m_display = nullptr; // for what the hands see
    unsigned long m_window = 0;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_ok = false;
    std::atomic<std::chrono::milliseconds> m_secondClickAfter{};
    std::thread m_thread;
};
