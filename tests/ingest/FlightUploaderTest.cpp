/*
 * Tests FlightUploader against a ScriptedServer that records every request and answers by method
 * and path. Python peer processes cover what scripted answers cannot: early refusals, stalls, a
 * buffering TLS proxy, and late or oversized answers. The fixture answers every PUT with {} and
 * the commit with an analysis, so each test overrides only what it checks. Retries go through an
 * injected Sleep that records each pause and returns at once, so the 2 s and 4 s back-offs are
 * checked without waiting. errorOf runs a task and returns the exception of one type that it
 * throws.
 */
#include "ingest/FlightUploader.h"

#include "LoopbackPeers.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "core/Json.h"
#include "library/APIClient.h"
#include "library/TransportError.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::PeerProcess;
using TestSupport::runTask;
using Request = ScriptedServer::Request;
using Answer = ScriptedServer::Answer;

namespace {

const QString fid = u"Trip #2"_s;
const QString flightPath = u"/api/flights/Trip%20%232"_s; // one segment, however the stem reads

QString filePath(const QString& name)
{
    return flightPath + u"/files/"_s + name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Each byte is seed + (i·31 mod 251), as % binds before +. For seed 'a' this gives 'a', 'a'+31,
// 'a'+62 and so on, so files with different seeds differ from their first byte.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31 % 251);
    return bytes;
}

// "METHOD path" of every request, in order.
QStringList trace(const QList<Request>& requests)
{
    QStringList out;
    for (const Request& r : requests)
        out << r.method + u' ' + r.path;
    return out;
}

// Returns the E the task throws, or nullopt if the task finishes. Any other exception passes
// through to the test.
template <typename E, typename T> std::optional<E> errorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

class FlightUploaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(server.start());
        // This is the default commit answer, so an upload returns "client-provided" unless a test
        // replaces it.
        server.on(u"POST"_s, flightPath + u"/commit"_s, Answer::json(R"({"analysis":"client-provided"})"));
        // Every PUT without its own rule succeeds with {}; any other unscripted request gets 404.
        server.setFallback(
            [](const Request& r) { return r.method == u"PUT" ? Answer::json("{}") : Answer::withStatus(404); });
    }

    // A work folder with these files; each file's bytes are kept for comparison.
    QString folder(const QStringList& names)
    {
        const QString dir = m_dir.filePath(u"work"_s);
        // The folder is cleared first because a test may call this more than once.
        QDir(dir).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(dir));
        contents.clear();
        char seed = 'a';
        for (const QString& name : names) {
            // proxy.mp4 gets 3,000,000 bytes and every other file 1000. Each later name takes the
            // next seed character, so no two files share bytes.
            contents[name] = pattern(name == u"proxy.mp4" ? 3'000'000 : 1000, seed++);
            writeFile(dir + u'/' + name, contents[name]);
        }
        return dir;
    }

    FlightUploader uploader(std::optional<QString> auth = std::nullopt)
    {
        // Each call makes a fresh client and uploader on the scripted server with the recording
        // sleep. auth, when given, is the Authorization value every request carries.
        return FlightUploader(APIClient::make(server.baseUrl(), std::move(auth)), recordingSleep());
    }

    FlightUploader::Sleep recordingSleep()
    {
        // Records the pause and returns true at once. The cancelling sleep further down returns
        // false once its token is cancelled, which ends the upload.
        return [this](std::chrono::milliseconds pause, CancelToken) -> QCoro::Task<bool> {
            pauses.push_back(pause);
            co_return true;
        };
    }

    QTemporaryDir m_dir;
    ScriptedServer server;
    // The bytes folder wrote, by file name, for comparing request bodies.
    QMap<QString, QByteArray> contents;
    // Pauses asked of the recording sleep, in order.
    std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(FlightUploaderTest, SendsThePresentFilesInOrderThenCommits)
{
    struct Case {
        QStringList present;
        QStringList sent;
    };
    // First case: notes.txt is never sent, and the order is fixed whatever the listing. Second
    // case: moments.json is missing and is simply skipped.
    const Case cases[] = {
        {{u"proxy.mp4"_s, u"moments.json"_s, u"thumb.jpg"_s, u"flight.json"_s, u"notes.txt"_s},
         {u"flight.json"_s, u"thumb.jpg"_s, u"moments.json"_s, u"proxy.mp4"_s}},
        {{u"flight.json"_s, u"proxy.mp4"_s, u"thumb.jpg"_s}, {u"flight.json"_s, u"thumb.jpg"_s, u"proxy.mp4"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present.join(u' ').toStdString());
        server.clearLog();
        const QString dir = folder(c.present);
        QList<std::pair<QString, std::optional<double>>> progress;
        const QString analysis = runTask(uploader().upload(dir, fid, [&](const QString& n, std::optional<double> f) {
            progress.append({n, f});
        }));
        EXPECT_EQ(analysis, u"client-provided"_s);

        const QList<Request> requests = server.requests();
        QStringList expected;
        for (const QString& name : c.sent)
            expected << u"PUT "_s + filePath(name);
        expected << u"POST "_s + flightPath + u"/commit"_s;
        // Fatal, since the indexing below assumes one PUT per sent file followed by the commit.
        ASSERT_EQ(trace(requests), expected);
        for (qsizetype i = 0; i < c.sent.size(); ++i) {
            EXPECT_TRUE(requests[i].body == contents[c.sent[i]]) << c.sent[i].toStdString();
            EXPECT_EQ(requests[i].header(u"Content-Type"_s), u"application/octet-stream"_s);
        }
        // The commit carries no body and says so with Content-Length 0.
        EXPECT_TRUE(requests.last().body.isEmpty());
        EXPECT_EQ(requests.last().header(u"Content-Length"_s), u"0"_s);

        // Each file's reports end with the wait for the server and then 1.0, before the next file's begin.
        QStringList finished;
        for (qsizetype i = 0; i < progress.size(); ++i) {
            const auto& [name, fraction] = progress[i];
            EXPECT_FALSE(finished.contains(name)) << name.toStdString();
            EXPECT_TRUE(!fraction || *fraction > 0.0);
            // A 1.0 ends a file when the next report names another file or none follows. The
            // report just before it must be the same file with no fraction, the wait for the
            // server.
            if (fraction == 1.0 && (i + 1 == progress.size() || progress[i + 1].first != name)) {
                finished << name;
                EXPECT_TRUE(i > 0 && progress[i - 1] == std::pair(name, std::optional<double>())) << name.toStdString();
            }
        }
        // Files finish once each, in sending order.
        EXPECT_EQ(finished, c.sent);
    }
}

TEST_F(FlightUploaderTest, IncompleteFolderIsRefusedBeforeAnyRequest)
{
    // One folder lacks flight.json and the other proxy.mp4; the message must name the missing one.
    for (const QStringList& present : {QStringList{u"proxy.mp4"_s}, QStringList{u"flight.json"_s, u"thumb.jpg"_s}}) {
        const auto error = errorOf<FlightUploader::IncompleteFolderError>(uploader().upload(folder(present), fid));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(present.contains(u"proxy.mp4") ? u"flight.json"_s : u"proxy.mp4"_s));
    }
    // Not one request reached the server across both attempts.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FlightUploaderTest, FileAnswerOtherThan200IsRejectedWithoutRetry)
{
    struct Case {
        Answer answer;
        QString message;
    };
    // A 307 with a Location is not followed. Like 201 and 204 it is a rejection, since only 200 is
    // taken.
    Answer redirect = Answer::withStatus(307);
    redirect.headers.insert(u"Location"_s, flightPath + u"/commit"_s);
    Answer page = Answer::json("<!doctype html><html><body><h1>500 Internal Server Error</h1></body></html>", 500);
    page.contentType = u"text/html"_s;
    // A JSON detail string replaces the status text (422); an HTML page does not (500).
    const Case cases[] = {
        {Answer::json(R"({"name":"flight.json"})", 201), u"Server rejected the flight (201): Created"_s},
        {Answer::withStatus(204), u"Server rejected the flight (204): No Content"_s},
        {redirect, u"Server rejected the flight (307): Temporary Redirect"_s},
        {Answer::json(R"({"detail":"Flight record is not valid."})", 422),
         u"Server rejected the flight (422): Flight record is not valid."_s},
        {page, u"Server rejected the flight (500): Internal Server Error"_s},
    };
    const QString dir = folder({u"flight.json"_s, u"proxy.mp4"_s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        server.clearLog();
        server.on(u"PUT"_s, filePath(u"flight.json"_s), c.answer);
        const auto error = errorOf<FlightUploader::UploadError>(uploader().upload(dir, fid));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), FlightUploader::UploadError::Kind::rejected);
        EXPECT_EQ(error->message(), c.message);
        // Only the one PUT was sent: no retry and no commit.
        EXPECT_EQ(trace(server.requests()), QStringList{u"PUT "_s + filePath(u"flight.json"_s)});
    }
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FlightUploaderTest, CommitAnswers)
{
    // 300 bytes with no JSON detail, so the 500's status text is shown.
    const QByteArray longText(300, 'e');
    struct Case {
        Answer answer;
        std::optional<QString> result; // none: fails with the message
        QString message;
    };
    // A good commit returns analysis when it is a JSON string and "ok" for an empty, HTML, null or
    // numeric answer. 413 becomes quotaExceeded with the detail after the dash. Other failures are
    // rejected, with the status text when detail is not a string.
    const Case cases[] = {
        {Answer::json(R"({"analysis":"client-provided"})"), u"client-provided"_s, {}},
        {Answer::json(""), u"ok"_s, {}},
        {Answer::json("<html>done</html>"), u"ok"_s, {}},
        {Answer::json(R"({"analysis":null})"), u"ok"_s, {}},
        {Answer::json(R"({"analysis":7})"), u"ok"_s, {}},
        {Answer::json(R"({"detail":"5 GB of 5 GB used"})", 413), std::nullopt,
         u"Storage quota exceeded — 5 GB of 5 GB used"_s},
        {Answer::json(longText, 500), std::nullopt, u"Server rejected the flight (500): Internal Server Error"_s},
        {Answer::json(R"({"detail":["a","b"]})", 409), std::nullopt, u"Server rejected the flight (409): Conflict"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.body.toStdString());
        server.on(u"POST"_s, flightPath + u"/commit"_s, c.answer);
        if (c.result) {
            EXPECT_EQ(runTask(uploader().commit(fid)), *c.result);
            continue;
        }
        const auto error = errorOf<FlightUploader::UploadError>(uploader().commit(fid));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->kind(), c.answer.status == 413 ? FlightUploader::UploadError::Kind::quotaExceeded
                                                        : FlightUploader::UploadError::Kind::rejected);
    }
}

// Only the server's own JSON error is shown; any other body (a web server's or a proxy's page) gives the status's text.
TEST(FlightUploaderDetail, DetailOrTheStatusText)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString detail;
    };
    // 599 has no standard text and -1 is no HTTP status, so both give an empty detail.
    const Case cases[] = {
        {"detail text", 404, R"({"detail":"No such flight"})", u"No such flight"_s},
        {"detail null", 409, R"({"detail":null})", u"Conflict"_s},
        {"detail not text", 422, R"({"detail":[{"loc":"body"}]})", u"Unprocessable Content"_s},
        {"plain text", 502, "Bad Gateway from upstream", u"Bad Gateway"_s},
        {"HTML page", 500, "<!doctype html><html><head><title>500</title></head></html>", u"Internal Server Error"_s},
        {"empty", 413, "", u"Content Too Large"_s},
        {"a status without a text", 599, "<html></html>", u""_s},
        {"not HTTP", -1, "", u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlightUploader::errorDetail(c.status, c.body), c.detail);
    }
}

TEST_F(FlightUploaderTest, LibraryAnswers)
{
    using Library = FlightUploader::ServerLibrary;
    struct Case {
        Answer answer;
        std::optional<Library> library; // none: fails
        int status = 0;                 // the rejected status, 0 for a decoding error
    };
    // The library fields are ids, quota and used. Duplicate ids collapse in the set, quota and
    // used become 0 when missing or null, and extra keys are ignored. A body without ids is a
    // decode error.
    const Case cases[] = {
        {Answer::json(R"({"ids":["a","b","a"]})"), Library{{u"a"_s, u"b"_s}, 0, 0}},
        {Answer::json(R"({"ids":[],"quota":5000000000,"used":null,"extra":1})"), Library{{}, 5'000'000'000, 0}},
        {Answer::json(R"({"quota":1,"used":1})"), std::nullopt},
        {Answer::json(R"({"ids":["a"]})", 401), std::nullopt, 401},
        {Answer::json(R"({"ids":["a"]})", 503), std::nullopt, 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.body.toStdString());
        server.on(u"GET"_s, u"/api/flights"_s, c.answer);
        if (c.library) {
            EXPECT_TRUE(runTask(uploader().fetchLibrary()) == *c.library);
        } else if (c.status == 0) {
            EXPECT_TRUE(errorOf<Json::DecodeError>(uploader().fetchLibrary()));
        } else {
            const auto error = errorOf<FlightUploader::UploadError>(uploader().fetchLibrary());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->status(), c.status);
            // A failed listing's message names the request, not any detail from the server.
            EXPECT_EQ(error->message(), u"Server rejected the flight (%1): GET /api/flights failed"_s.arg(c.status));
        }
    }
}

TEST_F(FlightUploaderTest, DroppedTransferIsRetriedAfterTwoThenFourSeconds)
{
    // With two drops, the third try succeeds. With three drops, all tries are spent and the
    // TransportError reaches the caller.
    for (int failures : {2, 3}) {
        SCOPED_TRACE(failures);
        server.clearLog();
        pauses.clear();
        // The handler lambda is not mutable, so a captured int could not change; the count lives
        // in a shared atomic reached through the pointer.
        auto count = std::make_shared<std::atomic<int>>(0);
        server.on(u"PUT"_s, filePath(u"proxy.mp4"_s), [count, failures](const Request&) {
            Answer answer = Answer::json(QByteArray(1000, 'x'));
            // The first `failures` answers are cut off mid-body.
            answer.dropMidBody = ++*count <= failures;
            return answer;
        });
        const QString dir = folder({u"flight.json"_s, u"proxy.mp4"_s});

        std::optional<TransportError> error;
        try {
            runTask(uploader().upload(dir, fid));
        } catch (const TransportError& e) {
            error = e;
        }
        // Both runs pause 2 s then 4 s, so three attempts are the most made.
        EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2s, 4s}));
        const QList<Request> puts = server.requests(u"PUT"_s, filePath(u"proxy.mp4"_s));
        EXPECT_EQ(puts.size(), 3);
        for (const Request& put : puts)
            EXPECT_TRUE(put.body == contents[u"proxy.mp4"_s]); // each attempt sends the whole file again
        const bool committed = !server.requests(u"POST"_s, flightPath + u"/commit"_s).isEmpty();
        // The commit follows only when the third try succeeds.
        EXPECT_EQ(committed, failures == 2);
        EXPECT_EQ(error.has_value(), failures == 3);
    }
}

TEST_F(FlightUploaderTest, CancelEndsTheTransferAtOnceWithoutRetry)
{
    Answer held = Answer::json("{}");
    // The proxy PUT is held open. The timer polls every 5 ms and cancels once the server holds it,
    // so the cancel lands mid-transfer.
    held.hold = true;
    server.on(u"PUT"_s, filePath(u"proxy.mp4"_s), held);
    const QString dir = folder({u"flight.json"_s, u"proxy.mp4"_s});
    CancelToken cancel;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.heldCount() == 1)
            cancel.cancel();
    });
    poll.start(5);

    EXPECT_TRUE(errorOf<CancelledError>(uploader().upload(dir, fid, {}, cancel)));
    poll.stop();
    // Held answers are released after the checks, so the server is not left with an open request.
    server.releaseAll();
    EXPECT_EQ(server.requests(u"PUT"_s, filePath(u"proxy.mp4"_s)).size(), 1);
    EXPECT_TRUE(server.requests(u"POST"_s, flightPath + u"/commit"_s).isEmpty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FlightUploaderTest, CancelDuringTheRetryPauseEndsTheUpload)
{
    // flight.json drops every time, so its first failure goes straight to the retry pause.
    server.on(u"PUT"_s, filePath(u"flight.json"_s), [](const Request&) {
        Answer answer = Answer::json(QByteArray(1000, 'x'));
        answer.dropMidBody = true;
        return answer;
    });
    CancelToken cancel;
    // This sleep cancels the token itself, then reports the cancellation by returning false.
    FlightUploader cancelling(APIClient::make(server.baseUrl(), std::nullopt),
                              [&](std::chrono::milliseconds pause, CancelToken token) -> QCoro::Task<bool> {
                                  pauses.push_back(pause);
                                  cancel.cancel();
                                  co_return !token.isCancelled();
                              });

    EXPECT_TRUE(
        errorOf<CancelledError>(cancelling.upload(folder({u"flight.json"_s, u"proxy.mp4"_s}), fid, {}, cancel)));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2s}));
    // Only the first pause was asked for, and no retry PUT followed it.
    EXPECT_EQ(trace(server.requests()), QStringList{u"PUT "_s + filePath(u"flight.json"_s)});
}

TEST_F(FlightUploaderTest, EveryRequestCarriesTheClientsAuthorization)
{
    server.on(u"GET"_s, u"/api/flights"_s, Answer::json(R"({"ids":[]})"));
    server.on(u"DELETE"_s, flightPath + u"/staging"_s, Answer::json("{}"));
    // Bearer, Basic and no authorization; each value must reach every request unchanged.
    const std::optional<QString> modes[] = {u"Bearer tok-123"_s, u"Basic cGlsb3Q6c2VjcmV0"_s, std::nullopt};
    for (const auto& auth : modes) {
        SCOPED_TRACE(auth.value_or(u"none"_s).toStdString());
        server.clearLog();
        const FlightUploader up = uploader(auth);
        runTask(up.fetchLibrary());
        runTask(up.upload(folder({u"flight.json"_s, u"proxy.mp4"_s}), fid));
        runTask(up.discardStaging(fid));
        const QList<Request> requests = server.requests();
        // The five requests are the GET of the library, the PUTs of flight.json and proxy.mp4, the
        // POST commit and the DELETE of staging.
        ASSERT_EQ(requests.size(), 5);
        for (const Request& r : requests) {
            EXPECT_EQ(r.hasHeader(u"Authorization"_s), auth.has_value()) << r.path.toStdString();
            // With no auth, the header is absent, so reading it gives an empty string.
            EXPECT_EQ(r.header(u"Authorization"_s), auth.value_or(QString()));
        }
    }
}

// The transfers and the commit wait minutes of their own, not the client's idle limit.
TEST_F(FlightUploaderTest, SlowAnswersOutlastTheClientsIdleLimit)
{
    Answer stored = Answer::json("{}");
    stored.delay = 300ms;
    Answer committed = Answer::json(R"({"analysis":"late"})");
    committed.delay = 300ms;
    server.on(u"PUT"_s, filePath(u"flight.json"_s), stored);
    server.on(u"POST"_s, flightPath + u"/commit"_s, committed);
    // The client's idle limit is 100 ms and each answer takes 300 ms, yet the upload succeeds
    // without a retry.
    const FlightUploader patient(APIClient::make(server.baseUrl(), std::nullopt, 100ms), recordingSleep());
    EXPECT_EQ(runTask(patient.upload(folder({u"flight.json"_s, u"proxy.mp4"_s}), fid)), u"late"_s);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FlightUploaderTest, ProxyOverTheLimitIsRefusedWhenItsTurnComes)
{
    // folder writes no proxy.mp4; it is made here at one byte over the limit.
    const QString dir = folder({u"flight.json"_s, u"thumb.jpg"_s});
    QFile proxy(dir + u"/proxy.mp4"_s);
    ASSERT_TRUE(proxy.open(QIODevice::WriteOnly));
    ASSERT_TRUE(proxy.resize(2'000'000'001)); // sparse: no disk space taken
    proxy.close();

    const auto error = errorOf<FlightUploader::UploadError>(uploader().upload(dir, fid));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), FlightUploader::UploadError::Kind::proxyTooLarge);
    EXPECT_EQ(error->bytes(), 2'000'000'001);
    // 2,000,000,001 bytes shows as 2000 MB, counted in whole millions, beside the 2 GB limit.
    EXPECT_EQ(error->message(), u"proxy.mp4 is 2000 MB — over the 2 GB per-file limit"_s);
    // flight.json and thumb.jpg were sent first; the proxy is refused at its turn and no commit
    // follows.
    EXPECT_EQ(trace(server.requests()),
              (QStringList{u"PUT "_s + filePath(u"flight.json"_s), u"PUT "_s + filePath(u"thumb.jpg"_s)}));
}

TEST_F(FlightUploaderTest, StagingDiscardNeverFails)
{
    // A 500 from the discard is swallowed.
    server.on(u"DELETE"_s, flightPath + u"/staging"_s, Answer::json(R"({"detail":"boom"})", 500));
    runTask(uploader().discardStaging(fid));
    EXPECT_EQ(trace(server.requests()), QStringList{u"DELETE "_s + flightPath + u"/staging"_s});

    const FlightUploader unreachable(APIClient::make(server.baseUrl(), std::nullopt));
    // With the server stopped nothing can connect, yet neither an ordinary id nor ".." makes
    // discardStaging throw.
    server.stop();
    runTask(unreachable.discardStaging(fid));
    runTask(unreachable.discardStaging(u".."_s));
}

// A server that refuses a file before reading its body, then closes, is heard with its reason every time: the
// refusal is not mistaken for a lost connection, and not tried again.
TEST_F(FlightUploaderTest, AnEarlyRefusalIsRejectedWithItsDetailAndNotRetried)
{
    // The peer answers 413 with a JSON detail before reading the body, then closes.
    PeerProcess refusing(u"upload-peer.py"_s, {u"--refuse"_s, u"413"_s, u"--body"_s, u"{\"detail\":\"Too large\"}"_s});
    ASSERT_TRUE(refusing.started());
    const QString dir = folder({u"flight.json"_s, u"proxy.mp4"_s});
    writeFile(dir + u"/flight.json"_s, pattern(8'000'000, 'f')); // more than the connection holds unread
    const FlightUploader refused(APIClient::make(u"http://127.0.0.1:%1"_s.arg(refusing.port()), std::nullopt),
                                 recordingSleep());
    // Ten runs check that the refusal is heard the same way every time.
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const auto error = errorOf<FlightUploader::UploadError>(refused.upload(dir, fid));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), u"Server rejected the flight (413): Too large"_s);
    }
    // The peer saw exactly ten requests, one per run, so none was retried.
    EXPECT_EQ(refusing.linesStartingWith(u"head "_s).size(), 10);
    EXPECT_TRUE(pauses.empty());
}

// A transfer whose bytes stop leaving fails after the uploader's idle limit, however large its file, and is tried
// again as a lost connection is.
TEST_F(FlightUploaderTest, AStalledTransferFailsAfterTheIdleLimitWhateverTheSize)
{
    // The peer stops reading after 1,000,000 bytes with a 64 KB receive buffer, so the sender's
    // bytes stop leaving.
    PeerProcess stalling(u"upload-peer.py"_s, {u"--stall"_s, u"1000000"_s, u"--rcvbuf"_s, u"65536"_s});
    ASSERT_TRUE(stalling.started());
    const QString dir = folder({u"flight.json"_s});
    QFile proxy(dir + u"/proxy.mp4"_s);
    ASSERT_TRUE(proxy.open(QIODevice::WriteOnly));
    ASSERT_TRUE(proxy.resize(FlightUploader::proxyLimit)); // sparse: no disk space taken
    proxy.close();
    // The third argument is the uploader's 1 s sending idle limit.
    const FlightUploader uploader(APIClient::make(u"http://127.0.0.1:%1"_s.arg(stalling.port()), std::nullopt),
                                  recordingSleep(), 1s);

    const auto error = errorOf<TransportError>(uploader.upload(dir, fid));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), u"The request timed out."_s);
    // flight.json goes through. proxy.mp4 is tried three times, with 2 s and 4 s pauses, before
    // the timeout reaches the caller.
    EXPECT_EQ(stalling.linesStartingWith(u"head "_s),
              (QStringList{u"head PUT "_s + filePath(u"flight.json"_s), u"head PUT "_s + filePath(u"proxy.mp4"_s),
                           u"head PUT "_s + filePath(u"proxy.mp4"_s), u"head PUT "_s + filePath(u"proxy.mp4"_s)}));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2s, 4s}));
}

// Behind a proxy that takes the whole body at once and sends it on over a slower hop, the file has left long before
// the server has it: the upload says it waits for the server, and waits for the answer by its own limit rather than
// the sending idle limit, so that nothing is sent twice.
TEST_F(FlightUploaderTest, BehindABufferingProxyTheUploadWaitsForTheServer)
{
    const TestSupport::TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    const QSslConfiguration defaultTls = QSslConfiguration::defaultConfiguration();
    const QNetworkProxy defaultProxy = QNetworkProxy::applicationProxy();
    // The scope guard restores the default TLS configuration and application proxy even when an
    // assertion ends the test early.
    const auto restore = qScopeGuard([&] {
        QSslConfiguration::setDefaultConfiguration(defaultTls);
        QNetworkProxy::setApplicationProxy(defaultProxy);
    });
    QSslConfiguration tls = defaultTls;
    // The test authority's certificate is trusted, so the peer's certificate for library.test
    // verifies.
    tls.addCaCertificate(authority.authority());
    QSslConfiguration::setDefaultConfiguration(tls);
    PeerProcess slow(u"upload-peer.py"_s, {u"--cert"_s, authority.certificateFile(), u"--key"_s, authority.keyFile(),
                                           u"--rate"_s, u"1000000"_s, u"--rcvbuf"_s, u"65536"_s});
    PeerProcess proxy(u"proxy-peer.py"_s, {u"--buffer"_s});
    ASSERT_TRUE(slow.started() && proxy.started());
    // Every request goes through the buffering peer as an HTTP proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port()));
    const FlightUploader uploader(APIClient::make(u"https://library.test:%1"_s.arg(slow.port()), std::nullopt),
                                  recordingSleep(), 1s);

    const QString dir = folder({u"flight.json"_s, u"proxy.mp4"_s});
    QList<std::optional<double>> heard;
    const QString analysis = runTask(uploader.upload(dir, fid, [&](const QString& name, std::optional<double> f) {
        if (name == u"proxy.mp4")
            heard << f;
    }));
    EXPECT_EQ(analysis, u"ok"_s);
    EXPECT_TRUE(pauses.empty());
    // The server read each body once: 1000 bytes of flight.json, 3,000,000 of proxy.mp4 and 0 for
    // the commit.
    EXPECT_EQ(slow.linesStartingWith(u"read "_s), (QStringList{u"read 1000"_s, u"read 3000000"_s, u"read 0"_s}));
    // The proxy tunnelled to library.test and was sent no proxy credentials.
    EXPECT_TRUE(proxy.lines().contains(u"connect library.test:%1 auth=no"_s.arg(slow.port())));
    ASSERT_GE(heard.size(), 2);
    EXPECT_EQ(heard.last(), 1.0);
    // The report before the final 1.0 has no fraction: the wait for the server.
    EXPECT_EQ(heard[heard.size() - 2], std::nullopt);
}

// A server that answers well after the whole file has left, beyond the sending idle limit, is waited for: the file
// is sent once.
TEST_F(FlightUploaderTest, AServerThatAnswersLateIsWaitedFor)
{
    // The peer delays its answer past the 500 ms sending idle limit given below.
    PeerProcess late(u"upload-peer.py"_s, {u"--answer-after"_s, u"2"_s});
    ASSERT_TRUE(late.started());
    const FlightUploader uploader(APIClient::make(u"http://127.0.0.1:%1"_s.arg(late.port()), std::nullopt),
                                  recordingSleep(), 500ms);
    EXPECT_EQ(runTask(uploader.upload(folder({u"flight.json"_s, u"proxy.mp4"_s}), fid)), u"ok"_s);
    EXPECT_TRUE(pauses.empty());
    // Three requests, two PUTs and the commit, so no file was sent twice.
    EXPECT_EQ(late.linesStartingWith(u"head "_s).size(), 3);
}

// An upload's answer is a small record: a server that sends far more is cut off early, whether it announced the size
// or not; a refusal with a large page is still heard as the refusal.
TEST_F(FlightUploaderTest, AnAnswerFarLargerThanARecordIsCutOff)
{
    constexpr qint64 size = 64 * 1024 * 1024;
    // A 64 MiB body, announced or not, gives the too-large error. With status 500 the refusal wins
    // and its status text is shown.
    const struct {
        const char* name;
        QStringList server;
        QString message;
    } cases[] = {
        {"announced", {}, u"The server’s answer is too large (over 64 KB)."_s},
        {"unannounced", {u"--unannounced"_s}, u"The server’s answer is too large (over 64 KB)."_s},
        {"a refusal", {u"--answer-status"_s, u"500"_s}, u"Server rejected the flight (500): Internal Server Error"_s},
    };
    const QString dir = folder({u"flight.json"_s, u"proxy.mp4"_s});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerProcess large(u"upload-peer.py"_s, QStringList{u"--answer-size"_s, QString::number(size)} + c.server);
        ASSERT_TRUE(large.started());
        const FlightUploader uploader(APIClient::make(u"http://127.0.0.1:%1"_s.arg(large.port()), std::nullopt),
                                      recordingSleep());
        std::optional<Error> error;
        try {
            runTask(uploader.upload(dir, fid));
        } catch (const Error& e) {
            error = e;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        // Waits for the peer's first "answered" report, so the check below has lines to read.
        ASSERT_FALSE(large.waitForLine(u"answered "_s).isEmpty());
        // Each line, past its 9-character "answered " prefix, gives a byte count that must stay
        // under 8 MiB, an eighth of the answer. This shows the client stopped reading early.
        for (const QString& answered : large.linesStartingWith(u"answered "_s))
            EXPECT_LT(answered.mid(9).toLongLong(), size / 8) << answered.toStdString();
    }
}

} // namespace
