// The trim filmstrip's frames and the player's video are read by the client's own requests: over the client's proxy,
// from a server that the client's trust verifies, with credentials for the library's origin alone. The servers and
// the proxy are the Python helpers of tests/support and scripted servers, on 127.0.0.1.
#include "LoopbackPeers.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "VideoFixtures.h"
#include "clips/FilmstripFrames.h"
#include "clips/FilmstripGeometry.h"
#include "library/APIClient.h"
#include "platform/FrameGrabber.h"
#include "platform/MpvPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::PeerProcess;
using TestSupport::TestAuthority;
using TestSupport::waitUntil;

namespace {

enum class Stack { filmstrip, player };

class VideoReadPath : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        TestSupport::VideoSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.duration = 2.0;
        video = TestSupport::makeVideo(dir->path(), u"proxy.mp4"_s, spec);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override { ASSERT_FALSE(video.isEmpty()); }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(m_tls);
        QNetworkProxy::setApplicationProxy(m_proxy);
    }

    // Trusts the authority where the client takes its trust from: the default TLS configuration.
    static void trust(const TestAuthority& authority)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(authority.authority());
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    // The video server's arguments: TLS with `certificate`.
    static QStringList serving(const QString& certificate = {})
    {
        QStringList arguments{u"--file"_s, video};
        const auto key = [](QString pem) { return pem.replace(pem.size() - 4, 4, u".key"_s); };
        if (!certificate.isEmpty())
            arguments << u"--cert"_s << certificate << u"--key"_s << key(certificate);
        return arguments;
    }

    // The failure the stack shows for the video, as the screens get it from the client; empty when it read it.
    static QString failureOf(Stack stack, const APIClient& client, const QUrl& url)
    {
        if (stack == Stack::filmstrip) {
            FrameGrabber grabber(client.endpoint(url));
            try {
                TestSupport::runTask(grabber.image(1.0), 60s);
            } catch (const FrameGrabberError& error) {
                return error.message();
            }
            return {};
        }
        MpvPlayer player(MpvPlayer::Options{u"null"_s});
        QSignalSpy errors(&player, &IPlayer::errorOccurred);
        player.load(client.endpoint(url));
        waitUntil([&] { return std::isfinite(player.duration()) || !errors.isEmpty(); }, 60s);
        if (!errors.isEmpty())
            return errors.first().at(0).toString();
        return std::isfinite(player.duration()) ? QString() : u"neither played nor failed"_s;
    }

    // The requests the server read, as "connection: auth=yes|no".
    static QStringList requestsOf(PeerProcess& server)
    {
        QStringList found;
        for (const QString& line : server.linesStartingWith(u"get "_s)) {
            const QStringList parts = line.split(u' ');
            found.append(parts.value(1) + u": "_s + parts.value(3));
        }
        return found;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString video;
    const QSslConfiguration m_tls = QSslConfiguration::defaultConfiguration();
    const QNetworkProxy m_proxy = QNetworkProxy::applicationProxy();
};

// A certificate that does not verify fails the read with the client's own TLS text before any request is sent; with
// the authority the client trusts, both read the video with their credentials.
TEST_F(VideoReadPath, CredentialsGoOnlyToAServerTheClientsTrustVerifies)
{
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    const QString selfSigned = authority.issue(u"localhost"_s, true);
    ASSERT_FALSE(selfSigned.isEmpty()) << authority.error().toStdString();
    trust(authority);
    const QString untrusted = u"SSL handshake failed: The certificate is self-signed, and untrusted"_s;
    const QString wrongHost =
        u"SSL handshake failed: The host name did not match any of the valid hosts for this certificate"_s;
    const struct {
        const char* name;
        QString host;
        QString certificate;
        QString failure;
    } cases[] = {
        {"verified", u"localhost"_s, authority.certificateFile(), {}},
        {"self-signed", u"localhost"_s, selfSigned, untrusted},
        {"another host name", u"127.0.0.1"_s, authority.certificateFile(), wrongHost},
    };
    for (const auto& c : cases) {
        for (const Stack stack : {Stack::filmstrip, Stack::player}) {
            SCOPED_TRACE(std::string(c.name) + (stack == Stack::filmstrip ? " / filmstrip" : " / player"));
            PeerProcess server(u"video-peer.py"_s, serving(c.certificate));
            ASSERT_TRUE(server.started());
            const auto api = APIClient::make(u"https://%1:%2"_s.arg(c.host).arg(server.port()), u"Bearer T0ken"_s);
            const QString failure = failureOf(stack, *api, api->url(u"flights/F1/proxy.mp4"_s));
            const QStringList requests = requestsOf(server);
            if (c.failure.isEmpty()) {
                EXPECT_EQ(failure, QString());
                EXPECT_FALSE(requests.isEmpty());
                EXPECT_TRUE(requests.filter(u"auth=no"_s).isEmpty()) << requests.join(u", "_s).toStdString();
                continue;
            }
            const QString prefix =
                stack == Stack::filmstrip ? u"Could not open the video: "_s : u"The video could not be played: "_s;
            EXPECT_EQ(failure, prefix + c.failure);
            EXPECT_EQ(requests, QStringList());
        }
    }
}

// Through the proxy the client's requests take: http forwarded, https tunnelled with CONNECT, the proxy's credentials
// given when it asks. The server's name is one only the proxy resolves, so a read that went past it finds nothing.
TEST_F(VideoReadPath, FramesAndVideoGoThroughTheClientsProxy)
{
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    trust(authority);
    PeerProcess plain(u"video-peer.py"_s, serving());
    PeerProcess secure(u"video-peer.py"_s, serving(authority.certificateFile()));
    // Characters that end a part of an address: the credentials must arrive as they are.
    PeerProcess proxy(u"proxy-peer.py"_s, {u"--user"_s, u"pilot:s3:c/r@t"_s});
    ASSERT_TRUE(plain.started() && secure.started() && proxy.started());
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port(), u"pilot"_s, u"s3:c/r@t"_s));

    const struct {
        const char* name;
        PeerProcess* server;
        QString base;
        QString way;
    } cases[] = {
        {"http", &plain, u"http://library.test:%1"_s.arg(plain.port()),
         u"forward GET http://library.test:%1/flights/F1/proxy.mp4 auth=yes"_s.arg(plain.port())},
        {"https", &secure, u"https://library.test:%1"_s.arg(secure.port()),
         u"connect library.test:%1 auth=yes"_s.arg(secure.port())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto api = APIClient::make(c.base, u"Bearer T0ken"_s);
        const QUrl address = api->url(u"flights/F1/proxy.mp4"_s);

        const double width = 400;
        const double height = 40;
        FilmstripFrames frames;
        frames.load(api, address, ClipRange{0.2, 1.8}, width, height);
        EXPECT_TRUE(
            waitUntil([&] { return frames.frames().size() == FilmstripGeometry::frameCount(width, height); }, 60s))
            << frames.frames().size();
        EXPECT_EQ(failureOf(Stack::player, *api, address), QString());

        // The client keeps its way through the proxy open for both; the name resolves only there.
        EXPECT_FALSE(proxy.lines().filter(c.way).isEmpty()) << proxy.lines().join(u'\n').toStdString();
        EXPECT_TRUE(requestsOf(*c.server).filter(u"auth=no"_s).isEmpty());
    }
}

// no_proxy is the client's to read: libavformat read "test" as covering library.test and went past the proxy, where
// the client's requests go through it.
TEST_F(VideoReadPath, NoProxyIsDecidedOnceByTheClient)
{
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    trust(authority);
    PeerProcess secure(u"video-peer.py"_s, serving(authority.certificateFile()));
    PeerProcess proxy(u"proxy-peer.py"_s, {});
    ASSERT_TRUE(secure.started() && proxy.started());
    const QByteArray proxyAddress = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    const QByteArray oldNoProxy = qgetenv("no_proxy");
    const QByteArray oldHttpsProxy = qgetenv("https_proxy");
    qputenv("no_proxy", "test");
    qputenv("https_proxy", proxyAddress);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port()));

    for (const Stack stack : {Stack::filmstrip, Stack::player}) {
        SCOPED_TRACE(stack == Stack::filmstrip ? "filmstrip" : "player");
        // A client of its own, whose connections are its own.
        const auto api = APIClient::make(u"https://library.test:%1"_s.arg(secure.port()), u"Bearer T0ken"_s);
        const QUrl address = api->url(u"flights/F1/proxy.mp4"_s);
        const int before = proxy.linesStartingWith(u"connect library.test"_s).size();
        EXPECT_EQ(failureOf(stack, *api, address), QString());
        EXPECT_GT(proxy.linesStartingWith(u"connect library.test"_s).size(), before);
    }
    EXPECT_TRUE(requestsOf(secure).filter(u"auth=no"_s).isEmpty());
    qputenv("no_proxy", oldNoProxy);
    qputenv("https_proxy", oldHttpsProxy);
}

// A front server that answers the first range with part of the file and every later one with a redirect to another
// origin (as a CDN would): the other origin never gets the pilot's token, and both stacks say that the video could
// not be read.
TEST_F(VideoReadPath, ALaterRangeRedirectedElsewhereGetsNoCredentials)
{
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ScriptedHttp::ScriptedServer front;
    ScriptedHttp::ScriptedServer elsewhere;
    ASSERT_TRUE(front.start() && elsewhere.start());
    elsewhere.serveFile(u"/cdn/proxy.mp4"_s, video);
    std::atomic<int> answered = 0;
    front.on(u"GET"_s, u"/flights/F1/proxy.mp4"_s, [&](const ScriptedHttp::ScriptedServer::Request&) {
        ScriptedHttp::ScriptedServer::Answer answer;
        answer.contentType = u"video/mp4"_s;
        if (answered++ == 0) {
            const qint64 part = bytes.size() / 4;
            answer.status = 206;
            answer.body = bytes.left(part);
            answer.headers.insert(u"Content-Range"_s, u"bytes 0-%1/%2"_s.arg(part - 1).arg(bytes.size()));
        } else {
            answer.status = 302;
            answer.headers.insert(u"Location"_s, elsewhere.baseUrl() + u"/cdn/proxy.mp4"_s);
        }
        return answer;
    });
    const auto api = APIClient::make(front.baseUrl(), u"Bearer T0ken"_s);
    const QUrl address = api->url(u"flights/F1/proxy.mp4"_s);
    const QString why = u"it redirects to another server (127.0.0.1), which is not sent your sign-in."_s;

    FrameGrabber grabber(api->endpoint(address));
    QString grabbed;
    try {
        TestSupport::runTask(grabber.image(1.5), 60s);
    } catch (const FrameGrabberError& error) {
        grabbed = error.message();
    }
    EXPECT_TRUE(grabbed.endsWith(why)) << grabbed.toStdString();

    answered = 0;
    MpvPlayer player(MpvPlayer::Options{u"null"_s});
    QSignalSpy errors(&player, &IPlayer::errorOccurred);
    player.load(api->endpoint(address));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 60s));
    EXPECT_EQ(errors.first().at(0).toString(), u"The video could not be played: "_s + why);

    EXPECT_GE(front.requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s).size(), 4);
    for (const auto& request : elsewhere.requests())
        EXPECT_FALSE(request.hasHeader(u"Authorization"_s)) << request.path.toStdString();
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

// The trim filmstrip reads a few frames' worth around each of its frames: a strip over two seconds of a long video
// asks for a small part of the file, in ranges no longer than the grabber's window, never to the file's end.
TEST_F(VideoReadPath, AFilmstripAsksLittleMoreThanItsFrames)
{
    TestSupport::VideoSpec spec;
    spec.width = 640;
    spec.height = 360;
    spec.duration = 60.0;
    const QString long_ = TestSupport::makeVideo(dir->path(), u"long.mp4"_s, spec);
    ASSERT_FALSE(long_.isEmpty());
    const qint64 size = QFileInfo(long_).size();
    ScriptedHttp::ScriptedServer server;
    ASSERT_TRUE(server.start());
    server.serveFile(u"/flights/F1/proxy.mp4"_s, long_);
    const auto api = APIClient::make(server.baseUrl(), u"Bearer T0ken"_s);
    FrameGrabber::Options options;
    options.maxHeight = 168;
    options.toleranceBefore = 0.3;
    options.toleranceAfter = 0.3;
    FrameGrabber grabber(api->endpoint(api->url(u"flights/F1/proxy.mp4"_s)), options);
    for (int i = 0; i < 13; ++i)
        EXPECT_FALSE(TestSupport::runTask(grabber.image(30.0 + 2.0 * i / 12), 60s).isNull()) << i;

    qint64 asked = 0;
    const qint64 window = ByteReader::Window::forFrames().ahead;
    for (const auto& request : server.requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s)) {
        const QString range = request.header(u"Range"_s);
        const QStringList ends = range.mid(6).split(u'-');
        ASSERT_FALSE(ends.value(1).isEmpty()) << range.toStdString();
        const qint64 length = std::min(ends.value(1).toLongLong(), size - 1) - ends.value(0).toLongLong() + 1;
        EXPECT_LE(length, window) << range.toStdString();
        asked += length;
    }
    EXPECT_LT(asked, size / 3) << asked << " of " << size;
}

} // namespace
