#pragma once

#include "platform/IPlayer.h"

#include <QList>
#include <limits>

namespace TestSupport {

// An IPlayer that the test drives: it records what the code under test asked for, and moves time,
// duration, seeks, the end and failures only when the test says so. Seek policies, pauseAt and the
// completion rules behave as in the real player.
class FakePlayer final : public IPlayer {
    Q_OBJECT
public:
    struct Load {
        QUrl url;
        QMap<QString, QString> headerFields;
        std::optional<double> start;
    };
    struct Seek {
        double target = 0;
        SeekPolicy policy = SeekPolicy::Replace;
    };

    using IPlayer::IPlayer;

    // IPlayer
    void load(const Endpoint& source, std::optional<double> start = std::nullopt) override;
    QUrl url() const override { return m_loads.isEmpty() ? QUrl() : m_loads.last().url; }
    void play() override { setRate(1.0); }
    void pause() override { setRate(0.0); }
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    bool isPlaying() const override { return m_rate > 0; }
    void setMuted(bool muted) override { m_muted = muted; }
    bool isMuted() const override { return m_muted; }
    void setLooping(bool looping) override { m_looping = looping; }
    bool isLooping() const override { return m_looping; }
    void setPauseAt(std::optional<double> seconds) override { m_pauseAt = seconds; }
    std::optional<double> pauseAt() const override { return m_pauseAt; }
    bool seek(double seconds, SeekPolicy policy = SeekPolicy::Replace, SeekCompletion completion = {}) override;
    bool isSeeking() const override { return m_pending.has_value(); }
    double currentTime() const override { return m_time; }
    double duration() const override { return m_duration; }
    bool isAtEnd() const override { return m_atEnd; }
    QString errorMessage() const override { return m_failure.text; }
    ByteReader::Failure failure() const override { return m_failure; }
    bool isWaiting() const override { return m_waiting; }

    // What was asked for.
    const QList<Load>& loads() const { return m_loads; }
    const QList<Seek>& seeks() const { return m_seeks; } // every seek made (not the dropped ones)
    std::optional<double> pendingSeekTarget() const;

    // Driving it.
    // Moves playback to the time, as a running player does: emits timeChanged and pauses at pauseAt.
    void setTime(double seconds);
    void setDuration(double seconds);
    // Completes the running seek: with finished, the time becomes its target first. False when none ran.
    bool completeSeek(bool finished = true);
    // Playback reaches the end: the time becomes the duration, the player pauses, endReached follows.
    void reachEnd();
    // The current load fails so.
    void fail(const ByteReader::Failure& failure);
    // The player waits for bytes, or no longer does.
    void setWaiting(bool waiting);

private:
    struct PendingSeek {
        double target = 0;
        SeekCompletion completion;
    };
    void finishLater(SeekCompletion completion);

    QList<Load> m_loads;
    QList<Seek> m_seeks;
    std::optional<PendingSeek> m_pending;
    double m_time = 0;
    double m_duration = std::numeric_limits<double>::quiet_NaN();
    double m_rate = 0;
    bool m_muted = false;
    bool m_looping = false;
    bool m_atEnd = false;
    bool m_failed = false;
    std::optional<double> m_pauseAt;
    ByteReader::Failure m_failure;
    bool m_waiting = false;
};

} // namespace TestSupport
