// The trim filmstrip's frames and the player's video read the library the way the client's own requests do: over the
// client's proxy, and from a server that the client's trust verifies before any credentials go. The servers and the
// proxy are the Python helpers of tests/support, on 127.0.0.1.
#include "LoopbackPeers.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "clips/FilmstripFrames.h"
#include "clips/FilmstripGeometry.h"
#include "library/APIClient.h"
#include "platform/FrameGrabber.h"
#include "platform/MpvPlayer.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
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

    // The video server's arguments: TLS with `certificate`, and `later` from its second connection on.
    static QStringList serving(const QString& certificate = {}, const QString& later = {})
    {
        QStringList arguments{u"--file"_s, video};
        const auto key = [](QString pem) { return pem.replace(pem.size() - 4, 4, u".key"_s); };
        if (!certificate.isEmpty())
            arguments << u"--cert"_s << certificate << u"--key"_s << key(certificate);
        if (!later.isEmpty())
            arguments << u"--later-cert"_s << later << u"--later-key"_s << key(later);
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

// A certificate that does not verify fails the read with the client's own TLS text before any request is sent, also
// when it is met only after the address was checked (someone on the path who lets the check through); with the
// authority the client trusts, both read the video with their credentials.
TEST_F(VideoReadPath, CredentialsGoOnlyToAServerTheClientsTrustVerifies)
{
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    const QString selfSigned = authority.issue(u"localhost"_s, true);
    const QString otherHost = authority.issue(u"elsewhere.test"_s);
    ASSERT_FALSE(selfSigned.isEmpty() || otherHost.isEmpty()) << authority.error().toStdString();
    trust(authority);
    const QString untrusted = u"SSL handshake failed: The certificate is self-signed, and untrusted"_s;
    const QString wrongHost =
        u"SSL handshake failed: The host name did not match any of the valid hosts for this certificate"_s;
    const struct {
        const char* name;
        QString host;
        QString certificate;
        QString later; // the certificate after the first connection, which the address check takes
        QString failure;
    } cases[] = {
        {"verified", u"localhost"_s, authority.certificateFile(), {}, {}},
        {"self-signed", u"localhost"_s, selfSigned, {}, untrusted},
        {"another host name", u"127.0.0.1"_s, authority.certificateFile(), {}, wrongHost},
        {"self-signed after the check", u"localhost"_s, authority.certificateFile(), selfSigned, untrusted},
        {"another host's after the check", u"localhost"_s, authority.certificateFile(), otherHost, wrongHost},
    };
    for (const auto& c : cases) {
        for (const Stack stack : {Stack::filmstrip, Stack::player}) {
            SCOPED_TRACE(std::string(c.name) + (stack == Stack::filmstrip ? " / filmstrip" : " / player"));
            PeerProcess server(u"video-peer.py"_s, serving(c.certificate, c.later));
            ASSERT_TRUE(server.started());
            const auto api = APIClient::make(u"https://%1:%2"_s.arg(c.host).arg(server.port()), u"Bearer T0ken"_s);
            const QString failure = failureOf(stack, *api, api->url(u"flights/F1/proxy.mp4"_s));
            const QStringList requests = requestsOf(server);
            if (c.failure.isEmpty()) {
                EXPECT_EQ(failure, QString());
                // The check's request, then the stack's own reads on connections of their own.
                EXPECT_TRUE(requests.contains(u"1: auth=yes"_s)) << requests.join(u", "_s).toStdString();
                EXPECT_FALSE(requests.filter(QRegularExpression(u"^([2-9]|\\d\\d+): auth=yes$"_s)).isEmpty())
                    << requests.join(u", "_s).toStdString();
                continue;
            }
            const QString prefix =
                stack == Stack::filmstrip ? u"Could not open the video: "_s : u"The video could not be played: "_s;
            EXPECT_EQ(failure, prefix + c.failure);
            // Only the check, on the first connection, met the server's own certificate.
            const QStringList allowed = c.later.isEmpty() ? QStringList() : QStringList{u"1: auth=yes"_s};
            EXPECT_EQ(requests, allowed);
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

        const QStringList through = proxy.lines().filter(c.way);
        // Each stack's check and its own reads.
        EXPECT_GE(through.size(), 4) << proxy.lines().join(u'\n').toStdString();
        EXPECT_TRUE(requestsOf(*c.server).filter(u"auth=no"_s).isEmpty());
    }

    // libavformat has no SOCKS: rather than going past the proxy, the reads fail.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, u"127.0.0.1"_s, proxy.port()));
    const auto api = APIClient::make(u"https://library.test:%1"_s.arg(secure.port()), u"Bearer T0ken"_s);
    const QUrl address = api->url(u"flights/F1/proxy.mp4"_s);
    EXPECT_EQ(failureOf(Stack::filmstrip, *api, address),
              u"Could not open the video: videos cannot be read through a SOCKS proxy."_s);
    EXPECT_EQ(failureOf(Stack::player, *api, address),
              u"The video could not be played: videos cannot be read through a SOCKS proxy."_s);
}

} // namespace
