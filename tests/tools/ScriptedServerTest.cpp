/*
 * Exercises the scripted HTTP test server through a real QNetworkAccessManager. Each test scripts
 * an answer for a method and path with on() or serveFile(), sends a request through the send()
 * coroutine and drives it to completion with TestSupport::runTask. It then checks the reply and,
 * where it matters, the server's request log. The fixture starts a fresh server in SetUp, so each
 * test begins with an empty log. Held, delayed and dropped answers are checked for their timing
 * and transport effects, and a last test checks that runTask gives up on a task that would run too
 * long.
 */
#include "ScriptedServer.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "core/CancelToken.h"

#include <QElapsedTimer>

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;

namespace {

// Everything a test inspects from one reply, copied out before the QNetworkReply is released;
// status is 0 when no HTTP status attribute arrived, because toInt() of an empty value gives 0.
struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentRange;
};

// The request is taken by value so the coroutine frame owns its own copy across the suspension;
// any method goes through sendCustomRequest, with an empty body by default.
QCoro::Task<Reply> send(QNetworkAccessManager* nam, QNetworkRequest request, QByteArray method, QByteArray body = {})
{
    QNetworkReply* reply = nam->sendCustomRequest(request, method, body);
    // Suspends until the reply has finished, so status, body, error and header below are all
    // final.
    co_await reply;
    Reply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error(),
            reply->rawHeader("Content-Range")};
    // All fields are read first; deleteLater leaves the actual freeing to the event loop.
    reply->deleteLater();
    co_return r;
}

class ScriptedServerTest : public ::testing::Test {
protected:
    // ASSERT inside SetUp stops the test before its body runs if the server could not start.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // Paths are appended to baseUrl as they are, so callers pass their own leading slash and any
    // query string.
    QNetworkRequest request(const QString& path) { return QNetworkRequest(QUrl(server.baseUrl() + path)); }

    ScriptedServer server;
    QNetworkAccessManager nam;
};

TEST_F(ScriptedServerTest, LogsEveryRequestAndAnswersAsScripted)
{
    server.on(QStringLiteral("POST"), QStringLiteral("/api/items"),
              ScriptedServer::Answer::json(R"({"ok":true})", 201));
    QNetworkRequest req = request(QStringLiteral("/api/items?x=1&y=2"));
    req.setRawHeader("Authorization", "Bearer abc");
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const Reply r = TestSupport::runTask(send(&nam, req, "POST", R"({"a":1})"));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, QByteArray(R"({"ok":true})"));

    // An unscripted path answers 404 but is still logged, which is why the log below holds two
    // entries.
    const Reply missing = TestSupport::runTask(send(&nam, request(QStringLiteral("/nothing")), "GET"));
    EXPECT_EQ(missing.status, 404);

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].method, u"POST");
    EXPECT_EQ(log[0].path, u"/api/items");
    EXPECT_EQ(log[0].query, u"x=1&y=2");
    EXPECT_EQ(log[0].header(QStringLiteral("Authorization")), u"Bearer abc");
    // Header lookup ignores case: the request set Content-Type and the lookup asks for
    // content-type.
    EXPECT_EQ(log[0].header(QStringLiteral("content-type")), u"application/json");
    EXPECT_EQ(log[0].body, QByteArray(R"({"a":1})"));
    EXPECT_EQ(log[1].path, u"/nothing");
    EXPECT_FALSE(log[1].hasHeader(QStringLiteral("Authorization")));
}

TEST_F(ScriptedServerTest, ScriptedStatusesAndHandlers)
{
    for (int status : {204, 401, 409, 500}) {
        SCOPED_TRACE(status);
        // The same method and path are scripted again each round, and the latest on() wins, so
        // each reply carries the status just set.
        server.on(QStringLiteral("GET"), QStringLiteral("/s"), ScriptedServer::Answer::withStatus(status));
        EXPECT_EQ(TestSupport::runTask(send(&nam, request(QStringLiteral("/s")), "GET")).status, status);
    }
    server.on(QStringLiteral("DELETE"), QStringLiteral("/echo"),
              [](const ScriptedServer::Request& r) { return ScriptedServer::Answer::json(r.method.toUtf8()); });
    EXPECT_EQ(TestSupport::runTask(send(&nam, request(QStringLiteral("/echo")), "DELETE")).body, QByteArray("DELETE"));
}

TEST_F(ScriptedServerTest, HeldAnswerWaitsForRelease)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json("late");
    held.hold = true;
    server.on(QStringLiteral("GET"), QStringLiteral("/held"), held);
    auto task = send(&nam, request(QStringLiteral("/held")), "GET");
    // heldCount reaching 1 shows the server has parked the request, so the task cannot be ready
    // yet.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_FALSE(task.isReady());
    // Release goes by method and path; runTask then spins the event loop until the held answer
    // arrives.
    server.release(QStringLiteral("GET"), QStringLiteral("/held"));
    EXPECT_EQ(TestSupport::runTask(std::move(task)).body, QByteArray("late"));
    EXPECT_EQ(server.heldCount(), 0);
}

// A release made once the request is counted lets it go, however far its handling has got: the held answer
// here is still on its way to being held (its delay comes first) when both releases are made.
TEST_F(ScriptedServerTest, AReleaseAfterTheRequestIsCountedLetsItGo)
{
    // Runs once with releaseAll and once with a release by route; clearLog lets the wait below see
    // only this round's request.
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "releaseAll" : "release");
        server.clearLog();
        ScriptedServer::Answer held = ScriptedServer::Answer::json("late");
        held.hold = true;
        // The 300 ms delay comes before the hold, so the release lands while the request is
        // counted but not yet held; the 5 s limit covers the delay.
        held.delay = 300ms;
        server.on(QStringLiteral("GET"), QStringLiteral("/held"), held);
        auto task = send(&nam, request(QStringLiteral("/held")), "GET");
        ASSERT_TRUE(TestSupport::waitUntil([&] { return server.requestCount() == 1; }));
        if (all)
            server.releaseAll();
        else
            server.release(QStringLiteral("GET"), QStringLiteral("/held"));
        EXPECT_EQ(TestSupport::runTask(std::move(task), 5s).body, QByteArray("late"));
    }
}

TEST_F(ScriptedServerTest, DroppedConnectionIsATransportError)
{
    // A 4096-byte body leaves room to cut the connection part way through it.
    ScriptedServer::Answer cut = ScriptedServer::Answer::json(QByteArray(4096, 'x'));
    cut.dropMidBody = true;
    server.on(QStringLiteral("GET"), QStringLiteral("/cut"), cut);
    const Reply r = TestSupport::runTask(send(&nam, request(QStringLiteral("/cut")), "GET"));
    EXPECT_NE(r.error, QNetworkReply::NoError);
    // Fewer than all 4096 bytes arrived, so the cut came during the body.
    EXPECT_LT(r.body.size(), 4096);
}

TEST_F(ScriptedServerTest, ServesFilesWithRangeRequests)
{
    QTemporaryDir dir;
    TestSupport::VideoSpec spec;
    spec.duration = 1.0;
    const QString video = TestSupport::makeVideo(dir.path(), QStringLiteral("a.mp4"), spec);
    ASSERT_FALSE(video.isEmpty());
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    server.serveFile(QStringLiteral("/flights/a/proxy.mp4"), video);

    QNetworkRequest ranged = request(QStringLiteral("/flights/a/proxy.mp4"));
    // Range ends are inclusive: bytes=100-199 is 100 bytes, hence mid(100, 100), and Content-Range
    // ends with the whole file's size.
    ranged.setRawHeader("Range", "bytes=100-199");
    const Reply part = TestSupport::runTask(send(&nam, ranged, "GET"));
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, all.mid(100, 100));
    EXPECT_EQ(part.contentRange, QByteArray("bytes 100-199/") + QByteArray::number(all.size()));

    const Reply whole = TestSupport::runTask(send(&nam, request(QStringLiteral("/flights/a/proxy.mp4")), "GET"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, all);
}

TEST_F(ScriptedServerTest, DelayedAnswerArrivesLater)
{
    ScriptedServer::Answer slow = ScriptedServer::Answer::json("slow");
    slow.delay = 150ms;
    server.on(QStringLiteral("GET"), QStringLiteral("/slow"), slow);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(TestSupport::runTask(send(&nam, request(QStringLiteral("/slow")), "GET")).body, QByteArray("slow"));
    // 140 rather than 150 ms leaves slack for timer granularity.
    EXPECT_GE(clock.elapsed(), 140);
}

TEST(RunTask, TimesOutInsteadOfHanging)
{
    CancelToken token;
    // sleepFor would run for 30 s; with a 50 ms limit runTask throws TaskTimeout instead of
    // blocking.
    EXPECT_THROW(TestSupport::runTask(sleepFor(30s, token), 50ms), TestSupport::TaskTimeout);
    token.cancel(); // the abandoned task still ends and frees itself
    // Spins the event loop for 20 ms with a condition that never holds, giving the cancelled task
    // time to finish; the result is not checked for that reason.
    TestSupport::waitUntil([] { return false; }, 20ms); // its end has no handle left to wait on
}

} // namespace
