/*
 * Tests how MpvPlayer loads a video from the API client's endpoint when the server answers with
 * redirects. Hops within the same origin are followed, and every request keeps the client's
 * Authorization header. A redirect to another server, a redirect loop or an error status fails the
 * load with a readable message and a NaN duration. A second ScriptedServer, elsewhere, serves the
 * same clip on another port, so any redirect followed there would show up in its request count. A
 * held answer checks that a newer load, or destroying the player, stops a request still waiting.
 */
#include "RunTask.h"
#include "ScriptedServer.h"
#include "VideoFixtures.h"
#include "core/SameOrigin.h"
#include "library/APIClient.h"
#include "platform/MpvPlayer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

namespace {

class MpvPlayerRedirectTest : public ::testing::Test {
protected:
    // Builds a one-second 160 × 90 clip in the temporary directory and serves it from both servers
    // under /clip.mp4.
    void SetUp() override
    {
        TestSupport::VideoSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.duration = 1.0;
        video = TestSupport::makeVideo(dir.path(), QStringLiteral("clip.mp4"), spec);
        ASSERT_FALSE(video.isEmpty());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(elsewhere.start());
        server.serveFile(QStringLiteral("/clip.mp4"), video);
        elsewhere.serveFile(QStringLiteral("/clip.mp4"), video);
    }

    // Scripts a GET on the path to answer with the given status and a Location header.
    void redirect(const QString& from, int status, const QString& to)
    {
        ScriptedServer::Answer answer = ScriptedServer::Answer::withStatus(status);
        answer.headers.insert(QStringLiteral("Location"), to);
        server.on(QStringLiteral("GET"), from, answer);
    }

    QUrl url(const QString& path) const { return QUrl(server.baseUrl() + path); }
    // Makes the client once, so every endpoint in a test shares it and its bearer token.
    Endpoint source(const QString& path)
    {
        if (!client)
            client = APIClient::make(server.baseUrl(), QStringLiteral("Bearer secret"));
        return client->endpoint(url(path));
    }

    QTemporaryDir dir;
    QString video;
    ScriptedServer server;
    ScriptedServer elsewhere;
    // Kept alive for the whole test: the other suite shows that a load whose client is gone fails
    // as signed out.
    std::shared_ptr<const APIClient> client;
};

TEST_F(MpvPlayerRedirectTest, TheClientFollowsRedirectsWithinTheOrigin)
{
    redirect(QStringLiteral("/old.mp4"), 301, QStringLiteral("/hop.mp4"));
    // A relative 301 hop, then a 307 to an absolute address on the same server.
    redirect(QStringLiteral("/hop.mp4"), 307, server.baseUrl() + QStringLiteral("/clip.mp4"));
    MpvPlayer player(MpvPlayer::Options{QStringLiteral("null")});
    player.load(source(QStringLiteral("/old.mp4")));
    // The first open in the program loads libmpv itself, which takes a while on a busy machine.
    ASSERT_TRUE(waitUntil([&] { return std::isfinite(player.duration()); }, std::chrono::seconds(30)));
    // The player reports the address it was asked for, not the one the redirects ended at.
    EXPECT_EQ(player.url(), url(QStringLiteral("/old.mp4")));
    const auto served = server.requests(QStringLiteral("GET"), QStringLiteral("/clip.mp4"));
    ASSERT_GE(served.size(), 1);
    for (const auto& request : served)
        EXPECT_EQ(request.header(QStringLiteral("Authorization")), u"Bearer secret");
}

TEST_F(MpvPlayerRedirectTest, ARedirectElsewhereOrARefusalFailsTheLoadClearly)
{
    redirect(QStringLiteral("/away.mp4"), 302, elsewhere.baseUrl() + QStringLiteral("/clip.mp4"));
    // Redirects to itself, so following it never ends.
    redirect(QStringLiteral("/loop.mp4"), 302, QStringLiteral("/loop.mp4"));
    server.on(QStringLiteral("GET"), QStringLiteral("/gone.mp4"), ScriptedServer::Answer::withStatus(404));
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"/away.mp4", "The video could not be played: it redirects to another server (127.0.0.1)"},
        {"/loop.mp4", "The video could not be played: Too many redirects"},
        {"/gone.mp4", "The video could not be played: the server returned 404."},
    };
    MpvPlayer player(MpvPlayer::Options{QStringLiteral("null")});
    QSignalSpy errors(&player, &IPlayer::errorOccurred);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errors.clear();
        player.load(source(QString::fromLatin1(c.path)));
        ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
        EXPECT_TRUE(player.errorMessage().startsWith(QString::fromLatin1(c.message)))
            << player.errorMessage().toStdString();
        EXPECT_TRUE(std::isnan(player.duration()));
    }
    // Refused redirects are never followed, so the other server saw no request.
    EXPECT_EQ(elsewhere.requestCount(), 0);
    // Scheme and host compare without case, and port 80 counts as http's default; a different
    // scheme is a different origin.
    EXPECT_TRUE(isSameOrigin(QUrl(QStringLiteral("http://a:80/x")), QUrl(QStringLiteral("HTTP://A/y"))));
    EXPECT_FALSE(isSameOrigin(QUrl(QStringLiteral("http://a/x")), QUrl(QStringLiteral("https://a/x"))));
}

TEST_F(MpvPlayerRedirectTest, ANewerLoadOrTheEndOfThePlayerStopsARequestInFlight)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::withStatus(302);
    held.headers.insert(QStringLiteral("Location"), QStringLiteral("/clip.mp4"));
    // The server keeps this answer back until releaseAll, so the request stays in flight.
    held.hold = true;
    server.on(QStringLiteral("GET"), QStringLiteral("/held.mp4"), held);
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{QStringLiteral("null")});
    QSignalSpy errors(player.get(), &IPlayer::errorOccurred);
    player->load(source(QStringLiteral("/held.mp4")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // The newer load supersedes the held one, which must report no error.
    player->load(source(QStringLiteral("/clip.mp4")));
    ASSERT_TRUE(waitUntil([&] { return std::isfinite(player->duration()); }));
    EXPECT_TRUE(errors.isEmpty());

    player->load(source(QStringLiteral("/held.mp4")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    // The player is destroyed before the held answer is released.
    player.reset();
    server.releaseAll();
    // The released answer must reach nothing that is gone: no event to wait for.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
}

} // namespace
