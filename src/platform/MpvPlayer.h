#pragma once

#include "platform/IPlayer.h"
#include "platform/MpvStreams.h"
#include "platform/WaitingWatch.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <cstdint>

struct mpv_handle;
struct mpv_event;
struct mpv_event_end_file;
struct mpv_event_log_message;
struct mpv_render_context;
struct mpv_render_param;

// The player on libmpv. Its events are read on the main thread. Frames go nowhere until a view attaches a
// render context (see VideoView); time runs all the same, as with a player nobody looks at.
class MpvPlayer final : public IPlayer {
    Q_OBJECT
public:
    struct Options {
        QString audioOutput; // empty: libmpv's own choice; tests use "null"
    };

    // Whoever renders the player's frames. The player asks it to let go when the player is destroyed or
    // another host attaches; the host then makes its GL context current and calls detachRenderer().
    class RenderHost {
    public:
        virtual void releaseRenderContext() = 0;
        // The player opens another video: the frame the host shows is the last one's, and so is any the core still
        // renders until the new file is open; none of them may stand for the new video while it comes.
        virtual void videoReplaced() {}
        // The new video is open: what the core renders from now on is its own.
        virtual void videoOpened() {}

    protected:
        ~RenderHost() = default;
    };

    // Opens libmpv, which the first player otherwise opens on the thread that makes it; callable from any
    // thread. False when it cannot be opened (players then fail to start).
    static bool loadLibrary();

    explicit MpvPlayer(QObject* parent = nullptr);
    explicit MpvPlayer(const Options& options, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // A local file is opened by its path; an http(s) address only through the endpoint's reader, which the core reads
    // through the player's stream protocol (without one the load fails). A reader's failure, at the start or later,
    // fails the load with the reader's text (401 with the sign-in message). The player waits while that reader does
    // (ByteReader::isWaiting): opening, seeking or playing, that is what the pilot waits for.
    void load(const Endpoint& source, std::optional<double> start = std::nullopt) override;
    QUrl url() const override { return m_source.url; }

    void play() override;
    void pause() override;
    void setRate(double rate) override;
    double rate() const override { return m_paused ? 0.0 : m_speed; }
    bool isPlaying() const override { return !m_paused; }

    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    void setLooping(bool looping) override;
    bool isLooping() const override { return m_looping; }
    void setPauseAt(std::optional<double> seconds) override { m_pauseAt = seconds; }
    std::optional<double> pauseAt() const override { return m_pauseAt; }

    bool seek(double seconds, SeekPolicy policy = SeekPolicy::Replace, SeekCompletion completion = {}) override;
    bool isSeeking() const override { return m_seek.has_value(); }

    double currentTime() const override { return m_time; }
    double duration() const override { return m_duration; }
    bool isAtEnd() const override { return m_atEnd; }
    QString errorMessage() const override { return m_error; }
    ByteReader::Failure failure() const override { return m_failure; }
    bool isWaiting() const override { return m_waiting; }

    // For VideoView. Creates the one render context of this player with the given parameters and sends
    // frames to it; a previous host is asked to let go first. Returns null when no context could be made.
    mpv_render_context* attachRenderer(RenderHost* host, mpv_render_param* params);
    // Stops sending frames and frees the context; for GL contexts the host's context must be current.
    void detachRenderer(RenderHost* host);
    // Who renders the frames now; none while no view shows them.
    RenderHost* renderHost() const { return m_host; }
    // Fill crops the picture to the view; otherwise it is letterboxed.
    void setVideoFill(bool fill);
    // A video was loaded and its file is not open yet: a picture the core renders meanwhile is of the video before.
    bool isOpening() const { return m_opening; }
    // Whether the core has opened a file and decoded its first picture, asked of the core itself: it can be
    // ahead of the events this player has read. For tests that drive that order.
    bool coreShowsPicture() const;

private:
    struct PendingSeek {
        quint64 id = 0;
        double target = 0;
        SeekCompletion completion;
        bool issued = false;
        bool acknowledged = false; // the core took the command; its next restart shows the frame
    };

    void openInCore(const Endpoint& source, double startTime, bool hasStart);
    void failLoad(const ByteReader::Failure& failure);
    void drainEvents();
    void handleEvent(mpv_event* event);
    void noteLogMessage(const mpv_event_log_message* message);
    void handleReply(mpv_event* event);
    void handleEndFile(const mpv_event_end_file* end);
    void handlePlaybackRestart();
    void handleProperty(mpv_event* event);
    void issueSeek();
    void restartVideo();
    void finishSeek(bool finished);
    void noteTime(double seconds);
    void emitTime();
    // Whether the picture is playing on: its time moved within the last moment.
    bool pictureMoves() const;
    static constexpr qint64 pictureStandsStillMs = 1000;
    void setPausedFlag(bool paused);
    void updateWaiting();
    void setOption(const char* name, const QByteArray& value);
    void finishLater(SeekCompletion completion);

    // Before the core: the core calls it until it is destroyed.
    MpvStreams m_streams;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    RenderHost* m_host = nullptr;

    Endpoint m_source;
    quint64 m_loadSerial = 0;
    int64_t m_entryId = -1;      // the playlist entry of the current load, once the core answered
    int64_t m_startedEntry = -1; // the entry the core is opening or playing
    bool m_opening = false;
    bool m_fileLoaded = false;
    bool m_restartVideoOnLoad = false; // the video output changed while the core was opening the file
    bool m_failed = false;
    bool m_waiting = false;
    WaitingWatch m_readerWaits; // the current load's reader

    double m_time = 0;
    double m_duration;
    double m_speed = 1;
    bool m_paused = true;
    bool m_muted = false;
    bool m_looping = false;
    bool m_atEnd = false;
    std::optional<double> m_pauseAt;
    QString m_error;
    ByteReader::Failure m_failure;

    std::optional<PendingSeek> m_seek;
    quint64 m_seekSerial = 0;
    quint64 m_pauseSerial = 0;
    int m_pauseSetsInFlight = 0;

    QElapsedTimer m_sinceTimeSignal;
    QElapsedTimer m_sinceAdvance; // since the playing picture's time last moved on
    QTimer m_timeSignalTimer;

    QStringList m_loadErrors;      // error lines the core logged for the current load
    std::optional<int> m_endError; // the core's error of a failed load, reported once the queue is drained
};
