#include "clips/LightboxEngine.h"

#include "platform/IPlayer.h"
#include "platform/MpvPlayer.h"

#include <QPointer>
#include <cmath>
#include <limits>

LightboxEngine::LightboxEngine(std::unique_ptr<IPlayer> player, QObject* parent)
    : QObject(parent), m_player(player ? std::move(player) : std::make_unique<MpvPlayer>()),
      m_assetDuration(std::numeric_limits<double>::quiet_NaN())
{
    m_player->setMuted(true);
    m_timer.setInterval(tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(m_player->currentTime()); });
    connect(m_player.get(), &IPlayer::durationChanged, this, [this](double seconds) {
        // The player reports only its current video, so a late answer of a replaced one never arrives.
        if (!std::isfinite(seconds) || !m_loadedURL)
            return;
        m_assetDuration = seconds;
        Q_EMIT assetDurationChanged(seconds);
    });
    connect(m_player.get(), &IPlayer::errorOccurred, this, &LightboxEngine::playerFailed);
    // A newly opened video may report the time it starts at before its picture is there (on a busy machine, for
    // seconds), and a seek lands a picture that the pilot has not had the time to see: the range is on screen once
    // it has played a little from there, or, paused, once the player reports where it stands.
    connect(m_player.get(), &IPlayer::timeChanged, this, [this](double seconds) {
        if (m_player->isSeeking() || !m_showingRange)
            return;
        if (!m_player->isPlaying() || (m_showingFrom && seconds >= *m_showingFrom + seenAfter))
            showRange();
        else if (!m_showingFrom)
            m_showingFrom = seconds;
    });
}

LightboxEngine::~LightboxEngine() = default;

void LightboxEngine::startObserving()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void LightboxEngine::teardown()
{
    m_player->pause();
    m_timer.stop();
}

void LightboxEngine::load(const Endpoint& source, ClipRange range)
{
    bounds = range;
    if (m_loadedURL != source.url) {
        m_loadedURL = source.url;
        m_assetDuration = std::numeric_limits<double>::quiet_NaN();
        Q_EMIT assetDurationChanged(m_assetDuration);
        // The new video opens at the range's start exactly, which is the seek a loaded one gets.
        m_player->load(source, range.start);
        m_showingRange = true; // after load(), which may report the time it starts from at once
        // Played a little from where it opens, not from its first report: reports come at most every tenth of a
        // second, and on a busy machine the first may be late and far in, with a picture that has long been there.
        m_showingFrom = range.start;
    } else {
        m_showingRange = true;
        m_showingFrom.reset();
        seekPlayer(range.start, IPlayer::SeekPolicy::Replace);
    }
    m_player->play();
}

void LightboxEngine::showRange()
{
    if (!m_showingRange)
        return;
    m_showingRange = false;
    m_showingFrom.reset();
    Q_EMIT rangeShown();
}

void LightboxEngine::seek(double seconds)
{
    seekPlayer(seconds, IPlayer::SeekPolicy::DropIfBusy);
}

void LightboxEngine::seekPlayer(double seconds, IPlayer::SeekPolicy policy)
{
    QPointer<LightboxEngine> self(this);
    // A seek that a newer one replaced, or whose video went, completes unfinished: only the newest lands here.
    m_player->seek(seconds, policy, [self](bool finished) {
        if (!self || !finished || !self->m_showingRange)
            return;
        if (self->m_player->isPlaying())
            self->m_showingFrom = self->m_player->currentTime();
        else
            self->showRange();
    });
}

void LightboxEngine::playerFailed()
{
    // A video that fails reports nothing to the pilot, but must not leave the engine waiting for a seek that
    // will never complete (the player ends it unfinished), nor refuse to open the same address again.
    m_loadedURL.reset();
    showRange();
}

void LightboxEngine::tick(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    m_current = seconds;
    Q_EMIT currentChanged(seconds);
    if (m_player->isSeeking() || scrubbing)
        return;
    const bool left = seconds > bounds.end || seconds < bounds.start - leadIn;
    if (!left)
        return;
    if (onSegmentEnd) {
        // A copy: the handler may replace itself.
        const auto handler = onSegmentEnd;
        handler();
        return;
    }
    seek(bounds.start);
}
