/*
 * Polls the probe every intervalMs while one is set and emits changed only when its answer flips;
 * follow looks at once, so clearing the probe ends a wait immediately.
 */
#include "platform/WaitingWatch.h"

WaitingWatch::WaitingWatch(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &WaitingWatch::look);
}

void WaitingWatch::follow(std::function<bool()> probe)
{
    m_probe = std::move(probe);
    if (m_probe)
        m_timer.start();
    else
        m_timer.stop();
    look();
}

void WaitingWatch::look()
{
    const bool waiting = m_probe && m_probe();
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    Q_EMIT changed(waiting);
}
