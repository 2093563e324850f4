#include "StandinTestSupport.h"

#include <atomic>
#include <thread>

#include <QJsonArray>
#include <QTimeZone>

using namespace StandinTest;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

class StandinHostileTest : public StandinFixture {
protected:
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"s3cret"_s;
        StandinFixture::SetUp();
    }
};

TEST_F(StandinHostileTest, IdentifiersFromBodiesNeverNameFilesOutsideTheLibrary)
{
    addFlight(flightId, u"Bled, Slovenia"_s, true);
    // A flight and a render outside the library folder, where escaping identifiers would lead.
    const QString outside = scratch() + u"/outside/victim"_s;
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(LibraryFolder::writeFile(outside + u"/flight.json"_s, flightRecord(u"SECRET PLACE"_s, 1, 2)));
    ASSERT_TRUE(QFile::copy(root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s, outside + u"/proxy.mp4"_s));
    ASSERT_TRUE(LibraryFolder::writeFile(scratch() + u"/canary.mp4"_s, "CANARY"));

    const auto c = client();
    const Project story = runTask(c->createProject(u"Mine"_s, {ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    const QString hostile[] = {
        u"../../outside/victim"_s, u"../../canary"_s, u".."_s, u"."_s, u""_s, u"a/b"_s, u"a\\b"_s,
        u"a"_s + QChar(0) + u"b"_s};
    for (const QString& id : hostile) {
        SCOPED_TRACE(id.toStdString());
        const QJsonObject item{{"flightId"_L1, id}, {"in"_L1, 1}, {"out"_L1, 3}, {"label"_L1, u"x"_s}};
        const QByteArray items =
            QJsonDocument(QJsonObject{{"title"_L1, u"t"_s}, {"items"_L1, QJsonArray{item}}}).toJson();
        EXPECT_EQ(raw(*c, "POST", u"api/projects"_s, items).status, 400);
        EXPECT_EQ(raw(*c, "POST", u"api/projects/"_s + story.id, items).status, 400);
        EXPECT_EQ(
            raw(*c, "POST", u"api/autoreel"_s,
                QJsonDocument(QJsonObject{{"target"_L1, 30}, {"clipsOnly"_L1, false}, {"flightIds"_L1, QJsonArray{id}}})
                    .toJson())
                .status,
            400);
        EXPECT_EQ(raw(*c, "POST", u"api/projects/%1/shares"_s.arg(story.id),
                      QJsonDocument(QJsonObject{{"renderId"_L1, id}}).toJson())
                      .status,
                  400);
        const QJsonObject clip{{"id"_L1, id}, {"in"_L1, 1}, {"out"_L1, 2}, {"label"_L1, u"x"_s}};
        EXPECT_EQ(raw(*c, "POST", u"api/clips/"_s + flightId,
                      QJsonDocument(QJsonObject{{"clips"_L1, QJsonArray{clip}}}).toJson())
                      .status,
                  400);
    }

    // What a library written before these checks may still hold: a story and a share that point outside.
    QJsonObject stored = LibraryFolder::readObject(root() + u"/projects/"_s + story.id + u".json"_s);
    stored.insert("items"_L1,
                  QJsonArray{QJsonObject{
                      {"flightId"_L1, u"../../outside/victim"_s}, {"in"_L1, 1}, {"out"_L1, 3}, {"label"_L1, u"x"_s}}});
    ASSERT_TRUE(LibraryFolder::writeObject(root() + u"/projects/"_s + story.id + u".json"_s, stored));
    const EDL edl = runTask(c->fetchEDL(story.id));
    ASSERT_EQ(edl.items.size(), 1);
    EXPECT_FALSE(edl.items.first().source) << "the cut list read the outside flight's record";
    EXPECT_FALSE(raw(*c, "POST", u"api/projects/%1/suggest"_s.arg(story.id)).body.contains("SECRET"));
    const Raw render =
        raw(*c, "POST", u"api/projects/%1/render"_s.arg(story.id), R"({"track":"none","hud":false,"xfade":0})");
    EXPECT_EQ(render.json().value("status"_L1).toString(), u"error"_s) << "a render would have cut the outside proxy";
    EXPECT_EQ(runTask(c->fetchRenderStatus(story.id)).status, u"error"_s);
    EXPECT_EQ(QDir(root() + u"/renders"_s).entryList({u"*.mp4"_s}, QDir::Files), QStringList());
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/state.json"_s,
                                         R"({"shares":[{"token":"s1","projectId":"p","renderId":"../../canary"}]})"));
    restart(m_options);
    const auto again = client();
    EXPECT_EQ(raw(*again, "GET", u"s/s1/video.mp4"_s).status, 404);
}

TEST_F(StandinHostileTest, RangeAnswersAtTheEdges)
{
    addFlight(flightId);
    QByteArray bytes(1000, 'v');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    const QString file = root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s;
    ASSERT_TRUE(LibraryFolder::writeFile(file, bytes));
    {
        // A proxy written a while ago, whose date names one version.
        QFile settled(file);
        ASSERT_TRUE(settled.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            settled.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    }
    const auto c = client();
    const QString path = u"flights/%1/proxy.mp4"_s.arg(flightId);
    struct Row {
        const char* range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    };
    const Row rows[] = {
        {"bytes=1000-", 416, "bytes */1000", {}},
        {"bytes=-0", 416, "bytes */1000", {}},
        {"bytes=2000-3000", 416, "bytes */1000", {}},
        {"bytes=990-5000", 206, "bytes 990-999/1000", bytes.mid(990)},
        {"bytes=-10", 206, "bytes 990-999/1000", bytes.mid(990)},
        {"Bytes=990-5000", 206, "bytes 990-999/1000", bytes.mid(990)}, // the unit's name in any case
        {"BYTES=-10", 206, "bytes 990-999/1000", bytes.mid(990)},
        {"bytes=0-1,5-6", 200, {}, bytes},                    // several ranges: the whole file, never a multipart body
        {"bytes=0-1,", 206, "bytes 0-1/1000", bytes.left(2)}, // an empty element of the list is none
        // Positions are digits alone; a range that does not read is no Range at all.
        {"bytes=+1-5", 200, {}, bytes},
        {"bytes=1 -5", 200, {}, bytes},
        {"bytes=1- 5", 200, {}, bytes},
        {"bytes=-+5", 200, {}, bytes},
        {"bytes=0x1-5", 200, {}, bytes},
        {"bytes=99999999999999999999-", 200, {}, bytes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.range);
        const Raw answer = raw(*c, "GET", path, {}, {{"Range", row.range}});
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.headers.value("content-range"), row.contentRange);
        EXPECT_EQ(answer.body, row.body);
    }
    // A validator on every file: the same version is not sent again, and a range of another version is not sent.
    const Raw whole = raw(*c, "GET", path);
    const QByteArray tag = whole.headers.value("etag");
    const QByteArray modified = whole.headers.value("last-modified");
    ASSERT_FALSE(tag.isEmpty());
    ASSERT_FALSE(modified.isEmpty());
    struct Conditional {
        QMap<QByteArray, QByteArray> headers;
        int status;
        QByteArray body;
    };
    const Conditional conditionals[] = {
        {{{"If-None-Match", tag}}, 304, {}},
        {{{"If-None-Match", "\"other\", " + tag}}, 304, {}},
        {{{"If-None-Match", "\"other\""}}, 200, bytes},
        {{{"If-Modified-Since", modified}}, 304, {}},
        {{{"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}}, 200, bytes},
        {{{"Range", "bytes=-10"}, {"If-Range", tag}}, 206, bytes.mid(990)},
        {{{"Range", "bytes=-10"}, {"If-Range", modified}}, 206, bytes.mid(990)},
        {{{"Range", "bytes=-10"}, {"If-Range", "\"older\""}}, 200, bytes},
        {{{"Range", "bytes=-10"}, {"If-Range", "Mon, 01 Jan 2001 00:00:00 GMT"}}, 200, bytes},
    };
    for (const Conditional& row : conditionals) {
        SCOPED_TRACE(row.headers.first().toStdString());
        const Raw answer = raw(*c, "GET", path, {}, row.headers);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.body, row.body);
    }

    // The last bytes of an empty file are all of it.
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flightId + u"/empty.mp4"_s, {}));
    const Raw empty = raw(*c, "GET", u"flights/%1/empty.mp4"_s.arg(flightId), {}, {{"Range", "bytes=-10"}});
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.isEmpty());

    const Raw head = raw(*c, "HEAD", path);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.value("content-length"), "1000");
    EXPECT_EQ(head.headers.value("content-type"), "video/mp4");
    EXPECT_TRUE(head.body.isEmpty());
}

// A file rewritten several times a second keeps its date across versions: a range asked for with that date must
// never splice the new version onto the old one.
TEST_F(StandinHostileTest, IfRangeWithTheDateOfAFileStillChangingSendsItWhole)
{
    addFlight(flightId);
    const QString file = root() + u"/flights/"_s + flightId + u"/clips.json"_s;
    const auto c = client();
    const QString path = u"flights/%1/clips.json"_s.arg(flightId);
    int torn = 0;
    for (int round = 0; round < 20; ++round) {
        const QByteArray before(400, char('a' + round % 26));
        ASSERT_TRUE(LibraryFolder::writeFile(file, before));
        const Raw whole = raw(*c, "GET", path);
        ASSERT_EQ(whole.body, before);
        const QByteArray after(400, char('A' + round % 26));
        ASSERT_TRUE(LibraryFolder::writeFile(file, after));
        const Raw rest =
            raw(*c, "GET", path, {}, {{"Range", "bytes=200-"}, {"If-Range", whole.headers.value("last-modified")}});
        if (rest.status == 206)
            torn += rest.body != before.mid(200);
        else
            EXPECT_EQ(rest.body, after);
    }
    EXPECT_EQ(torn, 0) << "ranges of another version than the date's";
}

TEST_F(StandinHostileTest, BodiesAreCheckedBeforeTheyAreRead)
{
    const auto c = client();
    const QString put = u"api/flights/x/files/flight.json"_s;
    EXPECT_EQ(raw(*c, "PUT", put, "{}", {{"Content-Type", "application/json"}}).status, 415);
    EXPECT_EQ(raw(*c, "PUT", put, "{}").status, 415) << "no Content-Type at all";
    EXPECT_FALSE(QFileInfo::exists(root() + u"/staging/x/flight.json"_s)) << "nothing stored as success";
    EXPECT_EQ(raw(*c, "POST", u"api/projects"_s, "x", {{"Content-Encoding", "gzip"}}).status, 415);
    EXPECT_EQ(raw(*c, "POST", u"api/projects"_s, "--b\r\n\r\n{}\r\n--b--\r\n",
                  {{"Content-Type", "multipart/form-data; boundary=b"}})
                  .status,
              415);
    EXPECT_EQ(raw(*c, "POST", u"api/projects"_s, QByteArray(StandinLibrary::maxJsonBytes + 1, ' ')).status, 413);

    // A huge body without credentials: refused on its headers, and the connection closed unread.
    for (const QByteArray& extra : {QByteArray(), QByteArray("Content-Encoding: gzip\r\n")}) {
        Socket anonymous(server->port());
        ASSERT_TRUE(anonymous.connected());
        anonymous.send("PUT /api/flights/x/files/proxy.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                       "application/octet-stream\r\nContent-Length: 2147483648\r\n" +
                       extra + "\r\n" + QByteArray(65536, '\0'));
        const QByteArray answer = anonymous.answer();
        EXPECT_TRUE(answer.startsWith(extra.isEmpty() ? "HTTP/1.1 401" : "HTTP/1.1 415")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("Connection: close"));
    }
    EXPECT_FALSE(QFileInfo::exists(root() + u"/staging/x"_s));
}

// Heads past their bounds or with broken line ends, and methods or expectations the server does not know, are
// refused on what has arrived, before more is buffered or any body is read, and the connection ends.
TEST_F(StandinHostileTest, OversizedHeadsAndUnknownMethodsAreRefusedEarly)
{
    QByteArray manyFields = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 150; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    QByteArray longHead = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 90; ++i) // each field within its bound, the whole head past its own
        longHead += "X-Long-" + QByteArray::number(i) + ": " + QByteArray(400, 'a') + "\r\n";
    const QByteArray body = "\r\nContent-Length: 1048576\r\n\r\n" + QByteArray(64 << 10, 'x');
    struct Row {
        const char* what;
        QByteArray sent;
        QByteArray status;
    };
    const Row rows[] = {
        {"request line without end", "GET /" + QByteArray(1 << 20, 'a'), "HTTP/1.1 414"},
        {"one field without end", "GET /api/me HTTP/1.1\r\nX-Big: " + QByteArray(1 << 20, 'b'), "HTTP/1.1 431"},
        {"too many fields", manyFields + "\r\n", "HTTP/1.1 431"},
        {"too long a head", longHead + "\r\n", "HTTP/1.1 431"},
        {"PRI with a body", "PRI / HTTP/1.1\r\nHost: 127.0.0.1" + body, "HTTP/1.1 501"},
        {"unknown method", "BREW /api/me HTTP/1.1\r\nHost: 127.0.0.1" + body, "HTTP/1.1 501"},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "HTTP/1.1 505"},
        {"two lengths",
         "POST /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
         "HTTP/1.1 400"},
        {"no Host", "GET /api/me HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"two Host fields", "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: example.org\r\n\r\n", "HTTP/1.1 400"},
        {"length and chunks",
         "POST /api/projects HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 400"},
        {"lines ending in a bare LF", "GET /api/me HTTP/1.1\nHost: 127.0.0.1\n\n", "HTTP/1.1 400"},
        {"a head of CR bytes", QByteArray(100, '\r'), "HTTP/1.1 400"},
        {"a bare CR in a field", "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\rX: y\r\n\r\n", "HTTP/1.1 400"},
        {"HTTP/1.0 with a chunked body", "POST /api/projects HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 400"},
        {"an expectation other than 100-continue",
         "POST /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 200-ok\r\nContent-Length: 2\r\n\r\n{}",
         "HTTP/1.1 417"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Socket socket(server->port());
        ASSERT_TRUE(socket.connected());
        socket.send(row.sent);
        const QByteArray answer = socket.answer();
        EXPECT_TRUE(answer.startsWith(row.status)) << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains("Connection: close"));
        EXPECT_TRUE(socket.endsWithin());
    }
    EXPECT_EQ(raw(*client(), "GET", u"api/me"_s).status, 200);
    Socket older(server->port());
    older.send("GET /settings.html HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(older.answer().startsWith("HTTP/1.1 200")) << "HTTP/1.0 has no Host to send";
}

// The encoding is judged on every Content-Encoding header: a "gzip" is not hidden by an "identity" after it.
TEST_F(StandinHostileTest, OnlyOnePlainContentEncodingPasses)
{
    const QByteArray story = R"({"title":"t","items":[]})";
    struct Row {
        QByteArray fields;
        QByteArray status;
    };
    const Row rows[] = {
        {"Content-Encoding: gzip\r\nContent-Encoding: identity\r\n", "HTTP/1.1 415"},
        {"Content-Encoding: identity\r\nContent-Encoding: gzip\r\n", "HTTP/1.1 415"},
        {"Content-Encoding: identity\r\nContent-Encoding: identity\r\n", "HTTP/1.1 415"},
        {"Content-Encoding: gzip, identity\r\n", "HTTP/1.1 415"},
        {"Content-Encoding: identity\r\n", "HTTP/1.1 200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fields.toStdString());
        Socket socket(server->port());
        socket.send("POST /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer s3cret\r\n"
                    "Content-Type: application/json\r\n" +
                    row.fields + "Content-Length: " + QByteArray::number(story.size()) + "\r\n\r\n" + story);
        const QByteArray answer = socket.answer();
        EXPECT_TRUE(answer.startsWith(row.status)) << answer.left(200).toStdString();
    }
}

// Requests sent back to back on one connection, in one packet, are all answered in order.
TEST_F(StandinHostileTest, PipelinedRequestsAreAllAnswered)
{
    Socket socket(server->port());
    const QByteArray get = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer s3cret\r\n\r\n";
    const QByteArray post = "POST /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer s3cret\r\n"
                            "Content-Length: 24\r\n\r\n{\"title\":\"t\",\"items\":[]}";
    const QByteArray chunked =
        "POST /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer s3cret\r\n"
        "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"tit\r\n13\r\nle\":\"u\",\"items\":[]}\r\n0\r\n\r\n";
    socket.send(get + post + chunked + get);
    QByteArray all;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        all += socket.answer(0, 100);
        return all.count("HTTP/1.1 ") >= 4;
    })) << all.toStdString();
    const QList<QByteArray> statuses = [&] {
        QList<QByteArray> out;
        for (qsizetype at = all.indexOf("HTTP/1.1 "); at >= 0; at = all.indexOf("HTTP/1.1 ", at + 1))
            out.append(all.mid(at + 9, 3));
        return out;
    }();
    EXPECT_EQ(statuses, (QList<QByteArray>{"200", "200", "200", "200"}));
    EXPECT_FALSE(socket.closedByServer());
}

// Thousands of clients that send their heads a byte at a time, and idle kept-alive ones, hold no worker: a fresh
// request is answered while every one of them is still open, and a slow one that finishes is answered too.
TEST_F(StandinHostileTest, SlowAndIdleConnectionsDoNotHoldAFreshRequestUp)
{
    const auto c = client();
    std::vector<std::unique_ptr<Socket>> slow;
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < 2000; ++i) {
        slow.push_back(std::make_unique<Socket>(server->port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send("G"); // and nothing more for now
    }
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<Socket>(server->port()));
        idle.back()->send("GET /settings.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(idle.back()->answer().startsWith("HTTP/1.1 200")); // its body stays unread; it idles
    }
    for (auto& socket : slow)
        socket->send("E");
    EXPECT_EQ(raw(*c, "GET", u"api/me"_s).status, 200);
    // Answered while every slow and idle connection is still held open, not once they have timed out.
    int closed = 0;
    for (auto& socket : slow)
        closed += socket->closedByServer();
    EXPECT_EQ(closed, 0);
    slow.front()->send("T /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer s3cret\r\n\r\n");
    EXPECT_TRUE(slow.front()->answer().startsWith("HTTP/1.1 200"));
}

TEST_F(StandinHostileTest, ShareAddressesTakeOnlyAPlainHost)
{
    const auto c = client();
    EXPECT_EQ(raw(*c, "GET", u"api/shares"_s, {}, {{"Host", "evil\"><script>x</script>"}}).status, 400);
    EXPECT_EQ(raw(*c, "GET", u"api/shares"_s, {}, {{"Host", "localhost:8080"}}).status, 200);
}

// A version's validator names that version only: a file replaced by another of the same size and time still gets a
// new tag, so a client holding the old bytes is not told they are current.
TEST_F(StandinHostileTest, ValidatorsTellVersionsOfTheSameSizeAndTimeApart)
{
    addFlight(flightId);
    const QString file = root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s;
    const auto version = [&](char fill) {
        ASSERT_TRUE(LibraryFolder::writeFile(file, QByteArray(1000, fill)));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()),
                                        QFileDevice::FileModificationTime));
    };
    const auto c = client();
    const QString path = u"flights/%1/proxy.mp4"_s.arg(flightId);
    version('a');
    const QByteArray tag = raw(*c, "GET", path).headers.value("etag");
    version('b');
    const Raw fresh = raw(*c, "GET", path, {}, {{"If-None-Match", tag}});
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body, QByteArray(1000, 'b'));
    EXPECT_NE(fresh.headers.value("etag"), tag);
    const Raw resumed = raw(*c, "GET", path, {}, {{"Range", "bytes=500-"}, {"If-Range", tag}});
    EXPECT_EQ(resumed.status, 200) << "a range of another version";
}

// Slow small bodies from clients without credentials are gathered like heads, holding no worker: more of them than
// there are workers leave a fresh request answered while every one of them is still open.
TEST_F(StandinHostileTest, SlowAnonymousBodiesHoldNoWorker)
{
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < 1100; ++i) {
        slow.push_back(std::make_unique<Socket>(server->port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send(
            "POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16000\r\n\r\n{");
    }
    EXPECT_EQ(raw(*client(), "GET", u"api/me"_s).status, 200);
    int ended = 0;
    for (auto& socket : slow)
        ended += !socket->answer(0, 0).isEmpty() || socket->closedByServer();
    EXPECT_EQ(ended, 0) << "slow bodies were answered or cut off to make room";
    slow.front()->send(R"("email":"a@b.c")" + QByteArray(16000 - 17, ' ') + "}");
    EXPECT_TRUE(slow.front()->answer().startsWith("HTTP/1.1 200"));
}

// Past the bound of open connections, while every client is still talking, an idle connection between requests makes
// room: not an older client whose request is under way, nor one that has just come and sent nothing yet.
TEST(StandinWireTest, OverTheConnectionBoundTheIdlestGoes)
{
    ScriptedServer server;
    ScriptedServer::Limits limits;
    limits.maxOpenConnections = 10;
    server.setLimits(limits);
    server.on(u"GET"_s, u"/x"_s, ScriptedServer::Answer::json("{}"));
    ASSERT_TRUE(server.start());
    Socket started(server.port());
    started.send("GET /x HTTP/1.1\r\n");
    Socket newcomer(server.port());
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < 15; ++i) {
        idle.push_back(std::make_unique<Socket>(server.port()));
        idle.back()->send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_EQ(idle.back()->reply().first, 200);
        // Back with the server's loop, idle, a moment after its answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        int dropped = 0;
        for (auto& socket : idle)
            dropped += socket->closedByServer();
        return dropped >= 7 || started.closedByServer() || newcomer.closedByServer();
    }));
    started.send("Host: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(started.answer().startsWith("HTTP/1.1 200"));
    newcomer.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(newcomer.reply().first, 200);
}

// Clients that sent part of a head and stopped make room before a newcomer whose request is still on its way: a
// pilot's fresh connection is never the one that goes, however many silent heads fill the bound.
TEST(StandinWireTest, StalledHeadsMakeRoomBeforeANewcomer)
{
    ScriptedServer server;
    ScriptedServer::Limits limits;
    limits.maxOpenConnections = 20;
    server.setLimits(limits);
    server.on(u"GET"_s, u"/x"_s, ScriptedServer::Answer::json("{}"));
    ASSERT_TRUE(server.start());
    const QByteArray partial = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + unfinishedFields();
    std::vector<std::unique_ptr<Socket>> stalled;
    for (int i = 0; i < 20; ++i) {
        stalled.push_back(std::make_unique<Socket>(server.port()));
        stalled.back()->send(partial);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The pilot's connection is taken before its request comes, and another stalled head arrives meanwhile.
        Socket pilot(server.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stalled.push_back(std::make_unique<Socket>(server.port()));
        stalled.back()->send(partial);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pilot.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(pilot.reply().first, 200);
    }
}

// A read that waited for a busy worker while its client closed the connection is not served: nothing is done for a
// client that has gone.
TEST(StandinWireTest, ARequestWhoseClientHasGoneIsNotServed)
{
    ScriptedServer server;
    ScriptedServer::Limits limits;
    limits.maxConnections = 1;
    server.setLimits(limits);
    ScriptedServer::Answer held = ScriptedServer::Answer::json("{}");
    held.hold = true;
    server.on(u"GET"_s, u"/held"_s, held);
    std::atomic<int> served = 0;
    server.on(u"GET"_s, u"/x"_s, [&](const ScriptedServer::Request&) {
        ++served;
        return ScriptedServer::Answer::json("{}");
    });
    ASSERT_TRUE(server.start());
    Socket busy(server.port());
    busy.send("GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 1; }));
    {
        Socket gone(server.port());
        gone.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its request waits for the worker
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.releaseAll();
    EXPECT_EQ(busy.reply().first, 200);
    Socket later(server.port());
    later.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(later.reply().first, 200);
    EXPECT_EQ(served, 1) << "the request of the client that had gone was served";
    EXPECT_EQ(server.requests(u"GET"_s, u"/x"_s).size(), 2) << "every request received is logged";
}

// A flood of heads that arrive slowly, a byte every tenth of a second, with more coming all the time: none of them has
// been silent for a second, and room is made among them. The pilot's fresh connections, whose requests come a moment
// after them, are never the ones that go.
TEST(StandinWireTest, AFloodOfSlowHeadsNeverDropsANewcomer)
{
    ScriptedServer server;
    ScriptedServer::Limits limits;
    limits.maxOpenConnections = 40;
    server.setLimits(limits);
    server.on(u"GET"_s, u"/x"_s, ScriptedServer::Answer::json("{}"));
    ASSERT_TRUE(server.start());
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        const QByteArray start = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(1000, 'p');
        std::vector<std::unique_ptr<Socket>> heads;
        for (int tick = 0; flooding; ++tick) {
            for (int i = 0; i < 20; ++i) {
                heads.push_back(std::make_unique<Socket>(server.port()));
                heads.back()->send(start);
            }
            std::erase_if(heads, [](const auto& head) { return head->closedByServer(); });
            for (auto& head : heads)
                head->send("p");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        Socket pilot(server.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pilot.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        answered += pilot.reply().first == 200;
    }
    flooding = false;
    flood.join();
    EXPECT_EQ(answered, 20);
}

} // namespace
