#include "SignInDesk.h"
#include "StandinTestSupport.h"
#include "TestPaths.h"

#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <mutex>

using namespace StandinTest;
using Auth = StandinLibrary::Options::Auth;

namespace {

class StandinAccessTest : public StandinFixture {
protected:
    // Each call restarts the server with fresh options, so a test can switch auth mode part way
    // through; the announced list is not cleared by it.
    void use(Auth auth)
    {
        StandinLibrary::Options options;
        // Only the announced path is kept; tests drop its first character with mid(1) before
        // requesting it relative to the base URL.
        options.announceSignIn = [this](const SignInDesk::Announcement& asked) {
            std::lock_guard lock(m_announcedMutex);
            m_announced.append(asked.path);
        };
        options.auth = auth;
        options.token = u"s3cret"_s;
        options.user = u"pilot"_s;
        // The colon inside the password checks that Basic credentials split at the first colon
        // only: user pilot, password pass:word.
        options.password = u"pass:word"_s;
        restart(options);
    }

    // Returns a copy taken under the lock, so callers read a stable list while announcements may
    // still be appended.
    QStringList announced()
    {
        std::lock_guard lock(m_announcedMutex);
        return m_announced;
    }

    std::mutex m_announcedMutex;
    QStringList m_announced;
};

TEST_F(StandinAccessTest, EachModeRequiresItsOwnAuthorization)
{
    // Basic credentials are base64 of user:password; wrongBasic differs only in the password.
    const QString basic = u"Basic "_s + QString::fromLatin1("pilot:pass:word"_ba.toBase64());
    const QString wrongBasic = u"Basic "_s + QString::fromLatin1("pilot:nope"_ba.toBase64());
    struct Row {
        Auth auth;
        // nullopt makes a client with no authorization value.
        std::optional<QString> sent;
        bool accepted;
    };
    // Each mode accepts only its own scheme with the right value, and a scheme belonging to the
    // other mode is refused; mode none accepts everything, a stray Bearer value included.
    const Row rows[] = {
        {Auth::token, u"Bearer s3cret"_s, true},
        {Auth::token, u"Bearer wrong"_s, false},
        {Auth::token, basic, false},
        {Auth::token, std::nullopt, false},
        {Auth::password, basic, true},
        {Auth::password, wrongBasic, false},
        {Auth::password, u"Bearer s3cret"_s, false},
        {Auth::password, std::nullopt, false},
        {Auth::none, std::nullopt, true},
        {Auth::none, u"Bearer anything"_s, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent.value_or(u"(none)"_s).toStdString() + " in mode " + std::to_string(int(row.auth)));
        use(row.auth);
        const auto c = APIClient::make(server->baseUrl(), row.sent);
        // apiFailure gives nullopt on success and the HTTP status on failure, so refused rows
        // expect 401.
        EXPECT_EQ(apiFailure(c->fetchMe()), row.accepted ? std::nullopt : std::optional<int>(401));
        EXPECT_EQ(apiFailure(c->fetchManifest()), row.accepted ? std::nullopt : std::optional<int>(401));
        EXPECT_EQ(
            raw(*c, "PUT", u"api/flights/x/files/flight.json"_s, "{}", {{"Content-Type", "application/octet-stream"}})
                .status,
            row.accepted ? 200 : 401);
        // The account page, the device sign-in and the map tiles are open to everyone.
        EXPECT_EQ(raw(*c, "GET", u"settings.html"_s).status, 200);
        // Open routes answer 200 in every mode.
        EXPECT_EQ(raw(*c, "GET", u"tiles/light_all/2/1/1@2x.png"_s).status, 200);
        // The device request is only required not to be 401, since in password mode it answers
        // 404, as the e-mailed link test checks at its end.
        EXPECT_NE(raw(*c, "POST", u"api/auth/device/request"_s, R"({"email":"a@b.c","name":"box"})").status, 401);
    }
}

TEST_F(StandinAccessTest, AccountAnswersForTheSignedInPilot)
{
    use(Auth::token);
    const auto c = client();
    const APIClient::Me me = runTask(c->fetchMe());
    EXPECT_FALSE(me.email.isEmpty());
    EXPECT_EQ(me.plan, u"pro"_s);
    EXPECT_EQ(me.ai, true);

    // A test scripts a fault at one route; the stand-in answers everything else.
    server->on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::withStatus(503));
    EXPECT_EQ(apiFailure(c->fetchMe()), 503);
    EXPECT_TRUE(runTask(c->fetchManifest()).flights.isEmpty());
}

TEST_F(StandinAccessTest, EmailedLinkIsApprovedOnlyFromItsApprovalPage)
{
    use(Auth::token);
    auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
    // The device name carries an escape sequence so the page check below can show that control
    // characters are dropped.
    const QByteArray secret =
        raw(*anonymous, "POST", u"api/auth/device/request"_s, R"({"email":"a@b.c","name":"box\u001b[2J"})")
            .json()
            .value("secret"_L1)
            .toString()
            .toUtf8();
    ASSERT_FALSE(secret.isEmpty());
    const QStringList pages = announced();
    ASSERT_EQ(pages.size(), 1);
    // The approval page is known only through the announcement, never from the requester's answer.
    const QString page = pages.first().mid(1);
    const QByteArray poll = R"({"secret":")" + secret + R"("})";
    const auto status = [&] {
        return raw(*anonymous, "POST", u"api/auth/device/poll"_s, poll).json().value("status"_L1).toString();
    };
    // Five polls in a row all stay pending: polling alone never approves.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status(), u"pending"_s) << "polling alone never signs in";
    EXPECT_EQ(raw(*anonymous, "GET", u"approve/"_s + QString::fromUtf8(secret)).status, 404)
        << "the requester's secret does not open the approval page";
    // A GET only shows the request and leaves it pending; the POST below is what approves it.
    const Raw shown = raw(*anonymous, "GET", page);
    EXPECT_EQ(shown.status, 200);
    EXPECT_TRUE(shown.body.contains("a@b.c")) << shown.body.toStdString();
    EXPECT_FALSE(shown.body.contains('\x1b')) << "no control characters reach the page or the console";
    EXPECT_EQ(status(), u"pending"_s) << "opening the page (a link preview) does not approve";

    EXPECT_EQ(raw(*anonymous, "POST", page).status, 200);
    const QJsonObject approved = raw(*anonymous, "POST", u"api/auth/device/poll"_s, poll).json();
    EXPECT_EQ(approved.value("status"_L1), u"ok"_s);
    EXPECT_EQ(approved.value("token"_L1), u"s3cret"_s) << "the link ends in a token sign-in";
    // After one ok answer carrying the token, the same secret polls as expired.
    EXPECT_EQ(status(), u"expired"_s) << "a link is used once";

    // Anonymous requests that nobody approves, each polled once as the application would, on connections of
    // their own: however many, they never keep a person from approving their own sign-in.
    const auto ask = [&](Socket& socket) {
        // Raw HTTP on a socket the caller owns, so each flood request runs on its own connection
        // as a separate client would; the secret is returned for the single poll that follows.
        const QByteArray body = R"({"email":"x@y.z"})";
        socket.send("POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const auto [code, answer] = socket.reply();
        return std::pair(code, QJsonDocument::fromJson(answer).object().value("secret"_L1).toString().toUtf8());
    };
    // 250 requests that nobody approves, each polled once, must all be answered 200 and must still
    // leave room for the genuine request after them.
    for (int i = 0; i < 250; ++i) {
        Socket flood(server->port());
        const auto [asked, floodSecret] = ask(flood);
        ASSERT_EQ(asked, 200) << i;
        const QByteArray floodPoll = R"({"secret":")" + floodSecret + R"("})";
        flood.send("POST /api/auth/device/poll HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                   QByteArray::number(floodPoll.size()) + "\r\n\r\n" + floodPoll);
        ASSERT_EQ(flood.reply().first, 200);
    }
    Socket pilot(server->port());
    const auto [pilotAsked, pilotSecret] = ask(pilot);
    ASSERT_EQ(pilotAsked, 200) << "a person's sign-in after the flood";
    // The newest announcement belongs to the pilot's request; approving it turns the pilot's poll
    // to ok despite the pending flood.
    ASSERT_EQ(raw(*anonymous, "POST", announced().last().mid(1)).status, 200);
    EXPECT_EQ(raw(*anonymous, "POST", u"api/auth/device/poll"_s, R"({"secret":")" + pilotSecret + R"("})")
                  .json()
                  .value("status"_L1),
              u"ok"_s);
    // A 20-character prefix of a real secret counts as unknown and polls as expired, not pending.
    EXPECT_EQ(raw(*anonymous, "POST", u"api/auth/device/poll"_s, R"({"secret":")" + secret.left(20) + R"("})")
                  .json()
                  .value("status"_L1),
              u"expired"_s)
        << "a secret that was not handed out";

    anonymous.reset(); // its open connections would hold the server's stop up
    StandinLibrary::Options atOnce;
    atOnce.auth = Auth::token;
    atOnce.token = u"t"_s;
    // approveAtOnce skips the approval page, so the first poll after a request is already ok.
    atOnce.approveAtOnce = true;
    restart(atOnce);
    auto again = APIClient::make(server->baseUrl(), std::nullopt);
    const QString second =
        raw(*again, "POST", u"api/auth/device/request"_s, R"({"email":"a@b.c"})").json().value("secret"_L1).toString();
    EXPECT_EQ(raw(*again, "POST", u"api/auth/device/poll"_s, QJsonDocument(QJsonObject{{"secret"_L1, second}}).toJson())
                  .json()
                  .value("status"_L1),
              u"ok"_s);
    again.reset();

    // Switching to password mode removes the device request route, which then answers 404.
    use(Auth::password);
    EXPECT_EQ(raw(*APIClient::make(server->baseUrl(), std::nullopt), "POST", u"api/auth/device/request"_s,
                  R"({"email":"a@b.c"})")
                  .status,
              404)
        << "a password box offers no e-mail sign-in";
}

TEST_F(StandinAccessTest, TheaterOpensWithTheWebSessionCookie)
{
    use(Auth::token);
    addFlight(u"20240601_101500_0001"_s, u"Bled & the island"_s);
    const auto c = client();
    const auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
    const QString page = u"theater.html?id=20240601_101500_0001"_s;
    // Without a cookie or authorization the theater page answers 401.
    EXPECT_EQ(raw(*anonymous, "GET", page).status, 401);

    // Only an authorized client gets a session; its answer names the cookie, gives its value and a
    // positive maxAge.
    const QJsonObject session = raw(*c, "POST", u"api/auth/session"_s).json();
    ASSERT_TRUE(session.value("cookie"_L1).isString());
    ASSERT_TRUE(session.value("token"_L1).isString());
    EXPECT_GT(session.value("maxAge"_L1).toInteger(), 0);
    EXPECT_EQ(raw(*anonymous, "POST", u"api/auth/session"_s).status, 401);

    const QByteArray cookie =
        (session.value("cookie"_L1).toString() + u'=' + session.value("token"_L1).toString()).toUtf8();
    // The session cookie is found among other cookies in the header; the next check shows that one
    // extra character in its value fails.
    const Raw theater = raw(*anonymous, "GET", page, {}, {{"Cookie", "other=1; " + cookie}});
    EXPECT_EQ(theater.status, 200);
    EXPECT_TRUE(theater.body.contains("<polyline")) << "the track is drawn";
    // The title is HTML-escaped, so its & shows as &amp;.
    EXPECT_TRUE(theater.body.contains("Bled &amp; the island"));
    EXPECT_TRUE(theater.body.contains("<a href=")) << "a link in the page closes the theater";
    EXPECT_EQ(raw(*anonymous, "GET", page, {}, {{"Cookie", cookie + "x"}}).status, 401);
    EXPECT_EQ(raw(*c, "GET", page).status, 200) << "the Authorization value opens it too";
    // An authorized request for an unknown flight id answers 404, not 401.
    EXPECT_EQ(raw(*c, "GET", u"theater.html?id=nothing"_s).status, 404);
}

TEST_F(StandinAccessTest, RestartKeepsTheLibrary)
{
    addFlight(u"20240601_101500_0001"_s);
    auto c = client();
    const Project story =
        runTask(c->createProject(u"Kept"_s, {ReelItem(u"20240601_101500_0001"_s, u"c1"_s, 1, 2, u"a"_s)}));
    runTask(c->setHidden(u"20240601_101500_0001"_s, true));
    runTask(c->saveClips(u"20240601_101500_0001"_s, {{u"c1"_s, 1, 2, u"a"_s, {}, {}}}));
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/renders/r1.mp4"_s, "video"));
    ASSERT_TRUE(LibraryFolder::writeObject(root() + u"/renders/r1.json"_s,
                                           {{"id"_L1, u"r1"_s}, {"projectId"_L1, story.id}, {"revision"_L1, 1}}));
    runTask(c->createShare(story.id, u"r1"_s));
    // What a kill in the middle of a write leaves behind, and a pilot's own file that only looks like it.
    const QString leftover = LibraryFolder::partPath(root() + u"/state.json"_s);
    ASSERT_TRUE(LibraryFolder::writeFile(leftover, "{half"));
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/music/notes.part"_s, "mine"));
    // Names that merely start like the server's temporary files, uploaded as ordinary staging
    // files, must survive the restart.
    for (const char* name : {".standin-tmp-1-notes", ".standin-part-notes"})
        ASSERT_EQ(raw(*c, "PUT", u"api/flights/20240601_101500_0002/files/"_s + QLatin1StringView(name), "mine",
                      {{"Content-Type", "application/octet-stream"}})
                      .status,
                  200);

    c.reset(); // its open connections would hold the server's stop up
    // The same root is read back after the restart, so each fetch below shows what was kept on
    // disk.
    restart();
    c = client();
    EXPECT_EQ(runTask(c->fetchProject(story.id)).title, u"Kept"_s);
    EXPECT_EQ(runTask(c->fetchHidden()), QSet<QString>{u"20240601_101500_0001"_s});
    EXPECT_EQ(runTask(c->fetchClips(u"20240601_101500_0001"_s)).size(), 1);
    EXPECT_EQ(runTask(c->fetchShares()).size(), 1);
    EXPECT_EQ(runTask(c->fetchManifest()).flights.size(), 1);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(root() + u"/music/notes.part"_s)) << "only the server's own temporary files go";
    EXPECT_TRUE(QFile::exists(root() + u"/staging/20240601_101500_0002/.standin-tmp-1-notes"_s));
    EXPECT_TRUE(QFile::exists(root() + u"/staging/20240601_101500_0002/.standin-part-notes"_s));
}

// The program itself: its command line, its first line and its way of stopping.
TEST(StandinProgramTest, ListensOnLoopbackAndStopsOnTerm)
{
    QTemporaryDir dir;
    const QString program = TestSupport::buildDir() + u"/bin/standin-library"_s;

    QProcess bad;
    QProcessEnvironment both = QProcessEnvironment::systemEnvironment();
    both.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"t"_s);
    both.insert(u"ALTIVARDEN_STANDIN_PASSWORD"_s, u"p"_s);
    bad.setProcessEnvironment(both);
    // With both a token and a password in the environment, the program refuses to start and exits
    // with code 2.
    bad.start(program, {u"--root"_s, dir.path(), u"--user"_s, u"u"_s});
    ASSERT_TRUE(bad.waitForFinished(30'000));
    EXPECT_EQ(bad.exitCode(), 2);

    QProcess server;
    // The token comes from a file only its owner can read, never from the command line.
    QFile tokenFile(dir.filePath(u"token"_s));
    ASSERT_TRUE(tokenFile.open(QIODevice::WriteOnly));
    tokenFile.write("T0k\n");
    tokenFile.close();
    // ReadGroup lets others than the owner read the token file, which is refused with exit 2; the
    // same file is accepted once that bit is dropped.
    tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QProcess refused;
    refused.start(program, {u"--root"_s, dir.filePath(u"lib"_s), u"--token-file"_s, tokenFile.fileName()});
    ASSERT_TRUE(refused.waitForFinished(30'000));
    EXPECT_EQ(refused.exitCode(), 2) << "a token file that others can read is refused";
    tokenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Port 0 lets the program pick a free port, which it reports on its first line.
    server.start(program,
                 {u"--root"_s, dir.filePath(u"lib"_s), u"--token-file"_s, tokenFile.fileName(), u"--port"_s, u"0"_s});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray line;
    // Reads until a whole line has arrived or 30 s pass without output.
    while (!line.endsWith('\n') && server.waitForReadyRead(30'000))
        line += server.readLine();
    ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
    // mid(13) drops the 13 characters of "listening on ", leaving the base URL.
    const QString base = QString::fromUtf8(line.mid(13).trimmed());
    EXPECT_EQ(apiFailure(APIClient::make(base, std::nullopt)->fetchMe()), 401);
    // The token file's trailing newline is not part of the token, since Bearer T0k is accepted.
    EXPECT_EQ(runTask(APIClient::make(base, u"Bearer T0k"_s)->fetchManifest()).flights.size(), 0);

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30'000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    // The root holds a flights folder after the clean stop.
    EXPECT_TRUE(QFileInfo(dir.filePath(u"lib/flights"_s)).isDir());
}

} // namespace
