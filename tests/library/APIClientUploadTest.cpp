/*
 * Uploads a file body through `APIClient::send` to check the file is sent as it is on disk, with
 * the same credentials, cookies and user agent as the client's reads. Every test builds its
 * request with `put`, whose body comes from the file that `file` writes. Against the scripted
 * server, the tests cover progress reports, a file that cannot be read, cancelling and the answer
 * deadline. One test uses a raw loopback socket to cover each way an HTTP/1.1 answer can be framed
 * after the body is sent.
 */
#include "LibraryTestSupport.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace LibraryTest;
using Kind = Outcome::Kind;
using TestSupport::runTask;

namespace {

// Adds a temporary folder for the upload body to the `ServerTest` fixture, and keeps the last
// body's bytes so each test can compare what arrived with what was written.
class APIClientUpload : public ServerTest {
protected:
    // A file of `size` bytes that no two offsets of a piece's length share.
    QString file(qint64 size)
    {
        // Each call writes to the same `body.bin` path, replacing any earlier body. `contents`
        // then holds exactly these bytes for comparison with the server's copy.
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 131 / 7 % 251);
        const QString path = dir.filePath(u"body.bin"_s);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        contents = bytes;
        return path;
    }

    static APIClient::Request put(const QString& path)
    {
        // The path and content type are fixed, so every test looks the request up on the scripted
        // server under the same PUT route. Only the body file changes.
        APIClient::Request request;
        request.method = "PUT";
        request.path = u"api/flights/F1/files/proxy.mp4"_s;
        request.contentType = u"application/octet-stream"_s;
        request.bodyFile = path;
        return request;
    }

    QTemporaryDir dir;
    QByteArray contents;
};

TEST_F(APIClientUpload, AFileBodyGoesWholeWithTheClientsHeadersCookiesAndProgress)
{
    // The first read runs before the upload so that the route cookie set here is already in the
    // client when the PUT goes out.
    ScriptedServer::Answer me = ScriptedServer::Answer::json(R"({"id":1,"email":"a@b.c","admin":false})");
    me.headers.insert(u"Set-Cookie"_s, u"route=b2; Path=/"_s);
    server.on(u"GET"_s, u"/api/me"_s, me);
    ScriptedServer::Answer stored = ScriptedServer::Answer::json(R"({"stored":true})");
    stored.headers.insert(u"Set-Cookie"_s, u"upload=u7; Path=/"_s);
    server.on(u"PUT"_s, u"/api/flights/F1/files/proxy.mp4"_s, stored);
    const auto api = client();
    ASSERT_EQ(outcomeOf(api->fetchMe()).kind, Kind::ok);

    // Larger than a piece, and not a whole number of them.
    APIClient::Request request = put(file(3 * 1024 * 1024 + 12345));
    std::vector<std::pair<qint64, qint64>> heard;
    request.onSent = [&heard](qint64 sent, qint64 total) { heard.emplace_back(sent, total); };
    // `runTask` drives the upload to completion on the event loop and returns the response.
    const APIClient::Response response = runTask(api->send(std::move(request)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.data, QByteArray(R"({"stored":true})"));

    const QList<ScriptedServer::Request> puts = server.requests(u"PUT"_s, u"/api/flights/F1/files/proxy.mp4"_s);
    // Exactly one PUT shows the body went in one request, not in separate pieces.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_TRUE(puts[0].body == contents);
    EXPECT_EQ(puts[0].header(u"Authorization"_s), u"Bearer T0ken"_s);
    EXPECT_EQ(puts[0].header(u"Content-Type"_s), u"application/octet-stream"_s);
    EXPECT_EQ(puts[0].header(u"Content-Length"_s), QString::number(contents.size()));
    // The cookie comes back as its name and value only: the `Path` attribute from `Set-Cookie` is
    // not sent.
    EXPECT_EQ(puts[0].header(u"Cookie"_s), u"route=b2"_s);
    // One user agent for reads and file bodies.
    const QString agent = server.requests(u"GET"_s, u"/api/me"_s).first().header(u"User-Agent"_s);
    EXPECT_FALSE(agent.isEmpty());
    EXPECT_EQ(puts[0].header(u"User-Agent"_s), agent);

    ASSERT_FALSE(heard.empty());
    // With 3 MiB plus 12345 bytes the last report must be (3158073, 3158073). Since the total
    // never changes, sorting the pairs requires the sent count never to go down.
    EXPECT_EQ(heard.back(), std::make_pair(qint64(contents.size()), qint64(contents.size())));
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));

    // The answer's cookie is the client's, for reads as for writes.
    ASSERT_EQ(outcomeOf(api->fetchMe()).kind, Kind::ok);
    // The cookie set by the upload's answer must go out on a later ordinary read as well.
    EXPECT_TRUE(server.requests(u"GET"_s, u"/api/me"_s).last().header(u"Cookie"_s).contains(u"upload=u7"_s));
}

TEST_F(APIClientUpload, AFileThatCannotBeReadSendsNothing)
{
    // The file does not exist, so the request must fail before any connection is made.
    const Outcome outcome = outcomeOf(client()->send(put(dir.filePath(u"missing.bin"_s))));
    EXPECT_EQ(outcome.kind, Kind::other);
    EXPECT_TRUE(outcome.message.contains(u"missing.bin"_s)) << outcome.message.toStdString();
    EXPECT_EQ(server.requestCount(), 0);
}

// The ways HTTP/1.1 frames an answer, from a loopback server that writes them byte for byte once the body is in.
TEST_F(APIClientUpload, ReadsEveryFramingOfTheAnswer)
{
    // One case per answer framing. A missing status means the client must report a transport
    // failure.
    const struct {
        const char* name;
        QByteArray answer;
        std::optional<int> status; // none: the transfer fails
        QByteArray body;
    } cases[] = {
        {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"chunks with a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nwiki\r\n6\r\npedia \r\n0\r\nT: 1\r\n\r\n", 200,
         "wikipedia "},
        {"until the connection closes", "HTTP/1.1 201 Created\r\n\r\nall of it", 201, "all of it"},
        {"after an interim answer",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 413 Too Large\r\nContent-Length: 2\r\n\r\n{}", 413, "{}"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", std::nullopt, {}},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", std::nullopt, {}},
        {"nothing at all", "", std::nullopt, {}},
    };
    // A 200 KiB body, written once and shared by every case.
    const QString path = file(200 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer raw;
        ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
        QByteArray received;
        // A fresh listener for each case, so one case's leftover connection cannot answer the
        // next.
        QObject::connect(&raw, &QTcpServer::newConnection, [&] {
            QTcpSocket* peer = raw.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
                // `headIn` is taken before appending, so the interim 100 answer goes out only on
                // the read where the blank line first shows up.
                const bool headIn = received.contains("\r\n\r\n");
                received.append(peer->readAll());
                const qsizetype head = received.indexOf("\r\n\r\n");
                if (!headIn && head >= 0 && received.left(head).toLower().contains("expect: 100-continue"))
                    peer->write("HTTP/1.1 100 Continue\r\n\r\n");
                // The 4 skips the blank line that ends the head. With a 300-byte head, `head` is
                // 296, and the answer is written once 300 + 204800 bytes have arrived.
                if (head >= 0 && received.size() - head - 4 == contents.size()) {
                    peer->write(c.answer);
                    peer->disconnectFromHost();
                }
            });
        });
        const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(raw.serverPort()), u"Bearer T0ken"_s);
        std::optional<APIClient::Response> response;
        // The lambda lets `outcomeOf` catch the failure while `response` keeps the answer when
        // there is one.
        const Outcome outcome = outcomeOf([&] { response = runTask(api->send(put(path))); });
        // The request line and the whole body must arrive even in the cases whose answer is
        // unusable.
        EXPECT_TRUE(received.startsWith("PUT /api/flights/F1/files/proxy.mp4 HTTP/1.1\r\n"));
        EXPECT_TRUE(received.endsWith(contents));
        if (!c.status) {
            EXPECT_EQ(outcome.kind, Kind::transport) << outcome.message.toStdString();
            continue;
        }
        ASSERT_TRUE(response) << outcome.message.toStdString();
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->data, c.body);
    }
}

TEST_F(APIClientUpload, CancellingEndsTheTransferWhileTheAnswerIsAwaited)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json("{}");
    // `hold` keeps the answer back, so the client is still waiting on it when the cancel comes.
    held.hold = true;
    server.on(u"PUT"_s, u"/api/flights/F1/files/proxy.mp4"_s, held);
    CancelToken cancel;
    auto task = client()->send(put(file(1000)), cancel);
    // A held count of one means the body went out and only the answer is awaited.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 1; }));
    cancel.cancel();
    EXPECT_EQ(outcomeOf(std::move(task)).kind, Kind::cancelled);
    // Releasing afterwards stops the held answer from outliving the test.
    server.releaseAll();
}

TEST_F(APIClientUpload, AnUploadWhoseAnswerTricklesFailsAtItsDeadline)
{
    // 400 bytes trickled out in 20 ms steps last longer than the limits given below allow.
    ScriptedServer::Answer slow = ScriptedServer::Answer::json(QByteArray(400, ' '));
    slow.trickle = 20ms;
    server.on(u"PUT"_s, u"/api/flights/F1/files/proxy.mp4"_s, slow);
    // No credentials are passed, and the limits are tighter than the defaults, so the deadline is
    // reached quickly.
    const auto api = APIClient::make(server.baseUrl(), std::nullopt, RequestLimits(1s, 500ms, 1024 * 1024));
    const Outcome outcome = outcomeOf(api->send(put(file(1000))));
    EXPECT_EQ(outcome.kind, Kind::transport);
    EXPECT_EQ(outcome.message, u"The library server took too long to answer."_s);
}

} // namespace
