#pragma once

#include "core/CancelToken.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <memory>

class QNetworkReply;

// Takes a reply's body as it arrives, at most one small piece per pass of the event loop, so that the main
// thread never copies or allocates a large answer in one step. Counts what came, so that an answer shorter than its
// Content-Length is caught here rather than trusted to the network stack. A small body is joined here; a larger one
// goes to a worker thread a few pieces at a time, which appends them to one buffer, sized from the Content-Length
// when there is one, with the spare room a SIMD parser reads past the end (see FastJsonReader::makeRoom). The main
// thread thus never touches the pages of a large body, which on a busy machine cost more than the copying. While the
// worker lags a few megabytes behind, reading waits for it, and Qt in turn stops reading from the connection.
class ReplyBody {
public:
    // What the main thread shares with the worker that assembles a large body.
    struct Assembly;

    using Sink = std::function<void(const QByteArray& piece)>;

    // Without a sink the body is kept for take().
    explicit ReplyBody(QNetworkReply* reply, Sink sink = {});
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // Once the reply finished with an answer: reads what is left, a piece per pass, and throws TransportError
    // when fewer bytes came than the answer announced (CancelledError when the token is cancelled meanwhile).
    QCoro::Task<void> finish(CancelToken token);
    // The body, held by nobody else.
    QByteArray take() { return std::move(m_data); }

private:
    // Reads one piece; true when more is waiting.
    bool readPiece();
    // Reads the next piece, or waits while the worker is behind.
    void readOn();
    bool held() const;
    // Reads the announced length on the first piece.
    void prepare();
    // Sends the pieces read since the last time to the worker that assembles the body.
    void handOff(bool last);

    QNetworkReply* m_reply;
    Sink m_sink;
    QByteArrayList m_pieces; // not handed off yet
    qint64 m_piecesSize = 0;
    qint64 m_received = 0;
    qint64 m_announced = 0; // what the worker reserves; 0 when unknown or not to be trusted
    bool m_prepared = false;
    std::shared_ptr<Assembly> m_assembly;
    QByteArray m_data;
    QTimer m_more; // reads the next piece on the next pass
    QMetaObject::Connection m_connection;
};
