#pragma once

#include "core/ByteReader.h"
#include "core/Endpoint.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// A video player as the screens use it: one remote or local video at a time, loaded from an endpoint that says how
// to reach it (for the library's videos, as the library client gives it: its Authorization value, trust and proxy),
// played, paused, sought exactly and observed through its time signal. Everything happens on the main thread.
//
// Times are seconds. The duration is NaN until it is known; the current time is always finite.
class IPlayer : public QObject {
    Q_OBJECT
public:
    // What a seek does while an earlier one has not completed yet.
    enum class SeekPolicy {
        Replace,    // the newer seek wins; the earlier one completes unfinished
        DropIfBusy, // the newer seek is not made and completes unfinished
    };

    // Called once for every seek with whether the new frame is shown (false: dropped, replaced, or the video
    // went away). Never called from inside seek() itself, and not at all once the player is destroyed. It may
    // run after its caller is gone: capture a QPointer, not a raw pointer.
    using SeekCompletion = std::function<void(bool finished)>;

    using QObject::QObject;
    ~IPlayer() override = default;

    // Replaces the current video. The endpoint's header fields go with every HTTP request for it (a value may hold
    // commas), over its proxy, to a server its trust verifies. A start time opens the video there exactly. Play
    // state, rate, mute, looping and pauseAt are kept; an unfinished seek completes unfinished.
    virtual void load(const Endpoint& source, std::optional<double> start = std::nullopt) = 0;
    // The endpoint's address.
    virtual QUrl url() const = 0;

    // play() plays at rate 1. A rate of 0 or below pauses; any other rate plays at that speed.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0; // 0 while paused
    virtual bool isPlaying() const = 0;

    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;

    // Starts again from the beginning at the end of the video, without end.
    virtual void setLooping(bool looping) = 0;
    virtual bool isLooping() const = 0;

    // Pauses once when playback reaches this time (a range played from its start stops at its end), then
    // forgets it. Times passed while a seek runs do not count.
    virtual void setPauseAt(std::optional<double> seconds) = 0;
    virtual std::optional<double> pauseAt() const = 0;

    // Seeks exactly to the time (negative times seek to 0). Returns false when no seek was made (nothing
    // loaded, or dropped as busy); the completion is still called, with false. While the seek runs,
    // currentTime() reads its target.
    virtual bool seek(double seconds, SeekPolicy policy = SeekPolicy::Replace, SeekCompletion completion = {}) = 0;
    virtual bool isSeeking() const = 0;

    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isAtEnd() const = 0;
    // The transport's or the core's words for the last failed load, for the log; empty after a load starts.
    virtual QString errorMessage() const = 0;
    // Why the last load failed, as a value that every view words alike (kit/VideoFailure); Kind::None after a load
    // starts and while it has not failed.
    virtual ByteReader::Failure failure() const = 0;
    // The video's reader waits for the library, which has sent (next to) nothing for a moment (ByteReader::isWaiting),
    // whether opening, seeking or playing: the pilot waits. Never for a local file, nor once the load has failed.
    virtual bool isWaiting() const = 0;

Q_SIGNALS:
    // At most every 0.1 s while time advances, and at once when a seek completes.
    void timeChanged(double seconds);
    void durationChanged(double seconds);
    void playingChanged(bool playing);
    // Playback reached the end of a video that does not loop; the player pauses on the last frame.
    void endReached();
    void waitingChanged(bool waiting);
    // A load failed (or playback broke off): failure() says why; the message is for the log.
    void errorOccurred(const QString& message);
};
