#include "StandinTestSupport.h"

#include <QJsonArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace StandinTest;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

// A raw connection to the server, for what a well-behaved client never sends.
class Socket {
public:
    explicit Socket(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return m_connected; }
    bool send(const QByteArray& bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) > 0;
    }
    // What arrives within the time, up to the end of the headers and `body` more bytes.
    QByteArray answer(int body = 0, int milliseconds = 10'000)
    {
        QByteArray got;
        while (true) {
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end >= 0 && got.size() >= end + 4 + body)
                return got;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, milliseconds) <= 0)
                return got;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return got;
            got.append(buffer, n);
        }
    }
    // Whether the server has closed its side (read gives end of file), looked at without waiting.
    bool closedByServer()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_PEEK) == 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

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
        u"../../outside/victim"_s,      u"../../canary"_s, u".."_s, u"."_s, u""_s, u"a/b"_s, u"a\\b"_s,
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
    EXPECT_EQ(
        raw(*c, "POST", u"api/projects/%1/render"_s.arg(story.id), R"({"track":"none","hud":false,"xfade":0})").status,
        422)
        << "a render would have cut the outside proxy";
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
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s, bytes));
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
        {"bytes=0-1,5-6", 200, {}, bytes}, // several ranges: the whole file, never a multipart body
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.range);
        const Raw answer = raw(*c, "GET", path, {}, {{"Range", row.range}});
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.headers.value("content-range"), row.contentRange);
        EXPECT_EQ(answer.body, row.body);
    }
    const Raw head = raw(*c, "HEAD", path);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.value("content-length"), "1000");
    EXPECT_EQ(head.headers.value("content-type"), "video/mp4");
    EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(StandinHostileTest, BodiesAreCheckedBeforeTheyAreRead)
{
    const auto c = client();
    const QString put = u"api/flights/x/files/flight.json"_s;
    EXPECT_EQ(raw(*c, "PUT", put, "{}", {{"Content-Type", "application/json"}}).status, 415);
    EXPECT_EQ(raw(*c, "PUT", put, "{}").status, 415) << "no Content-Type at all";
    EXPECT_FALSE(QFileInfo::exists(root() + u"/staging/x/flight.json"_s)) << "nothing stored as success";
    EXPECT_EQ(raw(*c, "POST", u"api/projects"_s, "x", {{"Content-Encoding", "gzip"}}).status, 415);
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

TEST_F(StandinHostileTest, SlowAndIdleConnectionsDoNotHoldAFreshRequestUp)
{
    const auto c = client();
    std::vector<std::unique_ptr<Socket>> slow;
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<Socket>(server->port()));
        slow.back()->send("G"); // and nothing more
        idle.push_back(std::make_unique<Socket>(server->port()));
        idle.back()->send("GET /settings.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(idle.back()->answer().startsWith("HTTP/1.1 200")); // its body stays unread; it idles
    }
    EXPECT_EQ(raw(*c, "GET", u"api/me"_s).status, 200);
    // Answered while every slow and idle connection is still held open, not once they have timed out.
    int closed = 0;
    for (auto& socket : slow)
        closed += socket->closedByServer();
    EXPECT_EQ(closed, 0);
}

TEST_F(StandinHostileTest, ShareAddressesTakeOnlyAPlainHost)
{
    const auto c = client();
    EXPECT_EQ(raw(*c, "GET", u"api/shares"_s, {}, {{"Host", "evil\"><script>x</script>"}}).status, 400);
    EXPECT_EQ(raw(*c, "GET", u"api/shares"_s, {}, {{"Host", "localhost:8080"}}).status, 200);
}

} // namespace
