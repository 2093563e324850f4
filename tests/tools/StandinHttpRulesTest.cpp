/*
 * Tests HTTP rules of the standin library server, each through the bytes on the wire: a Date on
 * every answer, credentials by scheme with a challenge on 401, If-Match and If-Unmodified-Since on
 * files, If-Range on answers without validators, and request targets in absolute form. The fixture
 * selects token auth with a fixed token before the base SetUp runs, so every test starts from
 * those options. Tests use a raw Socket when the request must break what APIClient would send, and
 * raw() with a client otherwise. One test restarts the server with other options for each row.
 */
#include "StandinTestSupport.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace StandinTest;
using Auth = StandinLibrary::Options::Auth;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

class StandinHttpRulesTest : public StandinFixture {
protected:
    void SetUp() override
    {
        // These must be set before StandinFixture::SetUp below, which takes m_options as they
        // stand then.
        m_options.auth = Auth::token;
        m_options.token = u"s3cret"_s;
        StandinFixture::SetUp();
    }

    // What the raw socket got back, as status and header lines.
    static QByteArray headerOf(const QByteArray& answer, const QByteArray& name)
    {
        // Only the head, the text before the first blank line, is searched; splitting on '\n'
        // leaves each line's '\r', which trimmed() drops. The name matches in any case when a
        // colon follows it, so "date: X" gives "X" for "Date".
        for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        // An absent header gives an empty value, which the date pattern then rejects.
        return {};
    }
};

// Every answer names the time it was made, the wire's own refusals too, as an HTTP date of now.
TEST_F(StandinHttpRulesTest, EveryAnswerCarriesADate)
{
    addFlight(flightId);
    const QByteArray authorized = "Authorization: Bearer s3cret\r\n";
    struct Row {
        const char* what;
        QByteArray sent;
        QByteArray status;
    };
    // The last row sends no Host field, which HTTP/1.1 requires, so the 400 is expected to come
    // from the request parsing itself, and it must still be dated.
    const Row rows[] = {
        {"a JSON answer", "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorized + "\r\n", "HTTP/1.1 200"},
        {"a file", "GET /flights/" + flightId.toUtf8() + "/flight.json HTTP/1.1\r\nHost: a\r\n" + authorized + "\r\n",
         "HTTP/1.1 200"},
        {"no credentials", "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 401"},
        {"nothing there", "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorized + "\r\n", "HTTP/1.1 404"},
        {"the wire's refusal", "GET /api/me HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
    };
    // Only the fixed form is accepted: English names, a two-digit day and the literal GMT.
    static const QRegularExpression form(u"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                                         u"Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"_s);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Socket socket(server->port());
        socket.send(row.sent);
        const QByteArray answer = socket.answer();
        EXPECT_TRUE(answer.startsWith(row.status)) << answer.left(200).toStdString();
        const QString date = QString::fromLatin1(headerOf(answer, "Date"));
        EXPECT_TRUE(form.match(date).hasMatch()) << date.toStdString();
        // The C locale is needed for the English day and month names; the parsed time carries no
        // zone.
        const QDateTime when = QLocale::c().toDateTime(date, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
        QDateTime utc = when;
        // setTimeZone keeps the clock digits and relabels them UTC, which is what the GMT in the
        // text means.
        utc.setTimeZone(QTimeZone::utc());
        EXPECT_LT(std::abs(utc.secsTo(QDateTime::currentDateTimeUtc())), 3600) << "the date is not now";
    }
}

// A 401 names the scheme that would pass, and the scheme's name passes in any case.
TEST_F(StandinHttpRulesTest, CredentialsByTheirScheme)
{
    // The password holds a colon, so the 200 rows expect the server to split user and password at
    // the first colon only.
    const QByteArray basic = "pilot:pass:word"_ba.toBase64();
    struct Row {
        Auth mode;
        QByteArray sent;
        int status;
    };
    // The scheme name passes in any case and after several spaces; the token is compared exactly,
    // so "S3CRET", a missing space and a missing token all give 401.
    const Row rows[] = {
        {Auth::token, "Bearer s3cret", 200},
        {Auth::token, "bearer s3cret", 200},
        {Auth::token, "BEARER s3cret", 200},
        {Auth::token, "Bearer   s3cret", 200},
        {Auth::token, "Bearer S3CRET", 401},
        {Auth::token, "Bearers3cret", 401},
        {Auth::token, "Bearer", 401},
        {Auth::password, "Basic " + basic, 200},
        {Auth::password, "basic " + basic, 200},
        {Auth::password, "Basic " + basic.toLower(), 401},
    };
    // Each row starts from this copy, and the restart after the loop returns the server to token
    // mode.
    const StandinLibrary::Options tokens = m_options;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent.toStdString());
        StandinLibrary::Options options = tokens;
        options.auth = row.mode;
        options.user = u"pilot"_s;
        options.password = u"pass:word"_s;
        restart(options);
        // A client made without credentials, so the only Authorization sent is the row's own.
        const auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
        const Raw answer = raw(*anonymous, "GET", u"api/me"_s, {}, {{"Authorization", row.sent}});
        EXPECT_EQ(answer.status, row.status);
        if (row.status == 401) {
            // The challenge follows the mode: Bearer names only the realm, Basic adds charset.
            EXPECT_EQ(answer.headers.value("www-authenticate"),
                      row.mode == Auth::token ? R"(Bearer realm="Altivarden library")"
                                              : R"(Basic realm="Altivarden library", charset="UTF-8")");
        }
    }
    // Refused on the head alone (an upload), and the theater's page without its session, challenge too.
    restart(tokens);
    const auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
    // The upload is refused from its head alone, and the theater page is refused with the same
    // Bearer challenge.
    for (const Raw& refused :
         {raw(*anonymous, "PUT", u"api/flights/x/files/a.bin"_s, "a", {{"Content-Type", "application/octet-stream"}}),
          raw(*anonymous, "GET", u"theater.html?id=x"_s)}) {
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.headers.value("www-authenticate"), R"(Bearer realm="Altivarden library")");
    }
}

// A request that names the version it holds is refused when the file is another one by now.
TEST_F(StandinHttpRulesTest, PreconditionsOfAFile)
{
    addFlight(flightId);
    const QString file = root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s;
    ASSERT_TRUE(LibraryFolder::writeFile(file, QByteArray(100, 'p')));
    {
        QFile settled(file);
        ASSERT_TRUE(settled.open(QIODevice::ReadWrite));
        // 1,700,000,000 s is 14 Nov 2023 22:13:20 UTC, so "before" (13 Nov) fails
        // If-Unmodified-Since and "after" (15 Nov) passes.
        ASSERT_TRUE(settled.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()),
                                        QFileDevice::FileModificationTime));
    }
    const auto c = client();
    const QString path = u"flights/%1/proxy.mp4"_s.arg(flightId);
    // The strong tag from a plain GET is the version the rows name.
    const QByteArray tag = raw(*c, "GET", path).headers.value("etag");
    ASSERT_FALSE(tag.isEmpty());
    const QByteArray before = "Mon, 13 Nov 2023 00:00:00 GMT"; // a day before the file's time
    const QByteArray after = "Wed, 15 Nov 2023 00:00:00 GMT";
    struct Row {
        QMap<QByteArray, QByteArray> headers;
        int status;
    };
    // A list matches if any tag matches, "*" matches any existing file, and an unparsable date is
    // ignored; a failed If-Match gives 412 even with a Range.
    const Row rows[] = {
        {{{"If-Match", tag}}, 200},
        {{{"If-Match", "\"other\", " + tag}}, 200},
        {{{"If-Match", "*"}}, 200},
        {{{"If-Match", "\"other\""}}, 412},
        {{{"If-Match", "W/" + tag}}, 412}, // a weak tag never matches strongly
        {{{"If-Unmodified-Since", after}}, 200},
        {{{"If-Unmodified-Since", before}}, 412},
        {{{"If-Unmodified-Since", "not a date"}}, 200},
        {{{"If-Match", tag}, {"If-Unmodified-Since", before}}, 200}, // If-Match decides when both are sent
        {{{"If-Match", "\"other\""}, {"Range", "bytes=0-9"}}, 412},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.headers.first().toStdString());
        const Raw answer = raw(*c, "GET", path, {}, row.headers);
        EXPECT_EQ(answer.status, row.status);
        if (row.status == 200) {
            EXPECT_EQ(answer.body, QByteArray(100, 'p'));
        }
    }
}

// Answers made for the request (JSON) carry no validator: a Range with an If-Range, which names a version that
// cannot be told to be this one, gets the whole answer.
TEST_F(StandinHttpRulesTest, RangesOfAnswersWithoutAValidator)
{
    addFlight(flightId);
    const auto c = client();
    // A project is made so api/projects/<id> has an answer to fetch.
    const Project story =
        runTask(c->createProject(u"Story"_s, QList<ReelItem>{ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    for (const QString& path : {u"manifest.json"_s, u"api/flights"_s, u"api/projects/"_s + story.id}) {
        SCOPED_TRACE(path.toStdString());
        const Raw whole = raw(*c, "GET", path);
        ASSERT_EQ(whole.status, 200);
        ASSERT_GT(whole.body.size(), 10);
        EXPECT_FALSE(whole.headers.contains("etag"));
        EXPECT_FALSE(whole.headers.contains("last-modified"));
        // Without validators the Range is still served: 206 with the first ten bytes.
        const Raw part = raw(*c, "GET", path, {}, {{"Range", "bytes=0-9"}});
        EXPECT_EQ(part.status, 206);
        EXPECT_EQ(part.body, whole.body.left(10));
        // An HTTP date an hour from now: even a date later than the answer cannot vouch for it.
        const QByteArray later =
            QLocale::c()
                .toString(QDateTime::currentDateTimeUtc().addSecs(3600), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s)
                .toLatin1();
        // Strong tag, weak tag, past date and future date must each give 200 with the whole body
        // and no Content-Range.
        for (const QByteArray& version : {"\"old\""_ba, "W/\"old\""_ba, "Mon, 01 Jan 2001 00:00:00 GMT"_ba, later}) {
            SCOPED_TRACE(version.toStdString());
            const Raw answer = raw(*c, "GET", path, {}, {{"Range", "bytes=0-9"}, {"If-Range", version}});
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body, whole.body);
            EXPECT_FALSE(answer.headers.contains("content-range"));
        }
    }
}

// A target in absolute form is taken as the path it names, with the authority it names as the host.
TEST_F(StandinHttpRulesTest, TargetsInAbsoluteForm)
{
    const QByteArray authorized = "Authorization: Bearer s3cret\r\n";
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server->port());
    struct Row {
        QByteArray target;
        QByteArray status;
        QByteArray body; // a part of the answer
    };
    // The scheme name passes in any case and a missing port is allowed; a query without a path
    // gives 404, and userinfo or an empty authority gives 400.
    const Row rows[] = {
        {base + "/api/me", "HTTP/1.1 200", "pilot@example.com"},
        {"HTTP://127.0.0.1/api/me", "HTTP/1.1 200", "pilot@example.com"},
        {"http://share.example:8080/api/shares", "HTTP/1.1 200", "shares"},
        {base + "?x=1", "HTTP/1.1 404", {}},
        {"http://pilot@127.0.0.1/api/me", "HTTP/1.1 400", {}},
        {"http:///api/me", "HTTP/1.1 400", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target.toStdString());
        Socket socket(server->port());
        // The Host field names another host in every row, so only the target's authority can route
        // the request.
        socket.send("GET " + row.target + " HTTP/1.1\r\nHost: ignored.example\r\n" + authorized + "\r\n");
        const auto [status, body] = socket.reply();
        // Characters from index 9 of "HTTP/1.1 200" are "200".
        EXPECT_EQ(status, row.status.mid(9).toInt());
        // Rows with an empty expected body pass this check on any body.
        EXPECT_TRUE(body.contains(row.body)) << body.toStdString();
    }
    // The authority of the target, not the Host field, is the host share addresses are made for.
    addFlight(flightId);
    const Project story = runTask(client()->createProject(u"S"_s, {ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    // A render file and its record tying it to the project, so createShare has a render to share.
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/renders/r1.mp4"_s, "video"));
    ASSERT_TRUE(LibraryFolder::writeObject(root() + u"/renders/r1.json"_s,
                                           {{"id"_L1, u"r1"_s}, {"projectId"_L1, story.id}, {"revision"_L1, 1}}));
    runTask(client()->createShare(story.id, u"r1"_s));
    Socket socket(server->port());
    socket.send("GET http://share.example:8080/api/shares HTTP/1.1\r\nHost: ignored.example\r\n" + authorized + "\r\n");
    const QByteArray shares = socket.reply().second;
    // The share address is built from the target's authority, with its port, and the Host field
    // appears nowhere.
    EXPECT_TRUE(shares.contains("http://share.example:8080/s/")) << shares.toStdString();
    EXPECT_FALSE(shares.contains("ignored.example"));
}

} // namespace
