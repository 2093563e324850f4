#pragma once

#include "stories/ClipPreview.h"
#include "stories/PeriodicTimeObserver.h"

#include <QObject>
#include <QPointer>
#include <memory>

class APIClient;
class IPlayer;
class PlaybackQuality;

// Loops one range of one flight's proxy video, muted, on the main thread. Between start() and stop() a time
// observer every 0.1 s applies the loop rule: at or past the end, or more than 0.3 s before the start,
// playback goes back to the start. A range whose end is not after its start is sought back on every tick.
class SegmentPlayer : public QObject {
    Q_OBJECT
public:
    // Opens the clip's proxy (PlaybackQuality's rule, with the clip's p480) through the client, which adds its
    // Authorization value; does not seek or play. `player` defaults to an MpvPlayer; `quality` to the shared
    // preference and is read only here. The client is kept, as the player asks through its network manager.
    SegmentPlayer(const ClipPreview& clip, const std::shared_ptr<const APIClient>& client,
                  std::unique_ptr<IPlayer> player = nullptr, const PlaybackQuality* quality = nullptr,
                  QObject* parent = nullptr);
    ~SegmentPlayer() override;

    // Seeks exactly to the start, installs the loop observer (replacing one left from an earlier start) and
    // plays.
    void start();
    // Pauses and removes the observer; the position stays.
    void stop();

    // The loop rule for the time t in seconds, as the observer applies it.
    void tick(double seconds);

    IPlayer* player() const { return m_player.get(); }
    double start() const { return m_start; }
    double end() const { return m_end; }
    bool isObserving() const { return m_observer != nullptr; }

private:
    std::shared_ptr<const APIClient> m_client; // outlives the player, which uses its network manager
    std::unique_ptr<IPlayer> m_player;
    double m_start = 0;
    double m_end = 0;
    QPointer<PeriodicTimeObserver> m_observer;
};
