// Sends one large file to a running library server with the uploader's PUT, as bench/upload-throughput.sh runs it
// beside curl: the throughput and how much the client's resident memory grew while the file went out.
//
// ALTIVARDEN_BENCH_BASE: the server's address (http or https); ALTIVARDEN_BENCH_FILE: the file to send;
// ALTIVARDEN_BENCH_ROUNDS: how many times (3); ALTIVARDEN_BENCH_CA: a certificate authority (PEM) to trust, as a test
// authority is trusted: in the default TLS configuration that the client takes.
#include "ProcessMemory.h"
#include "RunTask.h"
#include "ingest/FlightUploader.h"
#include "library/APIClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSslConfiguration>
#include <benchmark/benchmark.h>
#include <string>

namespace {

void UploadLargeFile(benchmark::State& state)
{
    const QString base = qEnvironmentVariable("ALTIVARDEN_BENCH_BASE");
    const QString file = qEnvironmentVariable("ALTIVARDEN_BENCH_FILE");
    const qint64 size = QFileInfo(file).size();
    if (base.isEmpty() || size <= 0) {
        state.SkipWithError("set ALTIVARDEN_BENCH_BASE and ALTIVARDEN_BENCH_FILE (see upload-throughput.sh)");
        return;
    }
    const FlightUploader uploader(APIClient::make(base, std::nullopt));
    qint64 growth = 0;
    for (auto _ : state) {
        const qint64 before = ProcessMemory::statusBytes("VmRSS:");
        ProcessMemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        try {
            TestSupport::runTask(
                uploader.put(QStringLiteral("bench_0001"), QStringLiteral("proxy.mp4"), file, size, {}),
                std::chrono::minutes(10));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        growth = std::max(growth, ProcessMemory::statusBytes("VmHWM:") - before);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["rss_growth_MB"] = double(growth) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const QString authority = qEnvironmentVariable("ALTIVARDEN_BENCH_CA"); !authority.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(authority));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    // ALTIVARDEN_BENCH_ROUNDS uploads (3 by default), so the script can alternate single rounds with curl's.
    const int rounds = qEnvironmentVariableIntValue("ALTIVARDEN_BENCH_ROUNDS");
    benchmark::RegisterBenchmark("UploadLargeFile", UploadLargeFile)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds > 0 ? rounds : 3)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
