// The stand-in library server under the load of many applications' clients: 200 keep-alive connections,
// each sending a mix of manifest reads, 256 KB Range reads of a proxy, clip saves and story edits for a
// minute, all to 127.0.0.1. Prints the answer times (p50, p99) and how many clients got answers, and the wait
// of a change that needs the library to itself (hiding or showing a flight, once a second; 0: never) amid it.
//
// Then, as the reference, the same clients read only the index, and only 256 KB ranges, from the stand-in and
// from nginx serving the same folder with the index saved as a file, in turns of R seconds; prints the answers a
// second of each and the stand-in's share of nginx's (skipped when nginx is not installed, or R is 0).
//
// Then a burst on a fresh server: on a library of 302 flights of five minutes with 100 clips each, B clients at once,
// the moment the server has started, each read the five index answers the application starts with (manifest.json,
// api/flights, api/clips of about 3 MB, api/hidden, api/projects); the requests answered and the time to the last
// answer; the resident size at start, after the burst and after I seconds without requests, the processor time used in
// the last 5 s of those and the threads left; then a second burst on the warm server. Beside nginx serving the same
// answers as files (its processes summed). Skipped when I is 0.
//
//   StandinLoad [--server PATH] [--clients N] [--seconds S] [--pause-ms P] [--hide-every-ms H] [--reference-seconds R]
//               [--burst-clients B] [--idle-seconds I]
//
// The server is started from PATH (by default bin/standin-library of this build) on a fresh library.
#include "DemoTelemetry.h"
#include "LibraryFolder.h"
#include "media/TelemetryParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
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

// A library whose index answers are large: `flights` flights of five minutes, each with its track and `clips` clips.
bool makeIndexLibrary(const QString& root, int flights, int clips)
{
    DemoTelemetry::Plan plan;
    plan.lat = 46.36;
    plan.lon = 14.09;
    plan.duration = 300;
    FlightData data = TelemetryParser::buildFlightData(DemoTelemetry::fly(plan, 5), u"Drone"_s, 300,
                                                       u"DJI_20240601101500_0001_D.MP4"_s, false);
    QJsonArray list;
    for (int c = 0; c < clips; ++c)
        list.append(QJsonObject{{"id"_L1, u"c%1"_s.arg(c)},
                                {"in"_L1, c * 3},
                                {"out"_L1, c * 3 + 2},
                                {"label"_L1, u"Over the ridge toward the lake, take %1"_s.arg(c)}});
    for (int i = 0; i < flights; ++i) {
        data.meta.place = u"Place %1, Somewhere"_s.arg(i);
        const QString dir = root + u"/flights/2024%1_101500_0001"_s.arg(i, 4, 10, QChar(u'0'));
        if (!QDir().mkpath(dir) || !LibraryFolder::writeFile(dir + u"/flight.json"_s, data.encode()) ||
            !LibraryFolder::writeObject(dir + u"/clips.json"_s, {{"clips"_L1, list}}))
            return false;
    }
    return true;
}

const char* const indexPaths[] = {"/manifest.json", "/api/flights", "/api/clips", "/api/hidden", "/api/projects"};

// A number of a process, and of its children when asked, summed: `read` gives it from the process's folder in /proc.
qint64 sumOver(qint64 pid, bool withChildren, const std::function<qint64(const QString& dir)>& read)
{
    qint64 total = read(u"/proc/%1"_s.arg(pid));
    if (!withChildren)
        return total;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            total += read(u"/proc/"_s + entry);
    }
    return total;
}

// A field of the status file ("VmRSS:" in bytes, "Threads:" as it stands).
qint64 statusField(qint64 pid, bool withChildren, const QByteArray& field)
{
    return sumOver(pid, withChildren, [&](const QString& dir) -> qint64 {
        QFile status(dir + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field)) {
                const QList<QByteArray> words = line.mid(field.size()).simplified().split(' ');
                return words.first().toLongLong() * (words.size() > 1 && words.at(1) == "kB" ? 1024 : 1);
            }
        return 0;
    });
}

// Processor time used, in clock ticks.
qint64 processorTicks(qint64 pid, bool withChildren)
{
    return sumOver(pid, withChildren, [](const QString& dir) -> qint64 {
        QFile stat(dir + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime, stime
    });
}

struct BurstResult {
    int failed = 0;
    double seconds = 0; // until the last answer
};

// `clients` clients at once, each on a connection of its own reading every index answer once.
BurstResult indexBurst(int port, int clients)
{
    std::atomic<int> failed{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_read_timeout(std::chrono::seconds(120));
            http.set_connection_timeout(std::chrono::seconds(60));
            ++ready;
            while (ready < clients)
                std::this_thread::yield();
            for (const char* path : indexPaths) {
                const httplib::Result result = http.Get(path, {{"Authorization", "Bearer load"}});
                failed += !result || result->status != 200;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return {failed, std::chrono::duration<double>(Clock::now() - started).count()};
}

// One side of the fresh-start burst.
struct FreshStart {
    BurstResult first, again;
    qint64 start = 0, after = 0, idle = 0, warm = 0; // resident sizes
    double restingSeconds = -1;                      // processor time in the last 5 s of the idle spell
    qint64 threads = 0;                              // after the idle spell
};

FreshStart measureFreshStart(int port, qint64 pid, bool withChildren, int clients, int idleSeconds)
{
    FreshStart m;
    m.start = statusField(pid, withChildren, "VmRSS:");
    m.first = indexBurst(port, clients);
    m.after = statusField(pid, withChildren, "VmRSS:");
    const int rest = std::min(5, idleSeconds);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds - rest));
    const qint64 ticks = processorTicks(pid, withChildren);
    std::this_thread::sleep_for(std::chrono::seconds(rest));
    m.restingSeconds = double(processorTicks(pid, withChildren) - ticks) / double(::sysconf(_SC_CLK_TCK));
    m.idle = statusField(pid, withChildren, "VmRSS:");
    m.threads = statusField(pid, withChildren, "Threads:");
    m.again = indexBurst(port, clients);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    m.warm = statusField(pid, withChildren, "VmRSS:");
    return m;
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

    // A burst on a fresh server, on a library of its own.
    const int idleSeconds = option(u"--idle-seconds"_s, u"60"_s).toInt();
    const int burstClients = option(u"--burst-clients"_s, u"1000"_s).toInt();
    FreshStart fresh[2]; // the stand-in, nginx
    bool freshMeasured[2] = {false, false};
    qsizetype clipsBytes = 0;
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
        const bool started = first.startsWith("listening on http://127.0.0.1:");
        if (!started)
            std::fprintf(stderr, "the index library's server did not start\n");
        const int indexPort = first.trimmed().split(':').last().toInt();
        if (started) {
            fresh[0] = measureFreshStart(indexPort, indexServer.processId(), false, burstClients, idleSeconds);
            freshMeasured[0] = true;
        }
        // Its answers saved as files, for nginx.
        const QString site = dir.filePath(u"index-site"_s);
        QDir().mkpath(site + u"/api"_s);
        bool saved = started;
        for (const char* path : indexPaths) {
            const httplib::Result answer =
                httplib::Client("127.0.0.1", indexPort).Get(path, {{"Authorization", "Bearer load"}});
            QFile out(site + QLatin1StringView(path));
            saved = saved && answer && answer->status == 200 && out.open(QIODevice::WriteOnly) &&
                    out.write(answer->body.data(), qint64(answer->body.size())) == qint64(answer->body.size());
            if (answer && QByteArrayView(path) == "/api/clips")
                clipsBytes = qsizetype(answer->body.size());
        }
        indexServer.terminate();
        indexServer.waitForFinished(10'000);
        std::unique_ptr<Nginx> indexNginx;
        if (saved)
            indexNginx = std::make_unique<Nginx>(site, dir.filePath(u"index-nginx"_s));
        if (indexNginx && indexNginx->running) {
            fresh[1] = measureFreshStart(indexNginx->port, indexNginx->processId(), true, burstClients, idleSeconds);
            freshMeasured[1] = true;
        }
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
    if (freshMeasured[0]) {
        std::printf("a burst on a fresh server (302 flights of 5 min with 100 clips, api/clips %lld KB; %d clients at "
                    "once, each of the 5 index answers once):\n",
                    static_cast<long long>(clipsBytes >> 10), burstClients);
        for (int side = 0; side < 2; ++side) {
            if (!freshMeasured[side])
                continue;
            const FreshStart& m = fresh[side];
            const auto mb = [](qint64 bytes) { return static_cast<long long>(bytes / 1'000'000); };
            std::printf(
                "  %-8s %d of %d answered in %.1f s; resident %lld MB at start, %lld MB after it, %lld MB after "
                "%d s idle (%.2f s of processor time in its last 5 s, %lld threads); warm again: %d failed in "
                "%.1f s, %lld MB\n",
                side ? "nginx" : "stand-in", burstClients * 5 - m.first.failed, burstClients * 5, m.first.seconds,
                mb(m.start), mb(m.after), mb(m.idle), idleSeconds, m.restingSeconds, static_cast<long long>(m.threads),
                m.again.failed, m.again.seconds, mb(m.warm));
        }
    }
    if (referenceSeconds > 0 && turns[0].rate[1] <= 0)
        std::printf("reference: nginx could not be started\n");
    return answered == clients ? 0 : 1;
}
