#include "StandinTestSupport.h"

#include <QJsonArray>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace StandinTest;

namespace {

// What the gallery and the clip pool ask for when the application starts.
const QList<QByteArray> indexPaths{"/manifest.json", "/api/flights", "/api/clips", "/api/hidden", "/api/projects"};

// A library of `flights` flights of five minutes, each with its track and a hundred clips.
void makeLibrary(const QString& root, int flights)
{
    const QByteArray record = flightRecord(u"Bled, Slovenia"_s, 46.36, 14.09, 300);
    QJsonArray clips;
    for (int c = 0; c < 100; ++c)
        clips.append(QJsonObject{{"id"_L1, u"c%1"_s.arg(c)},
                                 {"in"_L1, c * 3},
                                 {"out"_L1, c * 3 + 2},
                                 {"label"_L1, u"Over the ridge, take %1"_s.arg(c)}});
    for (int i = 0; i < flights; ++i) {
        const QString folder = root + u"/flights/2024%1_101500_0001"_s.arg(i, 4, 10, QChar(u'0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(LibraryFolder::writeFile(folder + u"/flight.json"_s, record));
        ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/clips.json"_s, {{"clips"_L1, clips}}));
    }
}

// `clients` clients at once, each on a connection of its own asking for every one of `paths`; how many of the answers
// did not come. Stops early once `stop` is set.
int burst(quint16 port, int clients, const QList<QByteArray>& paths, const std::atomic<bool>& stop = false)
{
    std::atomic<int> failed = 0;
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            auto socket = std::make_unique<Socket>(port);
            ++ready;
            while (ready < clients && !stop)
                std::this_thread::yield();
            bool reused = false;
            for (const QByteArray& path : paths) {
                if (stop)
                    return;
                const QByteArray request =
                    "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer T0k\r\n\r\n";
                socket->send(request);
                int status = socket->reply(120'000).first;
                // As any client does, one that took long to read the last answer sends its next request again on a
                // new connection when the server closed the kept one meanwhile, as it may after a few idle seconds.
                if (status == 0 && reused) {
                    socket = std::make_unique<Socket>(port);
                    socket->send(request);
                    status = socket->reply(120'000).first;
                }
                reused = true;
                failed += status != 200;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return failed;
}

// The processor time the process has used, in seconds.
double processorSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime, the 14th and 15th fields of the line.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// A fresh server, its library read by no one yet, met by hundreds of clients at once asking for the index answers:
// the library is read once for all of them, every request is answered, and once they are gone the server gives its
// memory back and rests.
TEST(StandinFreshStartTest, ABurstOnAFreshServerIsAnsweredAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"lib"_s);
    makeLibrary(root, 300);
    Program server({u"--root"_s, root}, true);
    ASSERT_TRUE(server.listening());
    const qint64 pid = server.process.processId();
    const auto port = quint16(QUrl(server.base).port());
    const qint64 start = statusBytes(pid, "VmRSS:");
    ASSERT_GT(start, 0);

    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(burst(port, 400, indexPaths), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const qint64 after = statusBytes(pid, "VmRSS:");

    // Idle workers end after a few seconds, and the heap is trimmed after them.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const qint64 idle = statusBytes(pid, "VmRSS:");
    const double before = processorSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double resting = processorSeconds(pid) - before;
    std::printf("burst answered in %.1f s; resident %lld MiB at start, %lld MiB after it, %lld MiB after a rest; "
                "%.2f s of processor time in 2 s of rest\n",
                took, static_cast<long long>(start >> 20), static_cast<long long>(after >> 20),
                static_cast<long long>(idle >> 20), resting);
#if !defined(__SANITIZE_ADDRESS__) // whose allocator and shadow keep what the program gave back
    EXPECT_LT(idle - start, qint64(100) << 20) << "memory kept after the burst";
#endif
    EXPECT_LT(resting, 0.2) << "the server went on working for clients that have gone";
}

// SIGTERM ends the server at once, even while a burst on a fresh server holds the library with readers of the clip
// pool.
TEST(StandinFreshStartTest, TermEndsTheServerDuringABurst)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"lib"_s);
    makeLibrary(root, 300);
    Program server({u"--root"_s, root});
    ASSERT_TRUE(server.listening());
    const auto port = quint16(QUrl(server.base).port());
    std::atomic<bool> stop = false;
    std::thread clients([&] { burst(port, 400, {"/api/clips"}, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto asked = std::chrono::steady_clock::now();
    ::kill(pid_t(server.process.processId()), SIGTERM);
    const bool ended = server.process.waitForFinished(10'000);
    const auto waited = std::chrono::steady_clock::now() - asked;
    stop = true;
    clients.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(waited, std::chrono::seconds(4));
    EXPECT_EQ(server.process.exitStatus(), QProcess::NormalExit);
}

} // namespace
