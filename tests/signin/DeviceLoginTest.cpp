/*
 * Drives DeviceLogin, the e-mailed-link sign-in, against a ScriptedServer that answers the request
 * and poll endpoints with scripted answers. requestLink is checked for what it sends and for how
 * each answer maps to a Failure kind and status. waitForToken runs on a FakeTime whose injected
 * sleep only records and advances a clock, so the 2 s spacing of polls and the point where it
 * gives up can be counted without real waiting. failureKind turns a thrown Failure into an
 * optional kind and status, so the case tables can compare outcomes directly.
 */
#include "AppTestSupport.h"
#include "core/Json.h"
#include "library/TransportError.h"
#include "signin/DeviceLogin.h"

#include <QJsonDocument>
#include <QTimer>
#include <atomic>

using TestSupport::runTask;

namespace {

using Kind = DeviceLogin::Failure::Kind;
using Answer = ScriptedServer::Answer;

// Both endpoints are only used with POST; server.requests filters its log by method and path, so
// polls() counts requests to pollPath alone.
const QString requestPath = u"/api/auth/device/request"_s;
const QString pollPath = u"/api/auth/device/poll"_s;

// A clock that only the injected sleep moves, so that 960 s pass in no time.
struct FakeTime {
    // Starts at the clock's epoch and moves only through the sleep lambda below, so elapsed fake
    // time is always the sum of the recorded sleeps.
    std::chrono::steady_clock::time_point now{};
    // Every duration the login asked to sleep, in order; WaitOutcomes expects one fewer than the
    // number of polls.
    QList<std::chrono::milliseconds> sleeps;

    DeviceLogin::Timing timing()
    {
        DeviceLogin::Timing t;
        // Captures this, so the returned Timing reads this FakeTime's clock; WaitOutcomes assigns
        // a fresh value to time in place, which leaves these captures pointing at the live member.
        t.now = [this] { return now; };
        // Records the duration, advances the clock by exactly that much and completes at once with
        // true; the CancelToken is ignored.
        t.sleep = [this](std::chrono::milliseconds duration, CancelToken) -> QCoro::Task<bool> {
            sleeps.append(duration);
            now += duration;
            co_return true;
        };
        return t;
    }
};

class DeviceLoginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Answers the polls with `answers` in turn, the last one for ever after.
    void scriptPolls(QList<Answer> answers)
    {
        // The counter sits behind a shared_ptr so that every copy of the handler shares one count,
        // and it is atomic so that increments stay distinct.
        server.on(u"POST"_s, pollPath, [answers, count = std::make_shared<std::atomic<int>>(0)](const auto&) {
            const int i = (*count)++;
            // The index is clamped to the last answer. Example: with {pending, ok}, call 0 gets
            // pending, and calls 1, 2, 3 and later all get ok.
            return answers.at(qMin(i, int(answers.size()) - 1));
        });
    }

    // Counts only what is logged since the last clearLog, which WaitOutcomes calls for each case.
    int polls() const { return int(server.requests(u"POST"_s, pollPath).size()); }

    ScriptedServer server;
    FakeTime time;
};

// Returns the kind of a DeviceLogin::Failure thrown by run, and stores its status when asked; any
// other exception propagates, and a run that returns normally gives nullopt with status left
// untouched.
std::optional<Kind> failureKind(const std::function<void()>& run, int* status = nullptr)
{
    try {
        run();
    } catch (const DeviceLogin::Failure& failure) {
        if (status)
            *status = failure.status();
        return failure.kind();
    }
    return std::nullopt;
}

TEST_F(DeviceLoginTest, LinkRequestSendsTheAddressAndComputerNameWithoutAuthorization)
{
    // The extra field does not disturb decoding: the secret alone comes back from requestLink.
    server.on(u"POST"_s, requestPath, Answer::json(R"({"secret":"s3cret","extra":1})"));
    const DeviceLogin login(server.baseUrl());
    // The address goes in with its surrounding spaces, and the body check below shows requestLink
    // sends it as given.
    EXPECT_EQ(runTask(login.requestLink(u" pilot@example.com "_s)), u"s3cret"_s);

    const auto sent = server.requests(u"POST"_s, requestPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).header(u"content-type"_s), u"application/json"_s);
    EXPECT_FALSE(sent.at(0).hasHeader(u"authorization"_s));
    const QJsonObject body = QJsonDocument::fromJson(sent.at(0).body).object();
    EXPECT_EQ(body.value("email"_L1).toString(), u" pilot@example.com "_s);
    // Compared with computerName itself rather than a fixed string, since the name comes from the
    // machine; the next line keeps both sides from being empty.
    EXPECT_EQ(body.value("name"_L1).toString(), DeviceLogin::computerName());
    EXPECT_FALSE(DeviceLogin::computerName().isEmpty());
}

TEST_F(DeviceLoginTest, LinkRequestFailures)
{
    struct Case {
        Answer answer;
        std::optional<Kind> kind;
        int status;
        QString message;
    };
    // 404 and 405 both mean unsupported and carry status 0, not the HTTP code. A 201 with a valid
    // secret still fails as server with status 201, so not every 2xx is success. The last case is
    // a 200 without a secret: requestLink throws Json::DecodeError, which the inner try catches,
    // so failureKind sees a normal return.
    const QList<Case> cases = {
        {Answer::withStatus(404), Kind::unsupported, 0,
         u"This server doesn't support email sign-in — use Password (classic box) or paste an API token."_s},
        {Answer::withStatus(405), Kind::unsupported, 0, {}},
        {Answer::json(R"({"secret":"s"})", 201), Kind::server, 201, u"Server returned 201."_s},
        {Answer::withStatus(500), Kind::server, 500, u"Server returned 500."_s},
        {Answer::json(R"({"nosecret":"s"})"), std::nullopt, 0, {}}, // a decoding failure, not a Failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.status);
        server.on(u"POST"_s, requestPath, c.answer);
        const DeviceLogin login(server.baseUrl());
        int status = -1;
        bool decodeFailed = false;
        const std::optional<Kind> kind = failureKind(
            [&] {
                try {
                    runTask(login.requestLink(u"a@b.c"_s));
                } catch (const Json::DecodeError&) {
                    decodeFailed = true;
                }
            },
            &status);
        EXPECT_EQ(kind, c.kind);
        if (kind) {
            EXPECT_EQ(status, c.status);
            // The message comes from a second request, since failureKind reports only kind and
            // status; an empty expected message skips the check.
            if (!c.message.isEmpty()) {
                try {
                    runTask(login.requestLink(u"a@b.c"_s));
                } catch (const DeviceLogin::Failure& f) {
                    EXPECT_EQ(f.message(), c.message);
                }
            }
        } else {
            EXPECT_TRUE(decodeFailed);
        }
    }
}

TEST_F(DeviceLoginTest, AddressThatFormsNoUrlFailsBeforeSending)
{
    // The space in the host means the address forms no URL: the failure is of server kind with
    // status 0, and requestCount shows nothing reached the server.
    const DeviceLogin login(u"http://bad host"_s);
    int status = -1;
    EXPECT_EQ(failureKind([&] { runTask(login.requestLink(u"a@b.c"_s)); }, &status), Kind::server);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(DeviceLoginTest, NoServerIsATransportError)
{
    // The port is taken while the server listens and the server is then stopped, so the connection
    // fails below HTTP and surfaces as TransportError rather than as a Failure.
    const quint16 port = server.port();
    server.stop();
    const DeviceLogin login(u"http://127.0.0.1:%1"_s.arg(port));
    EXPECT_THROW(runTask(login.requestLink(u"a@b.c"_s)), TransportError);
}

TEST_F(DeviceLoginTest, WaitOutcomes)
{
    const Answer pending = Answer::json(R"({"status":"pending"})");
    const Answer ok = Answer::json(R"({"status":"ok","token":"tok"})");
    // dropMidBody cuts the answer partway through; the padding gives the body a middle to cut at.
    // The case expects a second poll that takes the next ok, so a transport failure during a poll
    // does not end the wait.
    Answer dropped = Answer::json(R"({"status":"ok","token":"tok","padding":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})");
    dropped.dropMidBody = true;
    struct Case {
        const char* name;
        QList<Answer> answers;
        std::optional<QString> token; // or else the failure
        std::optional<Kind> failure;
        int status;
        int polls;
    };
    // Status words match case-sensitively, so OK is not ok and ends as expired. A body that is not
    // JSON, and one with a token but no status, are polled past like pending, and the third poll's
    // ok wins. 404 and 405 end as unsupported even after a pending poll; 500 ends as server with
    // that status.
    const QList<Case> cases = {
        {"pending then ok", {pending, pending, ok}, u"tok"_s, {}, 0, 3},
        {"ok without token", {Answer::json(R"({"status":"ok"})")}, {}, Kind::expired, 0, 1},
        {"ok with null token", {Answer::json(R"({"status":"ok","token":null})")}, {}, Kind::expired, 0, 1},
        {"other status word", {pending, Answer::json(R"({"status":"OK","token":"t"})")}, {}, Kind::expired, 0, 2},
        {"expired word", {Answer::json(R"({"status":"expired"})")}, {}, Kind::expired, 0, 1},
        {"404", {pending, Answer::withStatus(404)}, {}, Kind::unsupported, 0, 2},
        {"405", {Answer::withStatus(405)}, {}, Kind::unsupported, 0, 1},
        {"500", {pending, Answer::withStatus(500)}, {}, Kind::server, 500, 2},
        {"garbage then ok",
         {Answer::json("<html>busy</html>"), Answer::json(R"({"token":"x"})"), ok},
         u"tok"_s,
         {},
         0,
         3},
        {"transport failure then ok", {dropped, ok}, u"tok"_s, {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log, clock and script are reset for every case, so counts from earlier cases never reach
        // polls() or time.sleeps.
        server.clearLog();
        time = FakeTime();
        scriptPolls(c.answers);
        const DeviceLogin login(server.baseUrl(), time.timing());
        std::optional<QString> token;
        int status = -1;
        const std::optional<Kind> failure =
            failureKind([&] { token = runTask(login.waitForToken(u"s3cret"_s)); }, &status);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(failure, c.failure);
        // Status is compared only for server failures; for the other kinds it is left unchecked.
        if (failure == Kind::server) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(polls(), c.polls);
        // Polls never overlap and are 2 s apart.
        EXPECT_EQ(time.sleeps.size(), c.polls - 1);
        for (auto sleep : time.sleeps)
            EXPECT_EQ(sleep, std::chrono::milliseconds(2000));
        const auto sent = server.requests(u"POST"_s, pollPath);
        // Only the first poll's body is checked: the secret goes as a JSON field, and, like the
        // link request, the poll carries no authorization header.
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(QJsonDocument::fromJson(sent.at(0).body).object(), QJsonObject({{"secret"_L1, u"s3cret"_s}}));
        EXPECT_FALSE(sent.at(0).hasHeader(u"authorization"_s));
    }
}

TEST_F(DeviceLoginTest, GivesUpAfterSixteenMinutes)
{
    // A single pending answer repeats for ever. 480 polls, 2 s apart, fill the 960 s of sixteen
    // minutes of fake time before the wait ends as expired.
    scriptPolls({Answer::json(R"({"status":"pending"})")});
    const DeviceLogin login(server.baseUrl(), time.timing());
    EXPECT_EQ(failureKind([&] { runTask(login.waitForToken(u"s"_s), std::chrono::seconds(120)); }), Kind::expired);
    EXPECT_EQ(polls(), 480);
}

TEST_F(DeviceLoginTest, AnswerOfAPollSentBeforeTheDeadlineIsUsed)
{
    // The only poll takes longer than the whole limit.
    std::atomic<bool> polled = false;
    // polled turns true once the server handles the poll, and the clock below then reads an hour
    // later, so the deadline has passed by the time the answer is read; the token still comes
    // back.
    server.on(u"POST"_s, pollPath, [&](const auto&) {
        polled = true;
        return Answer::json(R"({"status":"ok","token":"late"})");
    });
    DeviceLogin::Timing timing = time.timing();
    timing.now = [&] { return polled ? time.now + std::chrono::hours(1) : time.now; };
    const DeviceLogin login(server.baseUrl(), timing);
    EXPECT_EQ(runTask(login.waitForToken(u"s"_s)), u"late"_s);
}

TEST_F(DeviceLoginTest, CancellingDuringAPollOrASleepEndsWithoutTokenOrError)
{
    {
        SCOPED_TRACE("during a poll");
        Answer held = Answer::json(R"({"status":"ok","token":"tok"})");
        // hold keeps the answer on the server until releaseAll, so the poll is still in flight
        // when the cancel fires.
        held.hold = true;
        scriptPolls({held});
        const DeviceLogin login(server.baseUrl());
        CancelToken cancel;
        // Cancelled once the poll is on the server, from the event loop that runs the wait.
        QTimer watch;
        // Checked every 5 ms; cancelling only once heldCount is 1 makes the cancel land during the
        // poll rather than before it was sent.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (server.heldCount() == 1)
                cancel.cancel();
        });
        watch.start(5);
        // A cancelled wait completes with nullopt instead of throwing.
        EXPECT_EQ(runTask(login.waitForToken(u"s"_s, cancel)), std::nullopt);
        // Released only after the wait has returned, so the held answer comes back to nobody; one
        // poll was still all that was made.
        server.releaseAll();
        EXPECT_EQ(polls(), 1);
    }
    {
        SCOPED_TRACE("during a sleep");
        server.clearLog();
        scriptPolls({Answer::json(R"({"status":"pending"})")});
        const DeviceLogin login(server.baseUrl()); // the real 2 s sleep
        CancelToken cancel;
        QTimer::singleShot(300, [&] { cancel.cancel(); });
        // The cancel at 300 ms falls inside the first real 2 s sleep, and the 1500 ms given to
        // runTask is shorter than that sleep, so a pass shows the sleep was cut short rather than
        // waited out.
        EXPECT_EQ(runTask(login.waitForToken(u"s"_s, cancel), std::chrono::milliseconds(1500)), std::nullopt);
        EXPECT_EQ(polls(), 1);
    }
}

} // namespace
