#include "library/ReplyBody.h"

#include "core/Error.h"
#include "core/NetworkReply.h"
#include "library/Inflater.h"
#include "library/TransportError.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMutex>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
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
// What one pass inflates at most: a few kilobytes of a decompression bomb stand for megabytes.
constexpr qsizetype inflatedPieceSize = 256 * 1024;
// Beyond its floor, an answer may inflate to this many times the bytes that came. Real answers stay far below it;
// deflate at its most compact reaches about a thousand, which only a bomb (or a file of one repeated byte) does.
constexpr qint64 maxInflation = 100;

QByteArray joined(const QByteArrayList& pieces, qint64 size)
{
    QByteArray whole;
    whole.reserve(size + spareRoom);
    for (const QByteArray& piece : pieces)
        whole.append(piece);
    return whole;
}

QByteArray contentEncoding(const QNetworkReply& reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return encoding == "identity" ? QByteArray() : encoding;
}

// Qt inflates a body itself unless the request named the encodings it takes; then the body comes as it was sent.
bool inflatedByQt(const QNetworkReply& reply)
{
    return !contentEncoding(reply).isEmpty() && !reply.request().hasRawHeader("Accept-Encoding");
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
    // The reader's timer while it lives, started when a round ends, so that a reader that waited reads on.
    QTimer* wake = nullptr;
    // Finished when a round ends, for a reader that waits on it.
    std::shared_ptr<QPromise<void>> caughtUp;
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
                if (QTimer* wake = assembly.wake)
                    QMetaObject::invokeMethod(
                        wake, [wake] { wake->start(0); }, Qt::QueuedConnection);
                if (assembly.caughtUp)
                    std::exchange(assembly.caughtUp, nullptr)->finish();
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

ReplyBody::ReplyBody(QNetworkReply* reply, const RequestLimits& limits, Sink sink)
    : m_reply(reply), m_inflatedFloor(limits.inflatedFloor), m_keepLimit(sink ? 0 : limits.answerLimit),
      m_sink(std::move(sink))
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
    if (m_assembly) {
        const QMutexLocker lock(&m_assembly->mutex);
        m_assembly->wake = nullptr;
    }
}

void ReplyBody::throwIfFailed() const
{
    if (m_failure)
        throw *m_failure;
}

bool ReplyBody::held() const
{
    return m_assembly && m_assembly->queued.load(std::memory_order_relaxed) >= queuedLimit;
}

void ReplyBody::readOn()
{
    // While the worker is behind, it restarts m_more once it has caught up.
    if (m_finishing || m_failure || held())
        return;
    if (readPiece())
        m_more.start(0ms);
}

void ReplyBody::prepare()
{
    m_prepared = true;
    const QByteArray encoding = contentEncoding(*m_reply);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    if (m_keepLimit > 0 && encoding.isEmpty() && announced > m_keepLimit) {
        fail(TransportError::answerTooLarge(m_keepLimit));
        return;
    }
    if (announced > 0 && announced <= wholeLimit && encoding.isEmpty())
        m_announced = announced;
    if (encoding.isEmpty() || inflatedByQt(*m_reply))
        return;
    m_inflater = Inflater::forEncoding(encoding);
    if (!m_inflater)
        failInflating(QStringLiteral(u"the answer is encoded as “%1”, which was not asked for.")
                          .arg(QString::fromLatin1(encoding)));
}

QByteArray ReplyBody::inflateOn()
{
    QByteArray piece;
    try {
        piece = m_inflater->take(inflatedPieceSize);
    } catch (const Error& e) {
        failInflating(e.message());
        return {};
    }
    if (m_inflater->inflated() > std::max(m_inflatedFloor, maxInflation * m_received)) {
        failInflating(QStringLiteral("%1 KB of compressed data inflated to more than %2 MB.")
                          .arg((m_received + 1023) / 1024)
                          .arg(m_inflater->inflated() / (1024 * 1024)));
        return {};
    }
    return piece;
}

bool ReplyBody::readPiece()
{
    if (!m_prepared)
        prepare();
    if (m_failure)
        return false;
    QByteArray piece;
    if (m_inflater && m_inflater->hasInput()) {
        piece = inflateOn();
    } else {
        QByteArray raw = m_reply->read(pieceSize);
        if (raw.isEmpty())
            return false;
        m_received += raw.size();
        if (m_inflater) {
            m_inflater->feed(raw);
            piece = inflateOn();
        } else {
            piece = std::move(raw);
        }
    }
    if (m_failure)
        return false;
    if (!piece.isEmpty())
        deliver(std::move(piece));
    return m_reply->bytesAvailable() > 0 || (m_inflater && m_inflater->hasInput());
}

void ReplyBody::deliver(QByteArray piece)
{
    if (m_sink) {
        m_sink(piece);
        return;
    }
    m_kept += piece.size();
    if (m_kept > m_keepLimit) {
        fail(TransportError::answerTooLarge(m_keepLimit));
        return;
    }
    m_piecesSize += piece.size();
    m_pieces.append(std::move(piece));
    if (m_piecesSize >= joinHereLimit)
        handOff(false);
}

void ReplyBody::failInflating(const QString& reason)
{
    fail(TransportError(QNetworkReply::UnknownContentError, QStringLiteral("Decompression failed: ") + reason));
}

void ReplyBody::fail(TransportError failure)
{
    m_failure.emplace(std::move(failure));
    m_more.stop();
    m_pieces.clear();
    // Not from inside this read: ending the reply resumes the operation, which then lets go of this reader.
    QNetworkReply* reply = m_reply;
    QMetaObject::invokeMethod(
        reply, [reply] { abortReply(reply); }, Qt::QueuedConnection);
}

void ReplyBody::handOff(bool last)
{
    if (!m_assembly) {
        m_assembly = std::make_shared<Assembly>();
        m_assembly->reserve = m_announced;
        m_assembly->wake = &m_more;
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

QCoro::Task<bool> ReplyBody::workerCaughtUp(CancelToken token)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> caughtUp = promise->future();
    bool draining = false;
    {
        const QMutexLocker lock(&m_assembly->mutex);
        draining = m_assembly->draining;
        if (draining)
            m_assembly->caughtUp = promise;
    }
    if (draining) {
        const CancelScope scope(token, [promise] { promise->finish(); });
        co_await caughtUp;
    }
    co_return !token.isCancelled();
}

QCoro::Task<void> ReplyBody::finish(CancelToken token)
{
    m_finishing = true;
    m_more.stop();
    for (;;) {
        throwIfFailed();
        if (held()) {
            if (!co_await workerCaughtUp(token))
                throw CancelledError();
            continue;
        }
        if (!readPiece())
            break;
        if (!co_await sleepFor(0ms, token))
            throw CancelledError();
    }
    throwIfFailed();
    if (m_inflater && !m_inflater->complete())
        throw TransportError(QNetworkReply::UnknownContentError,
                             QStringLiteral("Decompression failed: the answer ended before its compressed data did."));
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A body Qt inflated arrives at a length nobody announced.
    const bool counted = length.isValid() && !inflatedByQt(*m_reply);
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
            if (!co_await workerCaughtUp(token))
                throw CancelledError();
        }
        m_data = std::move(m_assembly->body);
    } else if (m_pieces.size() == 1) {
        m_data = std::move(m_pieces.first());
    } else {
        m_data = joined(m_pieces, m_piecesSize);
    }
    m_pieces.clear();
}
