#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A blocking, seekable reader of one remote file, for decoders that read on threads of their own (libmpv's stream
// protocol, FFmpeg's I/O context): they get the bytes, never the address or the credentials behind them. Every
// call but cancel() comes from one thread at a time; cancel() from any.
class ByteReader {
public:
    // Why reading stopped, as a value every view words alike (kit/VideoFailure): what went wrong, the server's
    // refusing status where one came, and the host it concerns where that matters (an unknown host, a refused
    // redirect's target). `text` is the transport's own words, for the log only: never shown to the pilot.
    struct Failure {
        enum class Kind {
            None,
            Status,      // the server answered with a refusing status (`status`)
            Unreachable, // no connection: host unknown, refused, network down (`host`)
            Proxy,       // the proxy refused or could not be reached
            Certificate, // TLS refused the server's certificate or name
            OffOrigin,   // a redirect to another server was refused (`host`: its target, when known)
            Stalled,     // (next to) nothing came for too long
            BadAnswer,   // an answer that cannot be read as asked (a range ignored, a length beyond reason)
            NotVideo,    // content that is not a video the library serves (a playlist, an unknown format)
            SignedOut,   // the client that read for it is gone
            Unknown,
        };
        Kind kind = Kind::None;
        int status = 0;
        QString host;
        QString text;

        static Failure of(Kind kind, int status = 0, QString host = {}, QString text = {})
        {
            return Failure{kind, status, std::move(host), std::move(text)};
        }
    };

    virtual ~ByteReader() = default;

    // Reads up to `most` bytes at the current position, waiting until at least one is there. 0 at the end, -1 on
    // a failure (see failure()) or after cancel().
    virtual qint64 read(char* into, qint64 most) = 0;
    // Moves the position; reading there may start a new request. False for a position beyond the end or after a
    // failure.
    virtual bool seek(qint64 offset) = 0;
    // The file's size in bytes, waiting for the first answer; -1 when it is not known or reading failed.
    virtual qint64 size() = 0;
    // Ends every wait now and every read from now on; for a decoder that is closing or a request that is cancelled.
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
    virtual Failure failure() const = 0;
    // True while a read() or size() has been waiting for the server for a moment with (next to) nothing coming, until
    // bytes come or reading fails (Kind::Stalled once it has waited too long): the one notion of waiting that every
    // view of a video shows. Any thread.
    virtual bool isWaiting() const { return false; }

    // How far a reader asks ahead of its position and how much it keeps behind it; chosen by whoever opens it.
    struct Window {
        qint64 ahead = 16LL * 1024 * 1024;
        qint64 behind = 1LL * 1024 * 1024;
        // Each request asks only up to the window's end rather than to the end of the file, so that what is asked
        // and never read is bounded by the window, at the price of a request per window's worth of bytes.
        bool bounded = false;

        // Smooth play: far ahead, on one request that runs on as the player reads.
        static Window forPlay() { return {}; }
        // A few frames at a time (a frame grabber): what a seek asks beyond the frame stays small.
        static Window forFrames() { return {1024 * 1024, 256 * 1024, true}; }
    };
};

// Opens a reader of one file from the start, with the window it is asked for (a player's when none); callable from
// any thread, as often as a decoder opens the file again. Made from a callable that takes the window or none.
class ByteReaderOpener {
public:
    using Open = std::function<std::unique_ptr<ByteReader>(const ByteReader::Window&)>;

    ByteReaderOpener() = default;
    ByteReaderOpener(std::nullptr_t) {} // NOLINT: implicit on purpose
    template <typename F>
        requires std::is_invocable_r_v<std::unique_ptr<ByteReader>, F&, const ByteReader::Window&> ||
                 std::is_invocable_r_v<std::unique_ptr<ByteReader>, F&>
    ByteReaderOpener(F open) // NOLINT: implicit on purpose
    {
        if constexpr (std::is_invocable_v<F&, const ByteReader::Window&>)
            m_open = std::move(open);
        else
            m_open = [open = std::move(open)](const ByteReader::Window&) mutable { return open(); };
    }

    std::unique_ptr<ByteReader> operator()(const ByteReader::Window& window = ByteReader::Window::forPlay()) const
    {
        return m_open ? m_open(window) : nullptr;
    }
    explicit operator bool() const { return bool(m_open); }

private:
    Open m_open;
};
