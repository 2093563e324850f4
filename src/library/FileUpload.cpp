#include "library/FileUpload.h"

#include "core/Error.h"
#include "library/TransportError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace FileUpload {
namespace {

// Read from the file at once, and queued on the socket beside what it still holds: large enough that a piece is one
// step, small enough that the connection never runs dry while the next one is read.
constexpr qint64 pieceSize = 256 * 1024;
// What the system may hold of the body on its side of the connection.
constexpr int sendBuffer = 4 * 1024 * 1024;
// How often the worker looks at the cancel flag and the time limits.
constexpr auto tick = 50ms;
// A head longer than this is no HTTP answer.
constexpr qsizetype maxHead = 64 * 1024;

// What the caller and the worker share.
struct Shared {
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> sent{0};
};

struct Outcome {
    Answer answer;
    std::exception_ptr error;
};

QThreadPool& uploadThreads()
{
    static QThreadPool pool;
    return pool;
}

QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

TransportError malformed()
{
    return TransportError(QNetworkReply::ProtocolFailure, QStringLiteral("The server’s answer is not valid HTTP."));
}

// Reads an answer as its bytes arrive; true once it is whole.
class AnswerReader {
public:
    explicit AnswerReader(bool bodiless) : m_bodiless(bodiless) {}

    bool feed(const QByteArray& bytes)
    {
        m_in.append(bytes);
        if (!m_headRead && !readHead())
            return false;
        if (m_chunked)
            return readChunks();
        if (m_length >= 0) {
            const qint64 take = std::min<qint64>(m_in.size(), m_length - m_answer.body.size());
            m_answer.body.append(m_in.constData(), take);
            m_in.remove(0, take);
            return m_answer.body.size() == m_length;
        }
        m_answer.body.append(m_in); // until the connection closes
        m_in.clear();
        return false;
    }

    // The connection closed: the answer, when that ends it.
    bool closedWhole() const { return m_headRead && !m_chunked && m_length < 0; }
    bool headRead() const { return m_headRead; }
    qint64 announced() const { return std::max<qint64>(m_length, 0); }
    qint64 received() const { return m_answer.body.size(); }
    Answer take() { return std::move(m_answer); }

private:
    bool readHead()
    {
        for (;;) {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_in.size() > maxHead)
                    throw malformed();
                return false;
            }
            const QList<QByteArray> lines = m_in.left(end).split('\n');
            m_in.remove(0, end + 4);
            const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
            bool number = false;
            const int status = statusLine.value(1).toInt(&number);
            if (!statusLine.first().startsWith("HTTP/1.") || !number || status < 100 || status > 999)
                throw malformed();
            if (status < 200) // an interim answer ("100 Continue"); the real one follows
                continue;
            m_answer.status = status;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon <= 0)
                    throw malformed();
                m_answer.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            break;
        }
        m_headRead = true;
        for (const auto& [name, value] : std::as_const(m_answer.headers)) {
            if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked"))
                m_chunked = true;
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                bool number = false;
                m_length = value.toLongLong(&number);
                if (!number || m_length < 0)
                    throw malformed();
            }
        }
        if (m_bodiless || m_answer.status == 204 || m_answer.status == 304) {
            m_chunked = false;
            m_length = 0;
        }
        return true;
    }

    bool readChunks()
    {
        for (;;) {
            if (m_chunkLeft > 0) {
                const qint64 take = std::min<qint64>(m_in.size(), m_chunkLeft);
                m_answer.body.append(m_in.constData(), take);
                m_in.remove(0, take);
                m_chunkLeft -= take;
                if (m_chunkLeft > 0)
                    return false;
                m_chunkEnd = true;
            }
            if (m_chunkEnd) {
                if (m_in.size() < 2)
                    return false;
                m_in.remove(0, 2);
                m_chunkEnd = false;
            }
            const qsizetype end = m_in.indexOf("\r\n");
            if (end < 0)
                return false;
            const QByteArray line = m_in.left(end);
            m_in.remove(0, end + 2);
            if (m_lastChunk) { // trailer fields, up to an empty line
                if (line.isEmpty())
                    return true;
                continue;
            }
            bool number = false;
            const qint64 size = line.split(';').first().trimmed().toLongLong(&number, 16);
            if (!number || size < 0)
                throw malformed();
            m_lastChunk = size == 0;
            m_chunkLeft = size;
        }
    }

    const bool m_bodiless;
    QByteArray m_in;
    Answer m_answer;
    bool m_headRead = false;
    bool m_chunked = false;
    qint64 m_length = -1;
    qint64 m_chunkLeft = 0;
    bool m_chunkEnd = false;
    bool m_lastChunk = false;
};

// One exchange on a socket of its own, driven by an event loop of the worker thread.
class Exchange {
public:
    Exchange(const Request& request, Shared& shared)
        : m_request(request), m_shared(shared), m_reader(request.method == "HEAD")
    {
    }

    Answer run()
    {
        QFile file(m_request.file);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral(u"Could not read “%1”: %2")
                            .arg(QDir::toNativeSeparators(m_request.file), file.errorString()));
        m_file = &file;
        m_size = file.size();

        const bool secure = m_request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        std::unique_ptr<QTcpSocket> socket(secure ? new QSslSocket : new QTcpSocket);
        m_socket = socket.get();
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, [this] { step([this] { pump(); }); });
        QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { step([this] { read(); }); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, [this] { step([this] { ended(); }); });
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, [this] { step([this] { ended(); }); });
        QTimer limits;
        QObject::connect(&limits, &QTimer::timeout, [this] { step([this] { check(); }); });
        limits.start(tick);

        m_sinceStart.start();
        m_sinceProgress.start();
        const quint16 port = quint16(m_request.url.port(secure ? 443 : 80));
        if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
            QObject::connect(tls, &QSslSocket::encrypted, [this] { step([this] { start(); }); });
            tls->connectToHostEncrypted(m_request.url.host(), port);
        } else {
            QObject::connect(m_socket, &QTcpSocket::connected, [this] { step([this] { start(); }); });
            m_socket->connectToHost(m_request.url.host(), port);
        }
        if (!m_over) // a connection that failed at once has ended the exchange already
            m_loop.exec();
        limits.stop();
        m_socket->disconnect();
        m_socket->abort();
        if (m_error)
            std::rethrow_exception(m_error);
        return m_reader.take();
    }

private:
    // Runs one step of the exchange; a failure ends it.
    template <typename Step> void step(Step run)
    {
        if (m_over)
            return;
        try {
            run();
        } catch (...) {
            m_error = std::current_exception();
            finish();
        }
    }

    void finish()
    {
        m_over = true;
        m_loop.quit();
    }

    QByteArray head() const
    {
        const QUrl& url = m_request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() != -1)
            host += ':' + QByteArray::number(url.port());
        QByteArray out = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : m_request.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(m_size) + "\r\nConnection: close\r\n\r\n";
        return out;
    }

    void start()
    {
        m_sinceProgress.start();
        m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBuffer);
        m_socket->write(head());
        pump();
    }

    // Queues the next pieces of the file while the socket holds less than one.
    void pump()
    {
        m_sinceProgress.start();
        while (m_queued < m_size && m_socket->bytesToWrite() < pieceSize) {
            const qint64 size = std::min(pieceSize, m_size - m_queued);
            m_piece.resize(size);
            if (m_file->read(m_piece.data(), size) != size)
                throw Error(QStringLiteral(u"Could not read “%1”: %2")
                                .arg(QDir::toNativeSeparators(m_request.file), m_file->errorString()));
            m_socket->write(m_piece);
            m_queued += size;
        }
        m_shared.sent = std::max<qint64>(0, m_queued - m_socket->bytesToWrite());
    }

    void read()
    {
        m_sinceProgress.start();
        if (m_reader.feed(m_socket->readAll()))
            finish();
    }

    // The connection closed or failed: the answer when it came whole, else the failure.
    void ended()
    {
        const bool whole = m_reader.feed(m_socket->readAll());
        const QAbstractSocket::SocketError error = m_socket->error();
        const bool closed =
            m_socket->state() == QAbstractSocket::UnconnectedState || error == QAbstractSocket::RemoteHostClosedError;
        if (whole || (closed && m_reader.closedWhole())) {
            finish();
            return;
        }
        if (!closed && error == QAbstractSocket::UnknownSocketError)
            return; // still connected: more may come
        if (m_reader.headRead() && closed)
            throw TransportError(
                QNetworkReply::RemoteHostClosedError,
                QStringLiteral("The connection closed before the whole answer arrived (%1 of %2 bytes).")
                    .arg(m_reader.received())
                    .arg(m_reader.announced()));
        throw TransportError(networkError(error), m_socket->errorString());
    }

    void check()
    {
        if (m_shared.cancelled)
            throw CancelledError();
        const auto elapsed = std::chrono::milliseconds(m_sinceStart.elapsed());
        if (elapsed > RequestTimeout::allowance(m_request.limits, m_size + m_reader.announced()))
            throw TransportError(QNetworkReply::TimeoutError, RequestTimeout::overranText());
        if (std::chrono::milliseconds(m_sinceProgress.elapsed()) > m_request.limits.idle)
            throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    }

    const Request& m_request;
    Shared& m_shared;
    QFile* m_file = nullptr;
    QTcpSocket* m_socket = nullptr;
    qint64 m_size = 0;
    qint64 m_queued = 0;
    QByteArray m_piece;
    AnswerReader m_reader;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceProgress;
    QEventLoop m_loop;
    std::exception_ptr m_error;
    bool m_over = false;
};

} // namespace

QCoro::Task<Answer> send(Request request, std::function<void(qint64 sent, qint64 total)> onSent, CancelToken token)
{
    token.throwIfCancelled();
    const qint64 total = QFileInfo(request.file).size();
    const auto shared = std::make_shared<Shared>();
    const CancelScope cancel(token, [shared] { shared->cancelled = true; });

    // The caller hears progress as the network manager tells it: now and then, and once at the end.
    qint64 heard = 0;
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        const qint64 sent = shared->sent;
        if (onSent && sent != heard)
            onSent(heard = sent, total);
    });
    progress.start(100ms);

    QFuture<Outcome> running = QtConcurrent::run(&uploadThreads(), [request = std::move(request), shared] {
        Outcome outcome;
        try {
            outcome.answer = Exchange(request, *shared).run();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    progress.stop();
    token.throwIfCancelled();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // An answer that came before the whole body went (a refusal) does not count it as sent.
    if (onSent && shared->sent == total && heard != total)
        onSent(total, total);
    co_return std::move(outcome.answer);
}

} // namespace FileUpload
