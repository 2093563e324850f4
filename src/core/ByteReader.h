#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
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
            Stalled,     // nothing came for too long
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
};

// Opens a reader of one file from the start; callable from any thread, as often as a decoder opens the file again.
using ByteReaderOpener = std::function<std::unique_ptr<ByteReader>()>;
