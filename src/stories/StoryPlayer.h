#pragma once

#include "stories/ClipPreview.h"
#include "stories/PeriodicTimeObserver.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class APIClient;
class IPlayer;
class PlaybackQuality;

// Plays a story's clips one after another on one muted player, on the main thread. The player reloads only
// when the flight changes; consecutive clips of one flight cost one exact seek each. After the last clip it
// pauses at the start of the first with the observer still installed, so playing again replays the story.
// An empty list plays nothing.
class StoryPlayer : public QObject {
    Q_OBJECT
public:
    // Keeps the clips (flightId, start, end and p480 are read) and the client; makes the player muted and
    // empty. `player` defaults to an MpvPlayer; `quality` to the shared preference.
    StoryPlayer(QList<ClipPreview> clips, std::shared_ptr<const APIClient> client,
                std::unique_ptr<IPlayer> player = nullptr, const PlaybackQuality* quality = nullptr,
                QObject* parent = nullptr);
    ~StoryPlayer() override;

    // Installs the time observer (replacing one left from an earlier start), then loads clip 0, playing.
    void start();
    // Pauses and removes the observer; the loaded video, the index and the loaded flight stay.
    void stop();

    // Makes clip `index` current (indexChanged at once), loads its flight's video when the player does not
    // hold it, seeks exactly to its start and, with `play`, plays without waiting for the seek. An index
    // outside the list changes nothing.
    void load(int index, bool play);
    // The observer's rule for the time t: nothing while a seek runs; more than 0.3 s before the clip's start
    // goes back to it; at or past its end moves on, or after the last clip pauses on clip 0.
    void tick(double seconds);

    // The step buttons: the clip before or after, clamped to the list, always playing.
    void previous();
    void next();

    int index() const { return m_index; }
    int count() const { return int(m_clips.size()); }
    const QList<ClipPreview>& clips() const { return m_clips; }
    // The current clip; none for an empty list.
    const ClipPreview* current() const;
    IPlayer* player() const { return m_player.get(); }
    std::optional<QString> loadedFlight() const { return m_loadedFlight; }
    // Whether the current clip's seek is still under way: the player's own, since nothing else seeks it, and a
    // seek that a newer one replaced has ended.
    bool isSeeking() const;
    bool isObserving() const { return m_observer != nullptr; }

Q_SIGNALS:
    void indexChanged(int index);

private:
    void seekTo(double seconds);

    std::shared_ptr<const APIClient> m_client; // outlives the player, which uses its network manager
    std::unique_ptr<IPlayer> m_player;
    QList<ClipPreview> m_clips;
    const PlaybackQuality* m_quality = nullptr;
    int m_index = 0;
    QPointer<PeriodicTimeObserver> m_observer;
    std::optional<QString> m_loadedFlight;
};
