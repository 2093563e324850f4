/*
 * Checks how APIClient talks to a ScriptedServer run by the ServerTest fixture: how addresses are
 * joined and identifiers encoded, how statuses and failures become an Outcome kind and message,
 * and which headers, cookies, redirects, time-outs and cancellations apply. Each test registers
 * answers with server.on or setFallback before calling, then runs the client's coroutine through
 * outcomeOf or TestSupport::runTask. The server's request log is shared by every call in a test,
 * so loops clear it before each case. Answers marked hold stay unanswered until releaseAll.
 */
#include "LibraryTestSupport.h"

#include "core/NetworkReply.h"
#include "library/AuthedImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace LibraryTest;
using Kind = Outcome::Kind;

namespace {

// A decodable body for fetchSamples; it is the 2xx answer for GET and shows a 204 with no body
// failing to decode.
const QByteArray samplesJson = R"({"count":2,"bytes":1024,"restorable":0})";
// The record updateShare decodes; it plays the same role for PATCH.
const QByteArray shareJson =
    R"({"token":"tk","url":"https://x/s/tk","projectId":"p","renderId":"r","views":0,"hearts":0})";

// An empty subclass, so each test gets the fixture's server and client() helper under this suite's
// name.
class APIClientTransport : public ServerTest {};

TEST_F(APIClientTransport, JoinsTheAddressWithExactlyTheSlashesItWasGiven)
{
    // Qt folds repeated slashes of a request path when it sends it, so a base ending in "//" reaches the
    // server with one; the joined address itself keeps both.
    const struct {
        // Appended to the server's base address to make the client's base.
        const char* suffix;
        // The expected result of url(u"api/me"), relative to baseUrl().
        const char* joined;
        // The path the server logs once Qt has sent the request.
        const char* sent;
    } cases[] = {
        {"", "/api/me", "/api/me"},
        {"/", "/api/me", "/api/me"},
        {"//", "//api/me", "/api/me"},
        {"/lib", "/lib/api/me", "/lib/api/me"},
        {"/lib/", "/lib/api/me", "/lib/api/me"},
    };
    // Any path gets a valid account record, so fetchMe succeeds whatever the joined path is.
    server.setFallback([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer::json(R"({"id":1,"email":"a@b.c","admin":false})");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Without this the log would grow across cases, and the count and first() would not belong
        // to this case.
        server.clearLog();
        // For example, suffix "/lib/" joined with "api/me" gives "/lib/api/me", with the slash not
        // doubled.
        const auto api = client(std::nullopt, QString::fromLatin1(c.suffix));
        EXPECT_EQ(api->url(u"api/me"_s).toString(), server.baseUrl() + QString::fromLatin1(c.joined));
        EXPECT_EQ(outcomeOf(api->fetchMe()).kind, Kind::ok);
        ASSERT_EQ(server.requestCount(), 1);
        // Only the "//" case differs: it is joined as "//api/me" but logged as "/api/me".
        EXPECT_EQ(server.requests().first().path, QString::fromLatin1(c.sent));
    }
}

// The status rule for every request kind, with the one answer each kind ignores or decodes.
TEST_F(APIClientTransport, AppliesTheStatusRuleToEveryRequestKind)
{
    // One request kind: its method and path, its 2xx answer, and whether the client decodes that
    // answer.
    struct Op {
        const char* name;
        const char* method;
        const char* path;
        QByteArray answer;
        bool decodes; // an empty 204 answer then fails to decode
        // Operations that return a value are wrapped in discard, so every call yields a
        // Task<void>.
        std::function<QCoro::Task<void>(const APIClient&)> call;
    };
    // Only the GET and PATCH entries decode. The rest have empty answers, so any 2xx, 204
    // included, counts as ok for them.
    const Op ops[] = {
        {"GET", "GET", "/api/samples", samplesJson, true, [](const APIClient& c) { return discard(c.fetchSamples()); }},
        {"generic JSON POST",
         "POST",
         "/api/hidden/F1",
         {},
         false,
         [](const APIClient& c) { return c.setHidden(u"F1"_s, true); }},
        {"clip save POST",
         "POST",
         "/api/clips/F1",
         {},
         false,
         [](const APIClient& c) { return c.saveClips(u"F1"_s, {}); }},
        {"PATCH", "PATCH", "/api/shares/tk", shareJson, true,
         [](const APIClient& c) { return discard(c.updateShare(u"tk"_s, u"t"_s, u"d"_s)); }},
        {"POST without body",
         "POST",
         "/api/samples/remove",
         {},
         false,
         [](const APIClient& c) { return c.removeSamples(); }},
        {"DELETE", "DELETE", "/api/flights/F1", {}, false, [](const APIClient& c) { return c.deleteFlight(u"F1"_s); }},
    };
    // The list straddles each boundary: 199 and 300 lie just outside 2xx, 299 just inside, 204 has
    // no body, and 401 has its own rule.
    const int statuses[] = {199, 200, 204, 299, 300, 401, 403, 404, 409, 500};
    const auto api = client();
    for (const Op& op : ops) {
        for (const int status : statuses) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(status));
            // A 204 always goes out empty, whatever the kind's usual answer.
            const QByteArray body = status == 204 ? QByteArray() : op.answer;
            server.on(QString::fromLatin1(op.method), QString::fromLatin1(op.path),
                      ScriptedServer::Answer::json(body, status));
            const Outcome got = outcomeOf(op.call(*api));
            // 401 is checked first because it maps to unauthorized with a fixed message, whatever
            // the kind decodes.
            if (status == 401) {
                EXPECT_EQ(got.kind, Kind::unauthorized);
                EXPECT_EQ(got.message, u"You’re not signed in — your session may have expired. Please sign in again.");
            } else if (status == 204 && op.decodes) {
                EXPECT_EQ(got.kind, Kind::decodeError);
            } else if (status >= 200 && status <= 299) {
                EXPECT_EQ(got.kind, Kind::ok) << got.message.toStdString();
            } else {
                // Everything else, 199 and 300 included, is apiStatus carrying the code. A 404,
                // for example, gives code 404 and "Server returned 404."
                EXPECT_EQ(got.kind, Kind::apiStatus) << got.message.toStdString();
                EXPECT_EQ(got.code, status);
                EXPECT_EQ(got.message, QStringLiteral("Server returned %1.").arg(status));
            }
        }
    }
}

// postJSON returns the raw Response without applying the status rule, so a 500 comes back as data.
TEST_F(APIClientTransport, GenericPostLeavesTheStatusToItsCaller)
{
    server.on(u"POST"_s, u"/api/anything"_s, ScriptedServer::Answer::json(R"({"error":"boom"})", 500));
    const auto api = client();
    const APIClient::Response response = TestSupport::runTask(api->postJSON(u"api/anything"_s, {{"a", 1}}));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.data, QByteArray(R"({"error":"boom"})"));
    // checkStatus applies the rule separately and raises the same apiStatus failure that outcomeOf
    // records.
    const Outcome checked = outcomeOf([&] { APIClient::checkStatus(response); });
    EXPECT_EQ(checked.kind, Kind::apiStatus);
    EXPECT_EQ(checked.code, 500);
}

TEST_F(APIClientTransport, SendsTheAuthorizationValueOnlyWhenItHasOne)
{
    // Each runTask finishes before the next begins, so log[0] is the authorized request and log[1]
    // the one without.
    server.on(u"GET"_s, u"/api/samples"_s, ScriptedServer::Answer::json(samplesJson));
    TestSupport::runTask(client(u"Basic dTpw"_s)->fetchSamples());
    TestSupport::runTask(client(std::nullopt)->fetchSamples());
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].header(u"Authorization"_s), u"Basic dTpw");
    EXPECT_FALSE(log[1].hasHeader(u"Authorization"_s));

    const QUrl video(server.baseUrl() + u"/flights/F1/proxy.mp4"_s);
    // endpoint() gives the header fields for a URL. With no authorization value the map is empty.
    EXPECT_TRUE(client(std::nullopt)->endpoint(video).headerFields.isEmpty());
    const QMap<QString, QString> fields = client(u"Bearer abc"_s)->endpoint(video).headerFields;
    EXPECT_EQ(fields, (QMap<QString, QString>{{u"Authorization"_s, u"Bearer abc"_s}}));
    // Another origin, even the same host on another port, is not sent them.
    QUrl elsewhere = video;
    // Same scheme and host but the next port makes a different origin.
    elsewhere.setPort(video.port() + 1);
    EXPECT_TRUE(client(u"Bearer abc"_s)->endpoint(elsewhere).headerFields.isEmpty());
}

TEST_F(APIClientTransport, BodiesThatDoNotEncodeFailBeforeAnythingIsSent)
{
    // NaN and infinity have no JSON form, so a body carrying either must fail with encodeError.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Five operations, each carrying one non-finite number in a different field.
    const std::function<QCoro::Task<void>(const APIClient&)> calls[] = {
        [nan](const APIClient& c) {
            return c.saveClips(u"F1"_s, {Clip{u"c1"_s, nan, 3, u""_s, {}, {}}});
        },
        [inf](const APIClient& c) {
            return discard(c.createProject(u"T"_s, {ReelItem(u"F1"_s, std::nullopt, 1, inf, u""_s)}));
        },
        [nan](const APIClient& c) {
            return c.updateProject(Project{u"p"_s, u"T"_s, {}, {ReelItem(std::nullopt, std::nullopt, nan, 2, u""_s)}});
        },
        [nan](const APIClient& c) { return discard(c.autoReel(nan, {}, std::nullopt, false)); },
        [inf](const APIClient& c) { return c.startRender(u"p"_s, u"none"_s, std::nullopt, false, inf, std::nullopt); },
    };
    const auto api = client();
    for (const auto& call : calls)
        EXPECT_EQ(outcomeOf(call(*api)).kind, Kind::encodeError);
    // Zero requests shows the encoding failed before anything was sent.
    EXPECT_EQ(server.requestCount(), 0);
}

// "/" becomes %2F so it cannot add a segment, "%" becomes %25 so no escape passes through
// unencoded, and "?" and "#" cannot start a query or fragment.
TEST_F(APIClientTransport, EncodesIdentifiersAsOneSegmentAndRefusesThoseThatNameAnotherResource)
{
    const struct {
        QString id;
        const char* segment; // nullptr: refused before sending
    } cases[] = {
        {u"DJI_20240501_1020-a.b~c"_s, "DJI_20240501_1020-a.b~c"},
        {u"a/b"_s, "a%2Fb"},
        {u"x?y"_s, "x%3Fy"},
        {u"h#1"_s, "h%231"},
        {u"50%"_s, "50%25"},
        {u"a b"_s, "a%20b"},
        {u"Zürich"_s, "Z%C3%BCrich"},
        {u".."_s, nullptr},
        {u"."_s, nullptr},
        {u""_s, nullptr},
    };
    // Every path answers "{}", so only an address failure can make these calls fail.
    server.setFallback([](const ScriptedServer::Request&) { return ScriptedServer::Answer::json("{}"); });
    const auto api = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        server.clearLog();
        const Outcome deleted = outcomeOf(api->deleteFlight(c.id));
        const Outcome clips = outcomeOf(api->fetchClips(c.id));
        const Outcome render = outcomeOf(api->deleteRender(u"p"_s, c.id));
        // "", "." and ".." are refused as address failures on all three operations, and nothing
        // reaches the server.
        if (!c.segment) {
            EXPECT_EQ(deleted.kind, Kind::address);
            EXPECT_EQ(clips.kind, Kind::address);
            EXPECT_EQ(render.kind, Kind::address);
            EXPECT_EQ(server.requestCount(), 0);
            continue;
        }
        const QString segment = QString::fromLatin1(c.segment);
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 3);
        EXPECT_EQ(log[0].path, u"/api/flights/"_s + segment);
        // fetchClips uses a path without the /api prefix and ends in clips.json.
        EXPECT_EQ(log[1].path, u"/flights/"_s + segment + u"/clips.json"_s);
        EXPECT_EQ(log[2].path, u"/api/projects/p/renders/"_s + segment);
        // An encoded "?" leaves the query empty.
        EXPECT_TRUE(log[0].query.isEmpty());
    }
}

TEST_F(APIClientTransport, AThumbnailIsNamedWithItsIdentifierAsOneSegment)
{
    // A small in-memory PNG serves as the thumbnail answer; only its size is compared afterwards.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    picture.save(&buffer, "PNG");

    const struct {
        QString id;
        const char* path;
    } cases[] = {
        {u"F1"_s, "/flights/F1/thumb.jpg"},     {u"h#1"_s, "/flights/h%231/thumb.jpg"},
        {u"x?y"_s, "/flights/x%3Fy/thumb.jpg"}, {u"50%"_s, "/flights/50%25/thumb.jpg"},
        {u"a b"_s, "/flights/a%20b/thumb.jpg"}, {u"a/b"_s, "/flights/a%2Fb/thumb.jpg"},
        {u"%2F"_s, "/flights/%252F/thumb.jpg"},
    };
    const auto api = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // The PNG bytes go through Answer::json, and the content type is then replaced with
        // image/png.
        ScriptedServer::Answer image = ScriptedServer::Answer::json(png);
        image.contentType = u"image/png"_s;
        server.on(u"GET"_s, QString::fromLatin1(c.path), image);
        // thumbPath has no leading slash, hence mid(1). "%2F" becomes "%252F", so the identifier
        // is never read as a slash.
        EXPECT_EQ(APIClient::thumbPath(c.id), QString::fromLatin1(c.path).mid(1));

        // AuthedImage fetches thumbURL through api. Polling until the image is non-null shows the
        // encoded path resolved and the bytes decoded.
        AuthedImage thumbnail(api, api->thumbURL(c.id));
        thumbnail.start();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !thumbnail.image().isNull(); }));
        EXPECT_EQ(thumbnail.image().size(), picture.size());
    }
    // Identifiers that are refused give an empty URL and path rather than raising.
    for (const QString& id : {u""_s, u"."_s, u".."_s}) {
        EXPECT_TRUE(api->thumbURL(id).isEmpty());
        EXPECT_TRUE(APIClient::thumbPath(id).isEmpty());
    }
}

TEST_F(APIClientTransport, EveryOperationWithAnIdentifierFailsInsideItsTask)
{
    using Call = std::function<QCoro::Task<void>(const APIClient&, const QString&)>;
    const Call calls[] = {
        [](const APIClient& c, const QString& id) { return discard(c.fetchProject(id)); },
        [](const APIClient& c, const QString& id) { return discard(c.fetchEDL(id)); },
        [](const APIClient& c, const QString& id) { return discard(c.fetchRenderStatus(id)); },
        [](const APIClient& c, const QString& id) { return discard(c.fetchRenders(id)); },
        [](const APIClient& c, const QString& id) { return discard(c.createShare(id, u"r"_s)); },
        [](const APIClient& c, const QString& id) { return discard(c.suggestShareCopy(id)); },
        [](const APIClient& c, const QString& id) { return c.deleteProject(id); },
        [](const APIClient& c, const QString& id) { return c.deleteRender(u"p"_s, id); },
        [](const APIClient& c, const QString& id) { return discard(c.fetchMoments(id)); },
        [](const APIClient& c, const QString& id) { return discard(c.fetchTrack(id)); },
        [](const APIClient& c, const QString& id) { return c.setHidden(id, true); },
    };
    const auto api = client();
    for (const QString& id : {u""_s, u"."_s, u".."_s}) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            SCOPED_TRACE(id.toStdString() + " call " + std::to_string(i));
            // Making the task must not throw; the address failure must surface only when the task
            // is awaited.
            std::optional<QCoro::Task<void>> task;
            ASSERT_NO_THROW(task.emplace(calls[i](*api, id)));
            EXPECT_EQ(outcomeOf(std::move(*task)).kind, Kind::address);
        }
    }
    // None of the 33 calls (3 identifiers by 11 operations) sent a request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(APIClientTransport, WritesDoNotWaitBehindSlowReads)
{
    // hold keeps the answer back until releaseAll.
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"ids":[]})");
    held.hold = true;
    server.on(u"GET"_s, u"/api/hidden"_s, held);
    server.on(u"POST"_s, u"/api/hidden/F1"_s, ScriptedServer::Answer::json("{}"));
    server.on(u"DELETE"_s, u"/api/flights/F1"_s, ScriptedServer::Answer::json("{}"));
    const auto api = client();

    // Six reads hold every connection a host gets for them.
    std::vector<QCoro::Task<QSet<QString>>> reads;
    for (int i = 0; i < 6; ++i)
        reads.push_back(api->fetchHidden());
    // Waiting for six held requests confirms the reads occupy the server before any write starts.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 6; }));

    // Both writes complete while the reads are still held, so they do not queue behind them.
    EXPECT_EQ(outcomeOf(api->setHidden(u"F1"_s, true)).kind, Kind::ok);
    EXPECT_EQ(outcomeOf(api->deleteFlight(u"F1"_s)).kind, Kind::ok);
    // The writes did not take or free any of the held reads.
    EXPECT_EQ(server.heldCount(), 6);

    // Once released, every read completes ok.
    server.releaseAll();
    for (auto& read : reads)
        EXPECT_EQ(outcomeOf(std::move(read)).kind, Kind::ok);
}

TEST_F(APIClientTransport, ReadsAndWritesKeepOneSetOfCookies)
{
    ScriptedServer::Answer me = ScriptedServer::Answer::json(R"({"id":1,"email":"a@b.c","admin":false})");
    // The read's answer sets a cookie that the later write must carry.
    me.headers.insert(u"Set-Cookie"_s, u"route=b2; Path=/"_s);
    server.on(u"GET"_s, u"/api/me"_s, me);
    server.on(u"POST"_s, u"/api/hidden/F1"_s, ScriptedServer::Answer::json("{}"));
    const auto api = client();
    ASSERT_EQ(outcomeOf(api->fetchMe()).kind, Kind::ok);
    ASSERT_EQ(outcomeOf(api->setHidden(u"F1"_s, true)).kind, Kind::ok);
    // value(0) yields an empty request if the POST was never logged, so the check fails instead of
    // indexing out of range.
    EXPECT_EQ(server.requests(u"POST"_s, u"/api/hidden/F1"_s).value(0).header(u"Cookie"_s), u"route=b2"_s);
}

TEST_F(APIClientTransport, ATimeOutCountsFromSendingNotFromWaitingForAConnection)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"ids":[]})");
    held.hold = true;
    server.on(u"GET"_s, u"/api/hidden"_s, held);
    server.on(u"GET"_s, u"/api/samples"_s, ScriptedServer::Answer::json(samplesJson));
    // The client's limit is 300 ms.
    const auto api = APIClient::make(server.baseUrl(), std::nullopt, 300ms);

    // Six requests on the manager with a long limit of their own hold every connection it gets for the host.
    std::vector<DeleteLaterPtr<QNetworkReply>> slow;
    // These go through the client's own network manager, so they share its connection pool. Their
    // 60 s transfer limit keeps them from ending on their own during the wait.
    QNetworkRequest slowRequest = api->authorizedRequest(api->url(u"api/hidden"_s));
    slowRequest.setTransferTimeout(60'000);
    for (int i = 0; i < 6; ++i)
        slow.emplace_back(api->networkManager()->get(slowRequest));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 6; }));

    // Waiting for a connection far longer than the limit is not a time-out.
    auto queued = api->fetchSamples();
    QTest::qWait(1500); // longer than the limit, for a time-out that must not come: no event to wait for
    // Nothing reached the server in 1.5 s, which confirms the request was still queued and not
    // timed out.
    EXPECT_EQ(server.requests(u"GET"_s, u"/api/samples"_s).size(), 0);
    // Freeing the connections lets the queued request go out and succeed, although it waited far
    // past 300 ms.
    server.releaseAll();
    EXPECT_EQ(outcomeOf(std::move(queued)).kind, Kind::ok);

    // Once sent, silence for the limit is one, and says so.
    const Outcome stalled = outcomeOf(api->fetchHidden());
    EXPECT_EQ(stalled.kind, Kind::transport);
    EXPECT_TRUE(stalled.message.contains(u"timed out"_s)) << stalled.message.toStdString();
    // Releases the stalled answer so the server holds nothing at teardown.
    server.releaseAll();
}

TEST_F(APIClientTransport, ReportsTransportFailuresWithQtsText)
{
    // A long manifest answer with dropMidBody breaks the connection partway through its body.
    server.on(u"GET"_s, u"/manifest.json"_s, [](const ScriptedServer::Request&) {
        ScriptedServer::Answer a =
            ScriptedServer::Answer::json(QByteArray(R"({"flights":[)") + QByteArray(4000, ' ') + "]}");
        a.dropMidBody = true;
        return a;
    });
    const auto api = client();
    const Outcome cut = outcomeOf(api->fetchManifest());
    EXPECT_EQ(cut.kind, Kind::transport);
    EXPECT_FALSE(cut.message.isEmpty());

    const QString base = server.baseUrl();
    // After stop, a new client connecting to the same address is refused.
    server.stop();
    const Outcome refused = outcomeOf(APIClient::make(base, std::nullopt)->fetchMe());
    EXPECT_EQ(refused.kind, Kind::transport);
    EXPECT_TRUE(refused.message.contains(u"refused", Qt::CaseInsensitive)) << refused.message.toStdString();
}

TEST_F(APIClientTransport, CancellingAbortsTheRequest)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"flights":[]})");
    held.hold = true;
    server.on(u"GET"_s, u"/manifest.json"_s, held);
    const auto api = client();

    CancelToken token;
    auto task = api->fetchManifest(token);
    // Cancelling only after the request reaches the server shows that an in-flight request is
    // aborted.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 1; }));
    token.cancel();
    EXPECT_EQ(outcomeOf(std::move(task)).kind, Kind::cancelled);
    server.releaseAll();

    server.clearLog();
    // The token is already cancelled, so a new call fails as cancelled without sending anything.
    EXPECT_EQ(outcomeOf(api->fetchManifest(token)).kind, Kind::cancelled);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(APIClientTransport, AnOperationInFlightOutlivesTheLastHolderOfItsClient)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"flights":[{"id":"F1"}]})");
    held.hold = true;
    server.on(u"GET"_s, u"/manifest.json"_s, held);
    auto api = client();
    auto task = api->fetchManifest();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 1; }));
    // Drops the test's last holder of the client while the request is held.
    api.reset();
    server.releaseAll();
    EXPECT_EQ(TestSupport::runTask(std::move(task)).flights.size(), 1);
}

TEST_F(APIClientTransport, FollowsRedirectsOnlyWithinTheSameOrigin)
{
    // A second server on another port is another origin.
    ScriptedServer other;
    ASSERT_TRUE(other.start());
    other.setFallback([](const ScriptedServer::Request&) { return ScriptedServer::Answer::json(R"({"flights":[]})"); });

    // A redirect to the other server is not followed: the result is a transport failure and the
    // other server sees no request.
    ScriptedServer::Answer away = ScriptedServer::Answer::withStatus(302);
    away.headers.insert(u"Location"_s, other.baseUrl() + u"/manifest.json"_s);
    server.on(u"GET"_s, u"/manifest.json"_s, away);
    ScriptedServer::Answer within = ScriptedServer::Answer::withStatus(302);
    // A relative Location resolves against this server's origin.
    within.headers.insert(u"Location"_s, u"/moved/manifest.json"_s);
    server.on(u"GET"_s, u"/lib/manifest.json"_s, within);
    server.on(u"GET"_s, u"/moved/manifest.json"_s, ScriptedServer::Answer::json(R"({"flights":[{"id":"F9"}]})"));

    EXPECT_EQ(outcomeOf(client()->fetchManifest()).kind, Kind::transport);
    EXPECT_EQ(other.requestCount(), 0);

    // The /lib base asks for /lib/manifest.json, which redirects within the origin, and the
    // followed request keeps the Authorization value.
    const Manifest moved = TestSupport::runTask(client(u"Bearer T0ken"_s, u"/lib"_s)->fetchManifest());
    ASSERT_EQ(moved.flights.size(), 1);
    const auto followed = server.requests(u"GET"_s, u"/moved/manifest.json"_s);
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0].header(u"Authorization"_s), u"Bearer T0ken");
}

// A file: base produces answers without an HTTP status, so nothing is checked against the status
// rule.
TEST(APIClientFileAddress, AnAnswerThatIsNotHTTPSkipsTheStatusRule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"api"_s));
    QFile me(dir.filePath(u"api/me"_s));
    ASSERT_TRUE(me.open(QIODevice::WriteOnly));
    me.write(R"({"id":7,"email":"pilot@example.org","admin":true,"plan":null})");
    me.close();
    // The trailing slash lets "api/me" join inside the temporary directory.
    const auto api = APIClient::make(QUrl::fromLocalFile(dir.path()).toString() + u'/', std::nullopt);
    const APIClient::Me account = TestSupport::runTask(api->fetchMe());
    EXPECT_EQ(account.id, 7);
    EXPECT_EQ(account.email, u"pilot@example.org");
    // A null plan decodes to an empty optional.
    EXPECT_FALSE(account.plan.has_value());
}

} // namespace
