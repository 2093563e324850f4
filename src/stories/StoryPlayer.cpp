/*
 * Steps a muted player through a list of clip ranges. start installs a periodic time observer
 * whose callback is tick. load moves the index, reloads only for a new flight, and seeks to the
 * clip's start. tick decides from each reported time whether to seek back, advance, or wrap to a
 * paused first clip.
 */
#include "stories/StoryPlayer.h"

#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "platform/MpvPlayer.h"
#include "stories/PeriodicTimeObserver.h"

#include <algorithm>

StoryPlayer::StoryPlayer(QList<ClipPreview> clips, std::shared_ptr<const APIClient> client,
                         std::unique_ptr<IPlayer> player, const PlaybackQuality* quality, QObject* parent)
    : QObject(parent), m_client(std::move(client)),
      m_player(player ? std::move(player) : std::make_unique<MpvPlayer>()), m_clips(std::move(clips)),
      m_quality(quality)
{
    m_player->setMuted(true);
}

StoryPlayer::~StoryPlayer()
{
    // Deleting the observer here removes it while m_player still exists; as a Qt child it would
    // otherwise be destroyed only after the members, the player included.
    delete m_observer;
}

const ClipPreview* StoryPlayer::current() const
{
    return m_index >= 0 && m_index < m_clips.size() ? &m_clips[m_index] : nullptr;
}

void StoryPlayer::start()
{
    if (m_clips.isEmpty())
        return;
    // Deleting through a null QPointer does nothing, and deleting through it sets it to null,
    // which isObserving reports.
    delete m_observer;
    m_observer = new PeriodicTimeObserver(
        m_player.get(), [this](double t) { tick(t); }, this);
    load(0, true);
}

void StoryPlayer::stop()
{
    m_player->pause();
    delete m_observer;
}

void StoryPlayer::load(int index, bool play)
{
    if (index < 0 || index >= m_clips.size())
        return;
    m_index = index;
    Q_EMIT indexChanged(index);
    const ClipPreview& clip = m_clips[index];
    if (!m_loadedFlight || *m_loadedFlight != clip.flightId) {
        QUrl url;
        if (m_client)
            url = m_quality ? PlaybackQuality::proxyURL(*m_client, clip.flightId, clip.p480, m_quality->hq())
                            : PlaybackQuality::proxyURL(*m_client, clip.flightId, clip.p480);
        // An address that cannot be made leaves the picture black; the sequence still runs.
        if (!url.isEmpty())
            m_player->load(m_client->endpoint(url));
        // The flight counts as loaded even when no address could be made, so the next clip of that
        // flight does not retry.
        m_loadedFlight = clip.flightId;
    }
    seekTo(clip.start);
    if (play)
        m_player->play();
}

bool StoryPlayer::isSeeking() const
{
    return m_player->isSeeking();
}

void StoryPlayer::seekTo(double seconds)
{
    m_player->seek(seconds, IPlayer::SeekPolicy::Replace);
}

void StoryPlayer::tick(double seconds)
{
    const ClipPreview* clip = current();
    if (isSeeking() || !clip)
        return;
    // A 0.3 s margin tolerates reports just before the start: with a start of 10, a time of 9.8 is
    // left alone, while 9.6 seeks back.
    if (seconds < clip->start - 0.3) {
        seekTo(clip->start);
    } else if (seconds >= clip->end) {
        if (m_index + 1 < m_clips.size()) {
            load(m_index + 1, true);
        } else {
            m_player->pause();
            // The index returns to 0 without playing and the observer stays installed, so playing
            // again runs the story from its first clip.
            load(0, false);
        }
    }
}

void StoryPlayer::previous()
{
    if (!m_clips.isEmpty())
        load(std::clamp(m_index - 1, 0, int(m_clips.size()) - 1), true);
}

void StoryPlayer::next()
{
    if (!m_clips.isEmpty())
        load(std::clamp(m_index + 1, 0, int(m_clips.size()) - 1), true);
}
