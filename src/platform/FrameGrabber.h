#pragma once

#include "core/CancelToken.h"
#include "core/Endpoint.h"
#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

// A frame that could not be made: the input is missing, broken, not a video, refused by its server, or has no
// frame near the asked time. The message says which.
class FrameGrabberError : public Error {
public:
    enum class Kind {
        unreadable, // the video cannot be read at all (open, read, redirect or server failures)
        noFrame,    // this frame could not be made; others may
    };
    explicit FrameGrabberError(QString message, Kind kind = Kind::unreadable) : Error(std::move(message)), m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// How a FrameGrabber reads and sizes its images.
struct FrameGrabberOptions {
    // The largest height of an image after rotation; 0 means the video's own size.
    int maxHeight = 0;
    // How far before and after the asked time the image's frame may lie; zero for the exact frame.
    double toleranceBefore = 0;
    double toleranceAfter = 0;
    // The longest wait for the next bytes of a remote video before the request fails.
    std::chrono::milliseconds ioTimeout{15'000};
};

// Still images of one video, a local file or an http(s) endpoint, decoded in-process. The input is opened on
// first use and kept open, so a row of images asked in time order costs one open and, where the next time lies
// in the group of pictures already being decoded, no seek at all. Decoding runs on a worker thread; the
// grabber itself is used from the thread that made it (the main thread). Images come out upright (the
// display rotation applied) and no taller than `maxHeight`.
class FrameGrabber {
public:
    using Options = FrameGrabberOptions;

    // With header fields, an http(s) address is first asked through a network manager on the endpoint's way, which
    // follows redirects only within the address's origin; the decoder then opens the address found, so the header
    // fields never reach another host. The decoder reads over the endpoint's proxy and verifies the server against
    // its authorities; when it cannot open an https address, the failure is the network manager's TLS text where
    // the address fails TLS. A proxy the decoder cannot go through (SOCKS5) fails every request.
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

    struct Decoder; // the FFmpeg side, shared with the worker thread

private:
    QCoro::Task<QUrl> openableAddress(CancelToken token);

    Endpoint m_source;
    Options m_options;
    std::optional<QUrl> m_resolved;
    std::shared_ptr<Decoder> m_decoder;
};
