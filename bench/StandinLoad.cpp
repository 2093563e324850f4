// The stand-in library server under the load of many applications' clients: 200 keep-alive connections,
// each sending a mix of manifest reads, 256 KB Range reads of a proxy, clip saves and story edits for a
// minute, all to 127.0.0.1. Prints the answer times (p50, p99) and how many clients got answers, and the wait
// of a change that needs the library to itself (hiding or showing a flight, once a second; 0: never) amid it.
//
// Then, as the reference, the same clients read only the index, and only 256 KB ranges, from the stand-in and
// from nginx serving the same folder with the index saved as a file, in turns of R seconds; prints the answers a
// second of each and the stand-in's share of nginx's (skipped when nginx is not installed, or R is 0).
//
// Then the memory of index bursts: on a library of 302 flights with 100 clips each, N clients at once each read the
// index answers (manifest.json, api/clips of about 3 MB, api/flights) twice; the resident size before, after a burst,
// after I seconds without requests, and after a second burst; beside nginx serving the same answers as files (its
// processes' resident sizes summed). Skipped when I is 0.
//
//   StandinLoad [--server PATH] [--clients N] [--seconds S] [--pause-ms P] [--hide-every-ms H] [--reference-seconds R]
//               [--idle-seconds I]
//
// The server is started from PATH (by default bin/standin-library of this build) on a fresh library.
#include "DemoTelemetry.h"
#include "LibraryFolder.h"
#include "media/TelemetryParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int flightCount = 8;
constexpr int storyCount = 20;
constexpr qint64 proxyBytes = 16 << 20;
constexpr qint64 rangeBytes = 256 << 10;

QString flightName(int i)
{
    return u"20240601_10%1_0001"_s.arg(i, 4, 10, QChar(u'0'));
}

bool makeLibrary(const QString& root)
{
    QByteArray proxy(proxyBytes, '\0');
    for (qsizetype i = 0; i < proxy.size(); i += 4096)
        proxy[i] = char(i / 4096);
    for (int i = 0; i < flightCount; ++i) {
        DemoTelemetry::Plan plan;
        plan.lat = 46.36 + i * 0.01;
        plan.lon = 14.09;
        plan.duration = 120;
        FlightData data = TelemetryParser::buildFlightData(DemoTelemetry::fly(plan, 5), u"Drone"_s, 120,
                                                           u"DJI_20240601101500_0001_D.MP4"_s, false);
        data.meta.place = u"Place %1"_s.arg(i);
        const QString dir = root + u"/flights/"_s + flightName(i);
        if (!QDir().mkpath(dir) || !LibraryFolder::writeFile(dir + u"/flight.json"_s, data.encode()) ||
            !LibraryFolder::writeFile(dir + u"/proxy.mp4"_s, proxy))
            return false;
    }
    return true;
}

const char* const kindNames[] = {"manifest reads", "256 KB Range reads", "clip saves", "story edits"};

struct Client {
    std::vector<double> millis;
    std::vector<double> byKind[4];
    int failures = 0;
};

int kindOf(int draw)
{
    return draw < 4 ? 0 : draw < 7 ? 1 : draw < 9 ? 2 : 3;
}

// One client's keep-alive connection, sending the mix until the end.
void run(int port, int index, Clock::time_point end, std::chrono::milliseconds pause, const QStringList& stories,
         Client* out)
{
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_read_timeout(std::chrono::seconds(30));
    http.set_connection_timeout(std::chrono::seconds(30));
    const httplib::Headers auth{{"Authorization", "Bearer load"}};
    QRandomGenerator random(quint32(index + 1));
    for (int n = 0; Clock::now() < end; ++n) {
        const int kind = int(random.bounded(10));
        const std::string flight = flightName(int(random.bounded(flightCount))).toStdString();
        const auto started = Clock::now();
        const auto send = [&]() -> httplib::Result {
            if (kind < 4) {
                return http.Get("/manifest.json", auth);
            } else if (kind < 7) {
                const qint64 first = qint64(random.bounded(int((proxyBytes - rangeBytes) / 4096))) * 4096;
                httplib::Headers headers = auth;
                headers.emplace("Range",
                                "bytes=" + std::to_string(first) + '-' + std::to_string(first + rangeBytes - 1));
                return http.Get(("/flights/" + flight + "/proxy.mp4").c_str(), headers);
            } else if (kind < 9) {
                const QJsonObject clip{{"id"_L1, u"c%1"_s.arg(index)},
                                       {"in"_L1, n % 50},
                                       {"out"_L1, n % 50 + 4},
                                       {"label"_L1, u"client %1"_s.arg(index)}};
                const QByteArray body = QJsonDocument(QJsonObject{{"clips"_L1, QJsonArray{clip}}}).toJson();
                return http.Post(("/api/clips/" + flight).c_str(), auth, body.toStdString(), "application/json");
            } else {
                const QJsonObject item{{"flightId"_L1, QString::fromStdString(flight)},
                                       {"in"_L1, 1},
                                       {"out"_L1, 5},
                                       {"label"_L1, u"edit %1"_s.arg(n)}};
                const QByteArray body =
                    QJsonDocument(QJsonObject{{"title"_L1, u"Story %1"_s.arg(index)}, {"items"_L1, QJsonArray{item}}})
                        .toJson();
                const std::string path = "/api/projects/" + stories.at(index % stories.size()).toStdString();
                return http.Post(path.c_str(), auth, body.toStdString(), "application/json");
            }
        };
        const httplib::Result result = send();
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        const bool ok = result && (result->status == 200 || result->status == 206) &&
                        (kind < 4 || kind >= 7 || qint64(result->body.size()) == rangeBytes);
        if (ok) {
            out->millis.push_back(took);
            out->byKind[kindOf(kind)].push_back(took);
        } else {
            ++out->failures;
            if (qEnvironmentVariableIsSet("LOAD_DEBUG"))
                std::fprintf(stderr, "kind %d: %s %d\n", kind, result ? "status" : "error",
                             result ? result->status : int(result.error()));
        }
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
}

// Hides and shows one flight again and again on its own connection until the end: each is a change that has
// the library to itself, so its time is its wait behind the others' saves.
void hideAndShow(int port, Clock::time_point end, std::chrono::milliseconds every, std::vector<double>* out)
{
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_read_timeout(std::chrono::seconds(30));
    const httplib::Headers auth{{"Authorization", "Bearer load"}};
    const std::string path = "/api/hidden/" + flightName(0).toStdString();
    for (int n = 0; Clock::now() < end; ++n) {
        const auto started = Clock::now();
        const httplib::Result result =
            http.Post(path.c_str(), auth, n % 2 ? R"({"hidden":false})" : R"({"hidden":true})", "application/json");
        if (result && result->status == 200)
            out->push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        std::this_thread::sleep_for(every);
    }
}

// One client reading one kind until the end: the index, or a 256 KB range of a proxy.
void readOneKind(int port, int index, Clock::time_point end, bool ranges, Client* out)
{
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_read_timeout(std::chrono::seconds(30));
    http.set_connection_timeout(std::chrono::seconds(30));
    QRandomGenerator random(quint32(index + 1));
    while (Clock::now() < end) {
        httplib::Headers headers{{"Authorization", "Bearer load"}};
        std::string path = "/manifest.json";
        if (ranges) {
            const qint64 first = qint64(random.bounded(int((proxyBytes - rangeBytes) / 4096))) * 4096;
            headers.emplace("Range", "bytes=" + std::to_string(first) + '-' + std::to_string(first + rangeBytes - 1));
            path = "/flights/" + flightName(int(random.bounded(flightCount))).toStdString() + "/proxy.mp4";
        }
        const auto started = Clock::now();
        const httplib::Result result = http.Get(path.c_str(), headers);
        if (result && (result->status == 200 || result->status == 206))
            out->millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        else
            ++out->failures;
    }
}

// nginx on a free port serving `root`, until the object goes.
class Nginx {
public:
    Nginx(const QString& root, const QString& scratch)
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return;
        port = probe.serverPort();
        probe.close();
        const QString conf = scratch + u"/nginx.conf"_s;
        QDir().mkpath(scratch);
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(u"%1daemon off;\nworker_processes auto;\npid %2/nginx.pid;\nerror_log %2/error.log;\n"
                   u"events { worker_connections 4096; }\n"
                   u"http { access_log off; keepalive_requests 1000000; client_body_temp_path %2;\n"
                   u"  server { listen 127.0.0.1:%3; root %4; location / { } } }\n"_s
                       .arg(::geteuid() == 0 ? u"user root;\n"_s : QString(), scratch)
                       .arg(port)
                       .arg(root)
                       .toUtf8());
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(u"nginx"_s, {u"-p"_s, scratch, u"-c"_s, conf});
        if (!m_process.waitForStarted(5000))
            return;
        for (int i = 0; i < 100 && !httplib::Client("127.0.0.1", port).Get("/manifest.json"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = m_process.state() == QProcess::Running;
    }
    ~Nginx()
    {
        m_process.terminate();
        m_process.waitForFinished(10'000);
    }

    bool running = false;
    int port = 0;
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// A library whose index answers are large: `flights` flights with `clips` clips each, and small records.
bool makeIndexLibrary(const QString& root, int flights, int clips)
{
    for (int i = 0; i < flights; ++i) {
        const QString dir = root + u"/flights/2024%1_101500_0001"_s.arg(i, 4, 10, QChar(u'0'));
        QJsonArray list;
        for (int c = 0; c < clips; ++c)
            list.append(QJsonObject{{"id"_L1, u"c%1"_s.arg(c)},
                                    {"in"_L1, c * 5},
                                    {"out"_L1, c * 5 + 4},
                                    {"label"_L1, u"Over the ridge toward the lake, take %1"_s.arg(c)}});
        const QJsonObject record{
            {"meta"_L1, QJsonObject{{"duration"_L1, 900}, {"place"_L1, u"Place %1, Somewhere"_s.arg(i)}}}};
        if (!QDir().mkpath(dir) ||
            !LibraryFolder::writeFile(dir + u"/flight.json"_s, QJsonDocument(record).toJson(QJsonDocument::Compact)) ||
            !LibraryFolder::writeObject(dir + u"/clips.json"_s, {{"clips"_L1, list}}))
            return false;
    }
    return true;
}

const char* const indexPaths[] = {"/manifest.json", "/api/clips", "/api/flights"};

// The resident sizes of a process and its children, summed.
qint64 residentOf(qint64 pid, bool withChildren)
{
    const auto one = [](const QString& id) -> qint64 {
        QFile status(u"/proc/%1/status"_s.arg(id));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        return 0;
    };
    qint64 total = one(QString::number(pid));
    if (!withChildren)
        return total;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            total += one(entry);
    }
    return total;
}

// `clients` clients at once, each reading every index answer twice; how many failed.
int indexBurst(int port, int clients)
{
    std::atomic<int> failed{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_read_timeout(std::chrono::seconds(120));
            http.set_connection_timeout(std::chrono::seconds(60));
            ++ready;
            while (ready < clients)
                std::this_thread::yield();
            for (int round = 0; round < 2; ++round)
                for (const char* path : indexPaths) {
                    const httplib::Result result = http.Get(path, {{"Authorization", "Bearer load"}});
                    failed += !result || result->status != 200;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    return failed;
}

double percentile(std::vector<double>& all, double p)
{
    if (all.empty())
        return 0;
    const auto at = all.begin() + qsizetype(p * double(all.size() - 1));
    std::nth_element(all.begin(), at, all.end());
    return *at;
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
    const int clients = option(u"--clients"_s, u"200"_s).toInt();
    const int seconds = option(u"--seconds"_s, u"60"_s).toInt();
    const std::chrono::milliseconds pause(option(u"--pause-ms"_s, u"0"_s).toInt());
    const std::chrono::milliseconds hideEvery(option(u"--hide-every-ms"_s, u"1000"_s).toInt());

    QTemporaryDir dir;
    const QString root = dir.filePath(u"library"_s);
    if (!makeLibrary(root)) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }
    QStringList stories;
    QDir().mkpath(root + u"/projects"_s);
    for (int i = 0; i < storyCount; ++i) {
        const QString id = u"p%1"_s.arg(i);
        stories.append(id);
        LibraryFolder::writeObject(root + u"/projects/"_s + id + u".json"_s,
                                   {{"id"_L1, id}, {"title"_L1, id}, {"items"_L1, QJsonArray()}, {"revision"_L1, 1}});
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"load"_s);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(server, {u"--root"_s, root});
    QByteArray line;
    while (!line.endsWith('\n') && process.waitForReadyRead(30'000))
        line += process.readLine();
    if (!line.startsWith("listening on http://127.0.0.1:")) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(server));
        return 1;
    }
    const int port = line.trimmed().split(':').last().toInt();

    std::vector<Client> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(run, port, i, end, pause, stories, &results[size_t(i)]);
    std::vector<double> exclusive;
    if (hideEvery.count() > 0)
        threads.emplace_back(hideAndShow, port, end, hideEvery, &exclusive);
    for (std::thread& thread : threads)
        thread.join();

    // The reference: the index saved as a file beside the flights, which nginx serves as they are.
    const int referenceSeconds = option(u"--reference-seconds"_s, u"10"_s).toInt();
    struct Turn {
        const char* what;
        bool ranges;
        double rate[2] = {0, 0}; // the stand-in, nginx
        double p50[2] = {0, 0};
        int failures[2] = {0, 0};
    };
    Turn turns[] = {{"index", false}, {"256 KB ranges", true}};
    std::unique_ptr<Nginx> nginx;
    if (referenceSeconds > 0) {
        const httplib::Result index = httplib::Client("127.0.0.1", port)
                                          .Get("/manifest.json", httplib::Headers{{"Authorization", "Bearer load"}});
        QFile saved(root + u"/manifest.json"_s);
        if (index && index->status == 200 && saved.open(QIODevice::WriteOnly) &&
            saved.write(index->body.data(), qint64(index->body.size())) == qint64(index->body.size())) {
            saved.close();
            nginx = std::make_unique<Nginx>(root, dir.filePath(u"nginx"_s));
        }
    }
    for (Turn& turn : turns) {
        for (int side = 0; nginx && nginx->running && side < 2; ++side) {
            std::vector<Client> readers(static_cast<size_t>(clients));
            std::vector<std::thread> running;
            const auto until = Clock::now() + std::chrono::seconds(referenceSeconds);
            for (int i = 0; i < clients; ++i)
                running.emplace_back(readOneKind, side ? nginx->port : port, i, until, turn.ranges,
                                     &readers[size_t(i)]);
            for (std::thread& thread : running)
                thread.join();
            std::vector<double> all;
            for (const Client& reader : readers) {
                all.insert(all.end(), reader.millis.begin(), reader.millis.end());
                turn.failures[side] += reader.failures;
            }
            turn.rate[side] = double(all.size()) / referenceSeconds;
            turn.p50[side] = percentile(all, 0.5);
        }
    }
    nginx.reset();
    process.terminate();
    process.waitForFinished(10'000);

    // The memory of index bursts, on a library of its own.
    const int idleSeconds = option(u"--idle-seconds"_s, u"60"_s).toInt();
    struct Memory {
        qint64 start = 0, burst = 0, idle = 0, again = 0;
        int failed = 0;
        qsizetype clipsBytes = 0;
    };
    Memory memory[2]; // the stand-in, nginx
    bool nginxMeasured = false;
    const QString indexRoot = dir.filePath(u"index-library"_s);
    const bool indexMade = idleSeconds > 0 && makeIndexLibrary(indexRoot, 302, 100);
    if (idleSeconds > 0 && !indexMade)
        std::fprintf(stderr, "the index library could not be made\n");
    if (indexMade) {
        QProcess indexServer;
        indexServer.setProcessEnvironment(environment);
        indexServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        indexServer.start(server, {u"--root"_s, indexRoot});
        QByteArray first;
        while (!first.endsWith('\n') && indexServer.waitForReadyRead(120'000))
            first += indexServer.readLine();
        if (!first.startsWith("listening on http://127.0.0.1:"))
            std::fprintf(stderr, "the index library's server did not start\n");
        const int indexPort = first.trimmed().split(':').last().toInt();
        // Its answers saved as files, for nginx.
        const QString site = dir.filePath(u"index-site"_s);
        QDir().mkpath(site + u"/api"_s);
        bool saved = first.startsWith("listening on http://127.0.0.1:");
        for (const char* path : indexPaths) {
            const httplib::Result answer =
                httplib::Client("127.0.0.1", indexPort).Get(path, {{"Authorization", "Bearer load"}});
            QFile out(site + QLatin1StringView(path));
            saved = saved && answer && answer->status == 200 && out.open(QIODevice::WriteOnly) &&
                    out.write(answer->body.data(), qint64(answer->body.size())) == qint64(answer->body.size());
            if (answer && QByteArrayView(path) == "/api/clips")
                memory[0].clipsBytes = qsizetype(answer->body.size());
        }
        std::unique_ptr<Nginx> indexNginx;
        if (saved)
            indexNginx = std::make_unique<Nginx>(site, dir.filePath(u"index-nginx"_s));
        for (int side = 0; saved && side < 2; ++side) {
            const bool isNginx = side == 1;
            if (isNginx && !(indexNginx && indexNginx->running))
                break;
            const int at = isNginx ? indexNginx->port : indexPort;
            const qint64 pid = isNginx ? indexNginx->processId() : indexServer.processId();
            Memory& m = memory[side];
            std::this_thread::sleep_for(std::chrono::seconds(1));
            m.start = residentOf(pid, isNginx);
            m.failed += indexBurst(at, clients);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            m.burst = residentOf(pid, isNginx);
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            m.idle = residentOf(pid, isNginx);
            m.failed += indexBurst(at, clients);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            m.again = residentOf(pid, isNginx);
            nginxMeasured = nginxMeasured || isNginx;
        }
        indexNginx.reset();
        indexServer.terminate();
        indexServer.waitForFinished(10'000);
    }

    std::vector<double> all;
    int answered = 0;
    int failures = 0;
    for (const Client& client : results) {
        all.insert(all.end(), client.millis.begin(), client.millis.end());
        answered += !client.millis.empty();
        failures += client.failures;
    }
    const size_t count = all.size();
    const double p50 = percentile(all, 0.50);
    const double p99 = percentile(all, 0.99);
    const double worst = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    std::printf("clients answered: %d of %d\nanswers: %zu in %d s (%.0f/s), failures: %d\np50: %.1f ms\np99: %.1f "
                "ms\nmax: %.1f ms\n",
                answered, clients, count, seconds, double(count) / seconds, failures, p50, p99, worst);
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<double> some;
        for (const Client& client : results)
            some.insert(some.end(), client.byKind[kind].begin(), client.byKind[kind].end());
        const double kindP50 = percentile(some, 0.50);
        std::printf("  %s: %zu, p50 %.1f ms, p99 %.1f ms\n", kindNames[kind], some.size(), kindP50,
                    percentile(some, 0.99));
    }
    const double exclusiveWorst = exclusive.empty() ? 0 : *std::max_element(exclusive.begin(), exclusive.end());
    const double exclusiveP50 = percentile(exclusive, 0.50);
    std::printf("  flight hidden or shown (the library to itself): %zu, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                exclusive.size(), exclusiveP50, percentile(exclusive, 0.99), exclusiveWorst);
    for (const Turn& turn : turns) {
        if (turn.rate[1] <= 0)
            continue;
        std::printf("reference, %s only (%d s each): stand-in %.0f/s p50 %.1f ms (%d failed), nginx %.0f/s p50 %.1f ms "
                    "(%d failed): %.2f of nginx\n",
                    turn.what, referenceSeconds, turn.rate[0], turn.p50[0], turn.failures[0], turn.rate[1], turn.p50[1],
                    turn.failures[1], turn.rate[0] / turn.rate[1]);
    }
    if (memory[0].start > 0) {
        std::printf("index bursts (302 flights of 100 clips, api/clips %lld KB; %d clients, each answer twice):\n",
                    static_cast<long long>(memory[0].clipsBytes >> 10), clients);
        for (int side = 0; side < (nginxMeasured ? 2 : 1); ++side) {
            const Memory& m = memory[side];
            std::printf("  %-8s resident at start %lld MB, after a burst %lld MB, after %d s idle %lld MB, after "
                        "another burst %lld MB (%d failed)\n",
                        side ? "nginx" : "stand-in", static_cast<long long>(m.start / 1'000'000),
                        static_cast<long long>(m.burst / 1'000'000), idleSeconds,
                        static_cast<long long>(m.idle / 1'000'000), static_cast<long long>(m.again / 1'000'000),
                        m.failed);
        }
    }
    if (referenceSeconds > 0 && turns[0].rate[1] <= 0)
        std::printf("reference: nginx could not be started\n");
    return answered == clients ? 0 : 1;
}
