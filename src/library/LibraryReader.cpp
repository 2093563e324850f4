#include "library/LibraryReader.h"

#include "library/APIClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// What Qt hands over from a reply at a time, and what it holds before it stops reading the socket.
constexpr qint64 pieceSize = 256 * 1024;
constexpr qint64 replyBuffer = 2 * 1024 * 1024;
// A position this far past the bytes that came is reached sooner by reading on than by a new request.
constexpr qint64 readOnReach = 512 * 1024;
// Requests in a row that bring nothing before reading fails.
constexpr int fruitlessLimit = 3;

bool mayReadOn(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // Qt's own transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

} // namespace

struct LibraryReader::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    Window window;
    Driver* driver = nullptr; // lives until the reader lets go of it

    // The bytes [bufferStart, bufferEnd) of the file, in the pieces they came in.
    std::deque<QByteArray> pieces;
    qint64 bufferStart = 0;
    qint64 bufferEnd = 0;
    qint64 position = 0;
    qint64 size = -1;
    bool answered = false;  // the first answer's head came, or reading ended
    bool streaming = false; // a request is delivering at bufferEnd
    std::optional<qint64> restartAt;
    std::optional<Failure> failed;
    bool cancelled = false;
    bool pumpPosted = false;
    int requests = 0;

    void post(std::unique_lock<std::mutex>& held);
    bool reachable(qint64 offset) const
    {
        return offset >= bufferStart && (offset < bufferEnd || (streaming && offset <= bufferEnd + readOnReach));
    }
    void fail(Failure failure)
    {
        if (!failed && !cancelled)
            failed = std::move(failure);
        answered = true;
        streaming = false;
        wake.notify_all();
    }
};

// The reader's requests, on the network manager's thread.
class LibraryReader::Driver : public QObject {
public:
    Driver(std::shared_ptr<State> state, std::weak_ptr<const APIClient> client, QUrl url)
        : m_state(std::move(state)), m_client(std::move(client)), m_url(std::move(url))
    {
    }
    ~Driver() override { stopReply(); }

    void watch(QNetworkAccessManager* manager)
    {
        // The client or the application ends: so does every read.
        connect(manager, &QObject::destroyed, this, &Driver::end);
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &Driver::end);
    }

    void pump()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->pumpPosted = false;
        if (m_state->cancelled || m_state->failed) {
            lock.unlock();
            stopReply();
            return;
        }
        if (m_state->restartAt) {
            const qint64 at = *std::exchange(m_state->restartAt, std::nullopt);
            if (at != m_state->bufferEnd) {
                m_state->pieces.clear();
                m_state->bufferStart = m_state->bufferEnd = at;
            }
            m_state->streaming = true;
            lock.unlock();
            stopReply();
            start(at);
            return;
        }
        lock.unlock();
        take();
    }

private:
    void end()
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->cancelled = true;
            m_state->answered = true;
            m_state->wake.notify_all();
        }
        stopReply();
    }

    void stopReply()
    {
        if (QNetworkReply* reply = m_reply.data()) {
            m_reply.clear();
            reply->disconnect(this);
            // One that Qt has failed already ends with its deletion; aborting it again only makes Qt complain.
            if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
                reply->abort();
            reply->deleteLater();
        }
    }

    void start(qint64 offset)
    {
        const std::shared_ptr<const APIClient> client = m_client.lock();
        if (!client) {
            end();
            return;
        }
        QNetworkRequest request = client->authorizedRequest(m_url);
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
        // Byte offsets are those of the file itself, never of a compressed body.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply* reply = client->networkManager()->get(request);
        reply->setReadBufferSize(replyBuffer);
        m_reply = reply;
        m_replyOffset = offset;
        m_skip = 0;
        m_delivered = 0;
        {
            const std::lock_guard lock(m_state->mutex);
            ++m_state->requests;
        }
        connect(reply, &QNetworkReply::metaDataChanged, this, &Driver::head);
        connect(reply, &QNetworkReply::readyRead, this, &Driver::take);
        connect(reply, &QNetworkReply::finished, this, &Driver::take);
    }

    void head()
    {
        QNetworkReply* reply = m_reply.data();
        if (!reply || sender() != reply)
            return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return;
        const int status = code.toInt();
        if (status >= 300 && status < 400)
            return; // a redirect the manager follows or refuses
        std::unique_lock lock(m_state->mutex);
        if (status == 206) {
            static const QRegularExpression range(u"^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"_s);
            const QRegularExpressionMatch match = range.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
            if (!match.hasMatch() || match.captured(1).toLongLong() != m_replyOffset) {
                m_state->fail(Failure::of(Failure::Kind::BadAnswer, 0, {},
                                      u"the server answered another part of the video than was asked."_s));
                lock.unlock();
                stopReply();
                return;
            }
            if (match.captured(3) != u"*")
                m_state->size = match.captured(3).toLongLong();
        } else if (status == 200) {
            // The whole file: what lies before the asked offset is read past.
            m_skip = m_replyOffset;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                m_state->size = length.toLongLong();
        } else if (status == 416 && m_replyOffset > 0) {
            m_state->size = m_state->size < 0 ? m_replyOffset : m_state->size;
            m_state->streaming = false;
        } else {
            m_state->fail(Failure::of(Failure::Kind::Status, status));
            lock.unlock();
            stopReply();
            return;
        }
        m_state->answered = true;
        m_state->wake.notify_all();
    }

    // Moves what came into the window, as far as it has room, and reads on or ends when the request has ended.
    void take()
    {
        QNetworkReply* reply = m_reply.data();
        if (!reply)
            return;
        std::unique_lock lock(m_state->mutex);
        for (;;) {
            State& s = *m_state;
            while (!s.pieces.empty() && s.bufferStart + s.pieces.front().size() <= s.position - s.window.behind) {
                s.bufferStart += s.pieces.front().size();
                s.pieces.pop_front();
            }
            const qint64 room = s.window.ahead - (s.bufferEnd - s.position);
            if (room <= 0 || s.cancelled || s.failed)
                break;
            lock.unlock();
            QByteArray piece = reply->read(std::min({room, pieceSize, std::max<qint64>(reply->bytesAvailable(), 0)}));
            if (m_skip > 0 && !piece.isEmpty()) {
                const qint64 dropped = std::min<qint64>(m_skip, piece.size());
                piece.remove(0, dropped);
                m_skip -= dropped;
            }
            lock.lock();
            if (piece.isEmpty()) {
                if (reply->bytesAvailable() > 0 || m_skip > 0)
                    continue;
                break;
            }
            m_delivered += piece.size();
            s.bufferEnd += piece.size();
            s.pieces.push_back(std::move(piece));
            s.wake.notify_all();
        }
        if (!reply->isFinished() || reply->bytesAvailable() > 0)
            return;
        settle(lock, *reply);
    }

    // The request has ended and all it brought is in the window.
    void settle(std::unique_lock<std::mutex>& lock, QNetworkReply& reply)
    {
        State& s = *m_state;
        const QNetworkReply::NetworkError error = reply.error();
        const bool refused = s.failed.has_value();
        m_reply.clear();
        reply.disconnect(this);
        reply.deleteLater();
        s.streaming = false;
        if (refused || s.cancelled)
            return;
        m_fruitless = m_delivered > 0 ? 0 : m_fruitless + 1;
        const bool complete = s.size >= 0 && s.bufferEnd >= s.size;
        if (error == QNetworkReply::NoError && (complete || s.size < 0)) {
            // All of it, or all there is of a file of unknown size.
            if (s.size < 0)
                s.size = s.bufferEnd;
            s.answered = true;
            s.wake.notify_all();
            return;
        }
        const bool readOn = error == QNetworkReply::NoError || mayReadOn(error);
        if (readOn && s.bufferEnd - s.position >= s.window.ahead) {
            // Ended while the window was full (a paused video outlives the idle limit): the next range is asked
            // once the decoder gets there.
            m_fruitless = 0;
            return;
        }
        if (readOn && m_fruitless < fruitlessLimit) {
            // A shorter range than asked, or a connection that dropped: the next range from where it stopped.
            s.restartAt = s.bufferEnd;
            s.post(lock);
            return;
        }
        if (error == QNetworkReply::NoError) {
            s.fail(Failure::of(Failure::Kind::BadAnswer, 0, {}, u"the server ended the video early."_s));
        } else if (error == QNetworkReply::InsecureRedirectError) {
            const QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            const QString host = m_url.resolved(target).host();
            s.fail(Failure::of(Failure::Kind::OffOrigin, 0, host,
                               QStringLiteral("it redirects to another server (%1), which is not sent your sign-in.")
                                   .arg(host.isEmpty() ? u"unknown"_s : host)));
        } else if (error == QNetworkReply::OperationCanceledError) {
            s.fail(Failure::of(Failure::Kind::Stalled, 0, {}, u"The request timed out."_s));
        } else {
            const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && status.toInt() >= 400)
                s.fail(Failure::of(Failure::Kind::Status, status.toInt()));
            else
                s.fail(Failure::of(Failure::Kind::Unknown, 0, m_url.host(), reply.errorString()));
        }
    }

    std::shared_ptr<State> m_state;
    std::weak_ptr<const APIClient> m_client;
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    qint64 m_replyOffset = 0;
    qint64 m_skip = 0;
    qint64 m_delivered = 0;
    int m_fruitless = 0;
};

namespace {

// Every reader alive, so that the application's end wakes each one: its decoder thread would otherwise wait for
// requests that no event loop sends any more, while the application waits for that thread.
std::mutex everyLock;
std::set<std::weak_ptr<LibraryReader::State>, std::owner_less<>>& every()
{
    static std::set<std::weak_ptr<LibraryReader::State>, std::owner_less<>> all;
    return all;
}

void cancelEvery()
{
    const std::lock_guard guard(everyLock);
    for (const auto& weak : every()) {
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            state->cancelled = true;
            state->answered = true;
            state->wake.notify_all();
        }
    }
}

void enlist(const std::shared_ptr<LibraryReader::State>& state)
{
    static std::once_flag once;
    std::call_once(once, [] { qAddPostRoutine(cancelEvery); });
    const std::lock_guard guard(everyLock);
    std::erase_if(every(), [](const auto& weak) { return weak.expired(); });
    every().insert(state);
}

} // namespace

void LibraryReader::State::post(std::unique_lock<std::mutex>& held)
{
    Q_UNUSED(held);
    if (pumpPosted || !driver)
        return;
    pumpPosted = true;
    QMetaObject::invokeMethod(driver, &Driver::pump, Qt::QueuedConnection);
}

LibraryReader::LibraryReader(std::weak_ptr<const APIClient> client, QUrl url, Window window)
    : m_state(std::make_shared<State>())
{
    m_state->window = window;
    enlist(m_state);
    const std::shared_ptr<const APIClient> held = client.lock();
    if (!held) {
        m_state->cancelled = true;
        m_state->answered = true;
        return;
    }
    QNetworkAccessManager* manager = held->networkManager();
    auto* driver = new Driver(m_state, std::move(client), std::move(url));
    if (driver->thread() != manager->thread())
        driver->moveToThread(manager->thread());
    // Connected once it has its thread: the slots then run there.
    QMetaObject::invokeMethod(
        driver,
        [driver, manager = QPointer<QNetworkAccessManager>(manager)] {
            if (manager)
                driver->watch(manager);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_state->mutex);
    m_state->driver = driver;
    m_state->restartAt = 0;
    m_state->post(lock);
}

LibraryReader::~LibraryReader()
{
    std::unique_lock lock(m_state->mutex);
    m_state->cancelled = true;
    m_state->wake.notify_all();
    if (Driver* driver = std::exchange(m_state->driver, nullptr))
        driver->deleteLater();
}

qint64 LibraryReader::read(char* into, qint64 most)
{
    if (most <= 0)
        return 0;
    std::unique_lock lock(m_state->mutex);
    State& s = *m_state;
    for (;;) {
        if (s.cancelled)
            return -1;
        if (s.position >= s.bufferStart && s.position < s.bufferEnd) {
            qint64 skip = s.position - s.bufferStart;
            qint64 copied = 0;
            for (const QByteArray& piece : s.pieces) {
                if (skip >= piece.size()) {
                    skip -= piece.size();
                    continue;
                }
                const qint64 n = std::min<qint64>(piece.size() - skip, most - copied);
                std::memcpy(into + copied, piece.constData() + skip, size_t(n));
                copied += n;
                skip = 0;
                if (copied == most)
                    break;
            }
            s.position += copied;
            // Room in the window again: the driver takes what waits in the reply.
            if (s.streaming)
                s.post(lock);
            return copied;
        }
        if (s.failed)
            return -1;
        if (s.size >= 0 && s.position >= s.size)
            return 0;
        if (!s.restartAt && !s.reachable(s.position))
            s.restartAt = s.position;
        s.post(lock);
        s.wake.wait(lock);
    }
}

bool LibraryReader::seek(qint64 offset)
{
    std::unique_lock lock(m_state->mutex);
    State& s = *m_state;
    if (s.cancelled || s.failed || offset < 0 || (s.size >= 0 && offset > s.size))
        return false;
    s.position = offset;
    // Asked at once, so that the bytes are on their way before the decoder reads.
    if (!s.reachable(offset) && !(s.size >= 0 && offset == s.size)) {
        s.restartAt = offset;
        s.post(lock);
    }
    return true;
}

qint64 LibraryReader::size()
{
    std::unique_lock lock(m_state->mutex);
    m_state->wake.wait(lock, [this] { return m_state->answered || m_state->cancelled || m_state->failed; });
    return m_state->failed || m_state->cancelled ? -1 : m_state->size;
}

void LibraryReader::cancel()
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    m_state->wake.notify_all();
    m_state->post(lock);
}

bool LibraryReader::isCancelled() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

ByteReader::Failure LibraryReader::failure() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->failed.value_or(Failure{});
}

int LibraryReader::requestCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}
