// Sends one large file to a running library server with the uploader's PUT, as bench/upload-throughput.sh runs it
// beside curl: the throughput and how much the client's resident memory grew while the file went out, and apart from
// them what the process's first upload took to load its libraries.
//
// ALTIVARDEN_BENCH_BASE: the server's address (http or https); ALTIVARDEN_BENCH_FILE: the file to send;
// ALTIVARDEN_BENCH_ROUNDS: how many times (3); ALTIVARDEN_BENCH_CA: a certificate authority (PEM) to trust, as a test
// authority is trusted: in the default TLS configuration that the client takes.
//
// With "--tls-sink CERT KEY" it is instead the HTTPS server of the script's TLS rounds, and with "--sink" a plain HTTP
// one: on 127.0.0.1, it reads each request's body to its end (after "100 Continue" when asked), drops it and answers
// 200; it prints "listening on PORT". Native, so that the server is not what limits the rate, and with no disk behind
// it, so that a plain round against it shows what the stand-in's writing costs each client.
#include "ProcessMemory.h"
#include "RunTask.h"
#include "ingest/FlightUploader.h"
#include "library/APIClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <stdexcept>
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
    const auto put = [&uploader](const QString& body, qint64 length) {
        TestSupport::runTask(uploader.put(QStringLiteral("bench_0001"), QStringLiteral("proxy.mp4"), body, length, {}),
                             std::chrono::minutes(10));
    };
    // The first upload of a process loads libcurl with the libraries it brings, and the TLS backend; curl's
    // time_total leaves out its own loading, so a small upload does that before the timed ones, and what it took
    // (time and resident memory) is a figure of its own.
    const qint64 cold = ProcessMemory::statusBytes("VmRSS:");
    QElapsedTimer loading;
    loading.start();
    try {
        QTemporaryFile small;
        if (!small.open() || small.write("warm") != 4 || !small.flush())
            throw std::runtime_error("could not write the warm-up file");
        put(small.fileName(), 4);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double firstMs = double(loading.nsecsElapsed()) / 1e6;
    const qint64 warm = ProcessMemory::statusBytes("VmRSS:");
    qint64 growth = 0;
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        try {
            put(file, size);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        growth = std::max(growth, ProcessMemory::statusBytes("VmHWM:") - warm);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["first_upload_ms"] = firstMs;
    state.counters["load_rss_MB"] = double(warm - cold) / 1e6;
    state.counters["rss_growth_MB"] = double(growth) / 1e6;
}

// One request per connection: the head, then the announced body counted and dropped, then the answer.
void serve(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        auto head = std::make_shared<QByteArray>();
        auto left = std::make_shared<qint64>(-1);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, left] {
            if (*left == -2) { // answered
                socket->skip(socket->bytesAvailable());
                return;
            }
            if (*left < 0) {
                head->append(socket->readAll());
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray fields = head->left(end).toLower();
                const qsizetype length = fields.indexOf("content-length:");
                *left =
                    length < 0
                        ? 0
                        : fields.mid(length + 15, fields.indexOf('\r', length) - length - 15).trimmed().toLongLong();
                *left -= head->size() - end - 4;
                if (fields.contains("expect: 100-continue"))
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            } else {
                *left -= socket->skip(socket->bytesAvailable());
            }
            if (*left == 0) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                              "Connection: close\r\n\r\n{}");
                socket->disconnectFromHost();
                *left = -2; // done
            }
        });
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--sink") {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return 2;
        std::printf("listening on http://127.0.0.1:%d\n", int(server.serverPort()));
        std::fflush(stdout);
        serve(server);
        return app.exec();
    }
    if (argc == 4 && std::string(argv[1]) == "--tls-sink") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2])).value(0));
        QFile key(QString::fromLocal8Bit(argv[3]));
        if (!key.open(QIODevice::ReadOnly))
            return 2;
        tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        QSslServer server;
        server.setSslConfiguration(tls);
        if (!server.listen(QHostAddress::LocalHost))
            return 2;
        std::printf("listening on %d\n", int(server.serverPort()));
        std::fflush(stdout);
        serve(server);
        return app.exec();
    }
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
