/*
 * Puts the library client up against unusual or extreme server behaviour: redirects, paths that
 * need encoding, bodies cut short or undecodable, answers of tens of megabytes, cookie fields a
 * browser would reject, and a player redirected to another port. Each test scripts one or two
 * local ScriptedServers and checks both the outcome kind and exactly what each server received, so
 * a refused operation is also shown to have sent nothing, or nothing beyond its first request. The
 * large-answer tests measure the main thread's processor time per event-loop pass, using a 1 ms
 * timer, instead of wall-clock time.
 */
#include "LibraryTestSupport.h"
#include "VideoFixtures.h"
#include "core/Messages.h"
#include "platform/MpvPlayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>

using namespace std::chrono_literals;
using namespace LibraryTest;
using Kind = Outcome::Kind;
using TestSupport::runTask;

namespace {

const QByteArray shareJson =
    R"({"token":"tk","url":"https://x/s/tk","projectId":"p","renderId":"r","views":0,"hearts":0})";

class APIClientHardening : public ServerTest {};

TEST_F(APIClientHardening, OnlyReadsFollowRedirectsAndOnlyWithinTheOrigin)
{
    // A second server, on another origin, answers any request with success, so a redirect that was
    // followed would pass unless its request count is checked, and it has to stay at 0.
    ScriptedServer other;
    ASSERT_TRUE(other.start());
    other.setFallback([](const ScriptedServer::Request&) { return ScriptedServer::Answer::json("{}"); });
    // Whatever reaches the new address is answered as the operation expects, so a re-sent write would pass.
    server.on(u"GET"_s, u"/moved"_s, ScriptedServer::Answer::json(R"({"tracks":["a"]})"));
    server.setFallback([](const ScriptedServer::Request& r) {
        return ScriptedServer::Answer::json(r.method == u"PATCH" ? shareJson : QByteArray("{}"));
    });

    const struct {
        const char* method;
        const char* path;
        std::function<QCoro::Task<void>(const APIClient&)> run;
    } operations[] = {
        {"GET", "/api/music", [](const APIClient& c) { return discard(c.fetchMusicTracks()); }},
        {"POST", "/api/projects/p1/render",
         [](const APIClient& c) { return c.startRender(u"p1"_s, u"none"_s, std::nullopt, false, 0.5, std::nullopt); }},
        {"PATCH", "/api/shares/tk", [](const APIClient& c) { return discard(c.updateShare(u"tk"_s, u"t"_s, u"d"_s)); }},
        {"DELETE", "/api/projects/p1", [](const APIClient& c) { return c.deleteProject(u"p1"_s); }},
    };
    // Four redirect statuses, four operations and two targets make 32 runs. A GET is followed only
    // within the same origin, carrying its Bearer header, and ends ok; a cross-origin GET ends as
    // transport. Every write ends as apiStatus with the redirect's own status and message, after
    // exactly one request, sent with its own method to its own path.
    for (const int status : {301, 302, 307, 308}) {
        for (const auto& op : operations) {
            for (const bool sameOrigin : {true, false}) {
                const QString method = QString::fromLatin1(op.method);
                const QString path = QString::fromLatin1(op.path);
                SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                 .arg(status)
                                 .arg(method, sameOrigin ? u"same"_s : u"other"_s)
                                 .toStdString());
                server.clearLog();
                other.clearLog();
                ScriptedServer::Answer redirect = ScriptedServer::Answer::withStatus(status);
                // The Location is an absolute URL built from the chosen server's base URL plus
                // "/moved".
                redirect.headers.insert(u"Location"_s, (sameOrigin ? server.baseUrl() : other.baseUrl()) + u"/moved"_s);
                server.on(method, path, redirect);

                const Outcome outcome = outcomeOf(op.run(*client()));
                EXPECT_EQ(other.requestCount(), 0);
                const auto followed = server.requests(u"GET"_s, u"/moved"_s);
                if (method == u"GET" && sameOrigin) {
                    EXPECT_EQ(outcome.kind, Kind::ok) << outcome.message.toStdString();
                    ASSERT_EQ(followed.size(), 1);
                    EXPECT_EQ(followed[0].header(u"Authorization"_s), u"Bearer T0ken");
                } else if (method == u"GET") {
                    EXPECT_EQ(outcome.kind, Kind::transport);
                } else {
                    EXPECT_EQ(outcome.kind, Kind::apiStatus);
                    EXPECT_EQ(outcome.code, status);
                    EXPECT_EQ(outcome.message, QStringLiteral("Server returned %1.").arg(status));
                    // Sent once, to its own path, and never again under any method.
                    ASSERT_EQ(server.requestCount(), 1);
                    EXPECT_EQ(server.requests().first().method, method);
                    EXPECT_EQ(server.requests().first().path, path);
                }
            }
        }
    }
}

// Each segment is percent-encoded on its own. "?" and "#" become %3F and %23, so they cannot start
// a query or fragment, and an existing "%" becomes %25, so "%2E%2E" reaches the server still
// encoded. Empty, "." or ".." segments, a leading slash and a trailing slash all throw
// RequestAddressError.
TEST_F(APIClientHardening, EncodesServerPathsSegmentBySegment)
{
    const struct {
        const char* path;
        const char* encoded; // nullptr: refused
    } cases[] = {
        {"music/ambient/03.Rain.m4a", "music/ambient/03.Rain.m4a"},
        {"music/x?y#z", "music/x%3Fy%23z"},
        {"music/%2E%2E/api/me", "music/%252E%252E/api/me"},
        {"renders/My story – final.mp4", "renders/My%20story%20%E2%80%93%20final.mp4"},
        {"music/../api/me", nullptr},
        {"music/./a.m4a", nullptr},
        {"music//a.m4a", nullptr},
        {"/music/a.m4a", nullptr},
        {"music/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        if (c.encoded) {
            EXPECT_EQ(APIClient::pathSegments(path), QString::fromLatin1(c.encoded));
        } else {
            EXPECT_THROW(APIClient::pathSegments(path), RequestAddressError);
        }
    }

    // The download sends exactly that path, and sends nothing for a refused one.
    server.setFallback([](const ScriptedServer::Request&) { return ScriptedServer::Answer::json("tune"); });
    // The download sends the encoded path with no query string, and saves the body under the given
    // name.
    const QString file = runTask(client()->download(u"music/x?y#z"_s, u"tune.m4a"_s));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().path, u"/music/x%3Fy%23z");
    EXPECT_TRUE(server.requests().first().query.isEmpty());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "tune");

    server.clearLog();
    // A refused path fails as Kind::address before anything is sent.
    EXPECT_EQ(outcomeOf(client()->download(u"music/../api/me"_s, u"me.m4a"_s)).kind, Kind::address);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(APIClientHardening, AnAnswerShorterThanItsLengthIsATransportFailure)
{
    // The answer declares a body of more than 64 KiB and is cut partway, so a reader that trusts
    // the partial data would wrongly accept it.
    const auto cut = [](const ScriptedServer::Request&) {
        ScriptedServer::Answer a =
            ScriptedServer::Answer::json(QByteArray(R"({"flights":[)") + QByteArray(64 * 1024, ' ') + "]}");
        a.dropMidBody = true;
        return a;
    };
    server.on(u"GET"_s, u"/manifest.json"_s, cut);
    server.on(u"GET"_s, u"/renders/cut.mp4"_s, cut);
    const auto api = client();
    EXPECT_EQ(outcomeOf(api->fetchManifest()).kind, Kind::transport);
    EXPECT_EQ(outcomeOf(api->download(u"renders/cut.mp4"_s, u"cut.mp4"_s)).kind, Kind::transport);
    // A cut download leaves no file under its name.
    EXPECT_FALSE(QFile::exists(QDir(APIClient::downloadFolder()).filePath(u"cut.mp4"_s)));

    // A body Qt cannot inflate comes with status 200 but is no answer either.
    ScriptedServer::Answer garbled = ScriptedServer::Answer::json("not deflated at all");
    garbled.contentType = u"application/octet-stream"_s;
    garbled.headers.insert(u"Content-Encoding"_s, u"gzip"_s);
    server.on(u"GET"_s, u"/api/me"_s, garbled);
    EXPECT_EQ(outcomeOf(api->fetchMe()).kind, Kind::transport);
}

// The main thread's own processor time, which a busy machine does not inflate.
double threadCpuMs()
{
    // The seconds and nanoseconds are turned into milliseconds: 2 s and 500000 ns give 2000.5 ms.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Builds one JSON manifest with flightCount entries whose ids run from F0 to F{n-1}, with a comma
// before every entry but the first; the reserve is a rough size per entry that spares repeated
// reallocation.
QByteArray largeManifest(int flightCount)
{
    QByteArray manifest = R"({"flights":[)";
    manifest.reserve(flightCount * 380);
    for (int i = 0; i < flightCount; ++i) {
        if (i > 0)
            manifest += ',';
        manifest += R"({"id":"F)" + QByteArray::number(i) +
                    R"(","date":"2024-05-01T10:20:30","model":"Mini 4 Pro","duration":312.5,"pathLength":4321.25,)"
                    R"("maxSpeed":14.5,"relAlt":{"min":-2.5,"max":118.75},"centroid":{"lat":46.948,"lon":7.4474},)"
                    R"("place":"Gurten, Wabern bei Bern, Bern-Mittelland, Switzerland","video":{"w":3840,"h":2160,)"
                    R"("vertical":false},"samples":3125,"p480":true})";
    }
    manifest += "]}";
    return manifest;
}

// How the main thread's work went while `task` ran: its longest pass of the event loop and all its passes together,
// as processor time of that thread (which a busy machine does not inflate), and how many passes it made.
struct Steps {
    double longestCpuMs = 0;
    double totalCpuMs = 0;
    int passes = 0;
};

// A 1 ms precise timer fires about once per event-loop pass. Each firing records the processor
// time since the previous one, keeping the largest gap, and after the task finishes the final gap
// is counted as well. The task's value is returned through result, while the function itself
// returns the measurements; runTask allows up to 180 s.
template <typename T> Steps mainThreadSteps(QCoro::Task<T> task, std::optional<T>& result)
{
    Steps steps;
    const double start = threadCpuMs();
    double lastCpu = start;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        steps.longestCpuMs = std::max(steps.longestCpuMs, cpu - lastCpu);
        lastCpu = cpu;
        ++steps.passes;
    });
    heartbeat.start();
    result.emplace(runTask(std::move(task), 180s));
    heartbeat.stop();
    steps.longestCpuMs = std::max(steps.longestCpuMs, threadCpuMs() - lastCpu);
    steps.totalCpuMs = threadCpuMs() - start;
    return steps;
}

class LargeAnswer : public APIClientHardening {
protected:
    // 100,000 flights make the manifest larger than 30 MiB, which SetUp asserts so that the tests
    // really do handle a large answer.
    static constexpr int flightCount = 100'000;

    void SetUp() override
    {
        APIClientHardening::SetUp();
        server.setLogging(false);
        // Not a JSON type, so that the server sends it uncompressed: Qt refuses to inflate an answer this
        // repetitive.
        answer = ScriptedServer::Answer::json(largeManifest(flightCount));
        answer.contentType = u"application/octet-stream"_s;
        ASSERT_GT(answer.body.size(), 30 * 1024 * 1024);
    }

    // Read as it arrives: the event loop keeps turning, and no one pass does the bulk of the main thread's work
    // (reading the whole answer at its end would). How short the passes are is measured by
    // bench/LibraryLoadBench, not here.
    static void expectShortSteps(const char* what, const Steps& steps)
    {
        std::printf("%s: %d passes, the longest %.1f ms of %.1f ms of main-thread processor time\n", what,
                    steps.passes, steps.longestCpuMs, steps.totalCpuMs);
        // Both checks have to hold: at least 10 passes, and no single pass taking half of the
        // total. For example, with 800 ms in all the longest pass must stay under 400 ms, whereas
        // parsing everything in one pass at the end would take most of the 800.
        EXPECT_GE(steps.passes, 10) << what;
        EXPECT_LT(steps.longestCpuMs * 2, steps.totalCpuMs) << what;
    }

    ScriptedServer::Answer answer;
};

TEST_F(LargeAnswer, IsReadAsItArrivesInShortSteps)
{
    server.on(u"POST"_s, u"/big"_s, answer);
    std::optional<APIClient::Response> response;
    // postJSON posts an empty object, and the reply's data must match the 30 MiB body byte for
    // byte.
    const Steps steps = mainThreadSteps(client()->postJSON(u"big"_s, QJsonObject()), response);
    EXPECT_TRUE(response->data == answer.body);
    expectShortSteps("reading", steps);

    // A download goes to its file piece by piece, byte for byte.
    server.on(u"GET"_s, u"/renders/big.mp4"_s, answer);
    // The download is allowed 120 s, and the saved file must equal the body exactly.
    QFile saved(runTask(client()->download(u"renders/big.mp4"_s, u"big.mp4"_s), 120s));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == answer.body);
}

TEST_F(LargeAnswer, ALibraryIndexOfAHundredThousandFlightsLoadsInShortSteps)
{
    server.on(u"GET"_s, u"/manifest.json"_s, answer);
    std::optional<Manifest> loaded;
    const Steps steps = mainThreadSteps(client()->fetchManifest(), loaded);
    // The count and the last id, F99999 for flightCount minus one, show that every entry arrived,
    // in its original order.
    ASSERT_EQ(loaded->flights.size(), flightCount);
    EXPECT_EQ(loaded->flights.last().id, u"F99999");
    expectShortSteps("loading", steps);
}

TEST_F(APIClientHardening, TheSessionCookieRefusesWhatACookieCannotCarryAndCapsItsAge)
{
    // Builds a session answer from a name, a value and the literal maxAge text, which is left
    // unquoted so that it stays a JSON number.
    const auto session = [](const QByteArray& name, const QByteArray& value, const QByteArray& age = "3600") {
        return R"({"cookie":")" + name + R"(","token":")" + value + R"(","maxAge":)" + age + "}";
    };
    // Names have to be non-empty ASCII token characters. Values may contain "=" and may be wrapped
    // in quotes, but may not contain spaces, ";", ",", a quote inside, a backslash, line breaks or
    // characters beyond ASCII. A maxAge of 0 or below is refused. Name plus value may reach 4,096
    // bytes: "sid" (3) plus 4,093 passes, while 3 plus 4,094 fails. "$Version" is refused, and
    // "__Host-" and "__Secure-" in any letter case are refused over http.
    const struct {
        const char* name;
        QByteArray answer;
        bool accepted;
    } cases[] = {
        {"plain", R"({"cookie":"sid","token":"v4lue","maxAge":3600})", true},
        {"semicolon in the name", R"({"cookie":"sid;Domain=evil","token":"v","maxAge":3600})", false},
        {"equals sign in the name", R"({"cookie":"a=b","token":"v","maxAge":3600})", false},
        {"space in the name", R"({"cookie":"s id","token":"v","maxAge":3600})", false},
        {"control character in the name", R"({"cookie":"s\u0001id","token":"v","maxAge":3600})", false},
        {"semicolon in the value", R"({"cookie":"sid","token":"v;Path=/x","maxAge":3600})", false},
        {"space in the value", R"({"cookie":"sid","token":"v v","maxAge":3600})", false},
        {"line break in the value", R"({"cookie":"sid","token":"v\r\nSet-Cookie: x=y","maxAge":3600})", false},
        {"equals sign in the value", R"({"cookie":"sid","token":"a=b","maxAge":3600})", true},
        {"comma in the name", R"({"cookie":"s,id","token":"v","maxAge":3600})", false},
        {"letter beyond ASCII in the name", R"({"cookie":"s\u00efd","token":"v","maxAge":3600})", false},
        {"slash in the name", R"({"cookie":"s/id","token":"v","maxAge":3600})", false},
        {"empty name", R"({"cookie":"","token":"v","maxAge":3600})", false},
        {"comma in the value", R"({"cookie":"sid","token":"a,b","maxAge":3600})", false},
        {"quote in the value", R"({"cookie":"sid","token":"a\"b","maxAge":3600})", false},
        {"backslash in the value", R"({"cookie":"sid","token":"a\\b","maxAge":3600})", false},
        {"zero-width space in the value", R"({"cookie":"sid","token":"a\u200Bb","maxAge":3600})", false},
        {"value within quotes", R"({"cookie":"sid","token":"\"v4lue\"","maxAge":3600})", true},
        {"token characters in the name", R"({"cookie":"s!d.x~#","token":"v","maxAge":3600})", true},
        // What a browser would refuse.
        {"an age of zero deletes", session("sid", "v", "0"), false},
        {"a negative age deletes", session("sid", "v", "-1"), false},
        {"the most negative age deletes", session("sid", "v", "-9223372036854775808"), false},
        {"name and value of 4,096 bytes", session("sid", QByteArray(4093, 'v')), true},
        {"name and value of 4,097 bytes", session("sid", QByteArray(4094, 'v')), false},
        {"a value of 8 KiB", session("sid", QByteArray(8192, 'v')), false},
        {"an attribute of the old syntax as the name", session("$Version", "1"), false},
        {"a host-only prefix over http", session("__Host-vs", "v"), false},
        {"the host-only prefix in other letters", session("__host-vs", "v"), false},
        {"a secure prefix over http", session("__Secure-vs", "v"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on(u"POST"_s, u"/api/auth/session"_s, ScriptedServer::Answer::json(c.answer));
        EXPECT_EQ(runTask(client()->webSessionCookie()).has_value(), c.accepted);
    }

    // A huge maxAge is still accepted, but its expiry is capped at 400 days from now, and the
    // result is not treated as a session cookie.
    server.on(u"POST"_s, u"/api/auth/session"_s,
              ScriptedServer::Answer::json(session("sid", "v", "9200000000000000000")));
    const std::optional<QNetworkCookie> cookie = runTask(client()->webSessionCookie());
    ASSERT_TRUE(cookie.has_value());
    ASSERT_FALSE(cookie->isSessionCookie());
    EXPECT_EQ(QDateTime::currentDateTimeUtc().daysTo(cookie->expirationDate()), 400);
}

TEST_F(APIClientHardening, ThePlayerNeverTakesTheCredentialsToAnotherPort)
{
    QTemporaryDir dir;
    TestSupport::VideoSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.duration = 1.0;
    // A 160 by 90, one-second video is made locally so that the other server has something real to
    // serve.
    const QString video = TestSupport::makeVideo(dir.path(), u"proxy.mp4"_s, spec);
    ASSERT_FALSE(video.isEmpty());
    ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.serveFile(u"/flights/F1/proxy.mp4"_s, video);
    ScriptedServer::Answer away = ScriptedServer::Answer::withStatus(302);
    away.headers.insert(u"Location"_s, elsewhere.baseUrl() + u"/flights/F1/proxy.mp4"_s);
    // The main server redirects F1's proxy to another port, where the video really exists, and
    // answers F2's proxy with 401.
    server.on(u"GET"_s, u"/flights/F1/proxy.mp4"_s, away);
    server.on(u"GET"_s, u"/flights/F2/proxy.mp4"_s, ScriptedServer::Answer::withStatus(401));

    MpvPlayer player(MpvPlayer::Options{u"null"_s});
    QSignalSpy errors(&player, &IPlayer::errorOccurred);
    const auto api = client();
    // The player receives the client's endpoint for the address, which carries its credentials. It
    // must stop at the redirect with an "another server" error, never contact the other port, and
    // load no duration, which is why duration() stays NaN.
    player.load(api->endpoint(api->url(u"flights/F1/proxy.mp4"_s)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(player.errorMessage().contains(u"another server")) << player.errorMessage().toStdString();
    EXPECT_EQ(elsewhere.requestCount(), 0);
    EXPECT_TRUE(std::isnan(player.duration()));
    // The address was asked once, with its credentials.
    const auto asked = server.requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s);
    // The original address was requested exactly once, with its Bearer header.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].header(u"Authorization"_s), u"Bearer T0ken");

    player.load(api->endpoint(api->url(u"flights/F2/proxy.mp4"_s)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return errors.size() == 2; }));
    // A 401 on a player load reports the same not-signed-in message the rest of the app uses.
    EXPECT_EQ(player.errorMessage(), Messages::notSignedIn());
}

} // namespace
