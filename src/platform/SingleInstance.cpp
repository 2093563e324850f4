#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A request is one encoded URL per line and an empty line; the answer is "ok" and a line break.
const QByteArray answer = "ok\n"_ba;
constexpr qint64 maxRequestBytes = 4 * 1024 * 1024;
constexpr int connectMs = 2000;
constexpr int answerMs = 5000;
constexpr int lockMs = 10000;

// Held while a start finds out its role. The kernel drops the lock with the process, so a start that crashed
// leaves nothing to clean up, and taking it writes nothing to the disk; the empty file stays.
class StartLock {
public:
    explicit StartLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)), m_errno(errno)
    {
    }
    ~StartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

    bool opened() const { return m_fd >= 0; }
    QString openError() const { return QString::fromLocal8Bit(std::strerror(m_errno)); }

    bool acquire(int waitMs) const
    {
        const QDeadlineTimer deadline(waitMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    int m_fd;
    int m_errno;
};

} // namespace

SingleInstance::SingleInstance(QString socketPath) : m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    // Qt checks that the runtime folder belongs to the user and is private, and makes one in /tmp otherwise.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(u"altivarden-instance"_s);
}

SingleInstance::Role SingleInstance::claim(const QList<QUrl>& urls)
{
    // Two starts at the same moment must not both find no one listening and take the socket from each other.
    const StartLock lock(m_socketPath + u".lock"_s);
    if (!lock.opened()) {
        m_error = u"Could not open %1.lock: %2"_s.arg(m_socketPath, lock.openError());
        return Role::failed;
    }
    if (!lock.acquire(lockMs)) {
        m_error = u"Another start of the application is still starting; try again."_s;
        return Role::failed;
    }
    bool nobodyListens = false;
    if (forward(urls, nobodyListens))
        return Role::forwarded;
    if (!nobodyListens)
        return Role::failed;
    return listen() ? Role::primary : Role::failed;
}

bool SingleInstance::forward(const QList<QUrl>& urls, bool& nobodyListens)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectMs)) {
        const QLocalSocket::LocalSocketError why = socket.error();
        // No socket file, or one that nobody listens on any more (its process crashed).
        nobodyListens = why == QLocalSocket::ServerNotFoundError || why == QLocalSocket::ConnectionRefusedError;
        if (!nobodyListens)
            m_error = u"The running application could not be reached: %1"_s.arg(socket.errorString());
        return false;
    }
    QByteArray request;
    for (const QUrl& url : urls)
        request += url.toEncoded() + '\n';
    request += '\n';
    socket.write(request);
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (!socket.waitForReadyRead(answerMs)) {
            m_error = u"The running application did not answer."_s;
            return false;
        }
        reply += socket.readAll();
    }
    socket.disconnectFromServer();
    if (reply != answer) {
        m_error = u"The running application gave an unexpected answer."_s;
        return false;
    }
    return true;
}

bool SingleInstance::listen()
{
    QLocalServer::removeServer(m_socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        m_error = u"Could not listen on %1: %2"_s.arg(m_socketPath, server->errorString());
        return false;
    }
    m_server = std::move(server);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { accept(); });
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { readRequest(socket); });
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    // The bytes read so far wait in the socket's buffer until the request is complete.
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    if (buffered.size() > maxRequestBytes) {
        socket->abort();
        return;
    }
    if (buffered != "\n" && !buffered.endsWith("\n\n"))
        return;
    socket->readAll();
    QList<QUrl> urls;
    for (const QByteArray& line : buffered.split('\n')) {
        if (!line.isEmpty())
            urls.append(QUrl::fromEncoded(line, QUrl::StrictMode));
    }
    socket->write(answer);
    socket->flush();
    if (m_receiver)
        m_receiver(urls);
}
