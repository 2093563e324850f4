// Thumbnails as the gallery asks for them, through AuthedImage against a loopback server: 50,000 distinct addresses,
// 50 cards at a time (a screenful), each batch served before the next. What each request costs the main thread
// must not grow with the addresses asked before it: the mean processor time of start() over the last 1,000
// requests against the first 1,000 (`startRatio`, goal ≤ 1.5), and the same for the keyed task set's overtake()
// alone (`overtakeRatio`). `keptBytesPerAddress`: the heap still in use per address after the picture cache is
// full (from request 10,000 to the end), which should be near 0.

#include "ScriptedServer.h"
#include "core/TaskSet.h"
#include "library/APIClient.h"
#include "library/AuthedImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int addresses = 50'000;
constexpr int batch = 50;
constexpr int window = 1'000;
// From here on the picture cache is full (each picture below is 300 KB of a 256 MB cache): what the heap still
// grows by is kept per address.
constexpr int cacheFullAt = 10'000;

qint64 threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

QByteArray thumbnail()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 140));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The mean of each window of samples at the front and at the back, in microseconds.
std::pair<double, double> ends(const std::vector<qint64>& nanoseconds)
{
    double first = 0;
    double last = 0;
    for (int i = 0; i < window; ++i) {
        first += double(nanoseconds[std::size_t(i)]);
        last += double(nanoseconds[nanoseconds.size() - 1 - std::size_t(i)]);
    }
    return {first / window / 1000, last / window / 1000};
}

void DistinctThumbnails(benchmark::State& state)
{
    ScriptedHttp::ScriptedServer server;
    server.setLogging(false);
    ScriptedHttp::ScriptedServer::Answer picture;
    picture.body = thumbnail();
    picture.contentType = u"image/png"_s;
    server.setFallback([picture](const ScriptedHttp::ScriptedServer::Request&) { return picture; });
    if (!server.start()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::shared_ptr<const APIClient> client = APIClient::make(server.baseUrl(), u"Bearer T0ken"_s);

    std::vector<qint64> starts;
    starts.reserve(addresses);
    qint64 heapWhenFull = 0;
    qint64 heapAtEnd = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        for (int first = 0; first < addresses; first += batch) {
            std::vector<std::unique_ptr<AuthedImage>> cards;
            int delivered = 0;
            for (int i = first; i < first + batch; ++i) {
                const QUrl url(server.baseUrl() + u"/flights/DJI_%1/thumb.jpg"_s.arg(i, 6, 10, QChar(u'0')));
                auto card = std::make_unique<AuthedImage>(client, url);
                QObject::connect(card.get(), &AuthedImage::imageChanged, [&delivered] { ++delivered; });
                const qint64 before = threadNanoseconds();
                card->start();
                starts.push_back(threadNanoseconds() - before);
                cards.push_back(std::move(card));
            }
            QElapsedTimer waited;
            waited.start();
            while (delivered < batch && waited.elapsed() < 30'000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (delivered < batch) {
                state.SkipWithError("the server did not serve a batch within 30 s");
                return;
            }
            cards.clear();
            if (first + batch == cacheFullAt)
                heapWhenFull = heapInUse();
        }
        // Replies and tasks ended in the last turn are freed on the next ones.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        heapAtEnd = heapInUse();
        wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    }
    const auto [first, last] = ends(starts);
    state.counters["startFirst1000_us"] = first;
    state.counters["startLast1000_us"] = last;
    state.counters["startRatio"] = last / first;
    state.counters["keptBytesPerAddress"] = double(heapAtEnd - heapWhenFull) / double(addresses - cacheFullAt);
    state.counters["wall_s"] = wallSeconds;
}

// The keyed set alone, used as the loads use it: a batch of keys overtaken (each ticket held while its load runs),
// then their loads end.
void DistinctKeysOvertaken(benchmark::State& state)
{
    std::vector<qint64> overtakes;
    overtakes.reserve(addresses);
    std::size_t keysLeft = 0;
    for (auto _ : state) {
        TaskSet tasks;
        const std::string base = "http://127.0.0.1:40000/flights/DJI_";
        for (int first = 0; first < addresses; first += batch) {
            std::vector<TaskSet::Latest> inFlight;
            inFlight.reserve(batch);
            for (int i = first; i < first + batch; ++i) {
                const std::string key = base + std::to_string(i) + "/thumb.jpg";
                const qint64 before = threadNanoseconds();
                inFlight.push_back(tasks.overtake(key));
                overtakes.push_back(threadNanoseconds() - before);
            }
        }
        keysLeft = tasks.keys();
    }
    const auto [first, last] = ends(overtakes);
    state.counters["overtakeFirst1000_us"] = first;
    state.counters["overtakeLast1000_us"] = last;
    state.counters["overtakeRatio"] = last / first;
    state.counters["keysLeft"] = double(keysLeft);
}

} // namespace

BENCHMARK(DistinctKeysOvertaken)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DistinctThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
