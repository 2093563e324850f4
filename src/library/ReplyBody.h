#pragma once

#include "core/CancelToken.h"
#include "library/RequestTimeout.h"
#include "library/TransportError.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class Inflater;
class QNetworkReply;

// Takes a reply's body as it arrives, at most one small piece per pass of the event loop, so that the main
// thread never copies or allocates a large answer in one step. Counts what came, so that an answer shorter than its
// Content-Length is caught here rather than trusted to the network stack. A small body is joined here; a larger one
// goes to a worker thread a few pieces at a time, which appends them to one buffer, sized from the Content-Length
// when there is one, with the spare room a SIMD parser reads past the end (see FastJsonReader::makeRoom). The main
// thread thus never touches the pages of a large body, which on a busy machine cost more than the copying. While the
// worker lags a few megabytes behind, reading waits for it, and Qt in turn stops reading from the connection.
//
// A compressed body is inflated here, a bounded piece per pass, when the request asked for it with its own
// Accept-Encoding (Qt then leaves the body as it came): an answer that inflates past what an answer may grow to, that
// does not inflate, or whose compressed data was cut off fails, and reading stops. So does a body to be kept that is
// larger than its bound, once its Content-Length says so or its bytes do.
class ReplyBody {
public:
    // What the main thread shares with the worker that assembles a large body.
    struct Assembly;

    using Sink = std::function<void(const QByteArray& piece)>;

    // A compressed answer may inflate to `limits.inflatedFloor` bytes, and beyond that to a bounded multiple of what
    // came. Without a sink the body is kept for take(), up to `limits.answerLimit` bytes.
    ReplyBody(QNetworkReply* reply, const RequestLimits& limits, Sink sink = {});
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // True when reading ended the reply: its body did not inflate, or grew too large. The reply was aborted for it.
    bool failed() const { return m_failure.has_value(); }
    // Throws that failure.
    void throwIfFailed() const;
    // Once the reply finished with an answer: reads what is left, a piece per pass, and throws TransportError
    // when fewer bytes came than the answer announced or its compressed data ends early (CancelledError when the
    // token is cancelled meanwhile).
    QCoro::Task<void> finish(CancelToken token);
    // The body, held by nobody else.
    QByteArray take() { return std::move(m_data); }

private:
    // Reads one piece; true when more is waiting.
    bool readPiece();
    // Reads the next piece, unless the worker is behind (it wakes this when it has caught up).
    void readOn();
    bool held() const;
    // Reads the announced length and the encoding on the first piece.
    void prepare();
    // Inflates the next piece of a compressed body and checks what it has grown to.
    QByteArray inflateOn();
    // Passes an inflated or plain piece on.
    void deliver(QByteArray piece);
    // Ends reading for good and aborts the reply, once this pass of the event loop is over.
    void fail(TransportError failure);
    void failInflating(const QString& reason);
    // Sends the pieces read since the last time to the worker that assembles the body.
    void handOff(bool last);
    // Waits until the worker has appended what was handed off; false when the token was cancelled.
    QCoro::Task<bool> workerCaughtUp(CancelToken token);

    QNetworkReply* m_reply;
    qint64 m_inflatedFloor;
    qint64 m_keepLimit; // 0: none
    qint64 m_kept = 0;
    Sink m_sink;
    QByteArrayList m_pieces; // not handed off yet
    qint64 m_piecesSize = 0;
    qint64 m_received = 0;  // as it came, compressed or not
    qint64 m_announced = 0; // what the worker reserves; 0 when unknown or not to be trusted
    bool m_prepared = false;
    bool m_finishing = false;
    std::unique_ptr<Inflater> m_inflater;
    std::optional<TransportError> m_failure;
    std::shared_ptr<Assembly> m_assembly;
    QByteArray m_data;
    QTimer m_more; // reads the next piece on the next pass
    QMetaObject::Connection m_connection;
};
