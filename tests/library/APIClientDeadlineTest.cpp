#include "LibraryTestSupport.h"
#include "PacedServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>

using namespace std::chrono_literals;
using namespace LibraryTest;
using Kind = Outcome::Kind;

namespace {

const QByteArray samplesJson = R"({"count":2,"bytes":1024,"restorable":0})";
const QString tooLong = u"The library server took too long to answer."_s;

class APIClientDeadline : public ServerTest {};

TEST_F(APIClientDeadline, AnAnswerThatTricklesFailsAtItsDeadlineAndFreesItsConnection)
{
    // A byte every 20 ms is progress enough for the idle limit, and the whole would take eight seconds.
    ScriptedServer::Answer trickle = ScriptedServer::Answer::json(R"({"ids":[)" + QByteArray(400, ' ') + "]}");
    trickle.trickle = 20ms;
    server.on(u"GET"_s, u"/api/hidden"_s, trickle);
    server.on(u"GET"_s, u"/api/samples"_s, ScriptedServer::Answer::json(samplesJson));
    const auto api = APIClient::make(server.baseUrl(), std::nullopt, RequestLimits(1s, 500ms, 16 * 1024));

    // Six of them hold every connection the reads get; a seventh read waits behind them.
    std::vector<QCoro::Task<QSet<QString>>> slow;
    for (int i = 0; i < 6; ++i)
        slow.push_back(api->fetchHidden());
    auto queued = api->fetchSamples();
    for (auto& read : slow) {
        const Outcome outcome = outcomeOf(std::move(read));
        EXPECT_EQ(outcome.kind, Kind::transport);
        EXPECT_EQ(outcome.message, tooLong);
    }
    EXPECT_EQ(outcomeOf(std::move(queued)).kind, Kind::ok);
}

TEST_F(APIClientDeadline, ALargerTransferGetsItsBytesTimeAtTheFloorRate)
{
    // Half a second of trickle against 300 ms, plus the time 50 bytes take at the floor rate.
    ScriptedServer::Answer trickle = ScriptedServer::Answer::json(R"({"ids":[)" + QByteArray(40, ' ') + "]}");
    trickle.trickle = 10ms;
    server.on(u"GET"_s, u"/api/hidden"_s, trickle);
    const struct {
        qint64 floorRate;
        Kind kind;
    } cases[] = {{20, Kind::ok}, {1024 * 1024, Kind::transport}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floorRate);
        const auto api = APIClient::make(server.baseUrl(), std::nullopt, RequestLimits(300ms, 300ms, c.floorRate));
        const Outcome outcome = outcomeOf(api->fetchHidden());
        EXPECT_EQ(outcome.kind, c.kind) << outcome.message.toStdString();
    }
}

TEST_F(APIClientDeadline, AnAnnouncedLengthBuysATrickleNoTime)
{
    // 200 MiB announced (within what a kept answer may hold), at a byte every 50 ms: progress enough for the idle
    // limit, and at the floor rate the announced length alone would be worth three and a half hours.
    PacedServer trickle("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Length: 209715200\r\n\r\n",
                        50ms, [] { return [] { return QByteArray(" "); }; });
    ASSERT_TRUE(trickle.start());
    const auto api = APIClient::make(trickle.baseUrl(), std::nullopt, RequestLimits(1s, 500ms, 16 * 1024));
    const struct {
        const char* what;
        std::function<QCoro::Task<void>()> run;
    } operations[] = {
        {"fetchManifest", [&api] { return discard(api->fetchManifest()); }},
        {"download", [&api] { return discard(api->download(u"renders/story.mp4"_s, u"trickle.mp4"_s)); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.what);
        const Outcome outcome = outcomeOf(op.run());
        EXPECT_EQ(outcome.kind, Kind::transport) << outcome.message.toStdString();
        EXPECT_EQ(outcome.message, tooLong);
    }
}

TEST_F(APIClientDeadline, CancellingInBurstsAbortsEachReplyOnce)
{
    QtWarnings::seen().clear();
    const QtWarnings warnings;
    // Qt fails a reply for a refusing status a moment before it finishes it; a cancel can come in between, as it does
    // when a load that another failure ended cancels its siblings.
    server.on(u"GET"_s, u"/api/hidden"_s, ScriptedServer::Answer::json("{}", 500));
    ScriptedServer::Answer held = ScriptedServer::Answer::json(R"({"flights":[]})");
    held.hold = true;
    server.on(u"GET"_s, u"/manifest.json"_s, held);
    const auto api = client();

    for (int burst = 0; burst < 3; ++burst) {
        SCOPED_TRACE(burst);
        std::vector<QCoro::Task<QSet<QString>>> failing;
        for (int i = 0; i < 3; ++i) {
            const CancelToken cancel;
            failing.push_back(api->fetchHidden(cancel));
            QNetworkReply* reply = api->networkManager()->findChildren<QNetworkReply*>().last();
            QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [cancel] { cancel.cancel(); });
        }
        // Held reads cancelled together, each twice.
        const CancelToken together;
        std::vector<QCoro::Task<Manifest>> waiting;
        for (int i = 0; i < 3; ++i)
            waiting.push_back(api->fetchManifest(together));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 3; }));
        together.cancel();
        together.cancel();

        for (auto& task : failing)
            EXPECT_EQ(outcomeOf(std::move(task)).kind, Kind::cancelled);
        for (auto& task : waiting)
            EXPECT_EQ(outcomeOf(std::move(task)).kind, Kind::cancelled);
        server.releaseAll();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return server.heldCount() == 0; }));
    }
    EXPECT_FALSE(QtWarnings::seen().join(u'\n').contains(u"must only be called once"_s))
        << QtWarnings::seen().join(u'\n').toStdString();
}

} // namespace
