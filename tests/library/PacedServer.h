#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace LibraryTest {

// An HTTP server on 127.0.0.1 for answers the scripted server cannot give: a head that announces what never comes, a
// body made as it is sent. Each request gets `head` (status line and fields, blank line included) and then, every
// `interval`, the next piece that `next` makes, as fast as the client takes them; an empty piece ends the answer and
// closes the connection. Each connection's body starts afresh from `source`; or each request's head and body come
// from `respond`, which reads the request (its Range). Runs on the calling thread's event loop, which the client does
// not need for its transfers.
class PacedServer {
public:
    using Next = std::function<QByteArray()>;
    using Source = std::function<Next()>;
    using Respond = std::function<std::pair<QByteArray, Next>(const QByteArray& request)>;

    PacedServer(QByteArray head, std::chrono::milliseconds interval, Source source)
        : PacedServer(interval, [head = std::move(head), source = std::move(source)](const QByteArray&) {
              return std::pair{head, source()};
          })
    {
    }

    PacedServer(std::chrono::milliseconds interval, Respond respond)
        : m_interval(interval), m_respond(std::move(respond))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Pieces sent so far, over all connections.
    int piecesSent() const { return m_sent; }

private:
    // The client's read buffer stays small while the server waits for it to take more.
    static constexpr qint64 unsentLimit = 64 * 1024;

    void serve(QTcpSocket* socket)
    {
        socket->setParent(&m_server);
        auto* timer = new QTimer(socket);
        timer->setInterval(m_interval);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<QByteArray>();
        auto next = std::make_shared<Next>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timer, request, next] {
            *request += socket->readAll();
            if (timer->isActive() || !request->contains("\r\n\r\n"))
                return;
            auto [head, body] = m_respond(*request);
            *next = std::move(body);
            socket->write(head);
            timer->start();
        });
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, next] {
            if (socket->bytesToWrite() > unsentLimit)
                return;
            const QByteArray piece = (*next)();
            if (piece.isEmpty()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(piece);
            ++m_sent;
        });
    }

    QTcpServer m_server;
    std::chrono::milliseconds m_interval;
    Respond m_respond;
    int m_sent = 0;
};

} // namespace LibraryTest
