#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running application per user. The first start listens on a local socket that only its user can reach;
// a later start hands its files to it over that socket and exits. A socket file left behind by a first start
// that crashed answers no connection: it is removed and the new start takes its place.
//
// Not a QObject of its own: a moc'd class here would pull every moc'd class of this library, the player with
// libmpv among them, into the executable's start-up.
class SingleInstance {
public:
    enum class Role {
        primary,   // this process runs the application and now listens
        forwarded, // the running application took the files; this process should exit
        failed,    // neither: the running one did not answer, or the socket could not be made
    };

    // `socketPath` is the full path of the socket file; its folder must exist.
    using Receiver = std::function<void(const QList<QUrl>& urls)>;

    explicit SingleInstance(QString socketPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The user's socket: in the user's private runtime folder (XDG_RUNTIME_DIR).
    static QString defaultSocketPath();

    // Becomes the running instance, or hands `urls` (possibly none) to the one that runs. Blocks for at most a
    // few seconds, before the application shows any window. `error()` tells why it failed.
    Role claim(const QList<QUrl>& urls);
    const QString& error() const { return m_error; }
    const QString& socketPath() const { return m_socketPath; }

    // Called on the main thread whenever a later start hands over its files (in its order; none when it was
    // started without any).
    void setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }

private:
    bool forward(const QList<QUrl>& urls, bool& nobodyListens);
    bool listen();
    void accept();
    void readRequest(QLocalSocket* socket);

    QString m_socketPath;
    QString m_error;
    std::unique_ptr<QLocalServer> m_server;
    Receiver m_receiver;
};
