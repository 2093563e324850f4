/*
 * Polls the player on a 100 ms timer started in the constructor and passes its time on, skipping
 * ticks while paused and unmoved.
 */
#include "stories/PeriodicTimeObserver.h"

#include "platform/IPlayer.h"

PeriodicTimeObserver::PeriodicTimeObserver(IPlayer* player, std::function<void(double)> callback, QObject* parent)
    : QObject(parent), m_player(player), m_callback(std::move(callback))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PeriodicTimeObserver::fire);
    m_timer.start();
}

void PeriodicTimeObserver::fire()
{
    if (!m_player)
        return;
    const double now = m_player->currentTime();
    // m_lastTime starts at -1, so the first paused tick still reports.
    if (!m_player->isPlaying() && now == m_lastTime)
        return;
    m_lastTime = now;
    m_callback(now);
}
