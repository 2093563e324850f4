#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ScriptedHttp {

// An HTTP server on 127.0.0.1 whose answers a test scripts per method and path, with a log of every
// request it received. Answers can be delayed, held until released, or cut off halfway through the body;
// files are served with Range support.
class ScriptedServer {
public:
    struct Request {
        QString method;
        QString path;                   // as sent, still percent-encoded
        QString query;                  // the raw query, without "?"
        QMap<QString, QString> headers; // names in lower case
        QByteArray body;
        QString peer;           // the client's address
        quint64 connection = 0; // the connection it came on, unique while the server runs

        QString header(const QString& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QString& name) const { return headers.contains(name.toLower()); }
    };

    struct Answer {
        int status = 200;
        QByteArray body;
        QString contentType = QStringLiteral("application/json");
        QMap<QString, QString> headers;
        std::chrono::milliseconds delay{0};
        bool hold = false;        // wait until release() before answering
        bool dropMidBody = false; // send half of the body, then close the connection
        // With dropMidBody: how long the connection stays open after the half before it is closed, as a busy
        // server's thread may close it a moment late.
        std::chrono::milliseconds dropAfter{0};
        // When set, the body goes out one byte at a time, this long apart (a server that answers at a trickle).
        std::chrono::milliseconds trickle{0};
        QString file; // when set, the body is read from this file as it is sent (Range too)

        static Answer json(const QByteArray& body, int status = 200);
        static Answer withStatus(int code);
    };

    using Handler = std::function<Answer(const Request&)>;
    // Hands a body over in chunks as it arrives; the sink returns false to stop. False when the body could
    // not be read to its end.
    using BodyReader = std::function<bool(const std::function<bool(const char* data, size_t size)>& sink)>;
    // Answers a request whose body it reads itself (the Request's body is empty).
    using StreamHandler = std::function<Answer(const Request&, const BodyReader&)>;
    // Sees each request's method, path and headers before any of its body is read; an answer refuses the
    // request, and the connection is closed so that the unread body goes with it.
    using Gate = std::function<std::optional<Answer>(const Request&)>;

    // Bounds for a server that runs long and faces many clients; set before start().
    struct Limits {
        // The longest wait for the next bytes of a request's body; a body that stalls longer is answered 408.
        std::chrono::milliseconds readTimeout{5000};
        std::chrono::milliseconds writeTimeout{5000};     // ... for a client to take the next bytes of an answer
        std::chrono::milliseconds keepAliveTimeout{5000}; // an idle connection is closed after this
        std::chrono::milliseconds headTimeout{10000};     // a request's head must be in within this of its first byte
        int maxConnections = 8;                           // requests served at once (workers)
        int loops = 1;                                    // threads that take new connections and gather request heads
        int maxOpenConnections = 2000;                    // open at once, most of them idle or still sending a head
        int requestsPerConnection = 100;                  // then the connection is closed
        std::optional<qint64> maxBodyBytes;               // bodies read whole; a longer one is refused with 413
        // Requests that setGuests() names as guests may hold this many workers at once; a guest past them is
        // answered 503 at once, so that clients which take nothing can never hold every worker. 0: no bound.
        int maxGuestConnections = 0;
        // A guest's longest pause in sending its body or taking its answer, when shorter than the others'.
        std::chrono::milliseconds guestTimeout{5000};
    };

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Starts on 127.0.0.1 at `port`, or on a free port when it is 0. Returns false when it could not bind.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    // Scripts one method and path. The path is matched exactly, without the query, percent-encoded as sent.
    void on(const QString& method, const QString& path, const Answer& answer);
    void on(const QString& method, const QString& path, Handler handler);
    // Serves a file at a GET path, with Range requests answered 206.
    void serveFile(const QString& path, const QString& filePath,
                   const QString& contentType = QStringLiteral("video/mp4"));
    // Answers everything that has no script (404 by default).
    void setFallback(Handler handler);

    void setLimits(const Limits& limits);
    void setGate(Gate gate);
    // Tells guests from other requests by their method, path and headers, before anything else is done with them.
    void setGuests(std::function<bool(const Request&)> isGuest);
    // Requests of the method that no script answers go to `handler` with their body unread, so that a large
    // upload never has to fit in memory.
    void setStreamingFallback(const QString& method, StreamHandler handler);

    // Lets held answers go: those of one method and path, or all.
    void release(const QString& method, const QString& path);
    void releaseAll();
    int heldCount() const;

    // On by default; a long-running server turns it off, since the log keeps every request body.
    void setLogging(bool enabled);

    QList<Request> requests() const;
    QList<Request> requests(const QString& method, const QString& path) const;
    int requestCount() const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ScriptedHttp
