#include "library/LibraryReader.h"

#include "core/NetworkFailure.h"
#include "library/APIClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <chrono>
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
// The most leading bytes of a `200` answer dropped in one turn of the event loop.
constexpr qint64 skipPerTurn = 4 * 1024 * 1024;
// A bounded request asks at least this much.
constexpr qint64 leastAsked = 64 * 1024;
// A window full and unread for this long lets go of its request.
constexpr std::chrono::milliseconds releaseAfter{3000};
// A read that waits this long with (next to) nothing coming shows as waiting (or after half the stall limit, when
// shorter). Reads that follow one another this closely wait as one: a decoder fed a byte at a time asks again at once.
constexpr std::chrono::milliseconds waitNotice{1000};
// What came is counted in slices of this length.
constexpr std::chrono::milliseconds arrivalSlice{100};
// A decoder that has just been handed a byte still counts as waiting until it asks again.
constexpr std::chrono::milliseconds waitGrace{250};

using Clock = std::chrono::steady_clock;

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
    std::chrono::milliseconds stallLimit{20'000};
    qint64 floorRate = 1024;  // bytes a second
    Driver* driver = nullptr; // lives until the reader or the end of its manager lets go of it

    // The bytes [bufferStart, bufferEnd) of the file, in the pieces they came in.
    std::deque<QByteArray> pieces;
    qint64 bufferStart = 0;
    qint64 bufferEnd = 0;
    qint64 position = 0;
    qint64 size = -1;
    bool answered = false;  // the first answer's head came, or reading ended
    bool streaming = false; // a request is delivering at bufferEnd
    qint64 askedEnd = -1;   // where the request ends when it is bounded
    std::optional<qint64> restartAt;
    std::optional<Failure> failed;
    bool cancelled = false;
    bool pumpPosted = false;
    int requests = 0;
    QString host;

    // The bytes that came, in slices of time, over the last stall limit: the progress that a waiting read measures.
    std::deque<std::pair<Clock::time_point, qint64>> arrivals;
    // When the read (or size()) that waits now began; since when reads have waited one after the other; when the
    // last wait ended; when the decoder last read.
    std::optional<Clock::time_point> waitingSince;
    std::optional<Clock::time_point> starvedSince;
    Clock::time_point lastWaitEnd;
    Clock::time_point lastRead = Clock::now();

    void post(std::unique_lock<std::mutex>& held);
    bool reachable(qint64 offset) const
    {
        return offset >= bufferStart && (offset < bufferEnd || (streaming && offset <= bufferEnd + readOnReach &&
                                                                (askedEnd < 0 || offset < askedEnd)));
    }
    bool complete() const { return size >= 0 && bufferEnd >= size; }
    qint64 room() const { return window.ahead - (bufferEnd - position); }
    // Room enough that the next range is worth asking.
    bool roomToResume() const { return room() >= std::max<qint64>(window.ahead / 2, 1); }
    void fail(Failure failure)
    {
        if (!failed && !cancelled)
            failed = std::move(failure);
        answered = true;
        streaming = false;
        wake.notify_all();
    }
    std::chrono::milliseconds notice() const { return std::min<std::chrono::milliseconds>(waitNotice, stallLimit / 2); }

    void arrived(qint64 bytes)
    {
        const Clock::time_point now = Clock::now();
        if (!arrivals.empty() && now - arrivals.back().first < arrivalSlice)
            arrivals.back().second += bytes;
        else
            arrivals.emplace_back(now, bytes);
        while (now - arrivals.front().first > stallLimit + arrivalSlice)
            arrivals.pop_front();
    }
    // Fewer bytes came over the `span` up to `now` than the floor rate asks for. A slice that began before the span
    // counts whole: a link just at the floor is given the benefit.
    bool tooLittle(Clock::time_point now, std::chrono::milliseconds span) const
    {
        qint64 came = 0;
        for (auto it = arrivals.rbegin(); it != arrivals.rend() && it->first + arrivalSlice > now - span; ++it)
            came += it->second;
        return came < floorRate * span.count() / 1000;
    }
    // Reads have waited, one after the other, since `starvedSince`: one waits now, or the last one only just ended.
    bool starving(Clock::time_point now) const
    {
        return starvedSince && (waitingSince || now - lastWaitEnd <= waitGrace);
    }

    // Nothing more is read for a client that is gone: not even what the window holds.
    void signOut()
    {
        pieces.clear();
        bufferEnd = bufferStart;
        fail(Failure::of(Failure::Kind::SignedOut, 0, host, QStringLiteral("the library's client is gone")));
    }
    // Waits for the driver until woken, or fails the read that began waiting at `began` once reads have waited for
    // the stall limit with too little coming (nothing at all, or a trickle), as a low-speed limit does.
    void waitForServer(std::unique_lock<std::mutex>& held, Clock::time_point began)
    {
        if (!waitingSince) {
            waitingSince = began;
            if (!starvedSince || began - lastWaitEnd > notice())
                starvedSince = began;
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point failFrom = *starvedSince + stallLimit;
        // Past the stall limit the progress is looked at again every so often, since old slices leave the measure.
        const std::chrono::milliseconds recheck = std::max<std::chrono::milliseconds>(stallLimit / 20, arrivalSlice);
        wake.wait_until(held, now < failFrom ? failFrom : now + recheck);
        const Clock::time_point after = Clock::now();
        if (!failed && !cancelled && after >= failFrom && tooLittle(after, stallLimit)) {
            fail(Failure::of(Failure::Kind::Stalled, 0, host,
                             QStringLiteral("Less than %1 bytes came from the server in %2 s.")
                                 .arg(floorRate * stallLimit.count() / 1000)
                                 .arg(stallLimit.count() / 1000.0)));
            post(held); // the driver lets go of the request
        }
    }
    // Ends the waiting that waitForServer began, when the call returns.
    struct WaitScope {
        State& state;
        ~WaitScope()
        {
            if (state.waitingSince)
                state.lastWaitEnd = Clock::now();
            state.waitingSince.reset();
        }
    };
};

// The reader's requests, on the reader manager's thread.
class LibraryReader::Driver : public QObject {
public:
    Driver(std::shared_ptr<State> state, QNetworkRequest request)
        : m_state(std::move(state)), m_request(std::move(request))
    {
    }
    ~Driver() override { stopReply(); }

    // On the manager's thread, once the driver is there.
    void watch(QNetworkAccessManager* manager)
    {
        if (!manager) {
            end();
            return;
        }
        m_manager = manager;
        // The client or the application ends: so does every read.
        connect(manager, &QObject::destroyed, this, &Driver::end);
        m_release.setSingleShot(true);
        connect(&m_release, &QTimer::timeout, this, &Driver::releaseIfIdle);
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
            qint64 at = *std::exchange(m_state->restartAt, std::nullopt);
            // The decoder has moved on since the range was asked for: from where it reads now.
            if (m_state->position > at + readOnReach || m_state->position < m_state->bufferStart)
                at = m_state->position;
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

    // The manager is gone (the client, its session or the application ended): every read fails as signed out, and
    // the driver ends with it.
    void end()
    {
        bool owned = false;
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->signOut();
            owned = m_state->driver == this;
            if (owned)
                m_state->driver = nullptr;
        }
        stopReply();
        // Otherwise the reader has already asked for its deletion.
        if (owned)
            deleteLater();
    }

private:
    void stopReply()
    {
        m_release.stop();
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
        QNetworkAccessManager* manager = m_manager.data();
        // The line ends (a sign-out): no request leaves any more, whatever it finds queued before its end.
        if (!manager || QThread::currentThread()->isInterruptionRequested()) {
            end();
            return;
        }
        qint64 last = -1;
        {
            const std::lock_guard lock(m_state->mutex);
            const State& s = *m_state;
            if (s.window.bounded) {
                last = std::max(offset + leastAsked, s.position + s.window.ahead) - 1;
                if (s.size >= 0)
                    last = std::min(last, s.size - 1);
                if (last < offset)
                    last = -1;
            }
            ++m_state->requests;
            m_state->askedEnd = last >= 0 ? last + 1 : -1;
        }
        QNetworkRequest request = m_request;
        request.setRawHeader("Range",
                             "bytes=" + QByteArray::number(offset) + '-' + (last >= 0 ? QByteArray::number(last) : ""));
        // Byte offsets are those of the file itself, never of a compressed body.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply* reply = manager->get(request);
        reply->setReadBufferSize(replyBuffer);
        m_reply = reply;
        m_replyOffset = offset;
        m_replyLast = last;
        m_skip = 0;
        m_delivered = 0;
        m_atEnd = false;
        connect(reply, &QNetworkReply::metaDataChanged, this, &Driver::head);
        connect(reply, &QNetworkReply::readyRead, this, &Driver::take);
        connect(reply, &QNetworkReply::finished, this, &Driver::take);
    }

    void refuse(std::unique_lock<std::mutex>& lock, const QString& why)
    {
        m_state->fail(Failure::of(Failure::Kind::BadAnswer, 0, m_state->host, why));
        lock.unlock();
        stopReply();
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
        State& s = *m_state;
        const QVariant lengthField = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 length = lengthField.isValid() ? lengthField.toLongLong() : -1;
        if (status == 206) {
            static const QRegularExpression range(u"^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"_s);
            const QRegularExpressionMatch match = range.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
            const qint64 first = match.captured(1).toLongLong();
            const qint64 last = match.captured(2).toLongLong();
            const qint64 total = match.captured(3) == u"*" ? -1 : match.captured(3).toLongLong();
            if (!match.hasMatch() || first != m_replyOffset || last < first || (total >= 0 && last >= total) ||
                (length >= 0 && length != last - first + 1))
                return refuse(lock, u"the server answered another part of the video than was asked."_s);
            if (total > sizeLimit || (total >= 0 && s.size >= 0 && total != s.size))
                return refuse(lock, u"the server gave the video another size than before."_s);
            if (total >= 0)
                s.size = total;
        } else if (status == 200) {
            if (length > sizeLimit || (length >= 0 && s.size >= 0 && length != s.size))
                return refuse(lock, u"the server gave the video a size beyond reason."_s);
            // The whole file: what lies before the asked offset is read past, when that is near enough.
            if (m_replyOffset > readThroughLimit)
                return refuse(lock, u"the server sends the whole video where a part of it was asked."_s);
            m_skip = m_replyOffset;
            // It runs on to the end, whatever was asked.
            s.askedEnd = -1;
            m_replyLast = -1;
            if (length >= 0)
                s.size = length;
        } else if (status == 416) {
            // Nothing at or after the offset: the end of a file whose size the answer gives.
            static const QRegularExpression unsatisfied(u"^bytes\\s+\\*/(\\d+)$"_s);
            const QRegularExpressionMatch match =
                unsatisfied.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
            const qint64 total = match.captured(1).toLongLong();
            if (!match.hasMatch() || m_replyOffset < total || (s.size >= 0 && total != s.size))
                return refuse(lock, u"the server refused a part of the video that it has."_s);
            s.size = total;
            s.streaming = false;
            m_atEnd = true;
        } else {
            s.fail(Failure::of(Failure::Kind::Status, status));
            lock.unlock();
            stopReply();
            return;
        }
        s.answered = true;
        s.wake.notify_all();
    }

    // Drops the leading bytes of a `200` answer as they come, a bounded amount per turn. True once none are left.
    bool skipLeading(QNetworkReply& reply)
    {
        qint64 budget = skipPerTurn;
        while (m_skip > 0 && budget > 0) {
            const qint64 skipped = reply.skip(std::min({m_skip, budget, std::max<qint64>(reply.bytesAvailable(), 0)}));
            if (skipped <= 0)
                break;
            m_skip -= skipped;
            budget -= skipped;
        }
        if (budget < skipPerTurn) {
            const std::lock_guard lock(m_state->mutex);
            m_state->arrived(skipPerTurn - budget);
        }
        if (m_skip > 0 && budget <= 0 && reply.bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &Driver::take, Qt::QueuedConnection); // the rest on the next turn
        return m_skip == 0;
    }

    // Moves what came into the window, as far as it has room, and reads on or ends when the request has ended.
    void take()
    {
        QNetworkReply* reply = m_reply.data();
        if (!reply)
            return;
        if (m_skip > 0 && !skipLeading(*reply)) {
            if (!reply->isFinished() || reply->bytesAvailable() > 0)
                return;
            std::unique_lock lock(m_state->mutex);
            settle(lock, *reply);
            return;
        }
        std::unique_lock lock(m_state->mutex);
        State& s = *m_state;
        for (;;) {
            while (!s.pieces.empty() && s.bufferStart + s.pieces.front().size() <= s.position - s.window.behind) {
                s.bufferStart += s.pieces.front().size();
                s.pieces.pop_front();
            }
            const qint64 room = s.room();
            if (room <= 0 || s.cancelled || s.failed)
                break;
            lock.unlock();
            QByteArray piece = reply->read(std::min({room, pieceSize, std::max<qint64>(reply->bytesAvailable(), 0)}));
            lock.lock();
            if (piece.isEmpty())
                break;
            m_delivered += piece.size();
            s.bufferEnd += piece.size();
            s.arrived(piece.size());
            s.pieces.push_back(std::move(piece));
            s.wake.notify_all();
        }
        if (!reply->isFinished() || reply->bytesAvailable() > 0) {
            // A full window that nobody reads lets go of its connection after a while.
            if (s.room() <= 0 && !m_release.isActive())
                m_release.start(releaseAfter);
            return;
        }
        settle(lock, *reply);
    }

    void releaseIfIdle()
    {
        std::unique_lock lock(m_state->mutex);
        State& s = *m_state;
        if (!m_reply || s.room() > 0)
            return;
        const auto idle = Clock::now() - s.lastRead;
        if (idle < releaseAfter) {
            m_release.start(std::chrono::ceil<std::chrono::milliseconds>(releaseAfter - idle));
            return;
        }
        // The next range is asked once the decoder reads on (see read()).
        s.streaming = false;
        lock.unlock();
        stopReply();
    }

    // The request has ended and all it brought is in the window.
    void settle(std::unique_lock<std::mutex>& lock, QNetworkReply& reply)
    {
        State& s = *m_state;
        const QNetworkReply::NetworkError error = reply.error();
        const bool refused = s.failed.has_value();
        m_reply.clear();
        m_release.stop();
        reply.disconnect(this);
        reply.deleteLater();
        s.streaming = false;
        if (refused || s.cancelled || m_atEnd)
            return;
        m_fruitless = m_delivered > 0 ? 0 : m_fruitless + 1;
        if (m_skip > 0) {
            s.fail(Failure::of(Failure::Kind::BadAnswer, 0, s.host, u"the server ended the video early."_s));
            return;
        }
        if (error == QNetworkReply::NoError && (s.complete() || (s.size < 0 && m_replyLast < 0))) {
            // All of it, or all there is of a file of unknown size.
            if (s.size < 0)
                s.size = s.bufferEnd;
            s.answered = true;
            s.wake.notify_all();
            return;
        }
        const bool readOn = error == QNetworkReply::NoError || mayReadOn(error);
        if (readOn && m_delivered > 0 && !s.roomToResume()) {
            // Ended with the window (nearly) full: a bounded range that came whole, or a paused video that outlived
            // the idle limit. The next range is asked once the decoder reads on.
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
            s.fail(Failure::of(Failure::Kind::BadAnswer, 0, s.host, u"the server ended the video early."_s));
        } else if (error == QNetworkReply::InsecureRedirectError) {
            const QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            const QString host = m_request.url().resolved(target).host();
            s.fail(Failure::of(Failure::Kind::OffOrigin, 0, host,
                               QStringLiteral("it redirects to another server (%1), which is not sent your sign-in.")
                                   .arg(host.isEmpty() ? u"unknown"_s : host)));
        } else if (error == QNetworkReply::OperationCanceledError) {
            s.fail(Failure::of(Failure::Kind::Stalled, 0, s.host, u"The request timed out."_s));
        } else {
            const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && status.toInt() >= 400)
                s.fail(Failure::of(Failure::Kind::Status, status.toInt()));
            else
                s.fail(Failure::of(NetworkFailure::kind(error), 0, s.host, reply.errorString()));
        }
    }

    std::shared_ptr<State> m_state;
    QNetworkRequest m_request;
    QPointer<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_release{this};
    qint64 m_replyOffset = 0;
    qint64 m_replyLast = -1; // the last byte a bounded request asks for; -1: to the end
    qint64 m_skip = 0;
    qint64 m_delivered = 0;
    bool m_atEnd = false;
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
    m_state->host = url.host();
    enlist(m_state);
    const std::shared_ptr<const APIClient> held = client.lock();
    if (held) {
        m_state->stallLimit = held->limits().readStall;
        m_state->floorRate = held->limits().readFloorRate;
        const QNetworkRequest request = held->authorizedRequest(url);
        // Under the line's lock: the manager's end comes after the driver watches it, however the threads run.
        held->withReaderManager([this, &request](QNetworkAccessManager* manager) {
            if (!manager)
                return;
            auto* driver = new Driver(m_state, request);
            driver->moveToThread(manager->thread());
            // Connected once it has its thread: the slots then run there.
            QMetaObject::invokeMethod(
                driver, [driver, manager] { driver->watch(manager); }, Qt::QueuedConnection);
            std::unique_lock lock(m_state->mutex);
            m_state->driver = driver;
            m_state->restartAt = 0;
            m_state->post(lock);
        });
    }
    const std::lock_guard lock(m_state->mutex);
    if (!m_state->driver)
        m_state->signOut();
}

LibraryReader::~LibraryReader()
{
    std::unique_lock lock(m_state->mutex);
    m_state->cancelled = true;
    m_state->wake.notify_all();
    // Under the lock, so that the end of the manager does not delete it meanwhile.
    if (Driver* driver = std::exchange(m_state->driver, nullptr))
        driver->deleteLater();
}

qint64 LibraryReader::read(char* into, qint64 most)
{
    if (most <= 0)
        return 0;
    std::unique_lock lock(m_state->mutex);
    State& s = *m_state;
    s.lastRead = Clock::now();
    const Clock::time_point began = s.lastRead;
    const State::WaitScope scope{s};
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
            if (s.streaming) {
                // Room in the window again: the driver takes what waits in the reply.
                s.post(lock);
            } else if (!s.restartAt && !s.failed && !s.complete() && s.roomToResume()) {
                // The request ended or let go while the window was full: the next range before the bytes run out.
                s.restartAt = s.bufferEnd;
                s.post(lock);
            }
            return copied;
        }
        if (s.failed)
            return -1;
        if (s.size >= 0 && s.position >= s.size)
            return 0;
        if (!s.restartAt && !s.reachable(s.position))
            s.restartAt = s.position;
        s.post(lock);
        s.waitForServer(lock, began);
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
    const Clock::time_point began = Clock::now();
    const State::WaitScope scope{*m_state};
    while (!m_state->answered && !m_state->cancelled && !m_state->failed)
        m_state->waitForServer(lock, began);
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

bool LibraryReader::isWaiting() const
{
    const std::lock_guard lock(m_state->mutex);
    const State& s = *m_state;
    const Clock::time_point now = Clock::now();
    if (s.failed || s.cancelled || !s.starving(now))
        return false;
    return now - *s.starvedSince >= s.notice() && s.tooLittle(now, s.notice());
}

int LibraryReader::requestCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}
