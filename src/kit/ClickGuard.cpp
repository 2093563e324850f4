#include "kit/ClickGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <utility>

namespace ClickGuard {

namespace {

class Guard;

class KeyWatch : public QObject {
public:
    explicit KeyWatch(Guard* guard);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Guard* m_guard;
};

// One for the process: it watches the guarded controls for their presses, and the windows they lie in for the
// presses that follow. The times are the window system's, which a busy main thread does not stretch.
class Guard : public QObject {
public:
    explicit Guard(QObject* parent) : QObject(parent)
    {
        // Keys are watched apart, for the whole application: the guard's own filters see only its controls and
        // windows, and through the application they would see each of those presses twice.
        QCoreApplication::instance()->installEventFilter(new KeyWatch(this));
    }

    void add(QWidget* control) { control->installEventFilter(this); }

    // A key pressed after a guarded press, in any window: the pilot has acted on what the press brought, so a press
    // that follows is no second click of a pair (Esc closing the window the button opened, then the button again).
    void keyPressed() { m_last.reset(); }

    void opened(QWidget* window)
    {
        if (m_last && window->windowHandle() != m_last->window)
            m_last->opened = window;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (auto* window = qobject_cast<QWindow*>(watched))
            return ignored(window, mouse);
        // A press that comes soon after another reaches the control as a double click, which a button takes for a
        // press of its own.
        if (mouse->type() != QEvent::MouseButtonRelease && watched->isWidgetType())
            pressed(static_cast<QWidget*>(watched), mouse);
        return false;
    }

private:
    struct Press {
        quint64 time;
        QPointF at;
        QPointer<QWindow> window;
        QPointer<QWidget> opened; // the window the press brought forward, if any
    };

    void pressed(QWidget* control, const QMouseEvent* mouse)
    {
        QWindow* window = control->window()->windowHandle();
        if (!window)
            return;
        // A press that reached the control was not one to ignore: it starts the interval.
        m_last = Press{mouse->timestamp(), mouse->globalPosition(), window, {}};
        if (!m_windows.contains(window)) {
            m_windows.append(window);
            window->installEventFilter(this);
            connect(window, &QObject::destroyed, this, [this, window] { m_windows.removeAll(window); });
        }
    }

    bool ignored(QWindow* window, const QMouseEvent* mouse)
    {
        // The release of an ignored press goes with it.
        if (mouse->type() == QEvent::MouseButtonRelease)
            return std::exchange(m_ignoring, false);
        const quint64 time = mouse->timestamp();
        // Qt follows the second press of a pair with a double click of the same moment.
        if (m_ignoredTime && *m_ignoredTime == time)
            return true;
        if (!m_last || m_last->window != window || time < m_last->time ||
            time - m_last->time >= quint64(QApplication::doubleClickInterval()) ||
            (mouse->globalPosition() - m_last->at).manhattanLength() > QApplication::startDragDistance())
            return false;
        m_ignoring = true;
        m_ignoredTime = time;
        if (QWidget* opened = m_last->opened; opened && opened->isVisible()) {
            opened->raise();
            opened->activateWindow();
        }
        return true;
    }

    std::optional<Press> m_last;
    std::optional<quint64> m_ignoredTime;
    bool m_ignoring = false;
    QList<QWindow*> m_windows;
};

KeyWatch::KeyWatch(Guard* guard) : QObject(guard), m_guard(guard) {}

bool KeyWatch::eventFilter(QObject*, QEvent* event)
{
    // A key that a shortcut takes (Esc closing a sheet) comes only as its override, never as a press.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        m_guard->keyPressed();
    return false;
}

Guard& shared()
{
    static QPointer<Guard> guard;
    if (!guard)
        guard = new Guard(QCoreApplication::instance());
    return *guard;
}

} // namespace

void guard(QWidget* control)
{
    shared().add(control);
}

void opened(QWidget* window)
{
    shared().opened(window);
}

} // namespace ClickGuard
