// File uploads on the way a pilot's library server is reached: over TLS with a certificate authority of its own,
// through a proxy, over a slow link, and from servers that refuse early, break the connection, answer late or answer
// what is not HTTP. The servers and the proxy are the Python helpers of tests/support, on 127.0.0.1.
#include "LibraryTestSupport.h"
#include "LoopbackPeers.h"
#include "PacedServer.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <algorithm>

using namespace std::chrono_literals;
using namespace LibraryTest;
using Kind = Outcome::Kind;
using TestSupport::PeerProcess;
using TestSupport::TestAuthority;

namespace {

constexpr qint64 MB = 1024 * 1024;

class UploadPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(m_tls);
        QNetworkProxy::setApplicationProxy(m_proxy);
    }

    // Trusts the test authority the way reads and uploads both take it: in the default TLS configuration.
    void trust(const TestAuthority& authority)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(authority.authority());
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    QString file(qint64 size)
    {
        const QString path = m_dir.filePath(u"body-%1.bin"_s.arg(size));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray piece(MB, Qt::Uninitialized);
        for (qint64 i = 0; i < piece.size(); ++i)
            piece[i] = char(i * 131 / 7 % 251);
        for (qint64 left = size; left > 0; left -= piece.size())
            out.write(piece.constData(), std::min<qint64>(left, piece.size()));
        return path;
    }

    // A PUT of `path` that notes every progress report in `heard`.
    APIClient::Request put(const QString& path)
    {
        APIClient::Request request;
        request.method = "PUT";
        request.path = u"api/flights/F1/files/proxy.mp4"_s;
        request.contentType = u"application/octet-stream"_s;
        request.bodyFile = path;
        request.onSent = [this, size = QFileInfo(path).size()](qint64 sent, qint64 total) {
            heard.push_back(sent);
            EXPECT_EQ(total, size);
        };
        return request;
    }

    qint64 mostHeard() const { return heard.empty() ? 0 : *std::max_element(heard.begin(), heard.end()); }

    // The bytes the server says it read from the last request.
    static qint64 serverRead(PeerProcess& server)
    {
        server.waitForLine(u"read "_s);
        const QStringList reads = server.linesStartingWith(u"read "_s);
        return reads.isEmpty() ? -1 : reads.last().mid(5).toLongLong();
    }

    QTemporaryDir m_dir;
    std::vector<qint64> heard;
    const QSslConfiguration m_tls = QSslConfiguration::defaultConfiguration();
    const QNetworkProxy m_proxy = QNetworkProxy::applicationProxy();
};

// Over TLS the body goes as the connection takes it: a server that stops reading holds the upload where it stopped,
// and progress says no more than the server's side has.
TEST_F(UploadPath, OverTlsOnlyWhatTheServerTookCountsAsSent)
{
    const TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    trust(authority);
    PeerProcess server(u"upload-peer.py"_s, {u"--cert"_s, authority.certificateFile(), u"--key"_s, authority.keyFile(),
                                             u"--stall"_s, QString::number(MB), u"--rcvbuf"_s, u"65536"_s});
    ASSERT_TRUE(server.started());
    const auto api = APIClient::make(u"https://localhost:%1"_s.arg(server.port()), u"Bearer T0ken"_s, 1500ms);

    const Outcome outcome = outcomeOf(api->send(put(file(24 * MB))));
    EXPECT_EQ(outcome.kind, Kind::transport);
    EXPECT_EQ(outcome.message, u"The request timed out."_s);
    EXPECT_FALSE(server.waitForLine(u"stalled "_s).isEmpty());
    // What it read, and what its receive buffer holds.
    EXPECT_LE(mostHeard(), 2 * MB);
}

// The same trust as the client's reads: the authority of the default TLS configuration, the host name checked, and
// a failure worded as a read's.
TEST_F(UploadPath, TlsIsVerifiedAsTheClientsReadsVerifyIt)
{
    const TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    PeerProcess server(u"upload-peer.py"_s,
                       {u"--cert"_s, authority.certificateFile(), u"--key"_s, authority.keyFile()});
    ASSERT_TRUE(server.started());
    const struct {
        const char* name;
        bool trusted;
        QString host;
        QString failure; // empty: the upload goes through
    } cases[] = {
        {"trusted", true, u"localhost"_s, {}},
        {"unknown authority", false, u"localhost"_s,
         u"SSL handshake failed: The issuer certificate of a locally looked up certificate could not be found"_s},
        {"another host name", true, u"127.0.0.1"_s,
         u"SSL handshake failed: The host name did not match any of the valid hosts for this certificate"_s},
    };
    const QString body = file(3 * MB + 12345);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSslConfiguration::setDefaultConfiguration(m_tls);
        if (c.trusted)
            trust(authority);
        const auto api = APIClient::make(u"https://%1:%2"_s.arg(c.host).arg(server.port()), u"Bearer T0ken"_s);
        std::optional<APIClient::Response> response;
        const Outcome upload = outcomeOf([&] { response = TestSupport::runTask(api->send(put(body))); });
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(response) << upload.message.toStdString();
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->data, R"({"received": )" + QByteArray::number(QFileInfo(body).size()) + '}');
            continue;
        }
        EXPECT_EQ(upload.kind, Kind::transport);
        EXPECT_EQ(upload.message, c.failure);
        const Outcome read = outcomeOf(api->fetchMe());
        EXPECT_EQ(read.kind, Kind::transport);
        EXPECT_EQ(upload.message, read.message);
    }
}

// On a slow link the bytes leave at the link's pace: progress follows them, and so does the idle limit, which a
// body waiting in the system's buffers would otherwise run out.
TEST_F(UploadPath, OnASlowLinkProgressFollowsTheServerAndTheUploadCompletes)
{
    PeerProcess server(u"upload-peer.py"_s, {u"--rate"_s, u"400000"_s, u"--rcvbuf"_s, u"65536"_s});
    ASSERT_TRUE(server.started());
    const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), std::nullopt, 1500ms);
    const qint64 size = 2 * MB;

    const APIClient::Response response = TestSupport::runTask(api->send(put(file(size))), 60s);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(serverRead(server), size);
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), size);
    const auto between =
        std::count_if(heard.begin(), heard.end(), [&](qint64 sent) { return sent > 0 && sent < size; });
    EXPECT_GE(between, 5);
}

// A body the server never had is never reported as sent.
TEST_F(UploadPath, ProgressNeverCountsWhatTheServerDidNotGet)
{
    const struct {
        const char* name;
        QStringList server;
        qint64 size;
        std::optional<int> status; // none: the upload fails
        qint64 most;
    } cases[] = {
        {"refused before the body", {u"--refuse"_s, u"413"_s, u"--body"_s, u"{}"_s}, MB, 413, 0},
        {"reset halfway",
         {u"--reset"_s, QString::number(4 * MB), u"--rcvbuf"_s, u"65536"_s},
         8 * MB,
         {},
         4 * MB + MB / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        PeerProcess server(u"upload-peer.py"_s, c.server);
        ASSERT_TRUE(server.started());
        const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), std::nullopt);
        std::optional<APIClient::Response> response;
        const Outcome outcome = outcomeOf([&] { response = TestSupport::runTask(api->send(put(file(c.size)))); });
        if (c.status) {
            ASSERT_TRUE(response) << outcome.message.toStdString();
            EXPECT_EQ(response->status, c.status);
        } else {
            EXPECT_EQ(outcome.kind, Kind::transport);
        }
        EXPECT_LE(mostHeard(), c.most);
        EXPECT_LT(mostHeard(), c.size);
    }
}

// A server that refuses a body before reading it and closes the connection is heard, every time, with its status
// and its reason.
TEST_F(UploadPath, AnEarlyRefusalArrivesWithItsStatusAndBody)
{
    const QString body = file(MB);
    for (const int status : {413, 401}) {
        const QByteArray reason = R"({"detail":"Refused with )" + QByteArray::number(status) + R"("})";
        PeerProcess server(u"upload-peer.py"_s,
                           {u"--refuse"_s, QString::number(status), u"--body"_s, QString::fromUtf8(reason)});
        ASSERT_TRUE(server.started());
        const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), u"Bearer T0ken"_s);
        for (int run = 0; run < 10; ++run) {
            SCOPED_TRACE(status * 100 + run);
            std::optional<APIClient::Response> response;
            const Outcome outcome = outcomeOf([&] { response = TestSupport::runTask(api->send(put(body))); });
            ASSERT_TRUE(response) << outcome.message.toStdString();
            EXPECT_EQ(response->status, status);
            EXPECT_EQ(response->data, reason);
        }
    }
}

// Through the proxy the reads take: http forwarded in absolute form, https tunnelled with CONNECT, the proxy's
// credentials given when it asks; a proxy that tunnels only to the server's TLS port passes both.
TEST_F(UploadPath, ThroughAProxyHttpIsForwardedAndHttpsTunnelled)
{
    const TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    trust(authority);
    PeerProcess tls(u"upload-peer.py"_s, {u"--cert"_s, authority.certificateFile(), u"--key"_s, authority.keyFile()});
    PeerProcess plain(u"upload-peer.py"_s, {});
    ASSERT_TRUE(tls.started() && plain.started());
    PeerProcess proxy(u"proxy-peer.py"_s,
                      {u"--connect-ports"_s, QString::number(tls.port()), u"--user"_s, u"pilot:s3cret"_s});
    ASSERT_TRUE(proxy.started());
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port(), u"pilot"_s, u"s3cret"_s));
    const QString body = file(MB + 7);

    // A name only the proxy resolves: the network manager never takes a proxy to a loopback address.
    const auto overHttp = APIClient::make(u"http://library.test:%1"_s.arg(plain.port()), u"Bearer T0ken"_s);
    EXPECT_EQ(TestSupport::runTask(overHttp->send(put(body))).status, 200);
    EXPECT_EQ(serverRead(plain), MB + 7);
    EXPECT_TRUE(proxy.lines().contains(
        u"forward PUT http://library.test:%1/api/flights/F1/files/proxy.mp4 auth=yes"_s.arg(plain.port())))
        << proxy.lines().join(u'\n').toStdString();

    const auto overHttps = APIClient::make(u"https://library.test:%1"_s.arg(tls.port()), u"Bearer T0ken"_s);
    EXPECT_EQ(TestSupport::runTask(overHttps->send(put(body))).status, 200);
    EXPECT_EQ(serverRead(tls), MB + 7);
    EXPECT_TRUE(proxy.lines().contains(u"connect library.test:%1 auth=yes"_s.arg(tls.port())))
        << proxy.lines().join(u'\n').toStdString();
    EXPECT_TRUE(proxy.linesStartingWith(u"refused"_s).filter(u"403"_s).isEmpty());

    // Credentials the proxy does not take are the way's failure, not the server's answer, worded as the network
    // manager words it.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port(), u"pilot"_s, u"wrong"_s));
    for (const auto& api : {APIClient::make(u"http://library.test:%1"_s.arg(plain.port()), std::nullopt),
                            APIClient::make(u"https://library.test:%1"_s.arg(tls.port()), std::nullopt)}) {
        SCOPED_TRACE(api->baseString().toStdString());
        const Outcome upload = outcomeOf(api->send(put(body)));
        EXPECT_EQ(upload.kind, Kind::transport);
        EXPECT_EQ(upload.message, u"Proxy requires authentication"_s);
        // A read through the same proxy meets the same refusal, forwarded or tunnelled.
        const Outcome read = outcomeOf(api->fetchMe());
        EXPECT_EQ(read.kind, Kind::transport);
        EXPECT_EQ(read.message, u"Proxy requires authentication"_s);
    }
}

// On a link slower than the least rate the client counts on, an upload whose bytes keep leaving is not overdue: only
// a stall ends it.
TEST_F(UploadPath, ALinkSlowerThanTheFloorRateIsNotOverdue)
{
    PeerProcess server(u"upload-peer.py"_s, {u"--rate"_s, u"8000"_s, u"--rcvbuf"_s, u"4096"_s});
    ASSERT_TRUE(server.started());
    // 16 KiB/s would give this body 1 + 4 s in all; at 8 KB/s it takes longer.
    const auto api =
        APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), std::nullopt, RequestLimits(1s, 200ms, 16384));
    const qint64 size = 64 * 1024;

    const APIClient::Response response = TestSupport::runTask(api->send(put(file(size))), 60s);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(serverRead(server), size);
}

// Once the whole body has left, the answer is waited for by its own limit rather than the idle limit, and not for
// ever.
TEST_F(UploadPath, TheAnswerIsAwaitedByItsOwnLimit)
{
    PeerProcess server(u"upload-peer.py"_s, {u"--answer-after"_s, u"2.5"_s});
    ASSERT_TRUE(server.started());
    const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), std::nullopt, 500ms);
    const QString body = file(MB);
    for (const auto wait : {10s, 1s}) {
        SCOPED_TRACE(wait.count());
        APIClient::Request request = put(body);
        request.answerWait = wait;
        std::optional<APIClient::Response> response;
        const Outcome outcome = outcomeOf([&] { response = TestSupport::runTask(api->send(std::move(request))); });
        if (wait == 10s) {
            ASSERT_TRUE(response) << outcome.message.toStdString();
            EXPECT_EQ(response->status, 200);
        } else {
            EXPECT_EQ(outcome.kind, Kind::transport);
            EXPECT_EQ(outcome.message, u"The library server took too long to answer."_s);
        }
        EXPECT_EQ(serverRead(server), MB);
    }
}

// A server that does not take "Expect: 100-continue" answers 417 before the body; the request then goes again
// without it, as curl -T sends it.
TEST_F(UploadPath, AfterA417TheBodyGoesAgainWithoutExpect)
{
    PeerProcess server(u"upload-peer.py"_s, {u"--no-expect"_s});
    ASSERT_TRUE(server.started());
    const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), u"Bearer T0ken"_s);

    const APIClient::Response response = TestSupport::runTask(api->send(put(file(MB + 7))));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(serverRead(server), MB + 7);
    EXPECT_EQ(server.linesStartingWith(u"refused 417"_s).size(), 1);
}

// An answer whose head never ends is not HTTP, whether one field never ends or the fields do not.
TEST_F(UploadPath, AnEndlessHeadIsNotHttp)
{
    const QString body = file(MB);
    for (const QString& kind : {u"line"_s, u"lines"_s}) {
        SCOPED_TRACE(kind.toStdString());
        PeerProcess server(u"upload-peer.py"_s, {u"--endless-head"_s, kind});
        ASSERT_TRUE(server.started());
        const auto api = APIClient::make(u"http://127.0.0.1:%1"_s.arg(server.port()), std::nullopt);
        const Outcome outcome = outcomeOf(api->send(put(body)));
        EXPECT_EQ(outcome.kind, Kind::transport);
        EXPECT_EQ(outcome.message, u"The server’s answer is not valid HTTP."_s);
    }
}

// The account is one small record: a server that sends more is cut off, announced or not, before it has sent much.
TEST(APIClientAnswerBound, TheAccountsAnswerIsBounded)
{
    static constexpr qint64 piece = 64 * 1024;
    for (const QByteArray& head : {QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                              "Content-Length: 16777216\r\n\r\n"),
                                   QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n")}) {
        SCOPED_TRACE(head.toStdString());
        LibraryTest::PacedServer server(head, 1ms, [] {
            return [left = 16 * MB]() mutable {
                const qint64 size = std::min(left, piece);
                left -= size;
                return QByteArray(size, ' ');
            };
        });
        ASSERT_TRUE(server.start());
        const Outcome outcome = outcomeOf(APIClient::make(server.baseUrl(), u"Bearer T0ken"_s)->fetchMe());
        EXPECT_EQ(outcome.kind, Kind::transport);
        EXPECT_EQ(outcome.message, u"The server’s answer is too large (over 64 KB)."_s);
        EXPECT_LT(server.piecesSent(), 16 * MB / piece / 2);
    }
}

} // namespace
