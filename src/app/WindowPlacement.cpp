#include "app/WindowPlacement.h"

#include "core/Defaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QMargins frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

} // namespace

WindowPlacement::WindowPlacement(QWidget* window, QString key, Defaults& defaults, std::function<QWidget*()> mainWindow)
    : QObject(window), m_window(window), m_key(std::move(key)), m_defaults(defaults),
      m_mainWindow(std::move(mainWindow))
{
    const QRect stored = m_defaults.value(m_key).toRect();
    if (stored.isValid())
        m_kept = stored;
    window->installEventFilter(this);
    // A window still open at quit is where the next run finds it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowPlacement::store);
}

QRect WindowPlacement::fitted(QRect wanted, const QRect& available, const QMargins& frame)
{
    const QRect inside = available.marginsRemoved(frame);
    if (inside.isEmpty())
        return wanted;
    wanted.setSize(wanted.size().boundedTo(inside.size()));
    wanted.moveLeft(std::clamp(wanted.left(), inside.left(), inside.right() - wanted.width() + 1));
    wanted.moveTop(std::clamp(wanted.top(), inside.top(), inside.bottom() - wanted.height() + 1));
    return wanted;
}

void WindowPlacement::place()
{
    if (!m_window)
        return;
    QWidget* over = m_mainWindow ? m_mainWindow() : nullptr;
    QRect wanted = m_kept;
    if (!wanted.isValid()) {
        // Never placed, and nothing to centre over: the window manager's place is as good as any.
        if (!over)
            return;
        wanted = QRect(QPoint(), m_window->size());
        wanted.moveCenter(over->geometry().center());
    }
    wanted.setSize(wanted.size().expandedTo(m_window->minimumSize()));
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = over ? over->screen() : QGuiApplication::primaryScreen();
    // The frame is not known before the window's first showing; the main window's has the same manager.
    QMargins frame = frameOf(m_window);
    if (frame.isNull() && over)
        frame = frameOf(over);
    if (screen)
        wanted = fitted(wanted, screen->availableGeometry(), frame);
    // Set, not left to the window manager: an explicit place is one it keeps.
    m_window->setGeometry(wanted);
    m_kept = wanted;
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible())
                keep();
            break;
        case QEvent::Hide:
            keep();
            store();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::keep()
{
    if (m_window && !(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_kept = m_window->geometry();
}

void WindowPlacement::store()
{
    if (m_kept.isValid())
        m_defaults.set(m_key, m_kept);
}
