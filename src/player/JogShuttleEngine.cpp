#include "player/JogShuttleEngine.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

JogShuttleEngine::Clock steadyClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

} // namespace

JogShuttleEngine::JogShuttleEngine(QObject* parent) : QObject(parent), m_clock(steadyClock()) {}

JogShuttleEngine::~JogShuttleEngine() = default;

JogShuttleEngine::Speed JogShuttleEngine::speedLabel(double position)
{
    const double a = std::abs(finiteOrZero(position));
    Speed result;
    if (a < 0.1)
        return result;
    if (a < 0.35)
        result = Speed{0.5, u"½×"_s};
    else if (a < 0.6)
        result = Speed{1, u"1×"_s};
    else if (a < 0.85)
        result = Speed{2, u"2×"_s};
    else
        result = Speed{4, u"4×"_s};
    if (position < 0)
        result.speed = -result.speed;
    return result;
}

void JogShuttleEngine::setJog(double position)
{
    m_speed = speedLabel(position).speed;
}

void JogShuttleEngine::setSpeed(double speed)
{
    m_speed = finiteOrZero(speed);
}

void JogShuttleEngine::setJogTime(double seconds)
{
    m_jogTime = finiteOrZero(seconds);
}

void JogShuttleEngine::setDuration(double seconds)
{
    m_duration = std::max(0.0, finiteOrZero(seconds));
}

void JogShuttleEngine::start(IPlayer& player, double duration, double from, TickCallback onTick)
{
    stop();
    setDuration(duration);
    m_speed = 0;
    setJogTime(from);
    m_player = &player;
    m_onTick = std::move(onTick);
    m_timer = std::make_unique<QTimer>(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(tickInterval);
    connect(m_timer.get(), &QTimer::timeout, this, &JogShuttleEngine::timerFired);
    m_timer->start();
}

void JogShuttleEngine::stop()
{
    m_timer.reset();
    m_onTick = {};
    m_speed = 0;
}

void JogShuttleEngine::timerFired()
{
    // A copy: the callback may end the jog, which drops the engine's own.
    const TickCallback onTick = m_onTick;
    if (m_player)
        tick(*m_player, onTick);
}

void JogShuttleEngine::tick(IPlayer& player, const TickCallback& onTick)
{
    if (m_speed == 0)
        return;
    m_jogTime = std::min(m_duration, std::max(0.0, m_jogTime + m_speed / 30.0));
    if (onTick)
        onTick(m_jogTime);
    const std::chrono::milliseconds now = m_clock();
    if (m_seekInFlight && now - m_seekIssuedAt < seekWatchdog)
        return;
    // A completion that never came leaves the flag set; the watchdog gives up on it, and only the newest seek's
    // completion, whether it landed or not, clears the flag: a late one of a seek given up on is stale.
    m_seekInFlight = true;
    m_seekIssuedAt = now;
    player.seek(m_jogTime, IPlayer::SeekPolicy::Replace, [this, ticket = m_seeks.overtake("seek")](bool) {
        if (ticket.current())
            m_seekInFlight = false;
    });
}
