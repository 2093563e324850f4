#include "library/ReplyBody.h"

#include "core/Error.h"
#include "library/TransportError.h"

#include <QCoro/QCoroFuture>
#include <QNetworkReply>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Qt hands over everything that piled up since the main thread last looked at once, often megabytes.
constexpr qint64 pieceSize = 64 * 1024;
// A body up to this size is joined on the main thread; beyond it, what has come goes to the worker whenever this
// much is waiting, so that the pieces are freed as they go.
constexpr qint64 joinHereLimit = 1024 * 1024;
// What Qt may hold of a body that has not been read yet; beyond it, it stops reading from the connection.
constexpr qint64 bufferedLimit = 4 * 1024 * 1024;
// A body announced as larger grows as it comes: its buffer is not made on a server's word alone.
constexpr qint64 wholeLimit = 512LL * 1024 * 1024;
// What a SIMD parser reads past the end of its input (FastJsonReader::makeRoom).
constexpr qint64 spareRoom = 64;

QByteArray joined(const QByteArrayList& pieces, qint64 size)
{
    QByteArray whole;
    whole.reserve(size + spareRoom);
    for (const QByteArray& piece : pieces)
        whole.append(piece);
    return whole;
}

bool identityEncoded(const QNetworkReply& reply)
{
    // A compressed body arrives inflated, to a length nobody announced.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return encoding.isEmpty() || encoding == "identity";
}

} // namespace

ReplyBody::ReplyBody(QNetworkReply* reply, Sink sink) : m_reply(reply), m_sink(std::move(sink))
{
    // Qt would otherwise keep all that arrived before it was read: a second copy of a large answer.
    reply->setReadBufferSize(bufferedLimit);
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

void ReplyBody::prepare()
{
    m_prepared = true;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    if (announced > 0 && announced <= wholeLimit && identityEncoded(*m_reply))
        m_announced = announced;
}

bool ReplyBody::readPiece()
{
    if (!m_prepared)
        prepare();
    QByteArray piece = m_reply->read(pieceSize);
    if (piece.isEmpty())
        return false;
    m_received += piece.size();
    if (m_sink) {
        m_sink(piece);
    } else {
        m_piecesSize += piece.size();
        m_pieces.append(std::move(piece));
        if (m_piecesSize >= joinHereLimit)
            handOff(false);
    }
    return m_reply->bytesAvailable() > 0;
}

void ReplyBody::handOff(bool last)
{
    // Shared by every copy Qt may make of the closure, so that the one that runs frees the pieces on the worker.
    const auto pieces = std::make_shared<QByteArrayList>(std::exchange(m_pieces, {}));
    m_piecesSize = 0;
    const bool first = !m_assembled;
    if (first)
        m_assembled = std::make_shared<QByteArray>();
    auto append = [body = m_assembled, pieces, reserve = first ? m_announced : 0, last] {
        if (reserve > 0)
            body->reserve(reserve + spareRoom);
        for (const QByteArray& piece : std::as_const(*pieces))
            body->append(piece);
        pieces->clear();
        if (last)
            body->reserve(body->size() + spareRoom);
    };
    m_appends = first ? QtConcurrent::run(QThreadPool::globalInstance(), std::move(append))
                      : m_appends.then(QThreadPool::globalInstance(), std::move(append));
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
    const bool counted = length.isValid() && identityEncoded(*m_reply);
    if (counted && m_received < length.toLongLong())
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             QStringLiteral("The connection closed before the whole answer arrived (%1 of %2 bytes).")
                                 .arg(m_received)
                                 .arg(length.toLongLong()));

    if (m_sink) {
        // m_data stays empty.
    } else if (m_assembled) {
        handOff(true);
        const QFuture<void> appended = m_appends;
        co_await appended;
        m_data = std::move(*m_assembled);
    } else if (m_pieces.size() == 1) {
        m_data = std::move(m_pieces.first());
    } else {
        m_data = joined(m_pieces, m_received);
    }
    m_pieces.clear();
}
