#pragma once

#include "core/TaskSet.h"
#include "platform/IPlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

// Shuttles a player at a speed chosen by the jog knob's position: 30 times a second the jog time moves by
// the speed, is reported, and the player seeks after it with at most one seek in flight, so seeks never
// pile up and the picture always catches up with the newest jog time. Used on the main thread.
class JogShuttleEngine : public QObject {
    Q_OBJECT
public:
    // Receives the new jog time at every moving tick.
    using TickCallback = std::function<void(double jogTime)>;
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Speed {
        double speed = 0; // seconds of flight per second; negative is backwards
        QString label;    // "", "½×", "1×", "2×" or "4×", without a sign
        bool operator==(const Speed&) const = default;
    };

    static constexpr std::chrono::milliseconds tickInterval{33}; // 1/30 s
    // A seek whose completion has not come after this long counts as lost, so the jog does not freeze.
    static constexpr std::chrono::milliseconds seekWatchdog{1000};

    explicit JogShuttleEngine(QObject* parent = nullptr);
    ~JogShuttleEngine() override;

    // The speed and label for a knob position in -1 … 1 (a position that is not a number is the centre).
    static Speed speedLabel(double position);

    // Sets the speed from the knob position; the next tick uses it.
    void setJog(double position);

    // Starts a jog: ends an earlier one, then ticks every 1/30 s from `from`, within 0 … duration, seeking
    // `player` and reporting each new time to `onTick`. The player must outlive the jog or be a QObject
    // that the engine sees go away.
    void start(IPlayer& player, double duration, double from, TickCallback onTick);
    // Ends the jog: the timer goes and the speed is 0. A seek in flight still completes.
    void stop();
    // One step of the jog (what the timer runs).
    void tick(IPlayer& player, const TickCallback& onTick);

    bool isRunning() const { return m_timer != nullptr; }
    double speed() const { return m_speed; }
    double jogTime() const { return m_jogTime; }
    double duration() const { return m_duration; }
    bool seekInFlight() const { return m_seekInFlight; }

    void setSpeed(double speed);
    void setJogTime(double seconds);
    void setDuration(double seconds);
    // For tests: where the watchdog reads the time.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    void timerFired();

    std::unique_ptr<QTimer> m_timer;
    QPointer<IPlayer> m_player;
    TickCallback m_onTick;
    bool m_seekInFlight = false;
    std::chrono::milliseconds m_seekIssuedAt{0};
    double m_speed = 0;
    double m_jogTime = 0;
    double m_duration = 0;
    Clock m_clock;
    TaskSet m_seeks; // the newest seek's ticket; last, so it goes first
};
