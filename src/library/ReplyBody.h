#pragma once

#include "core/CancelToken.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QTimer>
#include <functional>

class QNetworkReply;

// Takes a reply's body as it arrives, at most one small piece per pass of the event loop, so that the main
// thread never copies or allocates a large answer in one step. Counts what came, so that an answer shorter than its
// Content-Length is caught here rather than trusted to the network stack. A body of announced length is read
// straight into one buffer of that size, with the spare room a SIMD parser reads past the end (see
// FastJsonReader::makeRoom); one of unknown length is kept in pieces and joined on a worker thread.
class ReplyBody {
public:
    using Sink = std::function<void(const QByteArray& piece)>;

    // Without a sink the body is kept for take().
    explicit ReplyBody(QNetworkReply* reply, Sink sink = {});
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // Once the reply finished with an answer: reads what is left, a piece per pass, and throws TransportError
    // when fewer bytes came than the answer announced (CancelledError when the token is cancelled meanwhile).
    QCoro::Task<void> finish(CancelToken token);
    QByteArray take() { return std::move(m_data); }

private:
    // Reads one piece; true when more is waiting.
    bool readPiece();
    // Sizes the buffer for an announced body on its first piece.
    void prepare();

    QNetworkReply* m_reply;
    Sink m_sink;
    QByteArrayList m_pieces;
    QByteArray m_data;
    qint64 m_received = 0;
    bool m_prepared = false;
    bool m_whole = false; // reading into m_data rather than into pieces
    QTimer m_more; // reads the next piece on the next pass
    QMetaObject::Connection m_connection;
};
