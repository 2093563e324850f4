/*
 * Carries out the driving side of the fake: at most one seek is pending at a time, and time,
 * duration and the end move only when the test calls in. A completion that is superseded, dropped
 * or refused is called with false on a later turn of the event loop. `completeSeek` instead calls
 * the running one at once.
 */
#include "FakePlayer.h"

#include <QTimer>
#include <cmath>

namespace TestSupport {

void FakePlayer::load(const Endpoint& source, std::optional<double> start)
{
    m_loads.append(Load{source.url, source.headerFields, start});
    // A new load abandons the running seek, whose completion then reports false later.
    if (m_pending) {
        finishLater(std::move(m_pending->completion));
        m_pending.reset();
    }
    const bool hadFailed = m_failed;
    m_failed = false;
    m_atEnd = false;
    m_failure = {};
    const bool hadDuration = !std::isnan(m_duration);
    m_duration = std::numeric_limits<double>::quiet_NaN();
    // A start of -5 gives 0; a NaN or infinite start also gives 0.
    m_time = start && std::isfinite(*start) ? std::max(0.0, *start) : 0.0;
    // durationChanged carries NaN only when the old duration was known or the load had failed, so
    // a first load emits just timeChanged.
    if (hadDuration || hadFailed)
        Q_EMIT durationChanged(m_duration);
    Q_EMIT timeChanged(m_time);
}

void FakePlayer::setRate(double rate)
{
    // Zero, negative, NaN or infinite rates all mean paused; playingChanged fires only on a real
    // switch.
    const double next = rate > 0 && std::isfinite(rate) ? rate : 0.0;
    const bool wasPlaying = isPlaying();
    m_rate = next;
    if (wasPlaying != isPlaying())
        Q_EMIT playingChanged(isPlaying());
}

bool FakePlayer::seek(double seconds, SeekPolicy policy, SeekCompletion completion)
{
    // Refused seeks are not recorded in `m_seeks`.
    if (m_loads.isEmpty() || m_failed) {
        finishLater(std::move(completion));
        return false;
    }
    if (m_pending) {
        // DropIfBusy keeps the running seek; any other policy replaces it, and the old completion
        // reports false.
        if (policy == SeekPolicy::DropIfBusy) {
            finishLater(std::move(completion));
            return false;
        }
        finishLater(std::move(m_pending->completion));
    }
    const double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    m_seeks.append(Seek{target, policy});
    m_pending = PendingSeek{target, std::move(completion)};
    // Time jumps to the target at once, before the seek completes.
    m_time = target;
    return true;
}

std::optional<double> FakePlayer::pendingSeekTarget() const
{
    return m_pending ? std::optional<double>(m_pending->target) : std::nullopt;
}

void FakePlayer::setTime(double seconds)
{
    m_time = seconds;
    // pauseAt fires only while playing and not seeking, and it is cleared, so it stops playback
    // once. playingChanged therefore comes before timeChanged.
    if (m_pauseAt && isPlaying() && !m_pending && seconds >= *m_pauseAt) {
        m_pauseAt.reset();
        pause();
    }
    Q_EMIT timeChanged(seconds);
}

void FakePlayer::setDuration(double seconds)
{
    m_duration = seconds;
    Q_EMIT durationChanged(seconds);
}

bool FakePlayer::completeSeek(bool finished)
{
    if (!m_pending)
        return false;
    PendingSeek done = std::move(*m_pending);
    m_pending.reset();
    // Since `seek` already set the time, finishing mostly clears the end state and reports the
    // time.
    if (finished) {
        m_time = done.target;
        m_atEnd = false;
        Q_EMIT timeChanged(m_time);
    }
    if (done.completion)
        done.completion(finished);
    return true;
}

void FakePlayer::reachEnd()
{
    if (!std::isnan(m_duration))
        m_time = m_duration;
    m_atEnd = true;
    m_pauseAt.reset();
    pause();
    Q_EMIT timeChanged(m_time);
    Q_EMIT endReached();
}

void FakePlayer::fail(const ByteReader::Failure& failure)
{
    m_failed = true;
    m_failure = failure;
    if (m_pending) {
        finishLater(std::move(m_pending->completion));
        m_pending.reset();
    }
    Q_EMIT errorOccurred(failure.text);
}

void FakePlayer::finishLater(SeekCompletion completion)
{
    // The timer uses `this` as context, so a completion whose player is destroyed first is never
    // called.
    if (completion)
        QTimer::singleShot(0, this, [completion = std::move(completion)] { completion(false); });
}

void FakePlayer::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waitingChanged(waiting);
}

} // namespace TestSupport
