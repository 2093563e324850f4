#include "ScriptedServer.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

namespace ScriptedHttp {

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
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::map<QString, Handler> routes; // "METHOD path"
    Handler fallback;
    QList<Request> log;
    bool logging = true;
    std::map<QString, int> releaseGeneration; // per route; bumped by release()
    int releaseAllGeneration = 0;
    int held = 0;
    bool stopping = false;

    static QString key(const QString& method, const QString& path) { return method.toUpper() + u' ' + path; }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        Request r;
        r.method = QString::fromStdString(req.method);
        const std::string& target = req.target;
        const auto q = target.find('?');
        r.path = QString::fromStdString(target.substr(0, q));
        r.query = q == std::string::npos ? QString() : QString::fromStdString(target.substr(q + 1));
        for (const auto& [name, value] : req.headers) {
            const QString n = QString::fromStdString(name).toLower();
            // httplib adds these itself; they were not sent by the client.
            if (n == u"remote_addr" || n == u"remote_port" || n == u"local_addr" || n == u"local_port")
                continue;
            r.headers.insert(n, QString::fromStdString(value));
        }
        r.body = QByteArray::fromStdString(req.body);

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

        if (answer.delay.count() > 0)
            std::this_thread::sleep_for(answer.delay);
        if (answer.hold) {
            std::unique_lock lock(mutex);
            const int routeGen = releaseGeneration[routeKey];
            const int allGen = releaseAllGeneration;
            ++held;
            released.wait(lock, [&] {
                return stopping || releaseGeneration[routeKey] != routeGen || releaseAllGeneration != allGen;
            });
            --held;
        }

        res.status = answer.status;
        // httplib cuts the body to a requested range itself but leaves the status as set.
        if (answer.status == 200 && !req.ranges.empty() && !answer.dropMidBody)
            res.status = 206;
        for (auto it = answer.headers.begin(); it != answer.headers.end(); ++it)
            res.set_header(it.key().toStdString(), it.value().toStdString());
        const std::string type = answer.contentType.toStdString();
        if (!answer.file.isEmpty()) {
            auto file = std::make_shared<QFile>(answer.file);
            if (!file->open(QIODevice::ReadOnly)) {
                res.status = 404;
                return;
            }
            // httplib asks only for the requested range, so a large video is never read whole.
            res.set_content_provider(
                static_cast<size_t>(file->size()), type, [file](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (!file->seek(static_cast<qint64>(offset)))
                        return false;
                    const QByteArray chunk = file->read(static_cast<qint64>(std::min<size_t>(length, 1 << 18)));
                    if (chunk.isEmpty())
                        return false;
                    sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
                    return true;
                });
        } else if (answer.dropMidBody) {
            auto body = std::make_shared<std::string>(answer.body.toStdString());
            res.set_content_provider(body->size(), type, [body](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(body->data(), body->size() / 2);
                    return true;
                }
                return false; // closes the connection before the rest is sent
            });
        } else if (!answer.body.isEmpty() || answer.status != 204) {
            res.set_content(answer.body.toStdString(), type);
        }
    }
};

ScriptedServer::ScriptedServer() : d(std::make_unique<Impl>())
{
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server.Get(".*", dispatch);
    d->server.Post(".*", dispatch);
    d->server.Put(".*", dispatch);
    d->server.Patch(".*", dispatch);
    d->server.Delete(".*", dispatch);
    d->server.Options(".*", dispatch);
    d->server.set_keep_alive_max_count(100);
    d->server.set_tcp_nodelay(true); // small answers otherwise wait for the peer's delayed ACK
}

ScriptedServer::~ScriptedServer()
{
    stop();
}

bool ScriptedServer::start(quint16 port)
{
    if (port == 0)
        d->port = d->server.bind_to_any_port("127.0.0.1");
    else
        d->port = d->server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (d->port <= 0)
        return false;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ScriptedServer::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->released.notify_all();
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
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
