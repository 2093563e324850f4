#include "library/ReplyBody.h"

#include "core/Error.h"
#include "library/TransportError.h"

#include <QCoro/QCoroFuture>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Qt hands over everything that piled up since the main thread last looked at once, often megabytes.
constexpr qint64 pieceSize = 64 * 1024;
// A larger body is joined on a worker thread: one allocation and copy of tens of megabytes is itself a step
// the main thread would feel.
constexpr qint64 joinHereLimit = 1024 * 1024;
// What Qt may hold of a body that has not been read yet; beyond it, it stops reading from the connection.
constexpr qint64 bufferedLimit = 4 * 1024 * 1024;
// A body announced as larger is kept in pieces: its buffer is not made on a server's word alone.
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

// Not a coroutine: the pieces move into the worker's closure, which also frees them there. The joined body comes
// back through `out` rather than as the future's result, which would keep a second reference to it: the buffer
// must reach its reader unshared, or the next change to it copies it whole.
QFuture<void> joinElsewhere(QByteArrayList pieces, qint64 size, std::shared_ptr<QByteArray> out)
{
    return QtConcurrent::run([pieces = std::move(pieces), size, out = std::move(out)] { *out = joined(pieces, size); });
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
    if (m_sink)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    // A compressed body arrives inflated, to a length nobody announced.
    if (announced <= 0 || announced > wholeLimit || !(encoding.isEmpty() || encoding == "identity"))
        return;
    // Only reserved: the pages are touched piece by piece as the body arrives.
    m_data.reserve(announced + spareRoom);
    m_whole = true;
}

bool ReplyBody::readPiece()
{
    if (!m_prepared)
        prepare();
    if (m_whole) {
        const qint64 room = m_data.capacity() - spareRoom - m_data.size();
        if (room > 0) {
            const qsizetype at = m_data.size();
            m_data.resize(at + std::min(room, pieceSize));
            const qint64 read = m_reply->read(m_data.data() + at, m_data.size() - at);
            m_data.resize(at + std::max<qint64>(read, 0));
            if (read <= 0)
                return false;
            m_received += read;
            return m_reply->bytesAvailable() > 0;
        }
        // More than announced: whatever else comes goes the usual way.
        m_pieces.append(std::exchange(m_data, QByteArray()));
        m_whole = false;
    }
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

    if (m_whole || m_sink) {
        // m_data is the body already (and stays empty for a sink).
    } else if (m_pieces.size() == 1) {
        m_data = std::move(m_pieces.first());
    } else if (m_received <= joinHereLimit) {
        m_data = joined(m_pieces, m_received);
    } else {
        const auto out = std::make_shared<QByteArray>();
        co_await joinElsewhere(std::move(m_pieces), m_received, out);
        m_data = std::move(*out);
    }
    m_pieces.clear();
}
