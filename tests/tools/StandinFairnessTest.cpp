#include "StandinTestSupport.h"

#include <QJsonArray>
#include <atomic>
#include <thread>

using namespace StandinTest;
using namespace std::chrono_literals;

namespace {

const QString flightId = u"20240601_101500_0001"_s;
const QByteArray authorized = "Authorization: Bearer s3cret\r\n";

class StandinFairnessTest : public StandinFixture {
protected:
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"s3cret"_s;
        StandinFixture::SetUp();
    }
};

// A paused player and an upload from a slow card pause for a while; the server waits as long as its idle limit,
// which is a minute unless set: here a short one, so that the test need not wait a minute.
TEST_F(StandinFairnessTest, PausesWithinTheIdleLimitAreWaitedFor)
{
    EXPECT_EQ(StandinLibrary::Options().idleLimit, 60s);
    m_options.idleLimit = 2000ms;
    restart();
    addFlight(flightId);
    constexpr qint64 size = 16 << 20; // more than the socket buffers hold between a stopped reader and the server
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s, QByteArray(size, 'v')));

    // A reader that pauses: within the limit it gets the whole file, past it the connection ends.
    for (const auto& [pause, whole] : {std::pair(300ms, true), std::pair(4000ms, false)}) {
        SCOPED_TRACE(pause.count());
        Socket reader(server->port(), nullptr, 64 << 10);
        reader.send("GET /flights/" + flightId.toUtf8() + "/proxy.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorized +
                    "\r\n");
        const QByteArray head = reader.answer();
        ASSERT_TRUE(head.startsWith("HTTP/1.1 200")) << head.left(200).toStdString();
        qint64 got = head.size() - head.indexOf("\r\n\r\n") - 4;
        got += reader.drain(1 << 20);
        std::this_thread::sleep_for(pause);
        got += reader.drain(size - got);
        EXPECT_EQ(got == size, whole) << got << " of " << size << " bytes";
    }

    // An upload that stalls: within the limit it is stored, past it the answer is 408. Large bodies are read by a
    // worker, small ones gathered with their head; both wait alike.
    struct Row {
        qint64 length;
        std::chrono::milliseconds stall;
        QByteArray status;
    };
    const Row rows[] = {
        {200'000, 300ms, "HTTP/1.1 200"},
        {200'000, 4000ms, "HTTP/1.1 408"},
        {1000, 300ms, "HTTP/1.1 200"},
        {1000, 4000ms, "HTTP/1.1 408"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " bytes, stalled " + std::to_string(row.stall.count()) + " ms");
        Socket upload(server->port());
        upload.send("PUT /api/flights/f1/files/part.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorized +
                    "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(row.length) +
                    "\r\n\r\n" + QByteArray(row.length / 2, 'u'));
        std::this_thread::sleep_for(row.stall);
        upload.send(QByteArray(row.length - row.length / 2, 'u'));
        const QByteArray answer = upload.answer();
        EXPECT_TRUE(answer.startsWith(row.status)) << answer.left(200).toStdString();
    }
}

// A guest's small body that stalls is answered 408 after the guest's idle limit, not the pilot's.
TEST_F(StandinFairnessTest, AGuestsStalledBodyEndsAfterTheGuestsLimit)
{
    m_options.idleLimit = 30s;
    m_options.guestIdleLimit = 1000ms;
    restart();
    Socket guest(server->port());
    const auto sent = std::chrono::steady_clock::now();
    guest.send("POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: 100\r\n\r\n{\"email\":");
    const QByteArray answer = guest.answer(0, 15'000);
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << answer.left(200).toStdString();
    EXPECT_LT(waited, 4s);
}

// Clients without credentials that ask for a share video and never take it hold a quarter of the workers at most, and
// only for their shorter idle limit: a guest past them is answered 503 at once, and the pilot is served all along.
TEST_F(StandinFairnessTest, ReadersThatTakeNothingLeaveRoomForThePilot)
{
    m_options.workers = 16; // four of them for guests
    m_options.guestIdleLimit = 2000ms;
    restart();
    addFlight(flightId);
    constexpr qint64 size = 16 << 20; // more than the socket buffers hold between a stopped reader and the server
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flightId + u"/proxy.mp4"_s, QByteArray(size, 'v')));
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/renders/r1.mp4"_s, QByteArray(size, 'v')));
    const auto c = client();
    const Project story = runTask(c->createProject(u"S"_s, {ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    ASSERT_TRUE(LibraryFolder::writeObject(root() + u"/renders/r1.json"_s,
                                           {{"id"_L1, u"r1"_s}, {"projectId"_L1, story.id}, {"revision"_L1, 1}}));
    const ReelShare share = runTask(c->createShare(story.id, u"r1"_s));
    const QByteArray video = "GET /s/" + share.token.toUtf8() + "/video.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto pilotServed = [&] {
        Socket pilot(server->port());
        pilot.send("GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorized + "\r\n");
        return pilot.reply(5000).first == 200;
    };

    // Twice as many readers as workers.
    std::vector<std::unique_ptr<Socket>> readers;
    for (int i = 0; i < 32; ++i) {
        readers.push_back(std::make_unique<Socket>(server->port(), nullptr, 4096));
        readers.back()->send(video);
    }
    std::vector<Socket*> held;
    int refused = 0;
    for (const auto& reader : readers) {
        const QByteArray head = reader->answer();
        if (head.startsWith("HTTP/1.1 200")) {
            held.push_back(reader.get());
        } else {
            EXPECT_TRUE(head.startsWith("HTTP/1.1 503")) << head.left(200).toStdString();
            EXPECT_TRUE(head.contains("\r\nRetry-After: 1\r\n")) << head.left(300).toStdString();
            EXPECT_TRUE(reader->endsWithin()) << "a refused guest is let go at once";
            ++refused;
        }
    }
    EXPECT_EQ(held.size(), 4u);
    EXPECT_EQ(refused, 28);
    EXPECT_TRUE(pilotServed()) << "the readers took every worker";

    // The pilot's player pauses as long as the guests do and is still served; the guests are let go.
    Socket player(server->port(), nullptr, 4096);
    player.send("GET /flights/" + flightId.toUtf8() + "/proxy.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorized +
                "\r\n");
    const QByteArray head = player.answer();
    ASSERT_TRUE(head.startsWith("HTTP/1.1 200")) << head.left(200).toStdString();
    const qint64 taken = head.size() - head.indexOf("\r\n\r\n") - 4;
    std::this_thread::sleep_for(4000ms);
    for (Socket* reader : held)
        EXPECT_LT(reader->drain(size), size - (1 << 20)) << "a guest that takes nothing is let go after its idle limit";
    EXPECT_EQ(player.drain(size - taken), size - taken) << "the pilot's reader paused within its idle limit";

    // Their places are free again.
    Socket another(server->port());
    another.send(video);
    EXPECT_TRUE(another.answer().startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(pilotServed());
}

// Share pages count a view once per client and interval: reloading the page again and again counts once. Every
// loopback address is the one client it is, this computer.
TEST_F(StandinFairnessTest, ShareViewsCountOncePerCaller)
{
    addFlight(flightId);
    const auto c = client();
    const Project story = runTask(c->createProject(u"S"_s, {ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/renders/r1.mp4"_s, "video"));
    ASSERT_TRUE(LibraryFolder::writeObject(root() + u"/renders/r1.json"_s,
                                           {{"id"_L1, u"r1"_s}, {"projectId"_L1, story.id}, {"revision"_L1, 1}}));
    const ReelShare share = runTask(c->createShare(story.id, u"r1"_s));
    const auto view = [&](const char* from, const char* method = "GET") {
        Socket socket(server->port(), from);
        socket.send(QByteArray(method) + " /s/" + share.token.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        return socket.answer().mid(9, 3).toInt();
    };
    const auto views = [&] { return runTask(c->fetchShares()).first().views; };
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(view("127.0.0.1"), 200);
    EXPECT_EQ(views(), 1);
    for (const char* other : {"127.0.0.2", "127.1.2.3", "127.255.255.254"})
        EXPECT_EQ(view(other), 200);
    EXPECT_EQ(views(), 1) << "another loopback address is the same computer";
}

int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Clients that connect, send part of a head and go, again and again from several threads, are let go as they come:
// the server never holds more than its bound of connections, and a request on a connection already open is
// answered meanwhile.
TEST(StandinWireTest, ChurningClientsStayWithinTheBound)
{
    ScriptedServer server;
    ScriptedServer::Limits limits;
    limits.maxOpenConnections = 16;
    limits.requestsPerConnection = 1'000'000;
    server.setLimits(limits);
    server.on(u"GET"_s, u"/x"_s, ScriptedServer::Answer::json("{}"));
    ASSERT_TRUE(server.start());
    Socket kept(server.port());
    kept.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(kept.reply().first, 200);

    const int before = openDescriptors();
    constexpr int churners = 8;
    constexpr int each = 1200;
    std::atomic<int> running = churners;
    std::vector<std::thread> threads;
    for (int t = 0; t < churners; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                Socket churn(server.port());
                churn.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthoriza");
            }
            --running;
        });
    int most = 0;
    int answered = 0;
    while (running > 0) {
        most = std::max(most, openDescriptors() - before);
        kept.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        answered += kept.reply().first == 200;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(most, limits.maxOpenConnections + churners) << most << " descriptors, the bound's and the churners'";
    EXPECT_GT(answered, 0);
    kept.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(kept.reply().first, 200) << "the kept connection was dropped to make room";
}

} // namespace
