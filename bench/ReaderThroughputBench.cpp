// The library reader's rate on a long read, as the player and the frame grabber read a video: a 1 GB file read from
// its start through the client's HTTP proxy (tests/support/proxy-peer.py) from a range-serving server on loopback
// (tests/support/video-peer.py, a process of its own, so that what the server holds does not count here), against
// `curl` fetching the same file through the same proxy. Prints MB/s of each and the reader's peak resident growth,
// which its window bounds; the reader runs with the main thread idle (mainCpuShare: the share of a core that the
// main thread spent meanwhile) and with the main thread busy 12 ms of every 16, as a window that lays out and paints
// heavily keeps it.
//
// Options: --megabytes N (1024).

#include "LoopbackPeers.h"
#include "ProcessMemory.h"
#include "RunTask.h"
#include "library/APIClient.h"
#include "library/LibraryReader.h"
#include "platform/HeapSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

qint64 megabytesOption()
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(u"--megabytes"_s);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : 1024;
}

struct Setup {
    QTemporaryDir dir;
    QString file;
    qint64 size = 0;
    std::unique_ptr<TestSupport::PeerProcess> server;
    std::unique_ptr<TestSupport::PeerProcess> proxy;
    QString address; // the file's address by a name only the proxy resolves

    Setup()
    {
        size = megabytesOption() * 1024 * 1024;
        file = dir.filePath(u"big.mp4"_s);
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly))
            return;
        // Not all zeros, so that nothing on the way can make it smaller.
        QByteArray block(8 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 24);
        for (qint64 written = 0; written < size; written += block.size())
            made.write(block.constData(), std::min<qint64>(block.size(), size - written));
        made.close();
        server = std::make_unique<TestSupport::PeerProcess>(u"video-peer.py"_s, QStringList{u"--file"_s, file});
        proxy = std::make_unique<TestSupport::PeerProcess>(u"proxy-peer.py"_s, QStringList());
        address = u"http://library.test:%1/flights/B1/proxy.mp4"_s.arg(server->port());
    }
};

Setup& setup()
{
    static Setup shared;
    return shared;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Keeps the main thread busy for 12 ms of every 16 while it lives.
class BusyMainThread {
public:
    BusyMainThread()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 12'000'000) {
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

void Reader(benchmark::State& state)
{
    Setup& s = setup();
    std::optional<BusyMainThread> busy;
    if (state.range(0) == 1)
        busy.emplace();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, s.proxy->port()));
    const auto client = APIClient::make(u"http://library.test:%1"_s.arg(s.server->port()), u"Bearer bench"_s);
    qint64 peak = 0;
    double mainCpu = 0;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        const qint64 before = ProcessMemory::statusBytes("VmRSS:");
        ProcessMemory::resetPeak();
        const Endpoint source = client->endpoint(QUrl(s.address));
        QFuture<qint64> read = QtConcurrent::run([&] {
            std::unique_ptr<ByteReader> reader = source.reader();
            QByteArray buffer(1024 * 1024, '\0');
            qint64 total = 0;
            for (qint64 n; (n = reader->read(buffer.data(), buffer.size())) > 0;)
                total += n;
            return total;
        });
        const double cpuBefore = threadCpuSeconds();
        TestSupport::waitUntil([&] { return read.isFinished(); }, 30min);
        mainCpu += threadCpuSeconds() - cpuBefore;
        if (read.result() != s.size)
            state.SkipWithError("the read came short");
        peak = std::max(peak, ProcessMemory::statusBytes("VmHWM:") - before);
    }
    state.SetBytesProcessed(state.iterations() * s.size);
    state.counters["peakGrowthMB"] = double(peak) / (1024 * 1024);
    state.counters["mainCpuShare"] = mainCpu / (double(wall.elapsed()) / 1000);
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
}

void Curl(benchmark::State& state)
{
    Setup& s = setup();
    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty()) {
        state.SkipWithError("no curl");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(curl, {u"-s"_s, u"-f"_s, u"-o"_s, u"/dev/null"_s, u"-H"_s, u"Authorization: Bearer bench"_s,
                             u"-x"_s, u"http://127.0.0.1:%1"_s.arg(s.proxy->port()), s.address});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}

} // namespace

// 0: the main thread idle; 1: busy 12 ms of every 16.
BENCHMARK(Reader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    // The heap as the application sets it up, first thing.
    HeapSettings::apply();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
