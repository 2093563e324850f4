#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// One running application per user. The first start listens on a local socket that only its user can reach;
// a later start hands its files to it over that socket and exits. A socket file left behind by a first start
// that crashed answers no connection: it is removed and the new start takes its place.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process runs the application and now listens
        forwarded, // the running application took the files; this process should exit
        failed,    // neither: the running one did not answer, or the socket could not be made
    };

    // `socketPath` is the full path of the socket file; its folder must exist.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's socket: in the user's private runtime folder (XDG_RUNTIME_DIR).
    static QString defaultSocketPath();

    // Becomes the running instance, or hands `urls` (possibly none) to the one that runs. Blocks for at most a
    // few seconds, before the application shows any window. `error()` tells why it failed.
    Role claim(const QList<QUrl>& urls);
    const QString& error() const { return m_error; }
    const QString& socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later start handed over these files (in its order; empty when it was started without any).
    void urlsReceived(const QList<QUrl>& urls);

private:
    bool forward(const QList<QUrl>& urls, bool& nobodyListens);
    bool listen();
    void accept();
    void readRequest(QLocalSocket* socket);

    QString m_socketPath;
    QString m_error;
    QLocalServer* m_server = nullptr;
};
