#include "library/ReplyBody.h"

#include "core/Error.h"
#include "library/TransportError.h"

#include <QMutex>
#include <QNetworkReply>
#include <QThreadPool>
#include <atomic>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Qt hands over everything that piled up since the main thread last looked at once, often megabytes.
constexpr qint64 pieceSize = 64 * 1024;
// A body up to this size is joined on the main thread; beyond it, what has come goes to the worker whenever this
// much is waiting, so that the pieces are freed as they go.
constexpr qint64 joinHereLimit = 1024 * 1024;
// What Qt may hold of a body that has not been read yet; beyond it, it stops reading from the connection. Qt's network
// thread reads into blocks of up to this size, which stay in that thread's heap once freed; so do the pieces that wait
// for the worker, in the main thread's heap. A large answer's decode reaches its peak on top of both, so they are
// kept to a few megabytes.
constexpr qint64 bufferedLimit = 512 * 1024;
// What may wait for the worker (two hand-offs, so that reading rarely waits); beyond it, reading waits.
constexpr qint64 queuedLimit = 2 * 1024 * 1024;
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

// What the main thread and the worker that assembles the body share. One worker at a time drains the queue.
struct ReplyBody::Assembly {
    QMutex mutex;
    QByteArrayList queue; // handed off, not appended yet
    bool draining = false;
    bool last = false; // nothing more will come
    std::atomic<qint64> queued{0};
    std::atomic<bool> done{false};
    qint64 reserve = 0;
    QByteArray body; // the draining worker's alone until done
};

namespace {

void drain(ReplyBody::Assembly& assembly)
{
    QByteArray& body = assembly.body;
    if (assembly.reserve > 0)
        body.reserve(std::exchange(assembly.reserve, 0) + spareRoom);
    for (;;) {
        QByteArrayList pieces;
        {
            const QMutexLocker lock(&assembly.mutex);
            pieces.swap(assembly.queue);
            if (pieces.isEmpty()) {
                assembly.draining = false;
                if (assembly.last) {
                    body.reserve(body.size() + spareRoom);
                    assembly.done = true;
                }
                return;
            }
        }
        qint64 size = 0;
        for (const QByteArray& piece : std::as_const(pieces)) {
            body.append(piece);
            size += piece.size();
        }
        pieces.clear(); // freed here rather than on the main thread
        assembly.queued -= size;
    }
}

} // namespace

ReplyBody::ReplyBody(QNetworkReply* reply, Sink sink) : m_reply(reply), m_sink(std::move(sink))
{
    // Qt would otherwise keep all that arrived before it was read: a second copy of a large answer.
    reply->setReadBufferSize(bufferedLimit);
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    QObject::connect(&m_more, &QTimer::timeout, [this] { readOn(); });
    m_connection = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
        if (!m_more.isActive())
            readOn();
    });
}

ReplyBody::~ReplyBody()
{
    QObject::disconnect(m_connection);
}

bool ReplyBody::held() const
{
    return m_assembly && m_assembly->queued.load(std::memory_order_relaxed) >= queuedLimit;
}

void ReplyBody::readOn()
{
    if (held())
        m_more.start(1ms); // looks again once the worker has had time to catch up
    else if (readPiece())
        m_more.start(0ms);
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
    if (!m_assembly) {
        m_assembly = std::make_shared<Assembly>();
        m_assembly->reserve = m_announced;
    }
    Assembly& assembly = *m_assembly;
    assembly.queued += std::exchange(m_piecesSize, 0);
    const QMutexLocker lock(&assembly.mutex);
    assembly.queue.append(std::exchange(m_pieces, {}));
    assembly.last = last;
    if (!assembly.draining) {
        assembly.draining = true;
        QThreadPool::globalInstance()->start([shared = m_assembly] { drain(*shared); });
    }
}

QCoro::Task<void> ReplyBody::finish(CancelToken token)
{
    m_more.stop();
    for (;;) {
        // While the worker is behind, it is given a moment.
        const bool wait = held();
        if (!wait && !readPiece())
            break;
        const std::chrono::milliseconds pause = wait ? 1ms : 0ms;
        if (!co_await sleepFor(pause, token))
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
    } else if (m_assembly) {
        handOff(true);
        while (!m_assembly->done) {
            if (!co_await sleepFor(1ms, token))
                throw CancelledError();
        }
        m_data = std::move(m_assembly->body);
    } else if (m_pieces.size() == 1) {
        m_data = std::move(m_pieces.first());
    } else {
        m_data = joined(m_pieces, m_received);
    }
    m_pieces.clear();
}
