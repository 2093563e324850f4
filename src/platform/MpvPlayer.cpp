#include "platform/MpvPlayer.h"

#include "core/Error.h"
#include "core/Messages.h"

#include "platform/HeapSettings.h"
#include "platform/MpvLibrary.h"
#include <QPointer>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <utility>
#include <vector>

namespace {

constexpr int timeSignalIntervalMs = 100;

// Observed properties.
enum PropertyId : uint64_t { TimePos = 1, Duration, Pause, EofReached };

// Reply userdata: a serial in the high bits, the kind of request in the low two. 0 is "no reply wanted".
enum ReplyKind : uint64_t { LoadReply = 0, SeekReply = 1, PauseReply = 2 };
uint64_t replyId(ReplyKind kind, quint64 serial)
{
    return (serial << 2) | kind;
}

// The log's words for a failure; the views word it for the pilot from its kind and status.
QString logText(const ByteReader::Failure& failure)
{
    if (failure.status == 401)
        return Messages::notSignedIn();
    if (failure.status != 0)
        return QStringLiteral("The video could not be played: the server returned %1.").arg(failure.status);
    return QStringLiteral("The video could not be played: %1").arg(failure.text);
}

// The core's own errors, for a load whose reader did not fail: a file the core cannot open as a video (a playlist,
// a format the library does not serve) is not a video; anything else is unknown.
ByteReader::Failure coreFailure(int error, const QString& text)
{
    using Kind = ByteReader::Failure::Kind;
    const bool notVideo =
        error == MPV_ERROR_UNKNOWN_FORMAT || error == MPV_ERROR_NOTHING_TO_PLAY || error == MPV_ERROR_LOADING_FAILED;
    return ByteReader::Failure::of(notVideo ? Kind::NotVideo : Kind::Unknown, 0, {}, text);
}

mpv_node stringNode(const char* text)
{
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(text);
    return node;
}

} // namespace

bool MpvPlayer::loadLibrary()
{
    return MpvLibrary::get() != nullptr;
}

MpvPlayer::MpvPlayer(QObject* parent) : MpvPlayer(Options{}, parent) {}

MpvPlayer::MpvPlayer(const Options& options, QObject* parent)
    : IPlayer(parent), m_duration(std::numeric_limits<double>::quiet_NaN())
{
    m_timeSignalTimer.setSingleShot(true);
    m_timeSignalTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeSignalTimer, &QTimer::timeout, this, &MpvPlayer::emitTime);
    connect(&m_readerWaits, &WaitingWatch::changed, this, &MpvPlayer::updateWaiting);

    // libmpv refuses to start unless numbers are formatted the C way; Qt has set the locale by now.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || std::strcmp(numeric, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");

    // The core's threads free frames and buffers of a few hundred kilobytes and up; with a heap per thread and a
    // rising mapping threshold every player opened left megabytes behind. The application sets this at start.
    HeapSettings::apply();

    const MpvLibrary* lib = MpvLibrary::get();
    if (!lib)
        return;
    m_mpv = lib->create();
    if (!m_mpv)
        return;
    const QByteArray audioOutput = options.audioOutput.toUtf8();
    const std::pair<const char*, const char*> settings[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        // Built in rather than read from a folder: each would run a Lua interpreter of its own in every player.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"resume-playback", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"hr-seek", "yes"},
        // The core reads library videos through the player's stream protocol, which it does not count as a network
        // stream: without this it would read ahead only what its decoders need now.
        {"cache", "yes"},
        // Bounded so that a paused player holds a few seconds of a high-rate video, not the core's default of
        // 150 MiB ahead and 50 MiB behind; the reader keeps its own window in front of it.
        {"demuxer-max-bytes", "32MiB"},
        {"demuxer-max-back-bytes", "8MiB"},
        {"cache-secs", "10"},
        // Only what the library serves is opened, and only through the stream it was given: MP4 and QuickTime
        // files, read by FFmpeg's one demuxer for them. No playlist, reference, chapter file or nested address
        // may make the core open anything else, over a connection of its own.
        {"demuxer", "lavf"},
        {"demuxer-lavf-format", "mov"},
        {"demuxer-lavf-o", "protocol_whitelist=altivarden,enable_drefs=0"},
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
        {"ordered-chapters", "no"},
        {"cover-art-auto", "no"},
        {"pause", "yes"},
        // No frames until a view attaches a render context; vo=libmpv without one would disable video.
        {"vo", "null"},
    };
    for (const auto& [name, value] : settings)
        mpvApi().set_option_string(m_mpv, name, value);
    if (!audioOutput.isEmpty())
        mpvApi().set_option_string(m_mpv, "ao", audioOutput.constData());

    if (mpvApi().initialize(m_mpv) < 0) {
        mpvApi().terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    if (!m_streams.registerOn(m_mpv)) {
        mpvApi().terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    m_streams.setFailureHandler([this](quint64 serial, const ByteReader::Failure& failure) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, failure] {
                if (serial == m_loadSerial && m_failure.kind == ByteReader::Failure::Kind::None)
                    failLoad(failure);
            },
            Qt::QueuedConnection);
    });
    mpvApi().request_log_messages(m_mpv, "error");
    mpvApi().observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpvApi().observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpvApi().observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpvApi().observe_property(m_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    // Called on libmpv's threads; the events themselves are read on ours.
    mpvApi().set_wakeup_callback(
        m_mpv,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<MpvPlayer*>(self), &MpvPlayer::drainEvents, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer()
{
    ++m_loadSerial;
    // No thread of the core may wait on a read while it is destroyed.
    m_streams.cancelAll();
    m_timeSignalTimer.stop();
    if (m_host)
        m_host->releaseRenderContext();
    if (m_render) { // a host that did not let go; a software context needs nothing current
        mpvApi().render_context_free(m_render);
        m_render = nullptr;
    }
    if (m_mpv) {
        // Taken under libmpv's own lock: once it returns no wakeup runs or follows.
        mpvApi().set_wakeup_callback(m_mpv, nullptr, nullptr);
        // Aborts a load in progress; returns once the core is gone.
        mpvApi().terminate_destroy(m_mpv);
        m_mpv = nullptr;
        // The core's threads freed their demuxer cache, decoder and frames into heaps of their own, which the C
        // library keeps for those threads' successors: tens of megabytes per played video that no other part of
        // the application would take again. Handed back to the system, the player leaves no memory behind.
        malloc_trim(0);
    }
}

void MpvPlayer::load(const Endpoint& source, std::optional<double> start)
{
    ++m_loadSerial;
    m_source = source;
    m_entryId = -1;
    m_fileLoaded = false;
    // A failure shown for the video before goes as this one starts: told as its duration, not yet known.
    const bool hadFailed = m_failed;
    m_failed = false;
    m_atEnd = false;
    m_error.clear();
    m_failure = {};
    m_loadErrors.clear();
    m_endError.reset();
    if (m_seek) {
        finishLater(std::move(m_seek->completion));
        m_seek.reset();
    }

    m_opening = false;
    if (m_host)
        m_host->videoReplaced();

    const double startTime = start && std::isfinite(*start) ? std::max(0.0, *start) : 0.0;
    m_time = startTime;
    const bool hadDuration = !std::isnan(m_duration);
    m_duration = std::numeric_limits<double>::quiet_NaN();

    using Kind = ByteReader::Failure::Kind;
    const auto failSoon = [this](const ByteReader::Failure& failure) {
        m_failed = true;
        m_failure = failure;
        m_error = logText(failure);
        QTimer::singleShot(0, this, [this, serial = m_loadSerial] {
            if (serial == m_loadSerial)
                Q_EMIT errorOccurred(m_error);
        });
    };
    if (!m_mpv)
        failSoon(
            ByteReader::Failure::of(Kind::Unknown, 0, {}, QStringLiteral("the video player could not be started")));
    else if (source.isRemote() && !source.reader)
        // Only the library's client reads remote videos; an address without its reader is none of the library's.
        failSoon(
            ByteReader::Failure::of(Kind::NotVideo, 0, {}, QStringLiteral("it is not one of the library’s videos.")));
    else {
        m_opening = true;
        openInCore(source, startTime, start.has_value());
    }

    // Only a library video has a reader to wait for; a local file is there at once. The reader waits whenever libmpv
    // reads ahead and nothing comes, also while the picture plays on from what libmpv holds: only a picture that
    // stands still waits.
    m_sinceAdvance.invalidate();
    if (!m_failed && source.isRemote())
        m_readerWaits.follow([this] { return m_streams.isWaiting() && !pictureMoves(); });
    else
        m_readerWaits.follow(nullptr);
    updateWaiting();
    if (hadDuration || hadFailed)
        Q_EMIT durationChanged(m_duration);
    emitTime();
}

void MpvPlayer::failLoad(const ByteReader::Failure& failure)
{
    m_failed = true;
    m_opening = false;
    m_failure = failure;
    m_error = logText(failure);
    m_readerWaits.follow(nullptr);
    updateWaiting();
    Q_EMIT errorOccurred(m_error);
}

void MpvPlayer::updateWaiting()
{
    const bool waiting = !m_failed && m_readerWaits.isWaiting();
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waitingChanged(waiting);
}

void MpvPlayer::openInCore(const Endpoint& source, double startTime, bool hasStart)
{
    // The core opens this file with the output as it is now.
    m_restartVideoOnLoad = false;
    // The core gets something to read, never the address or the credentials: a local file by its path, anything
    // else through the stream protocol on the endpoint's reader.
    const QUrl& url = source.url;
    const QByteArray streamed = m_streams.address(m_loadSerial, url.isLocalFile() ? ByteReaderOpener() : source.reader);
    const QByteArray target = url.isLocalFile() ? url.toLocalFile().toUtf8() : streamed;
    const QByteArray startText = QByteArray::number(startTime, 'f', 6);
    char startKey[] = "start";
    char* optionKeys[] = {startKey};
    mpv_node optionValues[] = {stringNode(startText.constData())};
    mpv_node_list options{1, optionValues, optionKeys};
    mpv_node args[] = {stringNode("loadfile"), stringNode(target.constData()), stringNode("replace"), {}};
    args[3].format = MPV_FORMAT_NODE_MAP;
    args[3].u.list = &options;
    mpv_node_list argList{hasStart ? 4 : 3, args, nullptr};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &argList;
    mpvApi().command_node_async(m_mpv, replyId(LoadReply, m_loadSerial), &command);
}

void MpvPlayer::play()
{
    setRate(1.0);
}

void MpvPlayer::pause()
{
    setOption("pause", "yes");
    setPausedFlag(true);
}

void MpvPlayer::setRate(double rate)
{
    if (!(rate > 0) || !std::isfinite(rate)) {
        pause();
        return;
    }
    m_speed = rate;
    setOption("speed", QByteArray::number(rate, 'f', 6));
    setOption("pause", "no");
    setPausedFlag(false);
}

void MpvPlayer::setMuted(bool muted)
{
    m_muted = muted;
    setOption("mute", muted ? "yes" : "no");
}

void MpvPlayer::setLooping(bool looping)
{
    m_looping = looping;
    setOption("loop-file", looping ? "inf" : "no");
}

void MpvPlayer::setVideoFill(bool fill)
{
    setOption("panscan", fill ? "1.0" : "0.0");
}

void MpvPlayer::setOption(const char* name, const QByteArray& value)
{
    if (!m_mpv)
        return;
    const char* text = value.constData();
    // Pause changes are answered so that notifications older than them can be told apart (see handleEvent).
    const bool isPause = std::strcmp(name, "pause") == 0;
    mpvApi().set_property_async(m_mpv, isPause ? replyId(PauseReply, ++m_pauseSerial) : 0, name, MPV_FORMAT_STRING,
                                &text);
    if (isPause)
        ++m_pauseSetsInFlight;
}

bool MpvPlayer::seek(double seconds, SeekPolicy policy, SeekCompletion completion)
{
    if (!m_mpv || m_source.url.isEmpty() || m_failed) {
        finishLater(std::move(completion));
        return false;
    }
    if (m_seek) {
        if (policy == SeekPolicy::DropIfBusy) {
            finishLater(std::move(completion));
            return false;
        }
        finishLater(std::move(m_seek->completion));
        m_seek.reset();
    }
    const double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    m_seek = PendingSeek{++m_seekSerial, target, std::move(completion)};
    m_time = target;
    m_timeSignalTimer.stop();
    // Before the file is open the core refuses seeks; the file's arrival sends it.
    if (m_fileLoaded)
        issueSeek();
    return true;
}

void MpvPlayer::issueSeek()
{
    m_seek->issued = true;
    const QByteArray target = QByteArray::number(m_seek->target, 'f', 6);
    const char* args[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpvApi().command_async(m_mpv, replyId(SeekReply, m_seek->id), args);
}

void MpvPlayer::finishSeek(bool finished)
{
    SeekCompletion completion = std::move(m_seek->completion);
    m_seek.reset();
    if (finished) {
        double now = m_time;
        if (mpvApi().get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &now) >= 0 && std::isfinite(now))
            m_time = std::isnan(m_duration) ? now : std::min(now, m_duration);
        emitTime();
    }
    // Last: the completion may destroy the player.
    if (completion)
        completion(finished);
}

void MpvPlayer::finishLater(SeekCompletion completion)
{
    if (completion)
        QTimer::singleShot(0, this, [completion = std::move(completion)] { completion(false); });
}

void MpvPlayer::drainEvents()
{
    QPointer<MpvPlayer> self(this);
    while (m_mpv) {
        mpv_event* event = mpvApi().wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(event);
        if (!self)
            return;
    }
    // Reported only now: the core's log lines about the failure can come after the end-of-file event.
    if (m_endError) {
        const int error = *m_endError;
        const QString detail =
            m_loadErrors.isEmpty() ? QString::fromUtf8(mpvApi().error_string(error)) : m_loadErrors.first();
        m_endError.reset();
        // The reader's failure says why; the core's would only say that the input could not be read.
        const std::optional<ByteReader::Failure> read = m_streams.failure(m_loadSerial);
        if (m_failure.kind == ByteReader::Failure::Kind::None)
            failLoad(read ? *read : coreFailure(error, detail));
    }
}

void MpvPlayer::handleEvent(mpv_event* event)
{
    switch (event->event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(event);
        break;
    case MPV_EVENT_LOG_MESSAGE:
        noteLogMessage(static_cast<mpv_event_log_message*>(event->data));
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        handleReply(event);
        break;
    case MPV_EVENT_START_FILE: {
        m_startedEntry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
        if (m_startedEntry == m_entryId)
            m_loadErrors.clear();
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_entryId >= 0 && m_startedEntry == m_entryId) {
            m_fileLoaded = true;
            m_opening = false;
            if (m_host)
                m_host->videoOpened();
            // A waiting seek restarts the video as well.
            const bool restart = std::exchange(m_restartVideoOnLoad, false);
            if (m_seek && !m_seek->issued)
                issueSeek();
            else if (restart)
                restartVideo();
        }
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(static_cast<mpv_event_end_file*>(event->data));
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        handlePlaybackRestart();
        break;
    default:
        break;
    }
}

void MpvPlayer::noteLogMessage(const mpv_event_log_message* message)
{
    const QString text = QString::fromUtf8(message->text).trimmed();
    if (!text.isEmpty() && m_loadErrors.size() < 8)
        m_loadErrors.append(text);
}

void MpvPlayer::handleReply(mpv_event* event)
{
    const auto kind = static_cast<ReplyKind>(event->reply_userdata & 3);
    const quint64 serial = event->reply_userdata >> 2;
    if (event->reply_userdata == 0)
        return;
    if (kind == LoadReply && serial == m_loadSerial) {
        if (event->error < 0) {
            m_failed = true;
            m_endError = event->error;
            return;
        }
        const auto* reply = static_cast<mpv_event_command*>(event->data);
        if (reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list* map = reply->result.u.list;
            for (int i = 0; i < map->num; ++i) {
                if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
                    m_entryId = map->values[i].u.int64;
            }
        }
    } else if (kind == SeekReply && m_seek && m_seek->id == serial) {
        if (event->error < 0)
            finishSeek(false);
        else
            m_seek->acknowledged = true;
    } else if (kind == PauseReply) {
        if (--m_pauseSetsInFlight == 0) {
            int paused = m_paused ? 1 : 0;
            if (mpvApi().get_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused) >= 0)
                setPausedFlag(paused != 0);
        }
    }
}

void MpvPlayer::handleEndFile(const mpv_event_end_file* end)
{
    if (end->playlist_entry_id != m_entryId)
        return;
    m_fileLoaded = false;
    m_opening = false;
    if (end->reason == MPV_END_FILE_REASON_ERROR) {
        m_failed = true;
        m_endError = end->error;
        if (m_seek)
            finishSeek(false);
    }
}

void MpvPlayer::handlePlaybackRestart()
{
    if (m_entryId < 0 || m_startedEntry != m_entryId)
        return;
    if (m_seek && m_seek->acknowledged) {
        finishSeek(true);
    } else if (!m_seek) { // opened at its start time, or looped
        double now = m_time;
        if (mpvApi().get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &now) >= 0 && std::isfinite(now))
            m_time = now;
        emitTime();
    }
}

void MpvPlayer::handleProperty(mpv_event* event)
{
    const auto* property = static_cast<mpv_event_property*>(event->data);
    const bool current = m_entryId >= 0 && m_startedEntry == m_entryId;
    switch (event->reply_userdata) {
    case TimePos:
        // While a seek runs the time reads its target; values of a replaced file are stale.
        if (property->format == MPV_FORMAT_DOUBLE && current && !m_seek)
            noteTime(*static_cast<double*>(property->data));
        break;
    case Duration:
        if (property->format == MPV_FORMAT_DOUBLE && current) {
            const double value = *static_cast<double*>(property->data);
            if (std::isfinite(value) && value != m_duration) {
                m_duration = value;
                Q_EMIT durationChanged(value);
            }
        }
        break;
    case Pause:
        // A notification older than our own pending change says nothing; the change's answer re-reads it.
        if (property->format == MPV_FORMAT_FLAG && m_pauseSetsInFlight == 0)
            setPausedFlag(*static_cast<int*>(property->data) != 0);
        break;
    case EofReached:
        if (property->format != MPV_FORMAT_FLAG || !current)
            break;
        if (*static_cast<int*>(property->data) == 0) {
            m_atEnd = false;
        } else if (!m_atEnd && m_fileLoaded) {
            m_atEnd = true;
            m_pauseAt.reset();
            double now = m_time;
            if (mpvApi().get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &now) >= 0 && std::isfinite(now))
                m_time = now;
            QPointer<MpvPlayer> self(this);
            emitTime();
            if (self)
                Q_EMIT endReached();
        }
        break;
    default:
        break;
    }
}

void MpvPlayer::noteTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    if (seconds != m_time && !m_paused)
        m_sinceAdvance.restart();
    m_time = seconds;
    // A frame time within a millisecond of the mark counts as reaching it.
    if (m_pauseAt && !m_paused && seconds + 0.001 >= *m_pauseAt) {
        m_pauseAt.reset();
        pause();
    }
    if (!m_sinceTimeSignal.isValid() || m_sinceTimeSignal.elapsed() >= timeSignalIntervalMs)
        emitTime();
    else if (!m_timeSignalTimer.isActive())
        m_timeSignalTimer.start(timeSignalIntervalMs - static_cast<int>(m_sinceTimeSignal.elapsed()));
}

bool MpvPlayer::pictureMoves() const
{
    return !m_paused && m_sinceAdvance.isValid() && m_sinceAdvance.elapsed() < pictureStandsStillMs;
}

void MpvPlayer::emitTime()
{
    m_timeSignalTimer.stop();
    m_sinceTimeSignal.restart();
    Q_EMIT timeChanged(m_time);
}

void MpvPlayer::setPausedFlag(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    Q_EMIT playingChanged(!paused);
}

mpv_render_context* MpvPlayer::attachRenderer(RenderHost* host, mpv_render_param* params)
{
    if (!m_mpv || !host)
        return nullptr;
    if (m_host && m_host != host)
        m_host->releaseRenderContext();
    if (m_render)
        detachRenderer(m_host);
    mpv_render_context* context = nullptr;
    if (mpvApi().render_context_create(&context, m_mpv, params) < 0)
        return nullptr;
    m_render = context;
    m_host = host;
    mpvApi().set_property_string(m_mpv, "vo", "libmpv");
    restartVideo();
    return context;
}

void MpvPlayer::detachRenderer(RenderHost* host)
{
    if (!m_render || host != m_host)
        return;
    // Leave the render context before freeing it; freeing it under a running video output disables video.
    if (m_mpv)
        mpvApi().set_property_string(m_mpv, "vo", "null");
    mpvApi().render_context_free(m_render);
    m_render = nullptr;
    m_host = nullptr;
    restartVideo();
}

bool MpvPlayer::coreShowsPicture() const
{
    // The output is set up for the file and its start (or last seek) is complete.
    int configured = 0;
    int seeking = 1;
    return m_mpv && mpvApi().get_property(m_mpv, "vo-configured", MPV_FORMAT_FLAG, &configured) >= 0 && configured &&
           mpvApi().get_property(m_mpv, "seeking", MPV_FORMAT_FLAG, &seeking) >= 0 && !seeking;
}

void MpvPlayer::restartVideo()
{
    // After the video output changes under an open file, mpv's own refresh sometimes leaves the video
    // stalled; an exact seek to where playback stands starts it reliably.
    if (!m_mpv)
        return;
    if (!m_fileLoaded) {
        // The core opens a file on its own thread and may already show it, through the old output, while its
        // file-loaded event still waits to be read here; the switch then stalls the video just the same. Only
        // that event says that the core takes seeks, so it restarts the video.
        m_restartVideoOnLoad = true;
        return;
    }
    if (m_seek && m_seek->issued) {
        issueSeek();
        return;
    }
    double now = m_time;
    mpvApi().get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &now);
    const QByteArray target = QByteArray::number(std::isfinite(now) ? now : m_time, 'f', 6);
    const char* args[] = {"seek", target.constData(), "absolute+exact", nullptr};
    mpvApi().command_async(m_mpv, 0, args);
}
