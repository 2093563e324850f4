#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <functional>

class QNetworkReply;

// Takes a reply's body as it arrives, a piece per event-loop step, so that no step of the main thread copies a
// large answer whole. Counts what came, so that an answer shorter than its Content-Length is caught here
// rather than trusted to the network stack.
class ReplyBody {
public:
    using Sink = std::function<void(const QByteArray& piece)>;

    // Without a sink the body is kept for take().
    explicit ReplyBody(QNetworkReply* reply, Sink sink = {});
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // Once the reply finished with an answer: reads what is left and throws TransportError when fewer bytes
    // came than the answer announced.
    void finish();
    QByteArray take() { return std::move(m_data); }

private:
    void readAvailable();

    QNetworkReply* m_reply;
    Sink m_sink;
    QByteArray m_data;
    qint64 m_received = 0;
    QMetaObject::Connection m_connection;
};
