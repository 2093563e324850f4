#include "ScriptedServer.h"

#include "HttpWire.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace ScriptedHttp {

namespace {

// How long a refused guest may take to take its refusal.
constexpr std::chrono::milliseconds refusalWait{1000};
// Bodies longer than this are not copied for the wire: many readers of one large answer hold it once.
constexpr qint64 sharedBody = 64 << 10;

// One byte range as sent: [first, last], first < 0 for the last `last` bytes, last < 0 for "to the end".
using Range = std::pair<qint64, qint64>;

bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The ranges of a "bytes=" Range value; none when it does not read, so the whole body is sent. Positions are
// digits alone: a sign, or a space inside a range, makes the whole value unreadable.
QList<Range> parseRanges(const QString& value)
{
    QList<Range> out;
    if (!value.startsWith(u"bytes=", Qt::CaseInsensitive)) // the unit's name is case-insensitive
        return out;
    for (const QString& part : value.mid(6).split(u',')) {
        const QString spec = part.trimmed(); // spaces around the commas are allowed
        if (spec.isEmpty())
            continue; // so are empty elements of the list
        const qsizetype dash = spec.indexOf(u'-');
        if (dash < 0)
            return {};
        const QStringView first = QStringView(spec).left(dash);
        const QStringView last = QStringView(spec).mid(dash + 1);
        if ((first.isEmpty() && last.isEmpty()) || (!first.isEmpty() && !isDigits(first)) ||
            (!last.isEmpty() && !isDigits(last)))
            return {};
        bool firstOk = true;
        bool lastOk = true;
        const qint64 from = first.isEmpty() ? -1 : first.toLongLong(&firstOk);
        const qint64 to = last.isEmpty() ? -1 : last.toLongLong(&lastOk);
        if (!firstOk || !lastOk) // past what a file can hold
            return {};
        out.append({from, to});
    }
    return out;
}

// One byte range of a body of `size` bytes, as [first, last]; nothing when it cannot be satisfied.
std::optional<Range> satisfiable(const Range& range, qint64 size)
{
    const auto [first, last] = range;
    if (first < 0) { // the last `last` bytes
        if (last <= 0 || size == 0)
            return std::nullopt;
        return Range(std::max<qint64>(0, size - last), size - 1);
    }
    if (first >= size || (last >= 0 && last < first))
        return std::nullopt;
    return Range(first, last < 0 ? size - 1 : std::min<qint64>(last, size - 1));
}

QString httpDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
}

std::optional<QDateTime> parseHttpDate(const QString& text)
{
    QDateTime time = QLocale::c().toDateTime(text.trimmed(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
    if (!time.isValid())
        return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time;
}

// Whether a list of entity tags names the tag: weakly as If-None-Match compares, or strongly as If-Match does,
// where a weak tag matches nothing.
bool matchesTag(const QString& list, const QString& tag, bool strong = false)
{
    for (QString candidate : list.split(u',')) {
        candidate = candidate.trimmed();
        if (candidate == u"*")
            return true;
        if (candidate.startsWith(u"W/")) {
            if (strong)
                continue;
            candidate = candidate.mid(2);
        }
        if (candidate == tag)
            return true;
    }
    return false;
}

} // namespace

ScriptedServer::Answer ScriptedServer::Answer::json(const QByteArray& body, int status)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

ScriptedServer::Answer ScriptedServer::Answer::withStatus(int code)
{
    Answer a;
    a.status = code;
    a.contentType = QStringLiteral("text/plain");
    return a;
}

struct ScriptedServer::Impl {
    std::unique_ptr<HttpWire> wire;
    HttpWire::Limits limits;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::map<QString, Handler> routes; // "METHOD path"
    Handler fallback;
    std::map<QString, StreamHandler> streaming; // by method
    Gate gate;
    std::function<bool(const Request&)> isGuest;
    std::atomic<int> guests{0}; // guests being served
    int maxGuests = 0;
    std::chrono::milliseconds guestTimeout{5000};
    std::optional<qint64> maxBodyBytes;
    QList<Request> log;
    bool logging = true;
    std::map<QString, int> releaseGeneration; // per route; bumped by release()
    int releaseAllGeneration = 0;
    int held = 0;
    bool stopping = false;

    static QString key(const QString& method, const QString& path) { return method.toUpper() + u' ' + path; }

    static Request toRequest(const HttpWire::Head& head)
    {
        Request r;
        r.method = QString::fromStdString(head.method);
        const std::string& target = head.target;
        const auto q = target.find('?');
        r.path = QString::fromStdString(target.substr(0, q));
        r.query = q == std::string::npos ? QString() : QString::fromStdString(target.substr(q + 1));
        for (const auto& [name, value] : head.fields) {
            const QString n = QString::fromStdString(name);
            if (!r.headers.contains(n))
                r.headers.insert(n, QString::fromStdString(*head.field(name)));
        }
        return r;
    }

    void serve(HttpWire::Exchange& exchange)
    {
        Request r = toRequest(exchange.head());
        r.peer = QString::fromStdString(exchange.peer());
        r.connection = exchange.connection();
        Gate check;
        StreamHandler streamer;
        std::optional<qint64> bound;
        std::function<bool(const Request&)> sortGuests;
        {
            std::lock_guard lock(mutex);
            check = gate;
            sortGuests = isGuest;
            bound = maxBodyBytes;
            if (auto it = streaming.find(r.method.toUpper());
                it != streaming.end() && !routes.count(key(r.method, r.path)))
                streamer = it->second;
        }
        // A guest counts from here until its answer is out, whatever becomes of it.
        const bool guest = maxGuests > 0 && sortGuests && sortGuests(r);
        if (guest && guests.fetch_add(1) >= maxGuests) {
            guests.fetch_sub(1);
            // Small, and closed at once: a refused guest holds its worker for moments only.
            exchange.shortenWaits(refusalWait);
            Answer busy = Answer::json(R"({"detail":"The server is busy; try again in a moment."})", 503);
            busy.headers.insert(u"Retry-After"_s, u"1"_s);
            send(exchange, r, busy, true);
            return;
        }
        struct Seat {
            std::atomic<int>* taken;
            ~Seat()
            {
                if (taken)
                    taken->fetch_sub(1);
            }
        } const seat{guest ? &guests : nullptr};
        if (guest)
            exchange.shortenWaits(guestTimeout);
        if (check) {
            if (const std::optional<Answer> refusal = check(r)) {
                // The body is never read: the connection goes with it.
                send(exchange, r, *refusal, true);
                return;
            }
        }
        if (streamer) {
            const BodyReader read = [&exchange](const std::function<bool(const char*, size_t)>& sink) {
                return exchange.read(sink);
            };
            {
                std::lock_guard lock(mutex);
                if (logging)
                    log.append(r);
            }
            const Answer answer = streamer(r, read);
            if (exchange.timedOut())
                return refuse(exchange, r, 408, "The request body stopped coming.");
            send(exchange, r, answer);
            return;
        }
        if (bound && exchange.length() && *exchange.length() > static_cast<uint64_t>(*bound))
            return refuse(exchange, r, 413, "The request body is too large.");
        bool tooLarge = false;
        const bool whole = exchange.read([&](const char* data, size_t size) {
            if (bound && r.body.size() + static_cast<qint64>(size) > *bound) {
                tooLarge = true;
                return false;
            }
            r.body.append(data, static_cast<qsizetype>(size));
            return true;
        });
        if (tooLarge)
            return refuse(exchange, r, 413, "The request body is too large.");
        if (!whole)
            return exchange.timedOut() ? refuse(exchange, r, 408, "The request body stopped coming.")
                                       : refuse(exchange, r, 400, "The request body could not be read.");
        handle(exchange, std::move(r));
    }

    void refuse(HttpWire::Exchange& exchange, const Request& r, int status, const char* detail)
    {
        send(exchange, r, Answer::json(QByteArray("{\"detail\":\"") + detail + "\"}", status), true);
    }

    void handle(HttpWire::Exchange& exchange, Request r)
    {
        Handler handler;
        QString routeKey = key(r.method, r.path);
        // A release the test makes once it has seen the request counted must let it go: the generations are taken
        // together with the count.
        int routeGen = 0;
        int allGen = 0;
        {
            std::lock_guard lock(mutex);
            if (logging)
                log.append(r);
            auto it = routes.find(routeKey);
            if (it == routes.end() && r.method == u"HEAD") { // a HEAD is the GET without its body
                routeKey = key(u"GET"_s, r.path);
                it = routes.find(routeKey);
            }
            handler = it != routes.end() ? it->second : fallback;
            routeGen = releaseGeneration[routeKey];
            allGen = releaseAllGeneration;
        }
        // A read that waited for a worker while its client gave up is logged, and nothing more is done for it; a
        // change is made all the same, as the client may have sent it and gone without waiting for the answer.
        if ((r.method == u"GET" || r.method == u"HEAD") && exchange.clientGone())
            return;
        Answer answer = handler ? handler(r) : Answer::withStatus(404);

        if (answer.delay.count() > 0)
            std::this_thread::sleep_for(answer.delay);
        if (answer.hold) {
            std::unique_lock lock(mutex);
            ++held;
            released.wait(lock, [&] {
                return stopping || releaseGeneration[routeKey] != routeGen || releaseAllGeneration != allGen;
            });
            --held;
        }
        send(exchange, r, answer);
    }

    // Writes the answer, with a single byte range of a 200 answered here; several ranges get the whole body.
    void send(HttpWire::Exchange& exchange, const Request& r, const Answer& answer, bool close = false)
    {
        HttpWire::Reply reply;
        reply.status = answer.status;
        reply.close = close;
        bool typed = false;
        for (auto it = answer.headers.begin(); it != answer.headers.end(); ++it) {
            typed = typed || it.key().compare(u"content-type", Qt::CaseInsensitive) == 0;
            reply.headers.emplace_back(it.key().toStdString(), it.value().toStdString());
        }
        const bool bodiless = answer.status == 204 || answer.status == 304;
        if (!typed && !bodiless)
            reply.headers.emplace_back("Content-Type", answer.contentType.toStdString());
        const bool reading = r.method == u"GET" || r.method == u"HEAD";
        const QList<Range> ranges = reading ? parseRanges(r.header(u"range"_s)) : QList<Range>();
        if (!answer.file.isEmpty())
            return exchange.send(fileReply(r, answer, ranges, std::move(reply)));
        if (answer.trickle.count() > 0 && !bodiless) {
            reply.length = answer.body.size();
            reply.source = [this, body = answer.body, pause = answer.trickle](int64_t offset, char* out, int64_t) {
                std::unique_lock lock(mutex);
                if (released.wait_for(lock, pause, [this] { return stopping; }))
                    return int64_t(-1);
                *out = body.at(qsizetype(offset));
                return int64_t(1);
            };
            return exchange.send(reply);
        }
        if (answer.dropMidBody) {
            reply.body = answer.body.toStdString();
            reply.cutAfter = static_cast<int64_t>(reply.body.size() / 2);
            reply.cutPause = answer.dropAfter;
            return exchange.send(reply);
        }
        // An answer made for the request carries no validator unless its maker gave it one; an If-Range then names
        // a version that cannot be told to be this one, and the whole answer goes out.
        const QString ifRange = r.header(u"if-range"_s).trimmed();
        QString tag;
        for (auto it = answer.headers.begin(); it != answer.headers.end(); ++it)
            if (it.key().compare(u"etag"_s, Qt::CaseInsensitive) == 0)
                tag = it.value().trimmed();
        const bool sameVersion = ifRange.isEmpty() || (!tag.isEmpty() && !tag.startsWith(u"W/") && ifRange == tag);
        Range part{0, answer.body.size() - 1};
        if (answer.status == 200 && ranges.size() == 1 && sameVersion &&
            !answerRange(reply, ranges.front(), answer.body.size(), &part))
            return exchange.send(reply);
        const qint64 length = part.second - part.first + 1;
        if (!bodiless && length > sharedBody) {
            // Sent from the answer's own bytes, which every reader of the same answer shares.
            reply.length = length;
            reply.source = [body = answer.body, first = part.first](int64_t offset, char* out, int64_t max) {
                std::memcpy(out, body.constData() + first + offset, size_t(max));
                return max;
            };
        } else if (!bodiless) {
            reply.body = answer.body.mid(part.first, length).toStdString();
        }
        exchange.send(reply);
    }

    // Sets 206 and Content-Range, or 416 when the range is not satisfiable (false: nothing more to send).
    static bool answerRange(HttpWire::Reply& reply, const Range& range, qint64 size, Range* part)
    {
        // The last N bytes of an empty body are all of it: nothing, but that is no failure.
        if (size == 0 && range.first < 0 && range.second > 0) {
            *part = Range(0, -1);
            return true;
        }
        const auto found = satisfiable(range, size);
        if (!found) {
            reply.status = 416;
            std::erase_if(reply.headers,
                          [](const auto& h) { return QByteArray::fromStdString(h.first).toLower() == "content-type"; });
            reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return false;
        }
        *part = *found;
        reply.status = 206;
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(found->first) + '-' +
                                                        std::to_string(found->second) + '/' + std::to_string(size));
        return true;
    }

    // The file is read as it is sent, so a large video is never held whole. It carries a validator, so that a
    // client holding the same version gets 304 and a range of a changed file gets the whole new one.
    static HttpWire::Reply fileReply(const Request& r, const Answer& answer, const QList<Range>& ranges,
                                     HttpWire::Reply reply)
    {
        auto file = std::make_shared<QFile>(answer.file);
        if (!file->open(QIODevice::ReadOnly)) {
            HttpWire::Reply missing;
            missing.status = 404;
            return missing;
        }
        // The validator describes the file that is sent: the path may name a newer version by now.
        struct stat opened {};
        if (::fstat(file->handle(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            HttpWire::Reply missing;
            missing.status = 404;
            return missing;
        }
        const qint64 size = opened.st_size;
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(opened.st_mtim.tv_sec, QTimeZone::utc());
        const QString tag = u"\"%1-%2.%3-%4\""_s.arg(size, 0, 16)
                                .arg(qint64(opened.st_mtim.tv_sec), 0, 16)
                                .arg(qint64(opened.st_mtim.tv_nsec), 0, 16)
                                .arg(quint64(opened.st_ino), 0, 16);
        const QString lastModified = httpDate(modified);
        if (answer.status == 200) {
            reply.headers.emplace_back("ETag", tag.toStdString());
            reply.headers.emplace_back("Last-Modified", lastModified.toStdString());
            if (!answer.headers.contains(u"Accept-Ranges"_s))
                reply.headers.emplace_back("Accept-Ranges", "bytes");
            // A client that holds a version only wants the answer while the file is still that version.
            bool holds = true;
            if (r.hasHeader(u"if-match"_s)) {
                holds = matchesTag(r.header(u"if-match"_s), tag, true);
            } else if (const auto since = parseHttpDate(r.header(u"if-unmodified-since"_s))) {
                holds = modified.toSecsSinceEpoch() <= since->toSecsSinceEpoch();
            }
            if (!holds) {
                HttpWire::Reply failed;
                failed.status = 412;
                failed.headers = {{"Content-Type", "application/json"}, {"ETag", tag.toStdString()}};
                failed.body = R"({"detail":"The file is no longer the version the request names."})";
                return failed;
            }
            const bool reading = r.method == u"GET" || r.method == u"HEAD";
            bool unchanged = false;
            if (r.hasHeader(u"if-none-match"_s)) {
                unchanged = matchesTag(r.header(u"if-none-match"_s), tag);
            } else if (const auto since = parseHttpDate(r.header(u"if-modified-since"_s))) {
                unchanged = modified.toSecsSinceEpoch() <= since->toSecsSinceEpoch();
            }
            if (reading && unchanged) {
                reply.status = 304;
                std::erase_if(reply.headers, [](const auto& h) { return h.first == "Content-Type"; });
                return reply;
            }
        }
        // A range of another version than the client's is no use to it: the whole file instead. A date names one
        // version only once its second is over: a file changed again within the same second keeps the date.
        const QString ifRange = r.header(u"if-range"_s).trimmed();
        const auto changed =
            std::chrono::seconds(opened.st_mtim.tv_sec) + std::chrono::nanoseconds(opened.st_mtim.tv_nsec);
        const bool settled = std::chrono::system_clock::now().time_since_epoch() - changed >= std::chrono::seconds(1);
        const bool sameVersion = ifRange.isEmpty() || ifRange == tag || (ifRange == lastModified && settled);
        Range part{0, size - 1};
        if (answer.status == 200 && ranges.size() == 1 && sameVersion &&
            !answerRange(reply, ranges.front(), size, &part))
            return reply;
        const qint64 first = part.first;
        reply.length = part.second - part.first + 1;
        reply.source = [file, first](int64_t offset, char* out, int64_t max) -> int64_t {
            if (!file->seek(first + offset))
                return -1;
            return file->read(out, max);
        };
        return reply;
    }
};

ScriptedServer::ScriptedServer() : d(std::make_unique<Impl>()) {}

ScriptedServer::~ScriptedServer()
{
    stop();
}

bool ScriptedServer::start(quint16 port)
{
    d->wire = std::make_unique<HttpWire>([this](HttpWire::Exchange& exchange) { d->serve(exchange); });
    HttpWire::Limits limits = d->limits;
    // A guest's small body is gathered before anyone looks at the request: it waits no longer than a guest may.
    limits.shortReadTimeout = d->guestTimeout;
    limits.shortWait = [impl = d.get()](const HttpWire::Head& head, const std::string& peer) {
        std::function<bool(const Request&)> sort;
        {
            std::lock_guard lock(impl->mutex);
            sort = impl->isGuest;
        }
        if (impl->maxGuests <= 0 || !sort)
            return false;
        Request r = Impl::toRequest(head);
        r.peer = QString::fromStdString(peer);
        return sort(r);
    };
    d->wire->setLimits(limits);
    d->port = d->wire->listen(port);
    if (d->port <= 0) {
        d->wire.reset();
        return false;
    }
    return true;
}

void ScriptedServer::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->released.notify_all();
    if (d->wire)
        d->wire->stop();
}

void ScriptedServer::setLimits(const Limits& limits)
{
    d->limits.readTimeout = limits.readTimeout;
    d->limits.writeTimeout = limits.writeTimeout;
    d->limits.keepAliveTimeout = limits.keepAliveTimeout;
    d->limits.headTimeout = limits.headTimeout;
    d->limits.requestsPerConnection = std::max(1, limits.requestsPerConnection);
    d->limits.workers = std::max(1, limits.maxConnections);
    d->limits.loops = std::max(1, limits.loops);
    d->limits.maxOpen = std::max(1, limits.maxOpenConnections);
    d->maxGuests = std::max(0, limits.maxGuestConnections);
    d->guestTimeout = limits.guestTimeout;
    std::lock_guard lock(d->mutex);
    d->maxBodyBytes = limits.maxBodyBytes;
}

void ScriptedServer::setGate(Gate gate)
{
    std::lock_guard lock(d->mutex);
    d->gate = std::move(gate);
}

void ScriptedServer::setGuests(std::function<bool(const Request&)> isGuest)
{
    std::lock_guard lock(d->mutex);
    d->isGuest = std::move(isGuest);
}

void ScriptedServer::setStreamingFallback(const QString& method, StreamHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->streaming[method.toUpper()] = std::move(handler);
}

quint16 ScriptedServer::port() const
{
    return static_cast<quint16>(d->port);
}

QString ScriptedServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void ScriptedServer::on(const QString& method, const QString& path, const Answer& answer)
{
    on(method, path, [answer](const Request&) { return answer; });
}

void ScriptedServer::on(const QString& method, const QString& path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->routes[Impl::key(method, path)] = std::move(handler);
}

void ScriptedServer::serveFile(const QString& path, const QString& filePath, const QString& contentType)
{
    on(QStringLiteral("GET"), path, [filePath, contentType](const Request&) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return Answer::withStatus(404);
        Answer a;
        a.body = file.readAll();
        a.contentType = contentType;
        a.headers.insert(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
        return a; // a Range request is answered with 206 and the requested part
    });
}

void ScriptedServer::setFallback(Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->fallback = std::move(handler);
}

void ScriptedServer::release(const QString& method, const QString& path)
{
    {
        std::lock_guard lock(d->mutex);
        ++d->releaseGeneration[Impl::key(method, path)];
    }
    d->released.notify_all();
}

void ScriptedServer::releaseAll()
{
    {
        std::lock_guard lock(d->mutex);
        ++d->releaseAllGeneration;
    }
    d->released.notify_all();
}

int ScriptedServer::heldCount() const
{
    std::lock_guard lock(d->mutex);
    return d->held;
}

void ScriptedServer::setLogging(bool enabled)
{
    std::lock_guard lock(d->mutex);
    d->logging = enabled;
}

QList<ScriptedServer::Request> ScriptedServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

QList<ScriptedServer::Request> ScriptedServer::requests(const QString& method, const QString& path) const
{
    std::lock_guard lock(d->mutex);
    QList<Request> out;
    for (const Request& r : d->log)
        if (r.method == method.toUpper() && r.path == path)
            out.append(r);
    return out;
}

int ScriptedServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->log.size());
}

void ScriptedServer::clearLog()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

} // namespace ScriptedHttp
