#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class IPlayer;

// Reads a player's time every 0.1 s on the main thread and hands it on while the player plays, or when the
// time moved while paused (a scrub). A paused player that stays put is not reported, so a rule that seeks
// or moves on does not run against a player that waits. Deleting the observer removes it.
class PeriodicTimeObserver : public QObject {
    Q_OBJECT
public:
    PeriodicTimeObserver(IPlayer* player, std::function<void(double seconds)> callback, QObject* parent = nullptr);

    static constexpr int intervalMs = 100;

private:
    void fire();

    QPointer<IPlayer> m_player;
    std::function<void(double)> m_callback;
    QTimer m_timer;
    double m_lastTime = -1;
};
