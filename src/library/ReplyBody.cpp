#include "library/ReplyBody.h"

#include "core/Error.h"
#include "library/TransportError.h"

#include <QCoro/QCoroFuture>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

using namespace std::chrono_literals;

namespace {

// Qt hands over everything that piled up since the main thread last looked at once, often megabytes.
constexpr qint64 pieceSize = 64 * 1024;
// A larger body is joined on a worker thread: one allocation and copy of tens of megabytes is itself a step
// the main thread would feel.
constexpr qint64 joinHereLimit = 1024 * 1024;

// Not a coroutine: the pieces move into the worker's closure, which also frees them there.
QFuture<QByteArray> joinElsewhere(QByteArrayList pieces)
{
    return QtConcurrent::run([pieces = std::move(pieces)] { return pieces.join(); });
}

} // namespace

ReplyBody::ReplyBody(QNetworkReply* reply, Sink sink) : m_reply(reply), m_sink(std::move(sink))
{
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    QObject::connect(&m_more, &QTimer::timeout, [this] {
        if (readPiece())
            m_more.start();
    });
    m_connection = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
        if (!m_more.isActive() && readPiece())
            m_more.start();
    });
}

ReplyBody::~ReplyBody()
{
    QObject::disconnect(m_connection);
}

bool ReplyBody::readPiece()
{
    QByteArray piece = m_reply->read(pieceSize);
    if (piece.isEmpty())
        return false;
    m_received += piece.size();
    if (m_sink)
        m_sink(piece);
    else
        m_pieces.append(std::move(piece));
    return m_reply->bytesAvailable() > 0;
}

QCoro::Task<void> ReplyBody::finish(CancelToken token)
{
    m_more.stop();
    while (readPiece()) {
        if (!co_await sleepFor(0ms, token))
            throw CancelledError();
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body arrives inflated, so its count says nothing about the announced length.
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool counted = length.isValid() && (encoding.isEmpty() || encoding == "identity");
    if (counted && m_received < length.toLongLong())
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             QStringLiteral("The connection closed before the whole answer arrived (%1 of %2 bytes).")
                                 .arg(m_received)
                                 .arg(length.toLongLong()));

    if (m_pieces.size() == 1) {
        m_data = std::move(m_pieces.first());
    } else if (m_received <= joinHereLimit) {
        m_data = m_pieces.join();
    } else {
        QFuture<QByteArray> joined = joinElsewhere(std::move(m_pieces));
        m_data = co_await joined;
    }
    m_pieces.clear();
}
