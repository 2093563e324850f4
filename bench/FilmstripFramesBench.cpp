// The trim filmstrip's frames: a 1,200-point strip at 56 points makes 13 frames, each within 0.3 s of its time,
// of a 1080p30 H.264 proxy with a keyframe every 2 s served by the stand-in library on loopback. Taken in order
// by one FrameGrabber, against the same frames taken by one `ffmpeg -ss T -i URL -frames:v 1` run each. The
// grabber reads through a relay that counts what the server sent: the strip's cost on the wire (MBsent) and its
// requests.

#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "VideoFixtures.h"
#include "clips/FilmstripGeometry.h"
#include "library/APIClient.h"
#include "platform/FrameGrabber.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double stripWidth = 1200;
constexpr double stripHeight = 56;
const ClipRange savedClip{10, 14};

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedHttp::ScriptedServer server;
    QString authorization = u"Bearer bench"_s;

    Library()
    {
        const QString flight = dir.filePath(u"library/flights/B1"_s);
        QDir().mkpath(flight);
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                              u"testsrc2=size=1920x1080:rate=30:duration=40"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                              u"veryfast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-g"_s, u"60"_s, u"-movflags"_s,
                              u"+faststart"_s, flight + u"/proxy.mp4"_s});
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"bench"_s;
        library = std::make_unique<StandinLibrary>(dir.filePath(u"library"_s), options);
        library->serveOn(server);
        server.setLogging(false);
        server.start();
    }

    QUrl url() const { return QUrl(server.baseUrl() + u"/flights/B1/proxy.mp4"_s); }
};

// A relay on 127.0.0.1, on a thread of its own, in front of a server: counts the bytes the server sent through it
// (taken as fast as they come, whatever the client then reads) and the requests that went to it.
class CountingRelay {
public:
    explicit CountingRelay(quint16 target) : m_target(target)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                auto* server = new QTcpServer(&m_context);
                QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                    while (QTcpSocket* client = server->nextPendingConnection())
                        relay(client);
                });
                server->listen(QHostAddress::LocalHost);
                m_port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CountingRelay()
    {
        QMetaObject::invokeMethod(&m_context, [this] { qDeleteAll(m_context.children()); },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
    qint64 sent() const { return m_sent.load(); }
    int requests() const { return m_requests.load(); }
    void reset()
    {
        m_sent = 0;
        m_requests = 0;
    }

private:
    void relay(QTcpSocket* client)
    {
        client->setParent(&m_context);
        auto* upstream = new QTcpSocket(client);
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            const QByteArray data = client->readAll();
            m_requests += int(data.count("GET "));
            upstream->write(data);
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
            const QByteArray data = upstream->readAll();
            m_sent += data.size();
            client->write(data);
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }

    quint16 m_target;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    QThread m_thread;
    QObject m_context;
};

Library& library()
{
    static Library shared;
    return shared;
}

std::vector<double> frameTimes()
{
    const ClipRange window = FilmstripGeometry::visibleRange(savedClip, 40);
    const int n = FilmstripGeometry::frameCount(stripWidth, stripHeight);
    std::vector<double> times;
    for (int i = 0; i < n; ++i)
        times.push_back(FilmstripGeometry::frameTime(i, n, window));
    return times;
}

QCoro::Task<int> grabStrip(Endpoint source, FrameGrabber::Options options, std::vector<double> times)
{
    FrameGrabber grabber(source, options);
    int made = 0;
    for (const double t : times) {
        const QImage image = co_await grabber.image(t);
        made += image.isNull() ? 0 : 1;
    }
    co_return made;
}

void GrabberInOrder(benchmark::State& state)
{
    Library& lib = library();
    // The way the trim sheet reads it: through the signed-in client.
    CountingRelay relay(lib.server.port());
    const auto client = APIClient::make(relay.baseUrl(), lib.authorization);
    const Endpoint source = client->endpoint(QUrl(relay.baseUrl() + lib.url().path()));
    FrameGrabber::Options options;
    options.maxHeight = int(3 * stripHeight);
    options.toleranceBefore = 0.3;
    options.toleranceAfter = 0.3;
    const std::vector<double> times = frameTimes();
    int made = 0;
    qint64 sent = 0;
    int requests = 0;
    for (auto _ : state) {
        relay.reset();
        made = TestSupport::runTask(grabStrip(source, options, times), std::chrono::minutes(2));
        // What the server had sent once the grabber let go of its last request.
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        sent = relay.sent();
        requests = relay.requests();
    }
    state.counters["frames"] = made;
    state.counters["MBsent"] = double(sent) / 1e6;
    state.counters["requests"] = requests;
}

void FfmpegPerFrame(benchmark::State& state)
{
    Library& lib = library();
    const std::vector<double> times = frameTimes();
    int made = 0;
    for (auto _ : state) {
        made = 0;
        for (const double t : times) {
            QProcess ffmpeg;
            ffmpeg.setStandardInputFile(QProcess::nullDevice());
            ffmpeg.start(TestSupport::ffmpegPath(),
                         {u"-v"_s, u"error"_s, u"-headers"_s, u"Authorization: "_s + lib.authorization + u"\r\n"_s,
                          u"-ss"_s, QString::number(t, 'f', 3), u"-i"_s, lib.url().toString(), u"-frames:v"_s, u"1"_s,
                          u"-vf"_s, u"scale=-2:%1"_s.arg(int(3 * stripHeight)), u"-f"_s, u"image2pipe"_s, u"-c:v"_s,
                          u"bmp"_s, u"-"_s});
            ffmpeg.waitForFinished(-1);
            made += ffmpeg.exitCode() == 0 && !ffmpeg.readAllStandardOutput().isEmpty() ? 1 : 0;
        }
    }
    state.counters["frames"] = made;
}

} // namespace

BENCHMARK(GrabberInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
