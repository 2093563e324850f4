// The stand-in library server while anonymous clients churn connections (connect, send half a request head,
// close, again at once): how many authenticated GETs of the library one client gets answered, one every 100 ms
// on a fresh connection, and the slowest of them; beside nginx serving the same answer as a file, in the same
// run, in turns. Also prints the churned connections of each turn and the most descriptors the stand-in held.
//
// Then slow readers: N connections without credentials that ask for a share video, or send a pipeline of account
// pages, and never read (each one the server closes is opened again at once), while the pilot's GET /api/me is
// timed as above; beside nginx serving the same files.
//
// Then unfinished heads: N connections that each send 30 KB of a request head and stop, opened as fast as they are
// taken, while the pilot's GET is timed as above; the stand-in's resident size before and at its largest; beside
// nginx. Then slow heads: N connections that each send 1 KB of a head and then a byte every 0.5 s, each one the
// server closes opened again at once, while the pilot's GET is timed as above (the goal: none of them fails); beside
// nginx. And the sign-in lines: the pilot asks from 127.0.0.1 every 10 s while sign-in requests are sent as fast as
// they are answered from 127.0.0.2, then from 127.0.0.1 itself, then while ten other addresses each ask once every 5 s;
// how long each of the pilot's requests took to show on the server's console (the goal: within 5 s).
//
//   StandinChurn [--server PATH] [--churners N] [--seconds S] [--rounds R] [--readers N] [--reader-seconds S]
//                [--heads N] [--heads-seconds S] [--slow-heads N] [--slow-heads-seconds S] [--signin-seconds S]
//
// The server is started from PATH (by default bin/standin-library of this build) on a fresh library; nginx is
// started on loopback when it is installed, and skipped otherwise.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Connect, half a head, close, until the end; counts the connections made.
void churn(int port, const std::atomic<bool>& stop, std::atomic<qint64>& made)
{
    static const char half[] = "GET /api/flights HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthoriza";
    while (!stop) {
        const int fd = connectTo(port);
        if (fd < 0)
            continue;
        [[maybe_unused]] const auto sent = ::send(fd, half, sizeof half - 1, MSG_NOSIGNAL);
        ::close(fd);
        ++made;
    }
}

// One GET on a fresh connection: true when a whole 200 answer that holds `expected` came within 30 s.
bool get(int port, const QByteArray& path = "/api/flights", const QByteArray& expected = "\"ids\"")
{
    const int fd = connectTo(port);
    if (fd < 0)
        return false;
    const QByteArray request = "GET " + path +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer churn\r\n"
                               "Connection: close\r\n\r\n";
    bool ok = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    QByteArray answer;
    char buffer[4096];
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30'000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return ok && answer.startsWith("HTTP/1.1 200") && answer.contains(expected);
}

int openDescriptors(qint64 pid)
{
    return int(
        QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// The resident size of a process, in bytes; -1 when unreadable.
qint64 residentOf(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

struct Turn {
    int answered = 0;
    int failed = 0;
    double worst = 0;
    qint64 churned = 0;
    int mostDescriptors = 0;
};

Turn measure(int port, int churners, int seconds, qint64 pid)
{
    Turn turn;
    std::atomic<bool> stop{false};
    std::atomic<qint64> made{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < churners; ++i)
        threads.emplace_back(churn, port, std::cref(stop), std::ref(made));
    std::thread watcher;
    if (pid > 0) {
        watcher = std::thread([&] {
            while (!stop) {
                turn.mostDescriptors = std::max(turn.mostDescriptors, openDescriptors(pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the churn under way
    const qint64 before = made;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto started = Clock::now();
        const bool ok = get(port);
        turn.worst = std::max(turn.worst, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        (ok ? turn.answered : turn.failed)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    turn.churned = made - before;
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    if (watcher.joinable())
        watcher.join();
    return turn;
}

// A reader that asks and never reads, with a small receive buffer so that the server soon has to wait for it: every
// other one asks for the share video, the others send a pipeline of account pages. -1 when it could not connect.
int openReader(int port, int index)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int buffer = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); // what the server does not take yet is dropped
    static const QByteArray video = "GET /s/s1/video.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    static const QByteArray pages = [] {
        QByteArray all;
        for (int i = 0; i < 2000; ++i)
            all += "GET /settings.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        return all;
    }();
    const QByteArray& request = index % 2 ? pages : video;
    [[maybe_unused]] const auto sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    return fd;
}

struct ReaderTurn {
    Turn pilot;
    int held = 0; // readers open when the turn ended
    qint64 reopened = 0;
};

// `readers` slow readers, each opened again as soon as the server closes it, while the pilot's GET /api/me is sent
// every 100 ms on a fresh connection.
ReaderTurn measureReaders(int port, int readers, int seconds)
{
    ReaderTurn turn;
    std::vector<int> fds(size_t(readers), -1);
    for (int i = 0; i < readers; ++i)
        fds[size_t(i)] = openReader(port, i);
    std::atomic<bool> stop{false};
    std::atomic<qint64> reopened{0};
    std::thread keeper([&] {
        std::vector<pollfd> watched(fds.size());
        while (!stop) {
            for (size_t i = 0; i < fds.size(); ++i)
                watched[i] = {fds[i], POLLRDHUP, 0};
            if (::poll(watched.data(), watched.size(), 100) <= 0)
                continue;
            for (size_t i = 0; i < fds.size() && !stop; ++i) {
                if (fds[i] >= 0 && !(watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    continue;
                if (fds[i] >= 0)
                    ::close(fds[i]);
                fds[i] = openReader(port, int(i));
                ++reopened;
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the readers asked and are waited for
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto started = Clock::now();
        const bool ok = get(port, "/api/me", "\"email\"");
        turn.pilot.worst =
            std::max(turn.pilot.worst, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        (ok ? turn.pilot.answered : turn.pilot.failed)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    keeper.join();
    turn.reopened = reopened;
    for (const int fd : fds) {
        turn.held += fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    return turn;
}

struct HeadsTurn {
    Turn pilot;
    int opened = 0;
    qint64 residentBefore = 0;
    qint64 residentMost = 0;
};

// `heads` connections that each send 30 KB of a head and stop, while the pilot's GET is sent every 100 ms on a fresh
// connection; `pid` (0: none) is watched for its resident size.
HeadsTurn measureHeads(int port, int heads, int seconds, qint64 pid)
{
    HeadsTurn turn;
    turn.residentBefore = turn.residentMost = pid > 0 ? residentOf(pid) : 0;
    static const QByteArray partial = [] {
        QByteArray head = "GET /api/flights HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < 6; ++i) // fields within the bounds of one, without the empty line that ends a head
            head += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(5000 - 16, 'p') + "\r\n";
        return head;
    }();
    std::atomic<bool> stop{false};
    std::vector<int> fds;
    std::thread opener([&] {
        for (int i = 0; i < heads && !stop; ++i) {
            const int fd = connectTo(port);
            if (fd < 0)
                continue;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            [[maybe_unused]] const auto sent = ::send(fd, partial.constData(), size_t(partial.size()), MSG_NOSIGNAL);
            fds.push_back(fd);
        }
    });
    std::thread watcher([&] {
        while (pid > 0 && !stop) {
            turn.residentMost = std::max(turn.residentMost, residentOf(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto started = Clock::now();
        const bool ok = get(port);
        turn.pilot.worst =
            std::max(turn.pilot.worst, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        (ok ? turn.pilot.answered : turn.pilot.failed)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    opener.join();
    watcher.join();
    turn.opened = int(fds.size());
    for (const int fd : fds)
        ::close(fd);
    return turn;
}

// `heads` connections that each send 1 KB of a head and then a byte every 0.5 s, each one the server closes opened
// again at once, while the pilot's GET is sent every 100 ms on a fresh connection.
HeadsTurn measureSlowHeads(int port, int heads, int seconds)
{
    HeadsTurn turn;
    static const QByteArray start =
        "GET /api/flights HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(1000, 'p');
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread flood([&] {
        std::vector<int> fds;
        const auto open = [&] {
            const int fd = connectTo(port);
            if (fd < 0)
                return -1;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            [[maybe_unused]] const auto sent = ::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL);
            ++opened;
            return fd;
        };
        for (auto tick = Clock::now(); !stop; tick += std::chrono::milliseconds(500)) {
            // Opened as fast as they are taken, up to the number; then a byte for each, every half second.
            while (!stop && int(fds.size()) < heads && Clock::now() < tick + std::chrono::milliseconds(500))
                if (const int fd = open(); fd >= 0)
                    fds.push_back(fd);
            for (int& fd : fds) {
                char byte = 0;
                const bool closed = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ||
                                    ::send(fd, "p", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
                if (closed) {
                    ::close(fd);
                    fd = open();
                }
            }
            std::erase(fds, -1);
            std::this_thread::sleep_until(tick + std::chrono::milliseconds(500));
        }
        for (const int fd : fds)
            ::close(fd);
    });
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto started = Clock::now();
        const bool ok = get(port);
        turn.pilot.worst =
            std::max(turn.pilot.worst, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        (ok ? turn.pilot.answered : turn.pilot.failed)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    flood.join();
    turn.opened = opened;
    return turn;
}

int connectFrom(const char* from, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

QByteArray signInRequest(const QByteArray& email)
{
    const QByteArray body = R"({"email":")" + email + R"(","name":"bench"})";
    return "POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Reads one whole answer (by its Content-Length) from a kept-alive connection; false when none came.
bool readAnswer(int fd)
{
    QByteArray got;
    char buffer[4096];
    for (;;) {
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end >= 0) {
            const qsizetype at = got.toLower().indexOf("content-length:");
            const qsizetype length =
                at >= 0 ? got.mid(at + 15, got.indexOf('\r', at) - at - 15).trimmed().toLongLong() : 0;
            if (got.size() >= end + 4 + length)
                return got.startsWith("HTTP/1.1 200");
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10'000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        got.append(buffer, n);
    }
}

struct SignInTurn {
    qint64 others = 0; // requests of the others answered
    int asked = 0;
    std::vector<double> shownAfter; // seconds, of the pilot's requests that were shown
};

// Who else asks for sign-ins while the pilot does.
enum class Others { floodFromAnother, floodFromOwn, tenQuiet };

// The pilot asks from 127.0.0.1 every 10 s for `seconds` while the others ask; the console is the server's standard
// error, written to `console`.
SignInTurn measureSignIn(int port, int seconds, const QString& console, Others others, int round)
{
    SignInTurn turn;
    std::atomic<bool> stop{false};
    std::atomic<qint64> answered{0};
    std::vector<std::thread> threads;
    if (others == Others::tenQuiet) {
        // Ten addresses, each asking once every 5 s, spread over the 5 s.
        threads.emplace_back([&] {
            const auto started = Clock::now();
            for (int i = 0; !stop; ++i) {
                std::this_thread::sleep_until(started + std::chrono::milliseconds(500) * i);
                const QByteArray from = "127.0.0." + QByteArray::number(11 + i % 10);
                const int fd = connectFrom(from.constData(), port);
                if (fd < 0)
                    continue;
                const QByteArray request = signInRequest("quiet" + QByteArray::number(i % 10) + "@example.com");
                if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size() &&
                    readAnswer(fd))
                    ++answered;
                ::close(fd);
            }
        });
    } else {
        const char* from = others == Others::floodFromOwn ? "127.0.0.1" : "127.0.0.2";
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t, from] {
                for (int fd = -1; !stop;) {
                    if (fd < 0 && (fd = connectFrom(from, port)) < 0)
                        continue;
                    const QByteArray request = signInRequest("flood" + QByteArray::number(t) + "@example.com");
                    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size() ||
                        !readAnswer(fd)) {
                        ::close(fd);
                        fd = -1;
                        continue;
                    }
                    ++answered;
                }
            });
    }
    std::vector<Clock::time_point> asked;
    std::vector<std::optional<Clock::time_point>> shown;
    QFile lines(console);
    [[maybe_unused]] const bool opened = lines.open(QIODevice::ReadOnly);
    lines.seek(lines.size());
    QByteArray text;
    // The pilot's addresses differ from turn to turn, so that a late line of an earlier turn is never taken for one of
    // this.
    const auto pilotOf = [round](size_t i) {
        return "pilot" + QByteArray::number(round) + "-" + QByteArray::number(qulonglong(i)) + "@example.com";
    };
    const auto look = [&] {
        text += lines.readAll();
        for (size_t i = 0; i < asked.size(); ++i)
            if (!shown[i] && text.contains(pilotOf(i)))
                shown[i] = Clock::now();
    };
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The others under way, and have asked for a while.
    for (const auto ready = Clock::now() + std::chrono::seconds(others == Others::tenQuiet ? 12 : 1);
         Clock::now() < ready;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (Clock::now() < end) {
        const int fd = connectFrom("127.0.0.1", port);
        const QByteArray request = signInRequest(pilotOf(asked.size()));
        asked.push_back(Clock::now());
        shown.emplace_back();
        if (fd >= 0) {
            [[maybe_unused]] const auto sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            readAnswer(fd);
            ::close(fd);
        }
        for (const auto next = asked.back() + std::chrono::seconds(10); Clock::now() < next;) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    // What was asked last may show a little later.
    for (const auto late = Clock::now() + std::chrono::seconds(6); Clock::now() < late;) {
        look();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    turn.others = answered;
    turn.asked = int(asked.size());
    for (size_t i = 0; i < asked.size(); ++i)
        if (shown[i])
            turn.shownAfter.push_back(std::chrono::duration<double>(*shown[i] - asked[i]).count());
    return turn;
}

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QString server = option(u"--server"_s, QCoreApplication::applicationDirPath() + u"/../bin/standin-library"_s);
    const int churners = option(u"--churners"_s, u"8"_s).toInt();
    const int seconds = option(u"--seconds"_s, u"10"_s).toInt();
    const int rounds = option(u"--rounds"_s, u"2"_s).toInt();
    const int readers = option(u"--readers"_s, u"1100"_s).toInt();
    const int readerSeconds = option(u"--reader-seconds"_s, u"20"_s).toInt();
    const int heads = option(u"--heads"_s, u"9000"_s).toInt();
    const int headsSeconds = option(u"--heads-seconds"_s, u"60"_s).toInt();
    const int slowHeads = option(u"--slow-heads"_s, u"9000"_s).toInt();
    const int slowHeadsSeconds = option(u"--slow-heads-seconds"_s, u"60"_s).toInt();
    const int signInSeconds = option(u"--signin-seconds"_s, u"60"_s).toInt();
    // The readers each hold a descriptor here.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    QTemporaryDir dir;
    const QString root = dir.filePath(u"library"_s);
    // A shared story video that no reader ever takes whole, for the stand-in and for nginx.
    const QByteArray video(32 << 20, 'v');
    const QString site = dir.filePath(u"site"_s);
    for (const QString& path : {root + u"/renders/r1.mp4"_s, site + u"/s/s1/video.mp4"_s}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(video) != video.size()) {
            std::fprintf(stderr, "%s could not be written\n", qPrintable(path));
            return 1;
        }
    }
    QFile state(root + u"/state.json"_s);
    if (state.open(QIODevice::WriteOnly))
        state.write(R"({"shares":[{"token":"s1","projectId":"p1","renderId":"r1","title":"Share"}]})");
    state.close();
    QProcess standin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"churn"_s);
    standin.setProcessEnvironment(environment);
    // The console, where sign-in requests show.
    const QString console = dir.filePath(u"console"_s);
    standin.setStandardErrorFile(console);
    standin.start(server, {u"--root"_s, root});
    QByteArray line;
    while (!line.endsWith('\n') && standin.waitForReadyRead(30'000))
        line += standin.readLine();
    if (!line.startsWith("listening on http://127.0.0.1:")) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(server));
        return 1;
    }
    const int standinPort = line.trimmed().split(':').last().toInt();

    // nginx serves the stand-in's own answers as files at the same paths.
    QDir().mkpath(site + u"/api"_s);
    const auto save = [&](const QByteArray& path, const QString& file) {
        const int fd = connectTo(standinPort);
        const QByteArray request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer churn\r\nConnection: close\r\n\r\n";
        QByteArray answer;
        if (fd >= 0 && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, n);
        }
        if (fd >= 0)
            ::close(fd);
        QFile out(site + file);
        return answer.startsWith("HTTP/1.1 200") && out.open(QIODevice::WriteOnly) &&
               out.write(answer.mid(answer.indexOf("\r\n\r\n") + 4)) > 0;
    };
    if (!save("/api/flights", u"/api/flights"_s) || !save("/api/me", u"/api/me"_s) ||
        !save("/settings.html", u"/settings.html"_s)) {
        std::fprintf(stderr, "the stand-in's answers could not be saved for nginx\n");
        return 1;
    }
    const QString scratch = dir.filePath(u"nginx"_s);
    QDir().mkpath(scratch);
    const int nginxPort = freePort();
    QFile conf(scratch + u"/nginx.conf"_s);
    if (conf.open(QIODevice::WriteOnly))
        conf.write(u"%1daemon off;\nworker_processes auto;\nworker_rlimit_nofile 20000;\npid %2/nginx.pid;\n"
                   u"error_log %2/error.log;\nevents { worker_connections 8000; }\n"
                   u"http { access_log off; client_body_temp_path %2;\n"
                   u"  server { listen 127.0.0.1:%3; root %4; location / { } } }\n"_s
                       .arg(::geteuid() == 0 ? u"user root;\n"_s : QString(), scratch)
                       .arg(nginxPort)
                       .arg(site)
                       .toUtf8());
    conf.close();
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx.start(u"nginx"_s, {u"-p"_s, scratch, u"-c"_s, conf.fileName()});
    bool nginxUp = nginx.waitForStarted(5000);
    for (int i = 0; nginxUp && i < 100 && !get(nginxPort); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    nginxUp = nginxUp && get(nginxPort);

    std::printf("%d churners, turns of %d s, one authenticated GET every 100 ms on a fresh connection\n", churners,
                seconds);
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < (nginxUp ? 2 : 1); ++side) {
            const bool isNginx = side == 1;
            const Turn quiet = measure(isNginx ? nginxPort : standinPort, 0, seconds, 0);
            const Turn busy =
                measure(isNginx ? nginxPort : standinPort, churners, seconds, isNginx ? 0 : standin.processId());
            std::printf("%-8s quiet: %3d GETs (%d failed), worst %6.0f ms | churn: %3d GETs (%d failed), worst %6.0f "
                        "ms, %7lld connections churned",
                        isNginx ? "nginx" : "stand-in", quiet.answered, quiet.failed, quiet.worst, busy.answered,
                        busy.failed, busy.worst, static_cast<long long>(busy.churned));
            if (!isNginx)
                std::printf(", at most %d descriptors", busy.mostDescriptors);
            std::printf("\n");
            if (readers > 0) {
                const ReaderTurn slow = measureReaders(isNginx ? nginxPort : standinPort, readers, readerSeconds);
                std::printf("%-8s %d slow readers (%d open at the end, %lld opened again): %3d GETs of /api/me (%d "
                            "failed), worst %6.0f ms\n",
                            isNginx ? "nginx" : "stand-in", readers, slow.held, static_cast<long long>(slow.reopened),
                            slow.pilot.answered, slow.pilot.failed, slow.pilot.worst);
            }
            std::fflush(stdout);
        }
    }
    if (heads > 0) {
        for (int side = 0; side < (nginxUp ? 2 : 1); ++side) {
            const bool isNginx = side == 1;
            const HeadsTurn turn =
                measureHeads(isNginx ? nginxPort : standinPort, heads, headsSeconds, isNginx ? 0 : standin.processId());
            std::printf("%-8s %d unfinished heads of 30 KB (%d opened): %3d GETs (%d failed), worst %6.0f ms",
                        isNginx ? "nginx" : "stand-in", heads, turn.opened, turn.pilot.answered, turn.pilot.failed,
                        turn.pilot.worst);
            if (!isNginx)
                std::printf(", resident %lld MB before, %lld MB at most",
                            static_cast<long long>(turn.residentBefore / 1'000'000),
                            static_cast<long long>(turn.residentMost / 1'000'000));
            std::printf("\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(12)); // the heads' time is up
        }
    }
    if (slowHeads > 0) {
        for (int side = 0; side < (nginxUp ? 2 : 1); ++side) {
            const bool isNginx = side == 1;
            const HeadsTurn turn = measureSlowHeads(isNginx ? nginxPort : standinPort, slowHeads, slowHeadsSeconds);
            std::printf("%-8s %d slow heads (1 KB, then a byte every 0.5 s; %d opened): %3d GETs (%d failed), worst "
                        "%6.0f ms\n",
                        isNginx ? "nginx" : "stand-in", slowHeads, turn.opened, turn.pilot.answered, turn.pilot.failed,
                        turn.pilot.worst);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(12)); // the heads' time is up
        }
    }
    if (signInSeconds > 0) {
        const std::pair<Others, const char*> kinds[] = {
            {Others::floodFromAnother, "a flood from 127.0.0.2"},
            {Others::floodFromOwn, "a flood from the pilot's own 127.0.0.1"},
            {Others::tenQuiet, "ten addresses asking once every 5 s"},
        };
        for (int round = 0; round < 3; ++round) {
            const auto& [kind, what] = kinds[round];
            SignInTurn turn = measureSignIn(standinPort, signInSeconds, console, kind, round);
            std::sort(turn.shownAfter.begin(), turn.shownAfter.end());
            std::printf("stand-in sign-in lines under %s (%lld of their requests answered in %d s): %zu of the "
                        "pilot's %d shown",
                        what, static_cast<long long>(turn.others), signInSeconds, turn.shownAfter.size(), turn.asked);
            if (!turn.shownAfter.empty())
                std::printf(", after %.1f s (median) and %.1f s at most", turn.shownAfter[turn.shownAfter.size() / 2],
                            turn.shownAfter.back());
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    if (!nginxUp)
        std::printf("nginx could not be started: no reference\n");
    nginx.terminate();
    nginx.waitForFinished(10'000);
    standin.terminate();
    standin.waitForFinished(10'000);
    return 0;
}
