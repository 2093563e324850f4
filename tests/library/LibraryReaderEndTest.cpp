// The end of a reader's line: its client's session ending (a sign-out), the client's end and the application's quit,
// while readers read and while other threads make them.
#include "RunTask.h"
#include "ScriptedServer.h"
#include "library/APIClient.h"
#include "library/LibraryReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using Kind = ByteReader::Failure::Kind;

namespace {

constexpr qint64 fileSize = 4 * 1024 * 1024;

class LibraryReaderEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = dir.filePath(u"video.mp4"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(fileSize, 'v'));
        file.close();
        ASSERT_TRUE(server.start());
        server.serveFile(u"/flights/F1/proxy.mp4"_s, path);
        server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(R"({"id":1,"email":"a@b.c","admin":false})"));
    }

    QUrl video() const { return QUrl(server.baseUrl() + u"/flights/F1/proxy.mp4"_s); }
    int videoRequests() const { return int(server.requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s).size()); }

    QTemporaryDir dir;
    ScriptedServer server;
};

// Signed out while a video plays: the read fails as signed out at once, even with bytes in its window, and neither
// it nor a reader made later asks the library for anything more. What the session's screens do not own (an import
// run on the same client) still reaches the library.
TEST_F(LibraryReaderEnd, ASignOutEndsEveryReadAtOnceAndNothingMoreIsAsked)
{
    const auto client = APIClient::make(server.baseUrl(), u"Bearer old"_s);
    LibraryReader playing(client, video(), ByteReader::Window{2 * 1024 * 1024, 256 * 1024});
    QByteArray piece(64 * 1024, '\0');
    QFuture<qint64> first = QtConcurrent::run([&] { return playing.read(piece.data(), piece.size()); });
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    ASSERT_EQ(first.result(), piece.size());

    client->endSession();
    const int asked = videoRequests();
    QFuture<qint64> next = QtConcurrent::run([&] { return playing.read(piece.data(), piece.size()); });
    ASSERT_TRUE(waitUntil([&] { return next.isFinished(); }, 2s)) << "no wait for the server";
    EXPECT_EQ(next.result(), -1) << "what the window held is not played on";
    EXPECT_FALSE(playing.isCancelled());
    EXPECT_EQ(playing.failure().kind, Kind::SignedOut);

    LibraryReader later(client, video());
    QFuture<qint64> size = QtConcurrent::run([&] { return later.size(); });
    ASSERT_TRUE(waitUntil([&] { return size.isFinished(); }, 2s));
    EXPECT_EQ(size.result(), -1);
    EXPECT_EQ(later.failure().kind, Kind::SignedOut);
    QTest::qWait(200);
    EXPECT_EQ(videoRequests(), asked);

    EXPECT_EQ(runTask(client->fetchMe()).email, u"a@b.c"_s);
}

// Threads that make readers while the line ends, as decoders open videos while the pilot signs out or quits: each
// reader is handed the manager whole or not at all, and one made after the end fails as signed out. Under the
// sanitizers a reader that used the manager while the end deleted it crashed here now and then.
TEST_F(LibraryReaderEnd, ReadersMadeOnSeveralThreadsWhileTheLineEnds)
{
    enum class End { quit, session, client };
    const ByteReader::Window window = ByteReader::Window::forFrames();
    for (const End end : {End::quit, End::session, End::client}) {
        SCOPED_TRACE(int(end));
        for (int round = 0; round < 150; ++round) {
            // A closed port: what the readers ask is not the point, and no server has to answer it.
            auto client = APIClient::make(u"http://127.0.0.1:9"_s, u"Bearer old"_s);
            const std::weak_ptr<const APIClient> weak = client;
            const QUrl url(u"http://127.0.0.1:9/flights/F1/proxy.mp4"_s);
            std::atomic<int> made{0};
            std::atomic<bool> ended{false};
            std::atomic<int> readingAfterEnd{0};
            std::vector<std::thread> makers;
            for (int i = 0; i < 4; ++i) {
                makers.emplace_back([&] {
                    for (int after = 0; after < 3;) {
                        const bool wasEnded = ended.load();
                        const LibraryReader reader(weak, url, window);
                        ++made;
                        if (wasEnded) {
                            ++after;
                            // A client ends with its last holder, which may be a maker's reader a moment longer.
                            if (end != End::client && reader.failure().kind != Kind::SignedOut)
                                ++readingAfterEnd;
                        }
                    }
                });
            }
            // The readers' requests run on the line's thread: nothing here needs the event loop meanwhile.
            while (made.load() < 8)
                std::this_thread::yield();
            switch (end) {
            case End::quit:
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                QCoreApplication::exec();
                break;
            case End::session:
                client->endSession();
                break;
            case End::client:
                client.reset();
                break;
            }
            ended = true;
            for (std::thread& maker : makers)
                maker.join();
            ASSERT_EQ(readingAfterEnd.load(), 0) << "round " << round;
        }
    }
}

} // namespace
