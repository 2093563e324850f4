// The reader that the player and the frame grabber read library videos with, on the client's own requests: read on a
// worker thread as theirs are, while the main thread runs the requests.
#include "library/LibraryReader.h"
#include "PacedServer.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "library/APIClient.h"

#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using Kind = ByteReader::Failure::Kind;

namespace {

constexpr qint64 fileSize = 3 * 1024 * 1024 + 123;

class LibraryReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content.resize(fileSize);
        for (qint64 i = 0; i < fileSize; ++i)
            content[i] = char((i * 131 + i / 977) % 251);
        path = dir.filePath(u"video.mp4"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_TRUE(server.start());
        server.serveFile(u"/flights/F1/proxy.mp4"_s, path);
        client = APIClient::make(server.baseUrl(), u"Bearer secret"_s);
    }

    std::unique_ptr<LibraryReader> reader(const QString& at = u"/flights/F1/proxy.mp4"_s)
    {
        return std::make_unique<LibraryReader>(client, QUrl(server.baseUrl() + at), window);
    }

    // Runs `work` on a worker thread, as a decoder does, while this thread runs the requests.
    template <typename F> auto offMain(F work)
    {
        QFuture<decltype(work())> done = QtConcurrent::run(std::move(work));
        EXPECT_TRUE(waitUntil([&] { return done.isFinished(); }, 30s));
        return done.result();
    }

    // Reads `count` bytes from the position (fewer at the end), in pieces of `piece`.
    static QByteArray readOn(ByteReader& from, qint64 count, qint64 piece = 40'000)
    {
        QByteArray got;
        QByteArray buffer(piece, '\0');
        while (got.size() < count) {
            const qint64 n = from.read(buffer.data(), std::min<qint64>(piece, count - got.size()));
            if (n <= 0)
                break;
            got.append(buffer.constData(), n);
        }
        return got;
    }

    QStringList ranges(const QString& at = u"/flights/F1/proxy.mp4"_s) const
    {
        QStringList found;
        for (const auto& request : server.requests(u"GET"_s, at))
            found.append(request.header(u"Range"_s));
        return found;
    }

    // The bytes the requests asked for: a bounded range's own, an open one's to the end of the file.
    qint64 bytesAsked() const
    {
        qint64 asked = 0;
        for (const QString& range : ranges()) {
            const QStringList ends = range.mid(6).split(u'-');
            const qint64 first = ends.value(0).toLongLong();
            const qint64 last = ends.value(1).isEmpty() ? fileSize - 1 : std::min(ends.value(1).toLongLong(), fileSize - 1);
            asked += last - first + 1;
        }
        return asked;
    }

    QTemporaryDir dir;
    QByteArray content;
    QString path;
    ScriptedServer server;
    std::shared_ptr<const APIClient> client;
    LibraryReader::Window window{256 * 1024, 64 * 1024};
};

TEST_F(LibraryReaderTest, ReadsTheWholeFileInOneRangeWithinItsWindow)
{
    auto made = reader();
    const QByteArray got = offMain([&] {
        EXPECT_EQ(made->size(), fileSize);
        QByteArray all = readOn(*made, fileSize + 10);
        char byte = 0;
        EXPECT_EQ(made->read(&byte, 1), 0) << "the end";
        return all;
    });
    EXPECT_TRUE(got == content);
    // Paced by the window, never asked again.
    EXPECT_EQ(ranges(), QStringList{u"bytes=0-"_s});
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header(u"Authorization"_s), u"Bearer secret"_s);
}

TEST_F(LibraryReaderTest, SeeksWithinTheWindowCostNothingAndOthersAreNewRanges)
{
    auto made = reader();
    const struct {
        qint64 offset;
        qint64 count;
    } steps[] = {{0, 100'000}, {60'000, 1000}, {2'000'000, 5000}, {fileSize - 10, 100}, {5, 300'000}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.offset);
        const QByteArray got = offMain([&] {
            EXPECT_TRUE(made->seek(step.offset));
            return readOn(*made, step.count);
        });
        EXPECT_TRUE(got == content.mid(step.offset, step.count)) << got.size();
    }
    EXPECT_FALSE(offMain([&] { return made->seek(fileSize + 1); }));
    // The step back by 40 kB was still in the window; the others were not.
    EXPECT_EQ(ranges(),
              (QStringList{u"bytes=0-"_s, u"bytes=2000000-"_s, u"bytes=%1-"_s.arg(fileSize - 10), u"bytes=5-"_s}));
}

TEST_F(LibraryReaderTest, ReadsOnAfterADroppedConnectionOrAShorterRange)
{
    int answered = 0;
    server.on(u"GET"_s, u"/flaky.mp4"_s, [&](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer;
        answer.contentType = u"video/mp4"_s;
        answer.file = path;
        if (answered++ == 0) {
            // Half of the file, then the connection closes.
            answer.file.clear();
            answer.status = 206;
            answer.body = content;
            answer.headers.insert(u"Content-Range"_s, u"bytes 0-%1/%2"_s.arg(fileSize - 1).arg(fileSize));
            answer.dropMidBody = true;
        } else if (answered == 2) {
            // Only the next 100 kB of what was asked.
            const qint64 from = request.header(u"Range"_s).mid(6).chopped(1).toLongLong();
            answer.file.clear();
            answer.status = 206;
            answer.body = content.mid(from, 100'000);
            answer.headers.insert(u"Content-Range"_s, u"bytes %1-%2/%3"_s.arg(from).arg(from + 99'999).arg(fileSize));
        }
        return answer;
    });
    window.ahead = 8 * 1024 * 1024;
    auto made = reader(u"/flaky.mp4"_s);
    const QByteArray got = offMain([&] { return readOn(*made, fileSize); });
    EXPECT_TRUE(got == content) << got.size();
    EXPECT_GE(answered, 3);
    EXPECT_TRUE(made->failure().text.isEmpty());
}

TEST_F(LibraryReaderTest, RefusalsAndTransportFailuresCarryTheClientsTexts)
{
    server.on(u"GET"_s, u"/gone.mp4"_s, ScriptedServer::Answer::withStatus(404));
    server.on(u"GET"_s, u"/out.mp4"_s, ScriptedServer::Answer::withStatus(401));
    for (const auto& [at, status] : {std::pair{u"/gone.mp4"_s, 404}, std::pair{u"/out.mp4"_s, 401}}) {
        SCOPED_TRACE(at.toStdString());
        auto made = reader(at);
        EXPECT_EQ(offMain([&] { return made->size(); }), -1);
        char byte = 0;
        EXPECT_EQ(offMain([&] { return made->read(&byte, 1); }), -1);
        EXPECT_EQ(made->failure().status, status);
    }
    const auto nowhere = std::make_unique<LibraryReader>(client, QUrl(u"http://127.0.0.1:1/v.mp4"_s), window);
    EXPECT_EQ(offMain([&] { return nowhere->size(); }), -1);
    EXPECT_EQ(nowhere->failure().status, 0);
    EXPECT_EQ(nowhere->failure().text, u"Connection refused"_s);
}

// A cancel ends a waiting read; the end of its client, or of the client's session, fails it as signed out.
TEST_F(LibraryReaderTest, CancelOrTheClientsEndStopsAWaitingRead)
{
    ScriptedServer::Answer held;
    held.hold = true;
    held.file = path;
    server.on(u"GET"_s, u"/held.mp4"_s, held);
    enum class End { cancel, clientEnds, session };
    int asked = 0;
    for (const End end : {End::cancel, End::clientEnds, End::session}) {
        SCOPED_TRACE(int(end));
        if (!client)
            client = APIClient::make(server.baseUrl(), u"Bearer secret"_s);
        auto made = reader(u"/held.mp4"_s);
        QFuture<qint64> waiting = QtConcurrent::run([&] {
            char byte = 0;
            return made->read(&byte, 1);
        });
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == asked + 1; }));
        ++asked;
        if (end == End::cancel)
            made->cancel();
        else if (end == End::clientEnds)
            client.reset();
        else
            client->endSession();
        ASSERT_TRUE(waitUntil([&] { return waiting.isFinished(); }, 5s));
        EXPECT_EQ(waiting.result(), -1);
        EXPECT_EQ(made->isCancelled(), end == End::cancel);
        EXPECT_EQ(made->failure().kind, end == End::cancel ? Kind::None : Kind::SignedOut);
        EXPECT_FALSE(offMain([&] { return made->seek(0); }));
    }
    server.releaseAll();
}

// A server that ignores ranges answers every one with the whole file: a near position is read through (its leading
// bytes dropped as they come, never spun on), a far one is refused rather than fetching the file up to it on every seek.
TEST_F(LibraryReaderTest, AWholeFileForARangeIsReadThroughWhenNearAndRefusedWhenFar)
{
    QByteArray large(LibraryReader::readThroughLimit + 2 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7 + i / 4099) % 253);
    LibraryTest::PacedServer whole("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(large.size()) + "\r\n\r\n",
                                   1ms, [&large] {
                                       return [&large, at = qsizetype(0)]() mutable {
                                           const QByteArray piece = large.mid(at, 256 * 1024);
                                           at += piece.size();
                                           return piece;
                                       };
                                   });
    ASSERT_TRUE(whole.start());
    window.ahead = 1024 * 1024;
    auto made = std::make_unique<LibraryReader>(client, QUrl(whole.baseUrl() + u"/whole.mp4"_s), window);
    const qint64 near = 3'000'000;
    const QByteArray got = offMain([&] {
        EXPECT_TRUE(made->seek(near));
        return readOn(*made, 500'000);
    });
    EXPECT_TRUE(got == large.mid(near, 500'000)) << got.size();
    EXPECT_EQ(made->failure().kind, Kind::None);

    const qint64 far = LibraryReader::readThroughLimit + 1024 * 1024;
    char byte = 0;
    EXPECT_EQ(offMain([&] {
                  made->seek(far);
                  return made->read(&byte, 1);
              }),
              -1);
    EXPECT_EQ(made->failure().kind, Kind::BadAnswer);
}

// Answers that cannot be read as asked are refused, and a body that stops coming shows as waiting and then fails:
// none of them is waited on for ever or read as if it were right.
TEST_F(LibraryReaderTest, AnswersThatCannotBeReadAreRefusedAndAStallFails)
{
    RequestLimits limits;
    limits.readStall = 1500ms;
    const struct {
        const char* name;
        QByteArray head;
        Kind kind; // None: read as the end of an empty file
    } cases[] = {
        {"an absurd length", "HTTP/1.1 200 OK\r\nContent-Length: 10000000000000\r\n\r\n", Kind::BadAnswer},
        {"416 for a part the file has",
         "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000\r\nContent-Length: 0\r\n\r\n",
         Kind::BadAnswer},
        {"416 of an empty file",
         "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0\r\nContent-Length: 0\r\n\r\n", Kind::None},
        {"another part than asked",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-99/5000\r\nContent-Length: 95\r\n\r\n",
         Kind::BadAnswer},
        {"a length that is not the range's",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/5000\r\nContent-Length: 50\r\n\r\n",
         Kind::BadAnswer},
        {"a range past the size",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-5000/5000\r\nContent-Length: 5001\r\n\r\n",
         Kind::BadAnswer},
        {"a body that stalls",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/5000\r\nContent-Length: 5000\r\n\r\n",
         Kind::Stalled},
    };
    const auto stalledClient = APIClient::make(server.baseUrl(), u"Bearer secret"_s, limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A stalling body gets 100 bytes, then nothing for longer than the stall limit.
        const bool stalls = c.kind == Kind::Stalled;
        LibraryTest::PacedServer paced(c.head, stalls ? 20s : 20ms, [stalls] {
            return [stalls, first = true]() mutable {
                return std::exchange(first, false) && stalls ? QByteArray(100, 'x') : QByteArray();
            };
        });
        ASSERT_TRUE(paced.start());
        QElapsedTimer clock;
        clock.start();
        const auto made = std::make_unique<LibraryReader>(stalledClient, QUrl(paced.baseUrl() + u"/v.mp4"_s), window);
        std::atomic<bool> sawWaiting = false;
        QFuture<qint64> reading = QtConcurrent::run([&] {
            QByteArray buffer(5000, '\0');
            qint64 n = 0;
            while ((n = made->read(buffer.data(), buffer.size())) > 0) {
            }
            return n;
        });
        while (!reading.isFinished() && clock.elapsed() < 15'000) {
            sawWaiting = sawWaiting || made->isWaiting();
            waitUntil([] { return false; }, 20ms);
        }
        ASSERT_TRUE(reading.isFinished());
        EXPECT_EQ(reading.result(), c.kind == Kind::None ? 0 : -1);
        EXPECT_EQ(made->failure().kind, c.kind) << made->failure().text.toStdString();
        EXPECT_EQ(sawWaiting.load(), stalls);
        if (stalls) {
            EXPECT_LT(clock.elapsed(), 6000) << "the client's stall limit, not the transfer timeout";
        }
    }
}

// Progress decides a stall, not the time since the last byte: a later range that trickles a byte at a time shows as
// waiting and fails within the stall limit, while a slow link that brings twice the floor rate reads to the end.
TEST_F(LibraryReaderTest, ATrickleFailsAsStalledWithinTheStallLimitAndASlowLinkReadsOn)
{
    RequestLimits limits;
    limits.readStall = 2000ms;
    ASSERT_EQ(limits.readFloorRate, 1024);
    const auto limited = APIClient::make(server.baseUrl(), u"Bearer secret"_s, limits);
    constexpr qint64 size = 40 * 1024;
    constexpr qint64 later = 32 * 1024;
    const QByteArray file = content.left(size);
    const struct {
        const char* name;
        qint64 piece; // what the later range brings every `interval`
        std::chrono::milliseconds interval;
        Kind kind;
    } cases[] = {
        // A byte every 3 s against the stall limit of 20 s, at a tenth of the scale.
        {"a byte at a time", 1, 300ms, Kind::Stalled},
        {"a slow link", 512, 250ms, Kind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first range brings the head of the file at once and ends there; the rest comes in the next range.
        LibraryTest::PacedServer paced(c.interval, [&](const QByteArray& request) {
            const bool first = request.contains("Range: bytes=0-");
            const qint64 from = first ? 0 : later;
            const qint64 to = first ? later : size;
            const QByteArray head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) +
                                    '-' + QByteArray::number(to - 1) + '/' + QByteArray::number(size) +
                                    "\r\nContent-Length: " + QByteArray::number(to - from) + "\r\n\r\n";
            const qint64 piece = first ? later : c.piece;
            return std::pair{head, LibraryTest::PacedServer::Next([&file, piece, at = from, to]() mutable {
                                 const QByteArray next = file.mid(at, std::min(piece, to - at));
                                 at += next.size();
                                 return next;
                             })};
        });
        ASSERT_TRUE(paced.start());
        const auto made = std::make_unique<LibraryReader>(limited, QUrl(paced.baseUrl() + u"/v.mp4"_s), window);
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> failedAfter = -1;
        QFuture<QByteArray> reading = QtConcurrent::run([&] {
            QByteArray got = readOn(*made, size, 4096);
            failedAfter = clock.elapsed();
            return got;
        });
        bool sawWaiting = false;
        while (!reading.isFinished() && clock.elapsed() < 8000) {
            sawWaiting = sawWaiting || made->isWaiting();
            waitUntil([] { return false; }, 20ms);
        }
        const qint64 elapsed = clock.elapsed();
        if (!reading.isFinished()) {
            made->cancel();
            reading.waitForFinished();
            FAIL() << "still reading after " << elapsed << " ms";
        }
        EXPECT_EQ(made->failure().kind, c.kind) << made->failure().text.toStdString();
        EXPECT_EQ(sawWaiting, c.kind == Kind::Stalled);
        if (c.kind == Kind::Stalled) {
            EXPECT_TRUE(reading.result() == file.left(reading.result().size()));
            EXPECT_GE(reading.result().size(), later);
            EXPECT_GE(failedAfter.load(), 2000) << "not before the stall limit";
            EXPECT_LT(failedAfter.load(), 3500);
        } else {
            EXPECT_TRUE(reading.result() == file) << reading.result().size();
        }
    }
}

// Video has connections of its own: readers that the server holds never keep the library's index from loading.
TEST_F(LibraryReaderTest, HeldReadersLeaveTheIndexItsConnections)
{
    ScriptedServer::Answer held;
    held.hold = true;
    held.file = path;
    server.on(u"GET"_s, u"/held.mp4"_s, held);
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::json(R"({"flights":[]})"));
    std::vector<std::unique_ptr<LibraryReader>> readers;
    for (int i = 0; i < 6; ++i)
        readers.push_back(reader(u"/held.mp4"_s));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 6; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(runTask(client->fetchManifest(), 10s));
    EXPECT_LT(clock.elapsed(), 2000);
    readers.clear();
    server.releaseAll();
}

// A bounded window asks no more than it reads plus one window per seek; an open one asks once and runs on.
TEST_F(LibraryReaderTest, ABoundedWindowAsksLittleBeyondWhatIsRead)
{
    window = ByteReader::Window::forFrames();
    window.ahead = 256 * 1024;
    auto made = reader();
    const struct {
        qint64 offset;
        qint64 count;
    } steps[] = {{0, 100'000}, {1'000'000, 600'000}, {2'500'000, 10'000}, {fileSize - 1000, 1000}, {40'000, 5000}};
    qint64 read = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.offset);
        const QByteArray got = offMain([&] {
            EXPECT_TRUE(made->seek(step.offset));
            return readOn(*made, step.count);
        });
        EXPECT_TRUE(got == content.mid(step.offset, step.count)) << got.size();
        read += step.count;
    }
    EXPECT_LE(bytesAsked(), read + qint64(std::size(steps)) * window.ahead) << ranges().join(u", "_s).toStdString();
    for (const QString& range : ranges())
        EXPECT_FALSE(range.endsWith(u'-')) << range.toStdString();
}

// A window full and unread for a while lets go of its request, and the next read asks on from where it stopped.
TEST_F(LibraryReaderTest, AnIdleFullWindowLetsGoOfItsRequestAndReadsOnLater)
{
    auto made = reader();
    QByteArray got = offMain([&] { return readOn(*made, 100'000); });
    ASSERT_TRUE(waitUntil([&] { return made->requestCount() == 1; }));
    waitUntil([] { return false; }, 4500ms);
    got += offMain([&] { return readOn(*made, fileSize); });
    EXPECT_TRUE(got == content) << got.size();
    const QStringList asked = ranges();
    ASSERT_EQ(asked.size(), 2) << asked.join(u", "_s).toStdString();
    EXPECT_EQ(asked.at(0), u"bytes=0-"_s);
    const qint64 resumed = asked.at(1).mid(6).chopped(1).toLongLong();
    EXPECT_GE(resumed, 100'000 + window.ahead);
}

} // namespace
