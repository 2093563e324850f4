/*
 * Loops one range of a flight's proxy video with the player muted. The constructor only opens the
 * address; start() seeks, installs a PeriodicTimeObserver whose ticks go to tick(), and plays.
 * stop() pauses and drops that observer.
 */
#include "stories/SegmentPlayer.h"

#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "platform/MpvPlayer.h"
#include "stories/PeriodicTimeObserver.h"

SegmentPlayer::SegmentPlayer(const ClipPreview& clip, const std::shared_ptr<const APIClient>& client,
                             std::unique_ptr<IPlayer> player, const PlaybackQuality* quality, QObject* parent)
    : QObject(parent), m_client(client), m_player(player ? std::move(player) : std::make_unique<MpvPlayer>()),
      m_start(clip.start), m_end(clip.end)
{
    m_player->setMuted(true);
    if (!client)
        return;
    // With a quality given its hq() choice picks the proxy; without one the two-argument form
    // applies.
    const QUrl url = quality ? PlaybackQuality::proxyURL(*client, clip.flightId, clip.p480, quality->hq())
                             : PlaybackQuality::proxyURL(*client, clip.flightId, clip.p480);
    // An address that cannot be made leaves the player empty: the picture stays black.
    if (!url.isEmpty())
        m_player->load(client->endpoint(url));
}

SegmentPlayer::~SegmentPlayer()
{
    delete m_observer;
}

void SegmentPlayer::start()
{
    m_player->seek(m_start);
    // Any observer left from an earlier start() goes first, so only one loop observer ever ticks.
    delete m_observer;
    m_observer = new PeriodicTimeObserver(
        m_player.get(), [this](double t) { tick(t); }, this);
    m_player->play();
}

void SegmentPlayer::stop()
{
    m_player->pause();
    delete m_observer;
}

void SegmentPlayer::tick(double seconds)
{
    // Start 10, end 14: a tick at 9.8 plays on, one at 9.6 or at 14.0 seeks back to 10.
    if (seconds >= m_end || seconds < m_start - 0.3)
        m_player->seek(m_start);
}
