#pragma once

#include "core/ByteReader.h"
#include "core/CancelToken.h"
#include "core/Endpoint.h"
#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>
#include <memory>

// A frame that could not be made: the input is missing, broken, not a video, refused by its server, or has no
// frame near the asked time. The failure says why, as every view words it; the message is for the log.
class FrameGrabberError : public Error {
public:
    enum class Kind {
        unreadable, // the video cannot be read at all (open, read, redirect or server failures)
        noFrame,    // this frame could not be made; others may
    };
    explicit FrameGrabberError(QString message, Kind kind = Kind::unreadable,
                               ByteReader::Failure::Kind why = ByteReader::Failure::Kind::Unknown)
        : Error(message), m_kind(kind), m_failure(ByteReader::Failure::of(why, 0, {}, std::move(message)))
    {
    }
    FrameGrabberError(QString message, Kind kind, ByteReader::Failure failure)
        : Error(std::move(message)), m_kind(kind), m_failure(std::move(failure))
    {
    }
    Kind kind() const { return m_kind; }
    const ByteReader::Failure& failure() const { return m_failure; }

private:
    Kind m_kind;
    ByteReader::Failure m_failure;
};

// How a FrameGrabber reads and sizes its images.
struct FrameGrabberOptions {
    // The largest height of an image after rotation; 0 means the video's own size.
    int maxHeight = 0;
    // How far before and after the asked time the image's frame may lie; zero for the exact frame.
    double toleranceBefore = 0;
    double toleranceAfter = 0;
};

// Still images of one video, a local file or an http(s) endpoint, decoded in-process. The input is opened on
// first use and kept open, so a row of images asked in time order costs one open and, where the next time lies
// in the group of pictures already being decoded, no seek at all. Decoding runs on a worker thread; the
// grabber itself is used from the thread that made it (the main thread). Images come out upright (the
// display rotation applied) and no taller than `maxHeight`.
class FrameGrabber {
public:
    using Options = FrameGrabberOptions;

    // A local file is read by its path; an http(s) address only through the endpoint's reader, which FFmpeg reads
    // through an I/O context of its own (without one every request fails). A reader's failure fails the request with
    // the reader's text (401 with the sign-in message).
    explicit FrameGrabber(Endpoint source, Options options = {});
    // Interrupts decoding under way; its request ends with CancelledError.
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // The image of the frame shown at `seconds` (within the tolerances), counted from the video's start.
    // Throws FrameGrabberError, or CancelledError when the token is cancelled (at once, also mid-read). After a
    // cancelled or failed request the next one opens the input again. Requests are answered one at a time.
    QCoro::Task<QImage> image(double seconds, CancelToken token = {});

    // The display rotation in degrees clockwise (0, 90, 180 or 270), once the input is open.
    int rotation() const;
    // Whether the remote video's reader waits for the server (ByteReader::isWaiting); any thread.
    bool isWaiting() const;

    struct Decoder; // the FFmpeg side, shared with the worker thread

private:
    Endpoint m_source;
    Options m_options;
    std::shared_ptr<Decoder> m_decoder;
};
