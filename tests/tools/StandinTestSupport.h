#pragma once

#include "DemoTelemetry.h"
#include "LibraryFolder.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "TestPaths.h"
#include "VideoFixtures.h"
#include "core/Json.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "media/TelemetryParser.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace StandinTest {

using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;

// An answer read without the client's status rule.
struct Raw {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline QCoro::Task<Raw> sendRaw(QNetworkAccessManager* manager, QNetworkRequest request, QByteArray verb,
                                QByteArray body)
{
    QNetworkReply* reply = manager->sendCustomRequest(request, verb, body);
    co_await reply;
    Raw raw{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), {}};
    for (const auto& [name, value] : reply->rawHeaderPairs())
        raw.headers.insert(name.toLower(), value);
    reply->deleteLater();
    co_return raw;
}

// One request on the client's manager, with its Authorization value; `headers` are set on top.
inline Raw raw(const APIClient& client, const QByteArray& verb, const QString& path, const QByteArray& body = {},
               const QMap<QByteArray, QByteArray>& headers = {})
{
    QNetworkRequest request = client.authorizedRequest(client.url(path));
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());
    return runTask(sendRaw(client.networkManager(), request, verb, body));
}

// Whether a call fails with APIError, and with which status (401 for unauthorized).
template <typename T> std::optional<int> apiFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const APIError& e) {
        return e.statusCode();
    }
    return std::nullopt;
}

// A flight.json of a short plausible flight at the place.
inline QByteArray flightRecord(const QString& place, double lat, double lon, double duration = 20)
{
    DemoTelemetry::Plan plan;
    plan.lat = lat;
    plan.lon = lon;
    plan.duration = duration;
    plan.radius = 60;
    plan.cruise = 40;
    FlightData data = TelemetryParser::buildFlightData(DemoTelemetry::fly(plan, 5), u"DJI Mini 4 Pro"_s, duration,
                                                       u"DJI_20240601101500_0001_D.MP4"_s, false);
    data.meta.place = place;
    data.meta.video = FlightVideo{1920, 1080, false};
    return data.encode();
}

// 30 KB of header fields, each within the bounds of a field, without the empty line that ends a head.
inline QByteArray unfinishedFields()
{
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(5000 - 16, 'p') + "\r\n";
    return out;
}

// A raw connection to the server, for what a well-behaved client never sends.
class Socket {
public:
    // From `from` when given (another loopback address: another client), else from 127.0.0.1; with a receive
    // buffer of `buffer` bytes when given, so that a reader that stops reading soon holds the sender up.
    explicit Socket(quint16 port, const char* from = nullptr, int buffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (buffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return m_connected; }
    bool send(const QByteArray& bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) > 0;
    }
    // What arrives within the time, up to the end of the headers and `body` more bytes.
    QByteArray answer(int body = 0, int milliseconds = 10'000)
    {
        QByteArray got;
        while (true) {
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end >= 0 && got.size() >= end + 4 + body)
                return got;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, milliseconds) <= 0)
                return got;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return got;
            got.append(buffer, n);
        }
    }
    // One whole answer on a kept-alive connection: its status and body (by its Content-Length); 0 when none came.
    std::pair<int, QByteArray> reply(int milliseconds = 10'000)
    {
        QByteArray got = m_unread;
        m_unread.clear();
        qsizetype end = -1;
        qsizetype length = 0;
        for (;;) {
            if (end < 0 && (end = got.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray& line : got.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
            }
            if (end >= 0 && got.size() >= end + 4 + length) {
                m_unread = got.mid(end + 4 + length);
                return {got.mid(9, 3).toInt(), got.mid(end + 4, length)};
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, milliseconds) <= 0)
                return {0, {}};
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {0, {}};
            got.append(buffer, n);
        }
    }
    // Sends `size` bytes of zeros as fast as the server takes them; how many it took before it stopped taking
    // them (closed, or took nothing for two seconds).
    qint64 pour(qint64 size)
    {
        const QByteArray chunk(64 << 10, '\0');
        qint64 sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(m_fd, chunk.constData(), size_t(std::min<qint64>(chunk.size(), size - sent)),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                continue;
            }
            pollfd p{m_fd, POLLOUT, 0};
            if ((n < 0 && errno != EAGAIN) || ::poll(&p, 1, 2000) <= 0 || (p.revents & (POLLERR | POLLHUP)))
                break;
        }
        return sent;
    }
    // Reads and drops what arrives until the server closes the connection (true) or the time is up (false).
    bool endsWithin(int milliseconds = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }
    // Reads and drops up to `size` bytes; how many came before the end of the connection or a quiet `milliseconds`.
    qint64 drain(qint64 size, int milliseconds = 10'000)
    {
        qint64 got = 0;
        char buffer[64 << 10];
        while (got < size) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, milliseconds) <= 0)
                break;
            const ssize_t n = ::recv(m_fd, buffer, size_t(std::min<qint64>(sizeof buffer, size - got)), 0);
            if (n <= 0)
                break;
            got += n;
        }
        return got;
    }
    // Whether the server has closed its side (read gives end of file), looked at without waiting.
    bool closedByServer()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_PEEK) == 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_unread; // of the next answer
};

// The stand-in library server's program, as a process of its own.
inline QString program()
{
    return TestSupport::buildDir() + u"/bin/standin-library"_s;
}

// A field of /proc/<pid>/status in bytes ("VmHWM:" peak resident, "VmRSS:" resident); -1 when unreadable.
inline qint64 statusBytes(qint64 pid, const QByteArray& field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The program on a folder with a token from the environment; `start()` waits for its first line.
struct Program {
    QProcess process;
    QString base;

    // `reuseFreed`: in the AddressSanitizer build, freed memory is used again at once instead of being kept back to
    // catch late uses, so that the resident size is what the server holds, as it is in other builds.
    explicit Program(const QStringList& arguments, bool reuseFreed = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"T0k"_s);
        if (reuseFreed)
            environment.insert(u"ASAN_OPTIONS"_s, environment.value(u"ASAN_OPTIONS"_s) + u":quarantine_size_mb=0"_s);
        process.setProcessEnvironment(environment);
        process.start(program(), arguments);
    }
    ~Program()
    {
        process.kill();
        process.waitForFinished(10'000);
    }

    bool listening(int milliseconds = 120'000)
    {
        QByteArray line;
        while (!line.endsWith('\n') && process.waitForReadyRead(milliseconds))
            line += process.readLine();
        if (!line.startsWith("listening on http://127.0.0.1:"))
            return false;
        base = QString::fromUtf8(line.mid(13).trimmed());
        return true;
    }
};

// A stand-in library in a temporary folder, run in-process behind a scripted server.
class StandinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_options.renderPace = std::chrono::milliseconds(300);
        start();
    }

    void start()
    {
        library = std::make_unique<StandinLibrary>(root(), m_options);
        server = std::make_unique<ScriptedServer>();
        library->serveOn(*server);
        ASSERT_TRUE(server->start());
    }

    // Stops the server and the library and starts both again on the same folder.
    void restart(std::optional<StandinLibrary::Options> options = std::nullopt)
    {
        server.reset();
        library.reset();
        if (options)
            m_options = *options;
        start();
    }

    std::shared_ptr<const APIClient> client() const
    {
        return APIClient::make(server->baseUrl(), library->authorization());
    }

    QString root() const { return m_dir.filePath(u"library"_s); }
    QString scratch() const { return m_dir.path(); }

    // A committed flight put straight into the folder; the upload tests go through the protocol instead.
    void addFlight(const QString& id, const QString& place = u"Bled, Slovenia"_s, bool withProxy = false)
    {
        const QString dir = root() + u"/flights/"_s + id;
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(LibraryFolder::writeFile(dir + u"/flight.json"_s, flightRecord(place, 46.36, 14.09)));
        if (withProxy) {
            TestSupport::VideoSpec spec;
            spec.duration = 20;
            spec.rate = 10;
            ASSERT_FALSE(TestSupport::makeVideo(dir, u"proxy.mp4"_s, spec).isEmpty());
        }
    }

    StandinLibrary::Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<StandinLibrary> library;
    std::unique_ptr<ScriptedServer> server;
};

} // namespace StandinTest
