// Loading a large library as the application does: a 100,000-flight index into the gallery model and a
// 50,000-clip pool into the clips store, from a loopback server through the real client, while a 1 ms timer on the
// main thread measures the longest step the event loop could not take (the gap between two ticks, as wall time and
// as the main thread's own processor time). Reports the whole load time and, for the first load of each, the peak
// memory it added (the kernel's high-water mark, reset before it), beside Qt's QJsonDocument::fromJson of the same
// bytes; the index's bytes also as the answer of a write and as a downloaded file. The gallery's answers hide one
// flight in twenty and give a fifth of them clips. Then the decode of a variant with escapes and odd numbers in a few
// places against fromJson of it. Build in Release (see bench/README.md) and run with no arguments, or --flights N
// --clips N --loads N.

#include "LibraryAnswers.h"
#include "ProcessMemory.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "clips/ClipsBrowserStore.h"
#include "core/Defaults.h"
#include "gallery/GalleryModel.h"
#include "library/APIClient.h"
#include "library/FastJsonReading.h"
#include "library/ManifestDecoder.h"
#include "library/PoolDecoder.h"
#include "library/UnitsPref.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The 1 ms probe: the longest gap between two of its ticks while it runs.
class Probe {
public:
    Probe()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_longestWallMs = m_longestCpuMs = 0;
        m_wall.start();
        m_lastWallNs = 0;
        m_lastCpuMs = threadCpuMs();
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestWallMs() const { return m_longestWallMs; }
    double longestCpuMs() const { return m_longestCpuMs; }

private:
    void tick()
    {
        const qint64 now = m_wall.nsecsElapsed();
        const double cpu = threadCpuMs();
        m_longestWallMs = std::max(m_longestWallMs, double(now - m_lastWallNs) / 1e6);
        m_longestCpuMs = std::max(m_longestCpuMs, cpu - m_lastCpuMs);
        m_lastWallNs = now;
        m_lastCpuMs = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    double m_lastCpuMs = 0;
    double m_longestWallMs = 0;
    double m_longestCpuMs = 0;
};

struct Measure {
    double ms = 0;
    double peakExtraMB = 0;
};

// Runs `work` once, with the memory it adds at its peak over what the process held before. What earlier work handed
// to the thread pool to free is freed first: freed during the measurement, it would hide the work's own memory.
Measure measured(const std::function<void()>& work)
{
    QThreadPool::globalInstance()->waitForDone();
    malloc_trim(0);
    ProcessMemory::resetPeak();
    const qint64 before = ProcessMemory::statusBytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    work();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return {ms, double(ProcessMemory::statusBytes("VmHWM:") - before) / 1e6};
}

int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

ScriptedServer::Answer answerOf(const QByteArray& body)
{
    ScriptedServer::Answer answer = ScriptedServer::Answer::json(body);
    // Sent as it is: Qt refuses to inflate a very repetitive answer.
    answer.contentType = u"application/octet-stream"_s;
    return answer;
}

// Loads `loads` times with the probe running; the first load's peak memory is measured on its own.
void loadRows(const char* what, int loads, double fileMB, const std::function<QCoro::Task<void>()>& load)
{
    Probe probe;
    for (int i = 0; i < loads; ++i) {
        const Measure m = measured([&] {
            probe.start();
            TestSupport::runTask(load(), 600s);
            probe.stop();
        });
        std::printf("%-8s load %d: whole %7.1f ms, longest main-thread step %5.1f ms (%5.1f ms of its processor time)",
                    what, i + 1, m.ms, probe.longestWallMs(), probe.longestCpuMs());
        if (i == 0)
            std::printf(", first-load peak +%.0f MB = %.2f x the file", m.peakExtraMB, m.peakExtraMB / fileMB);
        std::printf("\n");
    }
}

void fromJsonRow(const char* what, const QByteArray& json)
{
    QJsonDocument document;
    const Measure m = measured([&] { document = QJsonDocument::fromJson(json); });
    std::printf("%-8s QJsonDocument::fromJson: %7.1f ms, peak +%.0f MB = %.2f x the file\n", what, m.ms, m.peakExtraMB,
                m.peakExtraMB * 1e6 / double(json.size()));
}

template <typename Decode> void decodeRow(const char* what, QByteArray json, Decode decode)
{
    FastJsonReader::makeRoom(json); // as the client receives an answer
    FastJsonReader::ListReading reading;
    qsizetype records = 0;
    // Peak memory from the first run of each, time from the fastest of three (a busy machine only adds to it).
    Measure qt;
    Measure m;
    for (int run = 0; run < 3; ++run) {
        QJsonDocument yardstick;
        const Measure q = measured([&] { yardstick = QJsonDocument::fromJson(json); });
        yardstick = {};
        const Measure d = measured([&] { records = decode(json, reading); });
        qt = run ? Measure{std::min(qt.ms, q.ms), qt.peakExtraMB} : q;
        m = run ? Measure{std::min(m.ms, d.ms), m.peakExtraMB} : d;
    }
    std::printf("%-8s decode: %7.1f ms = %.2f x fromJson (%.1f ms), peak +%.0f MB = %.2f x the file; "
                "%lld records, %lld of them by the strict reader%s\n",
                what, m.ms, m.ms / qt.ms, qt.ms, m.peakExtraMB, m.peakExtraMB * 1e6 / double(json.size()),
                static_cast<long long>(records), static_cast<long long>(reading.strict),
                reading.fast + reading.strict == 0 ? " (the whole answer)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int flights = option(args, u"--flights"_s, 100'000);
    const int clips = option(args, u"--clips"_s, 50'000);
    const int loads = option(args, u"--loads"_s, 6);

    const QByteArray manifest = LibraryAnswers::manifestJson(flights);
    const QByteArray pool = LibraryAnswers::poolJson(clips);
    std::printf("index %d flights, %.1f MB; pool %d clips, %.1f MB\n", flights, double(manifest.size()) / 1e6, clips,
                double(pool.size()) / 1e6);

    ScriptedServer server;
    server.setLogging(false);
    server.on(u"GET"_s, u"/manifest.json"_s, answerOf(manifest));
    server.on(u"GET"_s, u"/api/clips"_s, answerOf(pool));
    server.on(u"GET"_s, u"/api/hidden"_s, ScriptedServer::Answer::json(R"({"ids":[]})"));
    if (!server.start()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const auto client = APIClient::make(server.baseUrl(), u"Bearer bench"_s);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"Altivarden.conf"_s));
    UnitsPref units(defaults);

    // The client alone, then with the models that take its records. Its records are freed off the main thread,
    // as a model does with records it replaces.
    loadRows("index", loads, double(manifest.size()) / 1e6, [&]() -> QCoro::Task<void> {
        Manifest loaded = co_await client->fetchManifest();
        QThreadPool::globalInstance()->start([loaded = std::move(loaded)]() mutable { loaded = {}; });
    });
    loadRows("pool", loads, double(pool.size()) / 1e6, [&]() -> QCoro::Task<void> {
        QList<PoolClip> loaded = co_await client->fetchPool();
        QThreadPool::globalInstance()->start([loaded = std::move(loaded)]() mutable { loaded = {}; });
    });
    // The same bytes as the answer of a write and as a file downloaded: read as they arrive, in short steps too.
    server.on(u"POST"_s, u"/big"_s, answerOf(manifest));
    server.on(u"GET"_s, u"/renders/big.mp4"_s, answerOf(manifest));
    loadRows("post", loads, double(manifest.size()) / 1e6, [&]() -> QCoro::Task<void> {
        APIClient::Response answer = co_await client->postJSON(u"big"_s, QJsonObject());
        QThreadPool::globalInstance()->start([answer = std::move(answer)]() mutable { answer = {}; });
    });
    loadRows("download", loads, double(manifest.size()) / 1e6, [&]() -> QCoro::Task<void> {
        const QString saved = co_await client->download(u"renders/big.mp4"_s, u"big.mp4"_s);
        QFile::remove(saved);
    });
    {
        // The gallery's load also reads the pool (for its clip counts) and the hidden flights: here clips on a fifth
        // of the flights and one in twenty hidden, so that every step of the load has its work to do.
        const QByteArray counted = LibraryAnswers::poolJson(flights / 5 * 2, 2, 5);
        const QByteArray hidden = LibraryAnswers::hiddenJson(flights, 20);
        server.on(u"GET"_s, u"/api/clips"_s, answerOf(counted));
        server.on(u"GET"_s, u"/api/hidden"_s, answerOf(hidden));
        std::printf("gallery: clips on %d flights, %d hidden\n", flights / 5, int(hidden.count(',')) + 1);
        GalleryModel gallery([client] { return client; }, defaults, units);
        loadRows("gallery", loads, double(manifest.size()) / 1e6, [&] { return gallery.load(); });
        server.on(u"GET"_s, u"/api/clips"_s, answerOf(pool));
        server.on(u"GET"_s, u"/api/hidden"_s, ScriptedServer::Answer::json(R"({"ids":[]})"));
    }
    {
        ClipsBrowserStore store(client);
        loadRows("clips", loads, double(pool.size()) / 1e6, [&] { return store.load(); });
    }
    fromJsonRow("index", manifest);
    fromJsonRow("pool", pool);

    const auto manifestDecode = [](const QByteArray& json, FastJsonReader::ListReading& reading) {
        return ManifestDecoder::decode(json, &reading).flights.size();
    };
    const auto poolDecode = [](const QByteArray& json, FastJsonReader::ListReading& reading) {
        return PoolDecoder::decode(json, &reading).size();
    };
    decodeRow("index", manifest, manifestDecode);
    decodeRow("index*", LibraryAnswers::escapedManifestJson(flights), manifestDecode);
    decodeRow("pool", pool, poolDecode);
    decodeRow("pool*", LibraryAnswers::escapedPoolJson(clips), poolDecode);
    std::printf("(* with escapes and odd numbers in a few places)\n");
    return 0;
}
