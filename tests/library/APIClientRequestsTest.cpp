/*
 * Tests what each APIClient operation puts on the wire and how it reads the answers, against the
 * scripted server of the ServerTest fixture. Every test first registers answers with server.on,
 * then calls through a client() and runs the coroutine with runTask or outcomeOf, comparing the
 * resulting Outcome kind (and sometimes its code or message). A table of Shape rows drives one
 * test over every operation, once with and once without an Authorization header. The other tests
 * cover lenient clip, moment and track files, clip counts, answers that fail as a whole, ignored
 * bodies, and a large manifest.
 */
#include "LibraryTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace LibraryTest;
using Kind = Outcome::Kind;

namespace {

// Minimal answers that decode. The failing cases below show that dropping a required key such as
// "admin" turns the answer into a decodeError.
const QByteArray meJson = R"({"id":1,"email":"a@b.c","admin":false})";
const QByteArray projectJson = R"({"id":"p1","title":"Coast","items":[]})";
// Used as the answer to both createShare and updateShare.
const QByteArray shareJson =
    R"({"token":"tk","url":"https://x/s/tk","projectId":"p1","renderId":"r1","views":0,"hearts":0})";

// Expected bodies are parsed rather than compared byte for byte, so key order, whitespace and line
// breaks in the literals below do not matter.
QJsonObject object(const char* json)
{
    return Json::parseObject(QByteArray(json));
}

// One row per operation: what it must send, and an answer it accepts.
struct Shape {
    const char* name;
    // discard drops the decoded value so operations with different result types fit one table.
    // Operations that yield nothing are returned as they are.
    std::function<QCoro::Task<void>(const APIClient&)> call;
    const char* method;
    const char* path;
    // What the server answers. It is left empty for operations whose answer is never decoded;
    // AnswersThatAreIgnoredPassWhateverTheirBody relies on the same property.
    QByteArray answer;
    const char* body; // the exact JSON body, or nullptr for none (and then no Content-Type)
};

// A function-local static, built on first use, so both Authorization passes walk the very same
// rows.
const QList<Shape>& shapes()
{
    static const QList<Shape> table = {
        {"fetchMe", [](const APIClient& c) { return discard(c.fetchMe()); }, "GET", "/api/me", meJson, nullptr},
        {"fetchManifest", [](const APIClient& c) { return discard(c.fetchManifest()); }, "GET", "/manifest.json",
         R"({"flights":[]})", nullptr},
        {"fetchClipRefs", [](const APIClient& c) { return discard(c.fetchClipRefs()); }, "GET", "/api/clips",
         R"({"clips":[]})", nullptr},
        {"fetchMoments", [](const APIClient& c) { return discard(c.fetchMoments(u"F1"_s)); }, "GET",
         "/flights/F1/moments.json", "{}", nullptr},
        {"fetchClips", [](const APIClient& c) { return discard(c.fetchClips(u"F1"_s)); }, "GET",
         "/flights/F1/clips.json", "{}", nullptr},
        {"fetchTrack", [](const APIClient& c) { return discard(c.fetchTrack(u"F1"_s)); }, "GET",
         "/flights/F1/flight.json", "{}", nullptr},
        {"saveClips",
         [](const APIClient& c) {
             // The first clip leaves its last two fields empty, and they vanish from the body. The
             // second sets them, so "auto":false and "why" are sent. The empty label "" is still
             // sent.
             return c.saveClips(u"F1"_s, {Clip{u"c1"_s, 1.5, 4, u"Dive"_s, {}, {}},
                                          Clip{u"c2"_s, 10, 12.25, u""_s, false, u"peak"_s}});
         },
         "POST",
         "/api/clips/F1",
         {},
         R"({"flightId":"F1","clips":[{"id":"c1","in":1.5,"out":4,"label":"Dive"},
             {"id":"c2","in":10,"out":12.25,"label":"","auto":false,"why":"peak"}]})"},
        {"fetchHidden", [](const APIClient& c) { return discard(c.fetchHidden()); }, "GET", "/api/hidden",
         R"({"ids":[]})", nullptr},
        {"setHidden",
         [](const APIClient& c) { return c.setHidden(u"F1"_s, true); },
         "POST",
         "/api/hidden/F1",
         {},
         R"({"hidden":true})"},
        {"deleteFlight",
         [](const APIClient& c) { return c.deleteFlight(u"F1"_s); },
         "DELETE",
         "/api/flights/F1",
         {},
         nullptr},
        {"fetchSamples", [](const APIClient& c) { return discard(c.fetchSamples()); }, "GET", "/api/samples",
         R"({"count":0,"bytes":0,"restorable":3})", nullptr},
        {"removeSamples",
         [](const APIClient& c) { return c.removeSamples(); },
         "POST",
         "/api/samples/remove",
         {},
         nullptr},
        {"restoreSamples",
         [](const APIClient& c) { return c.restoreSamples(); },
         "POST",
         "/api/samples/restore",
         {},
         nullptr},
        {"autoReel with flights and place",
         [](const APIClient& c) {
             // Target 60 with two flights and a place, all sent. In the next row, the empty flight
             // list and the nullopt place drop their keys entirely, while "clipsOnly":false is
             // still sent.
             return discard(c.autoReel(60, {u"F1"_s, u"F2"_s}, u"Lofoten"_s, true));
         },
         "POST", "/api/autoreel", projectJson,
         R"({"target":60,"flightIds":["F1","F2"],"place":"Lofoten","clipsOnly":true})"},
        {"autoReel without flights or place",
         [](const APIClient& c) { return discard(c.autoReel(30, {}, std::nullopt, false)); }, "POST", "/api/autoreel",
         projectJson, R"({"target":30,"clipsOnly":false})"},
        {"startRender, landscape without beat sync",
         [](const APIClient& c) { return c.startRender(u"p1"_s, u"random"_s, u""_s, true, 0.2, u"landscape"_s); },
         "POST",
         "/api/projects/p1/render",
         {},
         R"({"track":"random","hud":true,"xfade":0.2})"},
        {"startRender, vertical with beat sync",
         [](const APIClient& c) { return c.startRender(u"p1"_s, u"Summit"_s, u"bar"_s, true, 0.2, u"vertical"_s); },
         "POST",
         "/api/projects/p1/render",
         {},
         R"({"track":"Summit","beatSync":"bar","hud":false,"xfade":0.2,"aspect":"vertical"})"},
        {"startRender, both",
         [](const APIClient& c) { return c.startRender(u"p1"_s, u"none"_s, std::nullopt, false, 0.2, u"both"_s); },
         "POST",
         "/api/projects/p1/render",
         {},
         R"({"track":"none","hud":false,"xfade":0.2,"aspect":"both"})"},
        {"fetchProjects", [](const APIClient& c) { return discard(c.fetchProjects()); }, "GET", "/api/projects",
         R"({"projects":[]})", nullptr},
        {"fetchProject", [](const APIClient& c) { return discard(c.fetchProject(u"p1"_s)); }, "GET", "/api/projects/p1",
         projectJson, nullptr},
        {"createProject", [](const APIClient& c) { return discard(c.createProject(u"Coast"_s)); }, "POST",
         "/api/projects", projectJson, R"({"title":"Coast"})"},
        {"createProject with items",
         [](const APIClient& c) {
             // The second item has nullopt flight and clip, so its JSON has no flightId or clipId
             // keys. The next row passes an explicit empty list and still sends "items":[],
             // whereas the title-only createProject row sends no items key.
             return discard(c.createProject(u"Coast"_s, {ReelItem(u"F1"_s, u"c1"_s, 1, 2.5, u"Dive"_s),
                                                         ReelItem(std::nullopt, std::nullopt, 3, 4, u""_s)}));
         },
         "POST", "/api/projects", projectJson,
         R"({"title":"Coast","items":[{"flightId":"F1","clipId":"c1","in":1,"out":2.5,"label":"Dive"},
             {"in":3,"out":4,"label":""}]})"},
        {"createProject with no items",
         [](const APIClient& c) { return discard(c.createProject(u"Coast"_s, QList<ReelItem>{})); }, "POST",
         "/api/projects", projectJson, R"({"title":"Coast","items":[]})"},
        {"updateProject without notes",
         [](const APIClient& c) {
             // nullopt notes are sent as "notes":"" rather than omitted. The item's nullopt clip
             // id, by contrast, drops its "clipId" key.
             return c.updateProject(
                 Project{u"p1"_s, u"Renamed"_s, std::nullopt, {ReelItem(u"F1"_s, std::nullopt, 0, 1, u"a"_s)}});
         },
         "POST",
         "/api/projects/p1",
         {},
         R"({"title":"Renamed","notes":"","items":[{"flightId":"F1","in":0,"out":1,"label":"a"}]})"},
        {"updateProject with notes",
         [](const APIClient& c) {
             // With notes given, they are sent as they are, and an empty item list still appears
             // as "items":[].
             return c.updateProject(Project{u"p1"_s, u"T"_s, u"windy"_s, {}});
         },
         "POST",
         "/api/projects/p1",
         {},
         R"({"title":"T","notes":"windy","items":[]})"},
        {"deleteProject",
         [](const APIClient& c) { return c.deleteProject(u"p1"_s); },
         "DELETE",
         "/api/projects/p1",
         {},
         nullptr},
        {"fetchEDL", [](const APIClient& c) { return discard(c.fetchEDL(u"p1"_s)); }, "GET", "/api/projects/p1/edl",
         R"({"id":"p1","title":"T","items":[],"count":0})", nullptr},
        {"fetchPool", [](const APIClient& c) { return discard(c.fetchPool()); }, "GET", "/api/clips", R"({"clips":[]})",
         nullptr},
        {"fetchMusicTracks", [](const APIClient& c) { return discard(c.fetchMusicTracks()); }, "GET", "/api/music",
         R"({"tracks":[]})", nullptr},
        {"fetchRenderStatus", [](const APIClient& c) { return discard(c.fetchRenderStatus(u"p1"_s)); }, "GET",
         "/api/projects/p1/render", R"({"status":"idle"})", nullptr},
        {"fetchRenders", [](const APIClient& c) { return discard(c.fetchRenders(u"p1"_s)); }, "GET",
         "/api/projects/p1/renders", R"({"renders":[]})", nullptr},
        {"fetchAllRenders", [](const APIClient& c) { return discard(c.fetchAllRenders()); }, "GET", "/api/renders",
         R"({"renders":[]})", nullptr},
        {"deleteRender",
         [](const APIClient& c) { return c.deleteRender(u"p1"_s, u"r1"_s); },
         "DELETE",
         "/api/projects/p1/renders/r1",
         {},
         nullptr},
        {"fetchShares", [](const APIClient& c) { return discard(c.fetchShares()); }, "GET", "/api/shares",
         R"({"shares":[]})", nullptr},
        {"createShare", [](const APIClient& c) { return discard(c.createShare(u"p1"_s, u"r1"_s)); }, "POST",
         "/api/projects/p1/shares", shareJson, R"({"renderId":"r1"})"},
        {"suggestShareCopy", [](const APIClient& c) { return discard(c.suggestShareCopy(u"p1"_s)); }, "POST",
         "/api/projects/p1/suggest", R"({"suggestions":[]})", nullptr},
        {"updateShare with an empty description",
         [](const APIClient& c) { return discard(c.updateShare(u"tk"_s, u"Over the fjord"_s, u""_s)); }, "PATCH",
         "/api/shares/tk", shareJson, R"({"title":"Over the fjord","description":""})"},
        {"revokeShare",
         [](const APIClient& c) { return c.revokeShare(u"tk"_s); },
         "DELETE",
         "/api/shares/tk",
         {},
         nullptr},
    };
    return table;
}

// No members of its own; the server and client() come from ServerTest.
class APIClientRequests : public ServerTest {};

TEST_F(APIClientRequests, EveryOperationSendsItsMethodPathHeadersAndBody)
{
    // Two passes, one with a bearer token and one with none. Each pass builds its own client, and
    // every row runs in both.
    for (const std::optional<QString>& auth : {std::optional<QString>(u"Bearer T0ken"_s), std::optional<QString>()}) {
        const auto api = client(auth);
        for (const Shape& shape : shapes()) {
            SCOPED_TRACE(std::string(shape.name) + (auth ? " with Authorization" : " without Authorization"));
            // Clearing the log first makes the size check below prove that each operation sends
            // exactly one request.
            server.clearLog();
            // Registered anew for every row, since rows differ in method, path and answer.
            // fetchClipRefs and fetchPool share GET /api/clips.
            server.on(QString::fromLatin1(shape.method), QString::fromLatin1(shape.path),
                      ScriptedServer::Answer::json(shape.answer));
            const Outcome got = outcomeOf(shape.call(*api));
            EXPECT_EQ(got.kind, Kind::ok) << got.message.toStdString();
            const auto log = server.requests();
            ASSERT_EQ(log.size(), 1);
            const ScriptedServer::Request& sent = log.first();
            EXPECT_EQ(sent.method, QString::fromLatin1(shape.method));
            EXPECT_EQ(sent.path, QString::fromLatin1(shape.path));
            // No operation in the table carries a query string; every parameter travels in the
            // path or the body.
            EXPECT_TRUE(sent.query.isEmpty());
            if (auth) {
                EXPECT_EQ(sent.header(u"Authorization"_s), *auth);
            } else {
                EXPECT_FALSE(sent.hasHeader(u"Authorization"_s));
            }
            // With a body, the JSON content type must be set and the parsed object must equal the
            // expected one. Without one, neither header nor body may appear, even for bodiless
            // POSTs such as removeSamples.
            if (shape.body) {
                EXPECT_EQ(sent.header(u"Content-Type"_s), u"application/json");
                EXPECT_EQ(Json::parseObject(sent.body), object(shape.body)) << sent.body.toStdString();
            } else {
                EXPECT_FALSE(sent.hasHeader(u"Content-Type"_s));
                EXPECT_TRUE(sent.body.isEmpty());
            }
        }
    }
}

// A missing file (404) reads as an empty list, while 401 and 500 still fail. Any 200 body that is
// not a well-formed list also reads as empty rather than as a decodeError.
TEST_F(APIClientRequests, ClipAndMomentFilesReadLeniently)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Kind kind;
        int entries;
    };
    // In "one bad entry", clip b lacks a label and a moment's "in" is a string. The expected count
    // is 0, not 1: one bad entry empties the whole list. The extra "dismissed" key in "good lists"
    // is ignored.
    const Case cases[] = {
        {"missing file", 404, "not found", Kind::ok, 0},
        {"unauthorized", 401, {}, Kind::unauthorized, 0},
        {"server error", 500, {}, Kind::apiStatus, 0},
        {"null list", 200, R"({"clips":null,"moments":null})", Kind::ok, 0},
        {"empty object", 200, "{}", Kind::ok, 0},
        {"not JSON", 200, "<html>", Kind::ok, 0},
        {"wrong type", 200, R"({"clips":{},"moments":"x"})", Kind::ok, 0},
        {"one bad entry", 200,
         R"({"clips":[{"id":"a","in":1,"out":2,"label":""},{"id":"b","in":1,"out":2}],
             "moments":[{"in":1,"out":2},{"in":"x","out":2}]})",
         Kind::ok, 0},
        {"good lists", 200,
         R"({"clips":[{"id":"a","in":1,"out":2,"label":""},{"id":"b","in":3,"out":4,"label":"x","auto":true}],
             "moments":[{"in":1,"out":2},{"id":"m","in":5,"out":6,"score":0.9}],"dismissed":["z"]})",
         Kind::ok, 2},
    };
    const auto api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files get the same body and status, so one case checks both readers. Each body
        // carries both "clips" and "moments".
        server.on(u"GET"_s, u"/flights/F1/clips.json"_s, ScriptedServer::Answer::json(c.body, c.status));
        server.on(u"GET"_s, u"/flights/F1/moments.json"_s, ScriptedServer::Answer::json(c.body, c.status));
        QList<Clip> clips;
        QList<Moment> moments;
        // On failure the assignment never runs and the list stays empty, which is why failing
        // cases also expect 0 entries.
        const Outcome clipsOutcome = outcomeOf([&] { clips = TestSupport::runTask(api->fetchClips(u"F1"_s)); });
        const Outcome momentsOutcome = outcomeOf([&] { moments = TestSupport::runTask(api->fetchMoments(u"F1"_s)); });
        EXPECT_EQ(clipsOutcome.kind, c.kind);
        EXPECT_EQ(momentsOutcome.kind, c.kind);
        // Only apiStatus outcomes carry an HTTP code worth checking.
        if (c.kind == Kind::apiStatus) {
            EXPECT_EQ(clipsOutcome.code, c.status);
        }
        EXPECT_EQ(clips.size(), c.entries);
        EXPECT_EQ(moments.size(), c.entries);
    }
}

TEST_F(APIClientRequests, TrackReadsOnlyTheTrackOfTheFlightRecordAndFailsWhenItIsMissing)
{
    const auto api = client();
    // Only "track" is read; "meta" is ignored. The first sample has no relAlt and reads as
    // nullopt. The second sets the optional fields.
    server.on(u"GET"_s, u"/flights/F1/flight.json"_s, ScriptedServer::Answer::json(R"({
        "meta":{"id":"F1"},
        "track":[{"t":0,"lat":59.9,"lon":10.7},{"t":0.1,"lat":59.91,"lon":10.71,"relAlt":3.5,"yaw":-12,
                  "speed":4,"climb":0.5,"absAlt":120,"iso":100}]})"));
    const QList<TrackSample> track = TestSupport::runTask(api->fetchTrack(u"F1"_s));
    ASSERT_EQ(track.size(), 2);
    EXPECT_FALSE(track[0].relAlt.has_value());
    EXPECT_EQ(track[1].relAlt, 3.5);
    EXPECT_EQ(track[1].yaw, -12.0);
    EXPECT_EQ(track[1].climb, 0.5);

    // The three bodies have no track key, a sample without "lon", and plain text. Each yields an
    // empty track instead of an error.
    for (const QByteArray& unreadable :
         {QByteArray(R"({"meta":{}})"), QByteArray(R"({"track":[{"t":0,"lat":1}]})"), QByteArray("garbage")}) {
        SCOPED_TRACE(unreadable.toStdString());
        server.on(u"GET"_s, u"/flights/F1/flight.json"_s, ScriptedServer::Answer::json(unreadable));
        EXPECT_TRUE(TestSupport::runTask(api->fetchTrack(u"F1"_s)).isEmpty());
    }

    // Unlike the clip and moment files, a missing flight record fails, with apiStatus and code
    // 404.
    server.on(u"GET"_s, u"/flights/F1/flight.json"_s, ScriptedServer::Answer::withStatus(404));
    const Outcome missing = outcomeOf(api->fetchTrack(u"F1"_s));
    EXPECT_EQ(missing.kind, Kind::apiStatus);
    EXPECT_EQ(missing.code, 404);
}

TEST_F(APIClientRequests, ClipCountsLeaveOutSuggestionsAndClipsWithoutAFlight)
{
    // For F1, the entries without "auto", with null and with false count (3), and the "auto":true
    // entry does not. The entry without a flightId counts nowhere. F2 has only a suggestion, so it
    // is absent from the hash rather than mapped to 0.
    server.on(u"GET"_s, u"/api/clips"_s, ScriptedServer::Answer::json(R"({"clips":[
        {"flightId":"F1"},{"flightId":"F1","auto":null},{"flightId":"F1","auto":false},{"flightId":"F1","auto":true},
        {"auto":false},{"flightId":"F2","auto":true},{"flightId":"F3","in":1,"out":2,"label":"x"}]})"));
    const QHash<QString, int> counts = TestSupport::runTask(client()->fetchClipRefs());
    EXPECT_EQ(counts, (QHash<QString, int>{{u"F1"_s, 3}, {u"F3"_s, 1}}));
}

TEST_F(APIClientRequests, AnswersDecodeIntoTheirRecordsOrFailAsAWhole)
{
    const auto api = client();
    // The duplicate "F1" collapses, giving a set of two.
    server.on(u"GET"_s, u"/api/hidden"_s, ScriptedServer::Answer::json(R"({"ids":["F1","F2","F1"]})"));
    EXPECT_EQ(TestSupport::runTask(api->fetchHidden()), (QSet<QString>{u"F1"_s, u"F2"_s}));

    server.on(u"GET"_s, u"/api/me"_s,
              ScriptedServer::Answer::json(R"({"id":4,"email":"p@x.org","admin":true,"plan":null,"ai":true,"x":1})"));
    const APIClient::Me me = TestSupport::runTask(api->fetchMe());
    EXPECT_EQ(me.email, u"p@x.org");
    EXPECT_FALSE(me.plan.has_value());
    EXPECT_EQ(me.ai, true);

    server.on(u"GET"_s, u"/api/music"_s, ScriptedServer::Answer::json(R"({"tracks":["Summit","Tide"]})"));
    EXPECT_EQ(TestSupport::runTask(api->fetchMusicTracks()), (QList<QString>{u"Summit"_s, u"Tide"_s}));

    server.on(u"POST"_s, u"/api/projects/p1/suggest"_s,
              ScriptedServer::Answer::json(R"({"suggestions":[{"title":"A"},{"title":"B","description":"d"}]})"));
    const QList<ShareCopySuggestion> suggestions = TestSupport::runTask(api->suggestShareCopy(u"p1"_s));
    ASSERT_EQ(suggestions.size(), 2);
    EXPECT_EQ(suggestions[1].description, u"d"_s);

    struct Failing {
        const char* name;
        const char* method;
        const char* path;
        QByteArray answer;
        std::function<QCoro::Task<void>(const APIClient&)> call;
    };
    // Each answer lacks a required key, holds null where a list is needed, has one element of the
    // wrong type, or has the wrong top-level shape. One bad element fails the whole answer, unlike
    // the lenient clip files.
    const Failing failing[] = {
        {"hidden without ids", "GET", "/api/hidden", "{}", [](const APIClient& c) { return discard(c.fetchHidden()); }},
        {"me without admin", "GET", "/api/me", R"({"id":1,"email":"a"})",
         [](const APIClient& c) { return discard(c.fetchMe()); }},
        {"projects {}", "GET", "/api/projects", "{}", [](const APIClient& c) { return discard(c.fetchProjects()); }},
        {"projects null", "GET", "/api/projects", R"({"projects":null})",
         [](const APIClient& c) { return discard(c.fetchProjects()); }},
        {"music with a number", "GET", "/api/music", R"({"tracks":["a",1]})",
         [](const APIClient& c) { return discard(c.fetchMusicTracks()); }},
        {"auto-story answer without items", "POST", "/api/autoreel", R"({"id":"p","title":"t"})",
         [](const APIClient& c) { return discard(c.autoReel(60, {}, std::nullopt, false)); }},
        {"manifest that is an array", "GET", "/manifest.json", "[]",
         [](const APIClient& c) { return discard(c.fetchManifest()); }},
    };
    for (const Failing& f : failing) {
        SCOPED_TRACE(f.name);
        server.on(QString::fromLatin1(f.method), QString::fromLatin1(f.path), ScriptedServer::Answer::json(f.answer));
        EXPECT_EQ(outcomeOf(f.call(*api)).kind, Kind::decodeError);
    }
}

TEST_F(APIClientRequests, AnswersThatAreIgnoredPassWhateverTheirBody)
{
    const auto api = client();
    // Every request gets the same non-JSON body. These four operations yield no value, so the body
    // is never decoded and each still ends ok.
    server.setFallback([](const ScriptedServer::Request&) { return ScriptedServer::Answer::json("<not json>"); });
    EXPECT_EQ(outcomeOf(api->updateProject(Project{u"p1"_s, u"T"_s, {}, {}})).kind, Kind::ok);
    EXPECT_EQ(outcomeOf(api->deleteProject(u"p1"_s)).kind, Kind::ok);
    EXPECT_EQ(outcomeOf(api->revokeShare(u"tk"_s)).kind, Kind::ok);
    EXPECT_EQ(outcomeOf(api->setHidden(u"F1"_s, false)).kind, Kind::ok);
}

// A large index is decoded on a worker thread; its result and its failure both come back to the caller.
TEST_F(APIClientRequests, LargeAnswersDecodeTheSameOffTheCallersThread)
{
    // 3000 entries with zero-padded ids, so the last one is DJI_20240501_2999.
    QJsonArray flights;
    for (int i = 0; i < 3000; ++i)
        flights.append(QJsonObject{{"id", QStringLiteral("DJI_20240501_%1").arg(i, 4, 10, QChar(u'0'))},
                                   {"date", "2024-05-01T10:20:30"},
                                   {"place", "Reine, Lofoten, Norway"},
                                   {"duration", 312.5},
                                   {"centroid", QJsonObject{{"lat", 67.9}, {"lon", 13.1}}}});
    QByteArray big = QJsonDocument(QJsonObject{{"flights", flights}}).toJson(QJsonDocument::Compact);
    // Fails early if the generated manifest ever drops below 256 KiB, so the answer stays as large
    // as the test's name promises.
    ASSERT_GT(big.size(), 256 * 1024);
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::json(big));
    const Manifest manifest = TestSupport::runTask(client()->fetchManifest());
    ASSERT_EQ(manifest.flights.size(), 3000);
    EXPECT_EQ(manifest.flights.last().id, u"DJI_20240501_2999");
    EXPECT_EQ(manifest.flights.last().centroid, (Centroid{67.9, 13.1}));

    // A 3001st entry without an id sits at index 3000. It fails the whole manifest even though the
    // 3000 entries before it are good.
    flights.append(QJsonObject{{"date", "2024-05-01T10:20:30"}});
    big = QJsonDocument(QJsonObject{{"flights", flights}}).toJson(QJsonDocument::Compact);
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::json(big));
    const Outcome bad = outcomeOf(client()->fetchManifest());
    EXPECT_EQ(bad.kind, Kind::decodeError);
    // The message names both the index and the missing key, showing that the failure's detail
    // reaches the caller intact.
    EXPECT_EQ(bad.message, u"flights[3000]: missing key \"id\"");
}

} // namespace
