// The reader that the player and the frame grabber read library videos with, on the client's own requests: read on a
// worker thread as theirs are, while the main thread runs the requests.
#include "library/LibraryReader.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "library/APIClient.h"

#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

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

    QStringList ranges() const
    {
        QStringList found;
        for (const auto& request : server.requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s))
            found.append(request.header(u"Range"_s));
        return found;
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

TEST_F(LibraryReaderTest, CancelOrTheClientsEndStopsAWaitingRead)
{
    ScriptedServer::Answer held;
    held.hold = true;
    held.file = path;
    server.on(u"GET"_s, u"/held.mp4"_s, held);
    for (const bool clientEnds : {false, true}) {
        SCOPED_TRACE(clientEnds ? "the client ends" : "cancelled");
        auto made = reader(u"/held.mp4"_s);
        QFuture<qint64> waiting = QtConcurrent::run([&] {
            char byte = 0;
            return made->read(&byte, 1);
        });
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == (clientEnds ? 2 : 1); }));
        if (clientEnds)
            client.reset();
        else
            made->cancel();
        ASSERT_TRUE(waitUntil([&] { return waiting.isFinished(); }, 5s));
        EXPECT_EQ(waiting.result(), -1);
        EXPECT_TRUE(made->isCancelled());
        EXPECT_FALSE(offMain([&] { return made->seek(0); }));
    }
    server.releaseAll();
}

} // namespace
