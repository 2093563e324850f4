#include "ScriptedServer.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace TestSupport {

namespace {

// Workers are started as connections need them, up to a bound: an idle keep-alive connection holds its
// worker, so a fixed handful would let a few idle or slow clients stop everyone else.
class GrowingPool : public httplib::TaskQueue {
public:
    // A limit of 0 becomes 1, so enqueue can always start at least one worker.
    explicit GrowingPool(size_t limit) : m_limit(std::max<size_t>(1, limit)) {}

    void enqueue(std::function<void()> job) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // A thread is started only when the queued jobs outnumber the idle workers and the limit
        // allows it. For example, with 1 idle worker, 2 queued jobs and 2 of 4 threads, a third
        // thread starts. At the limit the job waits in the queue until a worker comes back.
        if (m_idle < m_jobs.size() && m_threads.size() < m_limit)
            m_threads.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
    }

    // A worker returns only once the queue is empty, so jobs queued before shutdown still run
    // before the joins complete.
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // m_idle counts the workers inside the wait, so enqueue can tell whether a waiting
            // worker can take the new job.
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stopping
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The lock is released while a job runs, because a job can serve a keep-alive
            // connection for a long time and enqueue must not wait on it.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

// One byte range of a body of `size` bytes, as [first, last]; nothing when it cannot be satisfied.
std::optional<std::pair<qint64, qint64>> satisfiable(const httplib::Range& range, qint64 size)
{
    // A negative first means a suffix range, where last is the count of bytes wanted from the end.
    const auto [first, last] = range;
    if (first < 0) { // the last `last` bytes
        if (last <= 0 || size == 0)
            return std::nullopt;
        // With size 1000, bytes=-200 gives [800, 999], and bytes=-2000 is clamped to [0, 999].
        return std::pair<qint64, qint64>(std::max<qint64>(0, size - last), size - 1);
    }
    if (first >= size || (last >= 0 && last < first))
        return std::nullopt;
    // A negative last means no end was given, so with size 1000, bytes=500- gives [500, 999].
    // bytes=500-5000 is clamped to [500, 999], and bytes=1000- is refused above.
    return std::pair<qint64, qint64>(first, last < 0 ? size - 1 : std::min<qint64>(last, size - 1));
}

// The detail goes into the JSON text as it is, without escaping, so callers pass plain words.
void refuse(httplib::Response& res, int status, const std::string& detail)
{
    res.status = status;
    res.set_header("Connection", "close"); // the rest of the body is never read
    res.set_content("{\"detail\":\"" + detail + "\"}", "application/json");
}

// httplib listens with a backlog of 5, so a burst of new connections loses SYNs and waits a second or more
// for the retry; listen() again on the bound socket raises the backlog.
class Listener : public httplib::Server {
public:
    // svr_sock_ is the socket that bind_to_port set up, so start() calls this between binding and
    // listen_after_bind.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

} // namespace

// The content type stays at Answer's default.
ScriptedServer::Answer ScriptedServer::Answer::json(const QByteArray& body, int status)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// The body is empty, so with code 204 send() sets no content at all.
ScriptedServer::Answer ScriptedServer::Answer::withStatus(int code)
{
    Answer a;
    a.status = code;
    a.contentType = QStringLiteral("text/plain");
    return a;
}

// The mutex guards every field below except server, thread and port. released wakes the answers
// held in handle().
struct ScriptedServer::Impl {
    Listener server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::map<QString, Handler> routes; // "METHOD path"
    Handler fallback;
    std::map<QString, StreamHandler> streaming; // by method
    Gate gate;
    std::optional<qint64> maxBodyBytes;
    QList<Request> log;
    bool logging = true;
    // A held request compares these counters against the values it read before waiting. A release
    // that came before the request arrived therefore never frees it, and one that comes while it
    // waits always does.
    std::map<QString, int> releaseGeneration; // per route; bumped by release()
    int releaseAllGeneration = 0;
    int held = 0;
    bool stopping = false;

    // The method is uppercased and the path kept exactly, so key("get", "/a") and key("GET", "/a")
    // both give "GET /a". The query takes no part, because toRequest splits it off.
    static QString key(const QString& method, const QString& path) { return method.toUpper() + u' ' + path; }

    static Request toRequest(const httplib::Request& req)
    {
        Request r;
        r.method = QString::fromStdString(req.method);
        const std::string& target = req.target;
        const auto q = target.find('?');
        // The path is everything before the first '?'. With no '?', the query stays a null
        // QString.
        r.path = QString::fromStdString(target.substr(0, q));
        r.query = q == std::string::npos ? QString() : QString::fromStdString(target.substr(q + 1));
        for (const auto& [name, value] : req.headers) {
            const QString n = QString::fromStdString(name).toLower();
            // httplib adds these itself; they were not sent by the client.
            if (n == u"remote_addr" || n == u"remote_port" || n == u"local_addr" || n == u"local_port")
                continue;
            r.headers.insert(n, QString::fromStdString(value));
        }
        return r;
    }

    httplib::Server::HandlerResponse checkGate(const httplib::Request& req, httplib::Response& res)
    {
        Gate check;
        {
            std::lock_guard lock(mutex);
            // The gate is copied under the lock and called outside it, so a slow gate does not
            // stall other requests or calls on the server.
            check = gate;
        }
        if (!check)
            return httplib::Server::HandlerResponse::Unhandled;
        const std::optional<Answer> refusal = check(toRequest(req));
        if (!refusal)
            return httplib::Server::HandlerResponse::Unhandled;
        // With the ranges cleared, send() never turns the refusal into a 206.
        const_cast<httplib::Request&>(req).ranges.clear(); // see send()
        res.set_header("Connection", "close");
        send(req, res, *refusal);
        return httplib::Server::HandlerResponse::Handled;
    }

    // A body that is read here whole, within the bound.
    void handleWithBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
    {
        Request r = toRequest(req);
        StreamHandler streamer;
        std::optional<qint64> bound;
        {
            std::lock_guard lock(mutex);
            bound = maxBodyBytes;
            // A streaming handler is used only when no exact route exists for this method and
            // path. It reads the body itself, and the byte bound is not applied to it.
            if (auto it = streaming.find(r.method.toUpper());
                it != streaming.end() && !routes.count(key(r.method, r.path)))
                streamer = it->second;
        }
        if (streamer) {
            // read captures reader by reference, so it is valid only while streamer runs.
            const BodyReader read = [&reader](const std::function<bool(const char*, size_t)>& sink) {
                return reader([&sink](const char* data, size_t size) { return sink(data, size); });
            };
            {
                std::lock_guard lock(mutex);
                if (logging)
                    log.append(r);
            }
            const_cast<httplib::Request&>(req).ranges.clear();
            send(req, res, streamer(r, read));
            return;
        }
        // A declared length over the bound is refused before any byte is read.
        if (bound && req.has_header("Content-Length") &&
            req.get_header_value<uint64_t>("Content-Length") > static_cast<uint64_t>(*bound))
            return refuse(res, 413, "The request body is too large.");
        bool tooLarge = false;
        const bool whole = reader([&](const char* data, size_t size) {
            // Chunked bodies are checked as they arrive: with a bound of 1000, chunks of 600 and
            // 600 stop the reader at the second chunk, and the answer is 413.
            if (bound && r.body.size() + static_cast<qint64>(size) > *bound) {
                tooLarge = true;
                return false;
            }
            r.body.append(data, static_cast<qsizetype>(size));
            return true;
        });
        // tooLarge is tested before whole, because stopping the reader also makes it return false.
        if (tooLarge)
            return refuse(res, 413, "The request body is too large.");
        if (!whole)
            return refuse(res, 400, "The request body could not be read.");
        handle(req, res, std::move(r));
    }

    void handle(const httplib::Request& req, httplib::Response& res, Request r)
    {
        // The request is logged before its handler runs. The handler is copied out under the lock
        // and called without it.
        Handler handler;
        const QString routeKey = key(r.method, r.path);
        {
            std::lock_guard lock(mutex);
            if (logging)
                log.append(r);
            auto it = routes.find(routeKey);
            handler = it != routes.end() ? it->second : fallback;
        }
        Answer answer = handler ? handler(r) : Answer::withStatus(404);

        // The delay and the hold both keep this worker and its connection busy; GrowingPool starts
        // other workers for other connections meanwhile.
        if (answer.delay.count() > 0)
            std::this_thread::sleep_for(answer.delay);
        if (answer.hold) {
            std::unique_lock lock(mutex);
            // operator[] adds a counter of 0 for a route that has never been released. Both
            // counters are read under the same lock the wait then takes, so no release can fall
            // between reading and waiting.
            const int routeGen = releaseGeneration[routeKey];
            const int allGen = releaseAllGeneration;
            // held lets heldCount() report how many requests are parked here.
            ++held;
            released.wait(lock, [&] {
                // stop() sets stopping, so held requests are freed and answered when the server
                // shuts down.
                return stopping || releaseGeneration[routeKey] != routeGen || releaseAllGeneration != allGen;
            });
            --held;
        }
        send(req, res, answer);
    }

    // Writes the answer; a Range request is answered here, and httplib's own range handling (which answers
    // ranges past the end and several ranges wrongly) is switched off by clearing the parsed ranges.
    void send(const httplib::Request& req, httplib::Response& res, const Answer& answer)
    {
        // The ranges are copied before being cleared, so only this function answers them. Only a
        // 200 answer with exactly one range is narrowed; several ranges get the whole body.
        const httplib::Ranges ranges = req.ranges;
        const_cast<httplib::Request&>(req).ranges.clear(); // the object is httplib's own, not a constant
        res.status = answer.status;
        for (auto it = answer.headers.begin(); it != answer.headers.end(); ++it)
            res.set_header(it.key().toStdString(), it.value().toStdString());
        const std::string type = answer.contentType.toStdString();
        if (!answer.file.isEmpty())
            return sendFile(res, answer, ranges);
        if (answer.dropMidBody) {
            auto body = std::make_shared<std::string>(answer.body.toStdString());
            // The provider announces the full length but writes only half: a 10-byte body sends 5
            // bytes. Its false on the next call ends the connection short of the length.
            res.set_content_provider(body->size(), type, [body](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(body->data(), body->size() / 2);
                    return true;
                }
                return false; // closes the connection before the rest is sent
            });
            return;
        }
        if (answer.body.isEmpty() && answer.status == 204)
            return;
        // For an empty body the pair is {0, -1}, and mid(0, 0) yields nothing. For a 100-byte body
        // and bytes=10-19, the part becomes [10, 19], and mid(10, 10) is sent with 206 and
        // Content-Range bytes 10-19/100.
        std::pair<qint64, qint64> part{0, answer.body.size() - 1};
        if (answer.status == 200 && ranges.size() == 1 && !answerRange(res, ranges.front(), answer.body.size(), &part))
            return;
        res.set_content(answer.body.mid(part.first, part.second - part.first + 1).toStdString(), type);
    }

    // Sets 206 and Content-Range, or 416 when the range is not satisfiable (false: nothing more to send).
    static bool answerRange(httplib::Response& res, const httplib::Range& range, qint64 size,
                            std::pair<qint64, qint64>* part)
    {
        const auto found = satisfiable(range, size);
        if (!found) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            // The answer's own Content-Type header is removed, so only the text/plain that
            // set_content gives remains on the empty 416.
            res.headers.erase("Content-Type");
            res.set_content("", "text/plain");
            return false;
        }
        *part = *found;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(found->first) + '-' + std::to_string(found->second) +
                                            '/' + std::to_string(size));
        return true;
    }

    // The file is read as it is sent, so a large video is never held whole. Several ranges get the whole file.
    static void sendFile(httplib::Response& res, const Answer& answer, const httplib::Ranges& ranges)
    {
        // The QFile is shared with the provider lambda, so it stays open for as long as the
        // provider is kept. If it cannot be opened, the answer is 404 with no body.
        auto file = std::make_shared<QFile>(answer.file);
        if (!file->open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        std::pair<qint64, qint64> part{0, file->size() - 1};
        if (answer.status == 200 && ranges.size() == 1 && !answerRange(res, ranges.front(), file->size(), &part))
            return;
        const qint64 first = part.first;
        res.set_content_provider(static_cast<size_t>(part.second - part.first + 1), answer.contentType.toStdString(),
                                 [file, first](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Each call seeks to first + offset and reads at most 256
                                     // KiB. For the range 1000-2999, the first call seeks to 1000
                                     // and reads 2000 bytes. An empty read ends the connection
                                     // when the file is shorter than announced.
                                     if (!file->seek(first + static_cast<qint64>(offset)))
                                         return false;
                                     const QByteArray chunk =
                                         file->read(static_cast<qint64>(std::min<size_t>(length, 1 << 18)));
                                     if (chunk.isEmpty())
                                         return false;
                                     sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
                                     return true;
                                 });
    }
};

// Every path matches ".*". For POST, PUT, PATCH and DELETE, both a plain handler and a
// content-reader handler are registered. GET and OPTIONS get only the plain one.
ScriptedServer::ScriptedServer() : d(std::make_unique<Impl>())
{
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        d->handle(req, res, Impl::toRequest(req));
    };
    // Bodies are never read by httplib itself: it would hold any length in memory.
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        d->handleWithBody(req, res, reader);
    };
    d->server.Get(".*", dispatch);
    d->server.Post(".*", dispatch);
    d->server.Post(".*", withBody);
    d->server.Put(".*", dispatch);
    d->server.Put(".*", withBody);
    d->server.Patch(".*", dispatch);
    d->server.Patch(".*", withBody);
    d->server.Delete(".*", dispatch);
    d->server.Delete(".*", withBody);
    d->server.Options(".*", dispatch);
    d->server.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return d->checkGate(req, res); });
    // setLimits can replace this count of 100 requests per connection.
    d->server.set_keep_alive_max_count(100);
    d->server.set_tcp_nodelay(true); // small answers otherwise wait for the peer's delayed ACK
}

ScriptedServer::~ScriptedServer()
{
    stop();
}

bool ScriptedServer::start(quint16 port)
{
    // Port 0 lets the system choose; bind_to_any_port returns the chosen port, or -1 on failure.
    if (port == 0)
        d->port = d->server.bind_to_any_port("127.0.0.1");
    else
        d->port = d->server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (d->port <= 0)
        return false;
    d->server.widenBacklog();
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // start() returns only once httplib is running, so a request made right after it is accepted.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ScriptedServer::stop()
{
    {
        std::lock_guard lock(d->mutex);
        // stopping is set and held answers are woken before server.stop(), so their workers can
        // finish and the join can complete. stopping is never reset, so a later hold returns at
        // once.
        d->stopping = true;
    }
    d->released.notify_all();
    // After the join the thread is no longer joinable, so a second stop(), such as the
    // destructor's, skips this block.
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

void ScriptedServer::setLimits(const Limits& limits)
{
    d->server.set_read_timeout(limits.readTimeout);
    d->server.set_write_timeout(limits.writeTimeout);
    d->server.set_keep_alive_timeout(limits.keepAliveTimeout.count());
    d->server.set_keep_alive_max_count(static_cast<size_t>(std::max(1, limits.requestsPerConnection)));
    // maxConnections bounds the pool's workers, and so the connections served at once.
    const auto workers = static_cast<size_t>(std::max(1, limits.maxConnections));
    // httplib calls this factory when it begins listening, so setLimits takes full effect only
    // before start().
    d->server.new_task_queue = [workers] { return new GrowingPool(workers); };
    std::lock_guard lock(d->mutex);
    d->maxBodyBytes = limits.maxBodyBytes;
}

void ScriptedServer::setGate(Gate gate)
{
    std::lock_guard lock(d->mutex);
    d->gate = std::move(gate);
}

void ScriptedServer::setStreamingFallback(const QString& method, StreamHandler handler)
{
    std::lock_guard lock(d->mutex);
    // Streaming handlers are looked up only in handleWithBody, so they serve only requests that
    // come through the content-reader handlers.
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
    // The answer is copied into the handler, so each matching request gets the same answer. A
    // later on() for the same method and path replaces it.
    on(method, path, [answer](const Request&) { return answer; });
}

void ScriptedServer::on(const QString& method, const QString& path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->routes[Impl::key(method, path)] = std::move(handler);
}

void ScriptedServer::serveFile(const QString& path, const QString& filePath, const QString& contentType)
{
    // The file is read whole at each request, so a change to it shows in the next answer; a file
    // that cannot be opened gives 404.
    on(QStringLiteral("GET"), path, [filePath, contentType](const Request&) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return Answer::withStatus(404);
        Answer a;
        a.body = file.readAll();
        a.contentType = contentType;
        a.headers.insert(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
        return a; // httplib answers a Range request with 206 and the requested part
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
        // Only requests already held on this route are freed; one held later waits for the next
        // release.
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

// With logging off, requests are still served but not recorded.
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

} // namespace TestSupport
