/*
 * Gives a still image of a video at a given time, decoding with FFmpeg on a thread pool of its
 * own. FrameGrabber::image checks the source, runs Decoder::grab on that pool and awaits its
 * GrabResult, turning it back into an image, a FrameGrabberError or a CancelledError. The Decoder,
 * shared by the grabber and its running tasks, keeps the open demuxer, codec and last frame
 * between requests, so a nearby time decodes on instead of seeking. Remote bytes come through a
 * ByteReader behind a custom AVIOContext; cancellation reaches FFmpeg through a polled per-request
 * flag and through cancelRead.
 */
#include "platform/FrameGrabber.h"

#include "core/Messages.h"
#include "platform/FfmpegLibrary.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// Threads each codec context may use for its own decoding, set on every decoder that openDecoder
// opens.
constexpr int decoderThreads = 4;

// FFmpeg's text for an error code; the zeroed buffer keeps the string terminated should
// av_strerror write nothing.
QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Deleters for unique_ptr: FFmpeg's free functions take the pointer's address and null it, so each
// works on a local copy of the pointer.
struct PacketFree {
    void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Clockwise degrees, a multiple of 90, from the stream's display matrix.
int displayRotation(const AVStream* stream)
{
    const uint8_t* matrix = ffmpeg().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = ffmpeg().av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise))
        return 0;
    // Negating turns FFmpeg's counterclockwise angle into clockwise, and the double modulo maps
    // negative quarters into 0 to 3: 270° counterclockwise gives quarter −3, then ((−3 % 4) + 4) %
    // 4 = 1, so 90.
    const long quarter = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

// The log's words for the grabber's reader failure, opening the video or reading on; views word the failure itself.
QString readFailureText(const ByteReader::Failure& failure, bool opening)
{
    // A 401 from the server reads as signed out, whether opening or reading on.
    if (failure.status == 401)
        return Messages::notSignedIn();
    const QString prefix =
        opening ? QStringLiteral("Could not open the video: ") : QStringLiteral("Could not read the video: ");
    // A nonzero status is the server's answer; with none, the reader's own text follows the
    // prefix.
    if (failure.status != 0)
        return prefix + QStringLiteral("the server returned %1.").arg(failure.status);
    return prefix + failure.text;
}

// Size of the buffer FFmpeg reads remote bytes into through readPacket.
constexpr int ioBufferSize = 64 * 1024;

// The outcome of one grab, carried back from the pool thread as data: an empty error means the
// image holds the frame, and cancelled wins over both in image().
struct GrabResult {
    QImage image;
    QString error;
    FrameGrabberError::Kind kind = FrameGrabberError::Kind::unreadable;
    ByteReader::Failure failure;
    bool cancelled = false;
};

// The failure kind given when the input does not open or parse as a decodable video.
constexpr auto notVideo = ByteReader::Failure::Kind::NotVideo;

// FFmpeg opens nothing but the stream it was given: no segment of a playlist, no reference to another file.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

namespace {

// The decodes' threads, which wait on the network: off Qt's global pool, which others expect to run short work.
// Ends with the application, waiting for the decodes that still run (each ends at the reader's cancellation).
QThreadPool* grabberPool()
{
    // The lock lets grabbers on several threads create the pool only once; the QPointer turns null
    // when the application deletes its child pool, and a later call then makes a new one.
    static std::mutex lock;
    static QPointer<QThreadPool> pool;
    const std::lock_guard guard(lock);
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("Frame grabs"));
        // At least four threads, more where Qt reports more cores.
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return pool;
}

} // namespace

// Per-grabber decoding state, held by shared_ptr in the grabber and in each queued task, so it
// outlives a FrameGrabber destroyed while a decode runs.
struct FrameGrabber::Decoder {
    std::mutex mutex; // one request decodes at a time
    std::atomic<bool> closing{false};
    // Set by grab for its duration and cleared before grab returns, so interruptCallback reads the
    // flag of the request that is running and none in between.
    std::atomic<std::atomic<bool>*> request{nullptr}; // the running request's cancelled flag
    // Atomic because rotation() reads it from the caller's thread while a decode writes it.
    std::atomic<int> rotation{0};

    // A remote video's reader and the I/O context that FFmpeg reads it through. The pointer is guarded by
    // `readerMutex`, so that a cancel from another thread finds the reader alive.
    std::mutex readerMutex;
    std::unique_ptr<ByteReader> reader;
    AVIOContext* io = nullptr;
    // The first reader failure that was not a cancellation, kept until close so that grab can
    // report it in place of FFmpeg's error.
    std::optional<ByteReader::Failure> readFailure;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    // Seconds subtracted from every frame time so that the video's times start at zero; taken from
    // the container's start time.
    double startOffset = 0;
    // A tenth of a second until open learns the frame rate; it dates frames without a timestamp
    // and keeps the last frame shown at the end.
    double frameDuration = 0.1;
    FramePtr previous{ffmpeg().av_frame_alloc()}; // the last frame the decoder gave, shown until the next one
    std::optional<double> previousTime;

    ~Decoder() { close(); }

    // FFmpeg polls this during blocking calls, and nonzero makes them give up: when the grabber is
    // closing or the running request's flag is set.
    static int interruptCallback(void* opaque)
    {
        auto* self = static_cast<Decoder*>(opaque);
        const std::atomic<bool>* flag = self->request.load();
        return self->closing.load() || (flag && flag->load()) ? 1 : 0;
    }
    bool interrupted() const { return interruptCallback(const_cast<Decoder*>(this)) != 0; }

    // Ends a read that waits on the network; any thread.
    void cancelRead()
    {
        const std::lock_guard lock(readerMutex);
        if (reader)
            reader->cancel();
    }

    // Keeps only the first failure, and none caused by cancellation.
    void noteReadFailure()
    {
        if (!reader->isCancelled() && !readFailure)
            readFailure = reader->failure();
    }

    // FFmpeg's read callback: bytes read, AVERROR_EOF at the end, and on failure AVERROR_EXIT when
    // the read was broken off by a cancel, so FFmpeg treats it as an abort rather than an I/O
    // error.
    static int readPacket(void* opaque, uint8_t* into, int most)
    {
        auto* self = static_cast<Decoder*>(opaque);
        if (self->interrupted())
            return AVERROR_EXIT;
        const qint64 read = self->reader->read(reinterpret_cast<char*>(into), most);
        if (read > 0)
            return int(read);
        if (read == 0)
            return AVERROR_EOF;
        self->noteReadFailure();
        return self->interrupted() || self->reader->isCancelled() ? AVERROR_EXIT : AVERROR(EIO);
    }

    static int64_t seekPacket(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<Decoder*>(opaque);
        ByteReader& reader = *self->reader;
        // AVSEEK_FORCE only hints at the cost of the seek, so it is dropped before whence is
        // matched.
        whence &= ~AVSEEK_FORCE;
        // AVSEEK_SIZE asks for the total size without moving; ENOSYS tells FFmpeg the size is
        // unknown.
        if (whence == AVSEEK_SIZE) {
            const qint64 size = reader.size();
            return size >= 0 ? size : AVERROR(ENOSYS);
        }
        if (whence == SEEK_END) {
            const qint64 size = reader.size();
            if (size < 0)
                return AVERROR(ENOSYS);
            // SEEK_END counts from the end: offset −100 in a 5000-byte video becomes 4900.
            offset += size;
        } else if (whence != SEEK_SET) {
            return AVERROR(EINVAL); // libavformat asks absolute positions of a context of its own
        }
        if (reader.seek(offset))
            return offset;
        self->noteReadFailure();
        return AVERROR(EIO);
    }

    // Frees in dependency order and leaves the decoder as before its first open, so the next grab
    // reopens. The reader goes under readerMutex so that cancelRead on another thread never
    // reaches a freed reader.
    void close()
    {
        ffmpeg().sws_freeContext(scaler);
        scaler = nullptr;
        ffmpeg().avcodec_free_context(&codec);
        ffmpeg().avformat_close_input(&format);
        if (io) {
            // Freed through io->buffer because FFmpeg may replace the buffer it was given.
            ffmpeg().av_freep(&io->buffer);
            ffmpeg().avio_context_free(&io);
        }
        {
            const std::lock_guard lock(readerMutex);
            reader.reset();
        }
        readFailure.reset();
        stream = -1;
        forgetPosition();
    }

    // Drops the held frame and its time, so no later request reuses a frame from before a seek or
    // flush.
    void forgetPosition()
    {
        ffmpeg().av_frame_unref(previous.get());
        previousTime.reset();
    }

    // Runs on a pool thread; the mutex lets one request decode at a time. FrameGrabberError and
    // Error are caught and turned into the result, with request cleared before returning.
    GrabResult grab(const QByteArray& target, const ByteReaderOpener& opener, const FrameGrabber::Options& options,
                    double seconds, std::atomic<bool>* cancelled)
    {
        const std::lock_guard lock(mutex);
        request.store(cancelled);
        GrabResult result;
        try {
            if (interrupted())
                throw CancelledError();
            // A request cancelled after its frame came left the reader cancelled.
            if (format && reader && reader->isCancelled())
                close();
            // A null format means nothing is open: the first grab, or one after a close.
            if (!format)
                open(target, opener);
            std::optional<QImage> image = decodeAt(seconds, options);
            if (image) {
                result.image = std::move(*image);
            } else {
                // One decimal: a request at 3 s reads "The video has no frame at 3.0 s."
                result.error = QStringLiteral("The video has no frame at %1 s.").arg(seconds, 0, 'f', 1);
                result.kind = FrameGrabberError::Kind::noFrame;
                result.failure = ByteReader::Failure::of(ByteReader::Failure::Kind::Unknown, 0, {}, result.error);
            }
        } catch (const FrameGrabberError& error) {
            // Taken before close clears the codec: a failure before any codec context existed is
            // worded as opening.
            const bool opening = !codec;
            std::optional<ByteReader::Failure> failure = readFailure;
            // A reader cancelled by nobody here: its client is gone, signed out.
            if (!failure && reader && reader->isCancelled() && !interrupted())
                failure = ByteReader::Failure::of(ByteReader::Failure::Kind::SignedOut, 0, {},
                                                  QStringLiteral("the library's client is gone"));
            // A read broken off halfway leaves the demuxer where it cannot be trusted: open again next time.
            close();
            // Cancelled only when this request or the grabber was interrupted; a reader cancelled
            // by its client alone counts as a failure.
            result.cancelled = interrupted();
            // The reader's own text says why; FFmpeg's would only say that the input could not be read.
            result.error = failure ? readFailureText(*failure, opening) : error.message();
            result.kind = failure ? FrameGrabberError::Kind::unreadable : error.kind();
            result.failure = failure ? *failure : error.failure();
        } catch (const Error& error) {
            // A read broken off halfway leaves the demuxer where it cannot be trusted: open again next time.
            close();
            result.cancelled = interrupted();
            result.error = error.message();
            // Any other Error keeps the default kind, unreadable, with an Unknown failure carrying
            // its message.
            result.failure = ByteReader::Failure::of(ByteReader::Failure::Kind::Unknown, 0, {}, result.error);
        }
        request.store(nullptr);
        return result;
    }

    // Installs the interrupt callback before opening, so that even probing the input can be cut
    // short. Remote videos are read through the reader and a custom I/O context, local files by
    // their file: URL.
    void open(const QByteArray& target, const ByteReaderOpener& opener)
    {
        if (!FfmpegLibrary::get())
            throw FrameGrabberError(QStringLiteral("Could not open the video: FFmpeg's libraries are missing."));
        format = ffmpeg().avformat_alloc_context();
        if (!format)
            throw FrameGrabberError(QStringLiteral("Could not open the video: out of memory."));
        format->interrupt_callback.callback = &Decoder::interruptCallback;
        format->interrupt_callback.opaque = this;

        AVDictionary* settings = nullptr;
        const AVInputFormat* container = nullptr;
        if (opener) {
            // FFmpeg reads the bytes through the reader: it never gets the address or the credentials.
            // A few frames' worth ahead: a seek asks little beyond the frame it decodes.
            std::unique_ptr<ByteReader> made = opener(ByteReader::Window::forFrames());
            {
                const std::lock_guard lock(readerMutex);
                reader = std::move(made);
                // A cancel that came before the reader was stored found nothing in cancelRead;
                // checking again under the lock keeps it from being lost.
                if (reader && interrupted())
                    reader->cancel();
            }
            auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(ioBufferSize));
            // With no buffer or no reader, io stays null; the unused buffer is then freed, and the
            // throw lets grab close the half-made context.
            io = buffer && reader ? ffmpeg().avio_alloc_context(buffer, ioBufferSize, 0, this, &Decoder::readPacket,
                                                                nullptr, &Decoder::seekPacket)
                                  : nullptr;
            if (!io) {
                ffmpeg().av_freep(&buffer);
                throw FrameGrabberError(QStringLiteral("Could not open the video: out of memory."));
            }
            format->pb = io;
            // With this flag avformat_close_input leaves pb alone; close frees io itself.
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
            format->io_open = &refuseNestedOpen;
            // Only what the library serves (MP4 and QuickTime files), never a playlist or another format's probe.
            container = ffmpeg().av_find_input_format("mov");
            // The mov demuxer follows no data references to other files.
            ffmpeg().av_dict_set(&settings, "enable_drefs", "0", 0);
        } else {
            // A local path opens with the file protocol only, through the file: URL that image()
            // built.
            ffmpeg().av_dict_set(&settings, "protocol_whitelist", "file", 0);
        }
        // An empty URL for custom I/O: the bytes come from pb.
        const int opened = ffmpeg().avformat_open_input(&format, opener ? "" : target.constData(), container, &settings);
        ffmpeg().av_dict_free(&settings);
        if (opened < 0) {
            format = nullptr; // freed by the failed open
            throw FrameGrabberError(QStringLiteral("Could not open the video: %1.").arg(averror(opened)),
                                    FrameGrabberError::Kind::unreadable, notVideo);
        }
        if (const int found = ffmpeg().avformat_find_stream_info(format, nullptr); found < 0)
            throw FrameGrabberError(QStringLiteral("Could not read the video: %1.").arg(averror(found)),
                                    FrameGrabberError::Kind::unreadable, notVideo);
        openDecoder();
        // start_time is in AV_TIME_BASE units, microseconds: 1400000 gives an offset of 1.4 s.
        if (format->start_time != AV_NOPTS_VALUE)
            startOffset = double(format->start_time) / AV_TIME_BASE;
        const AVRational rate = ffmpeg().av_guess_frame_rate(format, format->streams[stream], nullptr);
        if (rate.num > 0 && rate.den > 0)
            frameDuration = av_q2d(av_inv_q(rate));
    }

    void openDecoder()
    {
        const AVCodec* decoder = nullptr;
        // Also picks the decoder for the chosen stream.
        stream = ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream == AVERROR_DECODER_NOT_FOUND)
            throw FrameGrabberError(QStringLiteral("The video's format cannot be decoded."),
                                    FrameGrabberError::Kind::unreadable, notVideo);
        // A picture attached to the file, such as cover art, is a stream but not a video.
        if (stream < 0 || (format->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            throw FrameGrabberError(QStringLiteral("The file holds no video."), FrameGrabberError::Kind::unreadable,
                                    notVideo);
        // Every other stream is discarded so that the demuxer drops its packets.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        codec = ffmpeg().avcodec_alloc_context3(decoder);
        if (!codec || ffmpeg().avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0)
            throw FrameGrabberError(QStringLiteral("The video's format cannot be decoded."));
        codec->thread_count = decoderThreads;
        if (const int opened = ffmpeg().avcodec_open2(codec, decoder, nullptr); opened < 0)
            throw FrameGrabberError(QStringLiteral("The video's format cannot be decoded: %1.").arg(averror(opened)));
        // Read by toImage and by FrameGrabber::rotation().
        rotation.store(displayRotation(format->streams[stream]));
    }

    // Best-effort timestamp first, then pts; with neither, one frame after the held one, or 0 for
    // the first. With time base 1/90000 and no start offset, 90000 gives 1.0 s.
    double frameTime(const AVFrame* frame) const
    {
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (ts == AV_NOPTS_VALUE)
            return previousTime ? *previousTime + frameDuration : 0.0;
        return double(ts) * av_q2d(format->streams[stream]->time_base) - startOffset;
    }

    // The inverse of frameTime; the clamp keeps huge values within int64_t before the cast. Time
    // base 1/1000, 2 s and no offset give 2000.
    int64_t streamTimestamp(double seconds) const
    {
        const double ts = (seconds + startOffset) / av_q2d(format->streams[stream]->time_base);
        return int64_t(std::clamp(ts, -9.0e18, 9.0e18));
    }

    // Decoding on from where the decoder stands reaches the time no later than a seek would: no keyframe
    // lies between the last decoded frame and the time.
    bool canDecodeOnTo(double seconds) const
    {
        // Nothing decoded yet, or already at or past the time: only a seek reaches it.
        if (!previousTime || *previousTime >= seconds)
            return false;
        AVStream* st = format->streams[stream];
        // The index entry at or before the time; when it lies no later than the held frame,
        // decoding on passes no keyframe. With no index entry a seek follows.
        const int index = ffmpeg().av_index_search_timestamp(st, streamTimestamp(seconds), AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* entry = index >= 0 ? ffmpeg().avformat_index_get_entry(st, index) : nullptr;
        return entry && entry->timestamp <= streamTimestamp(*previousTime);
    }

    std::optional<QImage> decodeAt(double seconds, const FrameGrabber::Options& options)
    {
        // Negative or non-finite times become 0, negative tolerances count as 0: 5 s with 0.5
        // before and 0 after gives the window 4.5 to 5.
        seconds = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        const double lower = seconds - std::max(0.0, options.toleranceBefore);
        const double upper = seconds + std::max(0.0, options.toleranceAfter);
        // The held frame already falls in the window: no decoding at all.
        if (previousTime && *previousTime >= lower && *previousTime <= upper)
            return toImage(previous.get(), options.maxHeight);
        if (!canDecodeOnTo(lower)) {
            // Backward lands on the keyframe at or before the time, from where decoding reaches
            // it.
            const int sought = ffmpeg().av_seek_frame(format, stream, streamTimestamp(seconds), AVSEEK_FLAG_BACKWARD);
            if (sought < 0 && interrupted())
                throw CancelledError();
            // A failed seek is tolerated when the decoder already stands before the time: it
            // decodes on from there instead.
            if (sought < 0 && !(previousTime && *previousTime < seconds))
                throw FrameGrabberError(QStringLiteral("Could not seek in the video: %1.").arg(averror(sought)));
            if (sought >= 0) {
                // The decoder's buffered frames and the held one belong to the old position.
                ffmpeg().avcodec_flush_buffers(codec);
                forgetPosition();
            }
        }

        PacketPtr packet(ffmpeg().av_packet_alloc());
        FramePtr frame(ffmpeg().av_frame_alloc());
        bool draining = false;
        for (;;) {
            // Frames first, then packets: EAGAIN means the decoder wants more input, which feed
            // gives.
            const int received = ffmpeg().avcodec_receive_frame(codec, frame.get());
            if (received == 0) {
                const double time = frameTime(frame.get());
                // Frames before the window only move the held frame along. In the window 4.5 to 5
                // with frames at 4.4 and 5.2, 5.2 is past it, so the held 4.4 is returned; with no
                // held frame the new one is.
                const bool reached = time >= lower;
                // Past the window at once: the frame before it is the one shown at the time.
                const bool usePrevious = reached && time > upper && previousTime;
                std::optional<QImage> image;
                if (reached)
                    image = toImage(usePrevious ? previous.get() : frame.get(), options.maxHeight);
                // Whichever is returned, the new frame becomes the held one, so a later, nearby
                // time can decode on.
                ffmpeg().av_frame_unref(previous.get());
                ffmpeg().av_frame_move_ref(previous.get(), frame.get());
                previousTime = time;
                if (reached)
                    return image;
                continue;
            }
            if (received == AVERROR_EOF) {
                // The last frame stays on screen for one frame's time.
                std::optional<QImage> image;
                // Last frame at 9.9 s with 0.1 s frames: a window starting before about 10.001
                // gets it; one starting at 10.5 gets nothing, which grab reports as no frame.
                if (previousTime && lower < *previousTime + frameDuration + 1e-3)
                    image = toImage(previous.get(), options.maxHeight);
                // A drained decoder gives no more frames until flushed.
                ffmpeg().avcodec_flush_buffers(codec);
                forgetPosition();
                return image;
            }
            if (received != AVERROR(EAGAIN))
                throw FrameGrabberError(QStringLiteral("Could not decode the video: %1.").arg(averror(received)),
                                        FrameGrabberError::Kind::noFrame);
            // Already draining and still asking for input: nothing more will come.
            if (draining)
                throw FrameGrabberError(QStringLiteral("Could not decode the video."),
                                        FrameGrabberError::Kind::noFrame);
            feed(packet.get(), draining);
        }
    }

    void feed(AVPacket* packet, bool& draining)
    {
        const int read = ffmpeg().av_read_frame(format, packet);
        // At the end of the file a null packet starts draining, so the decoder hands out the
        // frames it still holds.
        if (read == AVERROR_EOF) {
            draining = true;
            ffmpeg().avcodec_send_packet(codec, nullptr);
            return;
        }
        if (read < 0) {
            if (interrupted())
                throw CancelledError();
            throw FrameGrabberError(QStringLiteral("Could not read the video: %1.").arg(averror(read)));
        }
        // Packets of other streams are only released.
        if (packet->stream_index == stream) {
            // A refused packet with EAGAIN or INVALIDDATA is no error here; it is released below
            // either way, and the loop asks for a frame again.
            const int sent = ffmpeg().avcodec_send_packet(codec, packet);
            // A damaged packet is skipped; the frames around it may still decode.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                ffmpeg().av_packet_unref(packet);
                throw FrameGrabberError(QStringLiteral("Could not decode the video: %1.").arg(averror(sent)),
                                        FrameGrabberError::Kind::noFrame);
            }
        }
        ffmpeg().av_packet_unref(packet);
    }

    // Scales to the displayed shape, at most maxHeight tall once upright. 1440×1080 with sample
    // aspect 4/3 shows 1920 wide; unrotated with maxHeight 540 the scale is 0.5, giving 960×540.
    // Turned 90°, the upright height is 1920, the scale 540/1920, giving 540×304 before the turn.
    QImage toImage(const AVFrame* frame, int maxHeight)
    {
        if (frame->width <= 0 || frame->height <= 0)
            throw FrameGrabberError(QStringLiteral("Could not decode the video: a frame has no size."));
        const AVRational sar = frame->sample_aspect_ratio;
        const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        const double shownWidth = std::max(1.0, frame->width * aspect);
        const int turn = rotation.load();
        const double uprightHeight = turn % 180 == 0 ? frame->height : shownWidth;
        const double scale = maxHeight > 0 && uprightHeight > maxHeight ? maxHeight / uprightHeight : 1.0;
        const int width = std::max(1, int(std::lround(shownWidth * scale)));
        const int height = std::max(1, int(std::lround(frame->height * scale)));

        // Reused while the sizes and pixel format match, replaced otherwise.
        scaler = ffmpeg().sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), width,
                                               height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler)
            throw FrameGrabberError(QStringLiteral("Could not convert the video's frames."));
        // BT.709 frames use its matrix, others the default; full-range input when the frame says
        // JPEG range, full-range RGB out, with neutral brightness, contrast and saturation in
        // 16.16 fixed point.
        const int colours = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        ffmpeg().sws_setColorspaceDetails(scaler, ffmpeg().sws_getCoefficients(colours),
                                          frame->color_range == AVCOL_RANGE_JPEG,
                                          ffmpeg().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

        uint8_t* planes[4] = {};
        int strides[4] = {};
        // Rows aligned to 64 bytes; the stride comes back in strides[0].
        if (ffmpeg().av_image_alloc(planes, strides, width, height, AV_PIX_FMT_RGB32, 64) < 0)
            throw FrameGrabberError(QStringLiteral("Could not convert the video's frames: out of memory."));
        ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        // Copied because the planes are freed on the next line.
        QImage image = QImage(planes[0], width, height, strides[0], QImage::Format_RGB32).copy();
        ffmpeg().av_freep(&planes[0]);
        if (turn != 0)
            image = image.transformed(QTransform().rotate(turn));
        return image;
    }
};

// FFmpeg's log is turned down once per process, and only when the libraries loaded.
FrameGrabber::FrameGrabber(Endpoint source, Options options)
    : m_source(std::move(source)), m_options(options), m_decoder(std::make_shared<Decoder>())
{
    // The errors come back as messages; FFmpeg's own log would only repeat them on the terminal.
    static std::once_flag quiet;
    if (FfmpegLibrary::get())
        std::call_once(quiet, [] { ffmpeg().av_log_set_level(AV_LOG_FATAL); });
}

// Stops a running decode: interruptCallback sees closing and the blocked read is cancelled. The
// Decoder itself lives on in the task until it ends.
FrameGrabber::~FrameGrabber()
{
    m_decoder->closing.store(true);
    m_decoder->cancelRead();
}

// 0 until a video has been opened.
int FrameGrabber::rotation() const
{
    return m_decoder->rotation.load();
}

// Whether the reader stands waiting on the network; under readerMutex so that the reader is not
// freed meanwhile.
bool FrameGrabber::isWaiting() const
{
    const std::lock_guard lock(m_decoder->readerMutex);
    return m_decoder->reader && m_decoder->reader->isWaiting();
}

// Checks the source on the caller's side, then decodes on the grabber pool and awaits the result.
// The task's lambda holds its own copies, so a grabber destroyed meanwhile only cancels the
// running decode.
QCoro::Task<QImage> FrameGrabber::image(double seconds, CancelToken token)
{
    token.throwIfCancelled();
    const QUrl& url = m_source.url;
    if (!m_source.isRemote() && !url.isLocalFile())
        throw FrameGrabberError(QStringLiteral("Could not open the video: “%1” is not a file or a web address.")
                                    .arg(url.toDisplayString()));
    if (m_source.isRemote() && !m_source.reader)
        throw FrameGrabberError(QStringLiteral("Could not open the video: it is not one of the library’s videos."),
                                FrameGrabberError::Kind::unreadable, notVideo);

    const std::shared_ptr<Decoder> decoder = m_decoder;
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // While the scope lives, a cancel of the token sets this request's flag and breaks off any
    // blocked read.
    const CancelScope scope(token, [cancelled, decoder] {
        cancelled->store(true);
        decoder->cancelRead();
    });
    const ByteReaderOpener opener = m_source.isRemote() ? m_source.reader : ByteReaderOpener();
    // Local files go to FFmpeg as a file: URL; remote ones only through the reader.
    const QByteArray target = m_source.isRemote() ? QByteArray() : "file:" + url.toLocalFile().toUtf8();
    const Options options = m_options;
    QFuture<GrabResult> work = QtConcurrent::run(grabberPool(), [decoder, cancelled, target, opener, options, seconds] {
        return decoder->grab(target, opener, options, seconds, cancelled.get());
    });
    GrabResult result = co_await work;
    // result.cancelled also covers a grabber closed meanwhile; the flag covers a cancel that came
    // after the decode ended.
    if (result.cancelled || cancelled->load())
        throw CancelledError();
    if (!result.error.isEmpty())
        throw FrameGrabberError(result.error, result.kind, result.failure);
    co_return result.image;
}
