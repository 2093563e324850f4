#pragma once

#include "clips/ClipRange.h"

#include <QMap>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "platform/IPlayer.h"

// Plays one range of one flight's proxy video in a single muted player, on the main thread. While observing,
// a tick every 0.1 s publishes the time and keeps playback inside `bounds`: a time past the end, or more than
// 1.5 s before the start, loops back to the start, or calls `onSegmentEnd` instead when one is set. Nothing
// loops while a seek through the engine runs or while the filmstrip scrubs. The engine knows nothing of
// flights or the server: its hosts hand it the address and the header fields.
class LightboxEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int tickIntervalMs = 100;
    // How far before the range's start playback may run on.
    static constexpr double leadIn = 1.5;
    // How much of a range plays before it counts as seen.
    static constexpr double seenAfter = 0.1;

    // `player` defaults to an MpvPlayer; the engine mutes it for good.
    explicit LightboxEngine(std::unique_ptr<IPlayer> player = nullptr, QObject* parent = nullptr);
    ~LightboxEngine() override;

    IPlayer* player() const { return m_player.get(); }

    // The last finite time a tick saw, and the loaded video's duration (NaN until known).
    double current() const { return m_current; }
    double assetDuration() const { return m_assetDuration; }

    // Written directly by the hosts; writing them redraws nothing.
    ClipRange bounds;
    std::function<void()> onSegmentEnd;
    bool scrubbing = false;

    // Whether a seek through the engine runs: the player's own, since nothing else seeks it.
    bool isSeeking() const { return m_player->isSeeking(); }
    bool isObserving() const { return m_timer.isActive(); }
    std::optional<QUrl> loadedURL() const { return m_loadedURL; }

    // Installs the tick; a second call does nothing.
    void startObserving();
    // Stores the bounds; opens the endpoint's video unless it is the one already loaded (then it only seeks); plays
    // from the bounds' start.
    void load(const Endpoint& source, ClipRange range);
    // An exact seek, dropped (not queued) while an earlier one through the engine runs.
    void seek(double seconds);
    // The loop rule for the time t, as the tick applies it.
    void tick(double seconds);
    // Pauses and removes the tick; the video, the bounds and the handler stay.
    void teardown();

Q_SIGNALS:
    void currentChanged(double seconds);
    void assetDurationChanged(double seconds);
    // The range loaded last is on screen: its video, sought or newly opened, has played `seenAfter` of it (or
    // stands paused on its picture), or the video failed.
    void rangeShown();

private:
    void seekPlayer(double seconds, IPlayer::SeekPolicy policy);
    void playerFailed();
    void showRange();

    std::unique_ptr<IPlayer> m_player;
    QTimer m_timer;
    double m_current = 0;
    double m_assetDuration;
    bool m_showingRange = false;         // load() waits for the range's first picture
    std::optional<double> m_showingFrom; // where the range's video opened, or stood when its seek landed
    std::optional<QUrl> m_loadedURL;
};
