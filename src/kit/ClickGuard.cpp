#include "kit/ClickGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace ClickGuard {

namespace {

// One for the process: the pair of clicks may land in two different windows. It reads the presses as the window
// system hands them to a window, before Qt gives any control the focus for them.
class Filter : public QObject {
public:
    explicit Filter(QObject* parent) : QObject(parent)
    {
        m_hold.setSingleShot(true);
        connect(&m_hold, &QTimer::timeout, this, &Filter::letGo);
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (auto* window = qobject_cast<QWindow*>(watched))
                return ignored(window, static_cast<QMouseEvent*>(event));
            break;
        case QEvent::Show:
            if (watched->isWidgetType())
                shown(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Press {
        quint64 time;
        QPointF at;
        QPointer<QWidget> target;
        QPointer<QWindow> window;
        QElapsedTimer since; // on this process's clock, from when the press reached it
        bool windowCame = false;
    };

    static int interval() { return QApplication::doubleClickInterval(); }

    // The control the press would reach: the deepest one under it in the window.
    static QWidget* controlAt(QWindow* window, QPointF at)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != window)
                continue;
            QWidget* child = top->childAt(at.toPoint());
            return child ? child : top;
        }
        return nullptr;
    }

    bool ignored(QWindow* window, QMouseEvent* mouse)
    {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The release of an ignored press goes with it.
        if (mouse->type() == QEvent::MouseButtonRelease)
            return std::exchange(m_ignoring, false);
        const quint64 time = mouse->timestamp();
        // Qt follows the second press of a pair with a double click of the same moment.
        if (m_ignoredTime && *m_ignoredTime == time)
            return true;
        QWidget* target = controlAt(window, mouse->position());
        const bool paired =
            m_last && time >= m_last->time && time - m_last->time < quint64(interval()) &&
            (mouse->globalPosition() - m_last->at).manhattanLength() <= QApplication::startDragDistance();
        if (paired && (m_last->windowCame || target != m_last->target)) {
            m_ignoring = true;
            m_ignoredTime = time;
            return true;
        }
        if (mouse->type() == QEvent::MouseButtonPress) {
            m_last.emplace(Press{time, mouse->globalPosition(), target, window, {}, false});
            m_last->since.start();
        }
        return false;
    }

    void shown(QWidget* widget)
    {
        if (!widget->isWindow() || !m_last || m_last->since.elapsed() >= interval())
            return;
        switch (widget->windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Desktop:
            return; // no frame; a press on a popup reaches another control and is ignored as such
        default:
            break;
        }
        m_last->windowCame = true;
        // Shown before its window is mapped: the window manager frames it only after this.
        QWindow* held = m_last->window;
        if (!held || !held->isVisible() || !held->setMouseGrabEnabled(true))
            return;
        m_held = held;
        m_hold.start(std::max<qint64>(0, interval() - m_last->since.elapsed()));
    }

    void letGo()
    {
        // A popup opened meanwhile holds the pointer in its place, and lets go of it itself.
        if (m_held && !QApplication::activePopupWidget())
            m_held->setMouseGrabEnabled(false);
        m_held.clear();
    }

    std::optional<Press> m_last;
    std::optional<quint64> m_ignoredTime;
    bool m_ignoring = false;
    QPointer<QWindow> m_held;
    QTimer m_hold;
};

} // namespace

void install()
{
    static QPointer<Filter> shared;
    if (!shared && qApp)
        shared = new Filter(qApp);
}

} // namespace ClickGuard
