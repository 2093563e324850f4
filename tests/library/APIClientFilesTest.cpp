/*
 * Exercises the library client's file operations against a scripted local server: editing a
 * flight's clip file by reading it, applying a transform and posting the result back; downloading
 * into the client's own folder; and trading the sign-in for a web session cookie. Each test
 * registers answers with server.on, drives the client call to its end through runTask or
 * outcomeOf, and then checks both the returned outcome and what the server logged: which requests
 * came, in what order, with which headers and bodies. Posted JSON is compared as parsed objects,
 * so key order and spacing never decide a result.
 */
#include "LibraryTestSupport.h"
#include "library/ClipsFileEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <mutex>

using namespace std::chrono_literals;
using namespace LibraryTest;
using TestSupport::runTask;
using Kind = Outcome::Kind;
using Edit = APIClient::EditOutcome;

namespace {

// Parsing both sides into objects lets a posted body match its expectation whatever its key order
// or whitespace; bytes that are not a JSON object come out as an empty object.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Every clip belongs to flight F1; with std::nullopt as identifier the edit has to find its entry
// by range, which the no-identifier cases below depend on.
PoolClip poolClip(std::optional<QString> clipId, double start = 1, double end = 2)
{
    PoolClip clip;
    clip.flightId = u"F1"_s;
    clip.clipId = std::move(clipId);
    clip.start = start;
    clip.end = end;
    return clip;
}

class APIClientFiles : public ServerTest {};

TEST_F(APIClientFiles, ClipFileEditsChangeOnlyWhatTheirTransformTouches)
{
    // Two entries share "c1"; two have no identifier; the file carries keys the system never reads.
    const QByteArray full = R"({"flightId":"F1","clips":[
        {"id":"c1","in":1,"out":2,"auto":true,"label":"a","why":"w"},
        {"id":"c2","in":3,"out":4,"auto":true},
        {"id":"c1","in":5,"out":6,"auto":true},
        {"in":7,"out":8,"auto":true},
        {"in":7.5,"out":8,"auto":true},
        "stray"],
        "dismissed":[{"in":9,"out":10}],"extra":{"k":[1,null,"s"]}})";
    const QByteArray bare = R"({"flightId":"F1","other":true})";
    // One scenario: getStatus and file are what the GET of the clip file answers, postStatus is
    // what the POST answers, transform is the edit applied, and result is the outcome
    // editClipsFile must return.
    struct Case {
        const char* name;
        int getStatus;
        QByteArray file;
        int postStatus;
        ClipsFileEdit::Transform transform;
        Edit result;
        std::optional<QByteArray> posted; // absent: nothing may be posted
    };
    // The cases trace the matching rules. keep on "c1" strips "auto" from both c1 entries and
    // keeps their other keys, while the stray string, "dismissed" and "extra" survive untouched.
    // toss appends the pool clip's range (1.5 to 2.5), not the entries' own ranges. Without an
    // identifier, 7.004 to 7.996 still matches the 7 to 8 entry but not the 7.5 to 8 one, and 7.01
    // matches no entry at all. Read failures, non-object files and a NaN range end as failed, and
    // clips that are not a list end as refused, in both cases with nothing posted.
    const Case cases[] = {
        {"keep drops auto from every match", 200, full, 200, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::accepted,
         R"({"flightId":"F1","clips":[
            {"id":"c1","in":1,"out":2,"label":"a","why":"w"},{"id":"c2","in":3,"out":4,"auto":true},
            {"id":"c1","in":5,"out":6},{"in":7,"out":8,"auto":true},{"in":7.5,"out":8,"auto":true},"stray"],
            "dismissed":[{"in":9,"out":10}],"extra":{"k":[1,null,"s"]}})"},
        {"toss removes every match and remembers the range", 200, full, 200,
         ClipsFileEdit::toss(poolClip(u"c1"_s, 1.5, 2.5)), Edit::accepted,
         R"({"flightId":"F1","clips":[{"id":"c2","in":3,"out":4,"auto":true},{"in":7,"out":8,"auto":true},
            {"in":7.5,"out":8,"auto":true},"stray"],
            "dismissed":[{"in":9,"out":10},{"in":1.5,"out":2.5}],"extra":{"k":[1,null,"s"]}})"},
        {"trim sets the range of every match", 200, full, 200, ClipsFileEdit::trim(poolClip(u"c1"_s), 0.5, 9.25),
         Edit::accepted,
         R"({"flightId":"F1","clips":[
            {"id":"c1","in":0.5,"out":9.25,"label":"a","why":"w"},{"id":"c2","in":3,"out":4,"auto":true},
            {"id":"c1","in":0.5,"out":9.25},{"in":7,"out":8,"auto":true},{"in":7.5,"out":8,"auto":true},"stray"],
            "dismissed":[{"in":9,"out":10}],"extra":{"k":[1,null,"s"]}})"},
        {"a clip without identifier matches only the entry without one of its own range", 200, full, 200,
         ClipsFileEdit::keep(poolClip(std::nullopt, 7.004, 7.996)), Edit::accepted,
         R"({"flightId":"F1","clips":[
            {"id":"c1","in":1,"out":2,"auto":true,"label":"a","why":"w"},{"id":"c2","in":3,"out":4,"auto":true},
            {"id":"c1","in":5,"out":6,"auto":true},{"in":7,"out":8},{"in":7.5,"out":8,"auto":true},"stray"],
            "dismissed":[{"in":9,"out":10}],"extra":{"k":[1,null,"s"]}})"},
        {"a trim without identifier finds the entry by the range it had", 200, full, 200,
         ClipsFileEdit::trim(poolClip(std::nullopt, 7.5, 8), 7.25, 7.75), Edit::accepted,
         R"({"flightId":"F1","clips":[
            {"id":"c1","in":1,"out":2,"auto":true,"label":"a","why":"w"},{"id":"c2","in":3,"out":4,"auto":true},
            {"id":"c1","in":5,"out":6,"auto":true},{"in":7,"out":8,"auto":true},{"in":7.25,"out":7.75},"stray"],
            "dismissed":[{"in":9,"out":10}],"extra":{"k":[1,null,"s"]}})"},
        {"a toss without identifier and no entry of its range still remembers it", 200, full, 200,
         ClipsFileEdit::toss(poolClip(std::nullopt, 7.01, 8)), Edit::accepted,
         R"({"flightId":"F1","clips":[
            {"id":"c1","in":1,"out":2,"auto":true,"label":"a","why":"w"},{"id":"c2","in":3,"out":4,"auto":true},
            {"id":"c1","in":5,"out":6,"auto":true},{"in":7,"out":8,"auto":true},{"in":7.5,"out":8,"auto":true},
            "stray"],
            "dismissed":[{"in":9,"out":10},{"in":7.01,"out":8}],"extra":{"k":[1,null,"s"]}})"},
        {"keep on a file without clips", 200, bare, 200, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::accepted,
         R"({"flightId":"F1","other":true,"clips":[]})"},
        {"toss on a file without clips or dismissed", 200, bare, 204, ClipsFileEdit::toss(poolClip(u"c1"_s, 3, 4)),
         Edit::accepted, R"({"flightId":"F1","other":true,"clips":[],"dismissed":[{"in":3,"out":4}]})"},
        {"a file whose clips is not a list is refused", 200, R"({"clips":{"id":"c1"}})", 200,
         ClipsFileEdit::trim(poolClip(u"c1"_s), 1, 2), Edit::refused, std::nullopt},
        {"a file whose clips is null is refused", 200, R"({"clips":null})", 200, ClipsFileEdit::keep(poolClip(u"c1"_s)),
         Edit::refused, std::nullopt},
        {"a toss into a dismissed that is not a list is refused", 200, R"({"clips":[],"dismissed":"x"})", 200,
         ClipsFileEdit::toss(poolClip(u"c1"_s)), Edit::refused, std::nullopt},
        {"no clip file yet", 404, {}, 200, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::failed, std::nullopt},
        {"not signed in", 401, {}, 200, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::failed, std::nullopt},
        {"a file that is an array", 200, "[]", 200, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::failed, std::nullopt},
        {"a file that is not JSON", 200, "{\"clips\":", 200, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::failed,
         std::nullopt},
        {"a range that is not a number is never sent", 200, full, 200,
         ClipsFileEdit::trim(poolClip(u"c1"_s), std::nan(""), 2), Edit::failed, std::nullopt},
        {"the post refused", 200, bare, 500, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::failed,
         R"({"flightId":"F1","other":true,"clips":[]})"},
        {"the post unauthorized", 200, bare, 401, ClipsFileEdit::keep(poolClip(u"c1"_s)), Edit::failed,
         R"({"flightId":"F1","other":true,"clips":[]})"},
    };
    // A single client serves every case; each case re-registers both routes, so only its own
    // answers apply.
    const auto api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log keeps the request counts below to this case alone.
        server.clearLog();
        server.on(u"GET"_s, u"/flights/F1/clips.json"_s, ScriptedServer::Answer::json(c.file, c.getStatus));
        server.on(u"POST"_s, u"/api/clips/F1"_s, ScriptedServer::Answer::withStatus(c.postStatus));
        EXPECT_EQ(runTask(api->editClipsFile(u"F1"_s, c.transform)), c.result);
        const QList<ScriptedServer::Request> gets = server.requests(u"GET"_s, u"/flights/F1/clips.json"_s);
        // The file is read exactly once per edit, including the edits that then fail or are
        // refused, and the read carries the same Bearer header as every other request.
        ASSERT_EQ(gets.size(), 1);
        EXPECT_EQ(gets.first().header(u"Authorization"_s), u"Bearer T0ken"_s);
        const QList<ScriptedServer::Request> posts = server.requests(u"POST"_s, u"/api/clips/F1"_s);
        // An absent expected body means the edit has to stop before writing anything, so any POST
        // at all is an error here.
        if (!c.posted) {
            EXPECT_TRUE(posts.isEmpty());
            continue;
        }
        // When a body is expected, exactly one JSON POST has to carry it, and this holds even
        // where the server then refuses it with 500 or 401 and the edit reports failed.
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts.first().header(u"Content-Type"_s), u"application/json"_s);
        EXPECT_EQ(posts.first().header(u"Authorization"_s), u"Bearer T0ken"_s);
        EXPECT_EQ(object(posts.first().body), object(*c.posted)) << posts.first().body.toStdString();
    }
}

// An empty flight identifier and a server that is no longer running both end as Edit::failed, with
// no exception reaching the caller.
TEST_F(APIClientFiles, ClipFileEditsFailQuietlyWithoutAServerOrAnIdentifier)
{
    EXPECT_EQ(runTask(client()->editClipsFile(u""_s, ClipsFileEdit::keep(poolClip(u"c"_s)))), Edit::failed);
    server.stop();
    EXPECT_EQ(runTask(client()->editClipsFile(u"F1"_s, ClipsFileEdit::keep(poolClip(u"c"_s)))), Edit::failed);
}

// If both edits of F1 read the file before either wrote it, the toss would post a file that lacks
// the keep's change. The expected GET, POST, GET, POST order and the final file together show that
// the second edit reads only after the first has posted.
TEST_F(APIClientFiles, OverlappingEditsOfOneFlightRunOneAfterAnother)
{
    // The server keeps one file; each GET is slow enough for the second edit to start meanwhile.
    auto file = std::make_shared<QByteArray>(
        R"({"clips":[{"id":"c1","in":1,"out":2,"auto":true},{"id":"c2","in":3,"out":4,"auto":true}]})");
    // The GET and POST handlers share one file, so each of them holds this mutex while it reads or
    // replaces the file.
    auto mutex = std::make_shared<std::mutex>();
    server.on(u"GET"_s, u"/flights/F1/clips.json"_s, [file, mutex](const ScriptedServer::Request&) {
        std::lock_guard lock(*mutex);
        ScriptedServer::Answer answer = ScriptedServer::Answer::json(*file);
        // Delaying every GET by 150 ms gives the second F1 edit time to start while the first one
        // is still reading.
        answer.delay = 150ms;
        return answer;
    });
    server.on(u"POST"_s, u"/api/clips/F1"_s, [file, mutex](const ScriptedServer::Request& r) {
        std::lock_guard lock(*mutex);
        *file = r.body;
        return ScriptedServer::Answer::withStatus(200);
    });
    server.on(u"GET"_s, u"/flights/F2/clips.json"_s, ScriptedServer::Answer::json(R"({"clips":[]})"));
    server.on(u"POST"_s, u"/api/clips/F2"_s, ScriptedServer::Answer::withStatus(200));

    const auto api = client();
    QCoro::Task<Edit> keep = api->editClipsFile(u"F1"_s, ClipsFileEdit::keep(poolClip(u"c1"_s)));
    QCoro::Task<Edit> toss = api->editClipsFile(u"F1"_s, ClipsFileEdit::toss(poolClip(u"c2"_s, 3, 4)));
    // Another flight's edit does not wait for them.
    EXPECT_EQ(runTask(api->editClipsFile(u"F2"_s, ClipsFileEdit::keep(poolClip(u"c1"_s)))), Edit::accepted);
    // At most one F1 read can have happened by the time F2's edit completes: the toss must not
    // have read the file yet while the keep is still running.
    EXPECT_LE(server.requests(u"GET"_s, u"/flights/F1/clips.json"_s).size(), 1);
    EXPECT_EQ(runTask(std::move(keep)), Edit::accepted);
    EXPECT_EQ(runTask(std::move(toss)), Edit::accepted);

    QStringList order;
    for (const ScriptedServer::Request& r : server.requests())
        if (r.path.contains(u"F1"_s))
            order.append(r.method);
    EXPECT_EQ(order, (QStringList{u"GET"_s, u"POST"_s, u"GET"_s, u"POST"_s}));
    // The final file carries both edits: c1 no longer has "auto", and c2 has moved from the clips
    // into "dismissed" as the range 3 to 4.
    EXPECT_EQ(object(*file), object(R"({"clips":[{"id":"c1","in":1,"out":2}],"dismissed":[{"in":3,"out":4}]})"));
}

// Six held manifest reads tie up the read connections, yet the edit, which reads a file too, must
// still finish within 10 s while they stay held.
TEST_F(APIClientFiles, AClipFileEditDoesNotWaitBehindSlowReads)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"flights":[]})");
    held.hold = true;
    server.on(u"GET"_s, u"/manifest.json"_s, held);
    server.on(u"GET"_s, u"/flights/F1/clips.json"_s,
              ScriptedServer::Answer::json(R"({"clips":[{"id":"c1","in":1,"out":2,"auto":true}]})"));
    server.on(u"POST"_s, u"/api/clips/F1"_s, ScriptedServer::Answer::withStatus(200));
    const auto api = client();

    // Six reads hold every connection a host gets for them.
    std::vector<QCoro::Task<Manifest>> reads;
    for (int i = 0; i < 6; ++i)
        reads.push_back(api->fetchManifest());
    // Waiting until all six requests have reached the server makes sure they occupy their
    // connections before the edit begins.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 6; }));

    // The edit, its read of the file included, is done while they are still held.
    EXPECT_EQ(runTask(api->editClipsFile(u"F1"_s, ClipsFileEdit::keep(poolClip(u"c1"_s))), 10s), Edit::accepted);
    // The six reads are still held, so the edit could not have finished by waiting for one of them
    // to free up.
    EXPECT_EQ(server.heldCount(), 6);
    EXPECT_EQ(object(server.requests(u"POST"_s, u"/api/clips/F1"_s).value(0).body),
              object(R"({"clips":[{"id":"c1","in":1,"out":2}]})"));

    // Once released, every held read still completes normally.
    server.releaseAll();
    for (auto& read : reads)
        EXPECT_EQ(outcomeOf(std::move(read)).kind, Kind::ok);
}

TEST_F(APIClientFiles, DownloadsReplaceTheirFileOnlyWithACompleteAcceptedAnswer)
{
    const auto api = client();
    const QString folder = APIClient::downloadFolder();
    // The download folder is neither the temporary directory itself nor open to group or other
    // users in any way: read, write and execute bits for both are all clear.
    EXPECT_NE(QDir(folder).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                 QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    // A file that cannot be opened reads as "(missing)", so a lost file fails the byte comparisons
    // below instead of passing as empty.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };

    server.on(u"GET"_s, u"/renders/r1.mp4"_s, ScriptedServer::Answer::json("first", 200));
    // download returns the full path of the saved file, which is the requested name inside
    // downloadFolder().
    const QString path = runTask(api->download(u"renders/r1.mp4"_s, u"story.mp4"_s));
    EXPECT_EQ(path, QDir(folder).filePath(u"story.mp4"_s));
    EXPECT_EQ(contents(path), "first");
    const ScriptedServer::Request sent = server.requests().last();
    EXPECT_EQ(sent.header(u"Authorization"_s), u"Bearer T0ken"_s);

    // A later download of the same name replaces the file, also from a path the caller wrote with folders.
    const QByteArray large(3 * 1024 * 1024, 'v');
    server.on(u"GET"_s, u"/renders/r2.mp4"_s, ScriptedServer::Answer::json(large, 200));
    // The caller's "../sub/story.mp4" reduces to its last component: the result is the same path
    // as before, its contents are replaced, and no "sub" folder appears beside the download
    // folder.
    EXPECT_EQ(runTask(api->download(u"renders/r2.mp4"_s, u"../sub/story.mp4"_s)), path);
    EXPECT_EQ(contents(path), large);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(u"../sub"_s)));

    const struct {
        int status;
        Kind kind;
    } refusals[] = {{404, Kind::apiStatus}, {401, Kind::unauthorized}, {500, Kind::apiStatus}};
    // A refusing status gives apiStatus for 404 and 500 and unauthorized for 401, with the status
    // kept in outcome.code, and the earlier 3 MiB file stays in place each time.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.status);
        server.on(u"GET"_s, u"/renders/gone.mp4"_s, ScriptedServer::Answer::json("error page", r.status));
        const Outcome outcome = outcomeOf(api->download(u"renders/gone.mp4"_s, u"story.mp4"_s));
        EXPECT_EQ(outcome.kind, r.kind);
        EXPECT_EQ(outcome.code, r.status);
        EXPECT_EQ(contents(path), large);
    }

    // Where a file is expected, an answer without one is a failure.
    for (const int status : {200, 204}) {
        SCOPED_TRACE(status);
        // An empty body where a file is expected ends as Kind::other, with a message that names
        // the file, whether the status is 200 or 204.
        server.on(u"GET"_s, u"/renders/empty.mp4"_s, ScriptedServer::Answer::json({}, status));
        const Outcome outcome = outcomeOf(api->download(u"renders/empty.mp4"_s, u"story.mp4"_s));
        EXPECT_EQ(outcome.kind, Kind::other);
        EXPECT_TRUE(outcome.message.contains(u"story.mp4"_s)) << outcome.message.toStdString();
        EXPECT_EQ(contents(path), large);
    }

    // A connection dropped partway through the body is a transport failure; the old file survives,
    // and no partial copy is left beside it.
    ScriptedServer::Answer cut = ScriptedServer::Answer::json(QByteArray(100000, 'x'));
    cut.dropMidBody = true;
    server.on(u"GET"_s, u"/renders/cut.mp4"_s, cut);
    EXPECT_EQ(outcomeOf(api->download(u"renders/cut.mp4"_s, u"story.mp4"_s)).kind, Kind::transport);
    EXPECT_EQ(contents(path), large);
    // Only the finished file is in the folder: no partial copies are left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"story.mp4"_s});

    server.clearLog();
    // An empty name, a trailing slash, ".." and a name ending in "." are all refused as
    // Kind::other before any request goes out, which is why the request count stays at 0.
    for (const QString& name : {u""_s, u"a/"_s, u".."_s, u"x/."_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(outcomeOf(api->download(u"renders/r1.mp4"_s, name)).kind, Kind::other);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(APIClientFiles, TheWebSessionCookieIsTradedOnlyForAnAPITokenAndOnlyOnAPlainSuccess)
{
    // Only a JSON answer with status 200 and a numeric maxAge produces a cookie; the failure table
    // below varies each of these conditions.
    const QByteArray session = R"({"cookie":"sid","token":"v4lue","maxAge":3600})";
    server.on(u"POST"_s, u"/api/auth/session"_s, ScriptedServer::Answer::json(session));

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::optional<QNetworkCookie> cookie = runTask(client()->webSessionCookie());
    ASSERT_TRUE(cookie.has_value());
    EXPECT_EQ(cookie->name(), "sid");
    EXPECT_EQ(cookie->value(), "v4lue");
    // The domain comes from the server's host alone, and the path is "/".
    EXPECT_EQ(cookie->domain(), u"127.0.0.1"_s); // without the port
    EXPECT_EQ(cookie->path(), u"/"_s);
    EXPECT_FALSE(cookie->isSecure());
    EXPECT_FALSE(cookie->isHttpOnly());
    // The expiry is maxAge seconds from the moment of the request: it has to lie between the time
    // taken before the call plus 3600 s and the time after the call plus 3600 s.
    EXPECT_GE(cookie->expirationDate(), before.addSecs(3600));
    EXPECT_LE(cookie->expirationDate(), QDateTime::currentDateTimeUtc().addSecs(3600));
    const ScriptedServer::Request sent = server.requests().last();
    EXPECT_EQ(sent.header(u"Authorization"_s), u"Bearer T0ken"_s);
    // The exchange is a bare POST that carries only the Bearer header, with no body and no
    // Content-Type.
    EXPECT_FALSE(sent.hasHeader(u"Content-Type"_s));
    EXPECT_TRUE(sent.body.isEmpty());

    // No token, no request.
    server.clearLog();
    // A Basic scheme, a lowercase "bearer" and no authorization at all each return nullopt without
    // contacting the server, so only an exact "Bearer " scheme counts as a token to trade.
    for (const std::optional<QString>& auth : {std::optional<QString>(u"Basic Ym9iOnB3"_s),
                                               std::optional<QString>(u"bearer T0ken"_s), std::optional<QString>()}) {
        EXPECT_EQ(runTask(client(auth)->webSessionCookie()), std::nullopt);
    }
    EXPECT_EQ(server.requestCount(), 0);

    // Even a 201 carrying a valid body fails, as do a missing maxAge, a maxAge sent as text and a
    // body that is not JSON.
    const struct {
        const char* name;
        int status;
        QByteArray body;
    } failures[] = {
        {"created", 201, session},
        {"no content", 204, {}},
        {"refused", 401, session},
        {"no maxAge", 200, R"({"cookie":"sid","token":"v"})"},
        {"maxAge as text", 200, R"({"cookie":"sid","token":"v","maxAge":"3600"})"},
        {"not JSON", 200, "<html>"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        server.on(u"POST"_s, u"/api/auth/session"_s, ScriptedServer::Answer::json(f.body, f.status));
        EXPECT_EQ(runTask(client()->webSessionCookie()), std::nullopt);
    }
    // With the server stopped, the call gives back nullopt instead of throwing.
    server.stop();
    EXPECT_EQ(runTask(client()->webSessionCookie()), std::nullopt);
}

} // namespace
