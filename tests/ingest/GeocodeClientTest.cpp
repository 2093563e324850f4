/*
 * Tests GeocodeClient's reverse lookups against a scripted HTTP server that answers GET /reverse.
 * A fake clock and sleep, injected through Options, let the spacing between lookups be measured
 * exactly without real waiting. SetUp starts the server and a temporary cache folder, and
 * options() points a client at both. The other fixture helpers script answers, count requests and
 * read or write the JSON cache file. The tests cover keys for 0.01-degree cells, choosing a place
 * from the address fields, spacing, lookups run one at a time, cancellation, failures kept out of
 * the cache, cache-file parsing, and lookups that outlive their client.
 */
#include "ingest/GeocodeClient.h"

#include "RunTask.h"
#include "ScriptedServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

const QString reversePath = QStringLiteral("/reverse");

// Time that moves only when the client pauses; every pause is recorded.
struct FakeClock {
    // Moves only through the fake sleep below, or when a test adds to it directly to pretend time
    // has passed between lookups.
    GeocodeClient::Clock::time_point now{std::chrono::hours(1000)};
    // Kept in call order; tests compare the whole vector, so a pause the client skipped must not
    // appear here.
    std::vector<std::chrono::milliseconds> pauses;
};

QByteArray addressAnswer(const QByteArray& address)
{
    // The address is spliced in as raw JSON, so callers can pass an object, a bare string or other
    // shapes to test how the client copes with them.
    return "{\"place_id\":1,\"address\":" + address + "}";
}

class GeocodeClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cacheDir.isValid());
        ASSERT_TRUE(server.start());
    }

    // Every client built from these options shares the fixture clock, so pauses from several
    // clients in one test all land in the same vector.
    GeocodeClient::Options options()
    {
        GeocodeClient::Options o;
        o.baseUrl = server.baseUrl();
        o.cacheFolder = cacheDir.filePath(QStringLiteral("Altivarden"));
        // A raw pointer is enough because the fixture outlives every client created in the test
        // body.
        FakeClock* c = &clock;
        o.now = [c] { return c->now; };
        // Records the pause, moves the clock to its end and returns at once, so a waiting lookup
        // resumes immediately with time already advanced by exactly that pause.
        o.sleep = [c](std::chrono::milliseconds pause, CancelToken) -> QCoro::Task<bool> {
            c->pauses.push_back(pause);
            c->now += pause;
            co_return true;
        };
        return o;
    }

    // Must agree with the folder set in options(): the client keeps geocache.json directly inside
    // its cache folder.
    QString cachePath() const { return cacheDir.filePath(QStringLiteral("Altivarden/geocache.json")); }

    QJsonObject cacheFile() const
    {
        QFile file(cachePath());
        // A missing file gives an empty object, and so does one that is not a JSON object, so
        // comparisons against an expected object fail cleanly.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    void writeCacheFile(const QByteArray& bytes) const
    {
        // The client's subfolder does not exist before a client writes there, so it is created
        // first.
        QDir().mkpath(QFileInfo(cachePath()).path());
        QFile file(cachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void answer(const QByteArray& body, int status = 200)
    {
        // A later call takes over from an earlier one for the same route, which the per-case loops
        // rely on.
        server.on(QStringLiteral("GET"), reversePath, ScriptedServer::Answer::json(body, status));
    }

    // Counts GET /reverse requests logged since the server started or since its log was last
    // cleared.
    int lookups() const { return int(server.requests(QStringLiteral("GET"), reversePath).size()); }

    QTemporaryDir cacheDir;
    ScriptedServer server;
    FakeClock clock;
};

} // namespace

TEST_F(GeocodeClientTest, AsksTheServiceOnceForEachCell)
{
    answer(addressAnswer(R"({"city":"Seattle","state":"Washington","country":"United States"})"));
    // The address comes from the environment when the caller names none.
    qputenv("ALTIVARDEN_GEOCODER", (server.baseUrl() + u'/').toUtf8());
    // Clearing baseUrl makes the client take the address from the environment. The trailing slash
    // checks that the request path still comes out as /reverse, with no doubled slash.
    GeocodeClient::Options o = options();
    o.baseUrl.clear();
    GeocodeClient client(o);
    // Unset right after construction, which shows the client reads the variable only when it is
    // built.
    qunsetenv("ALTIVARDEN_GEOCODER");

    // City and state are joined; the country is dropped.
    EXPECT_EQ(runTask(client.place(47.6062, -122.3321)), QStringLiteral("Seattle, Washington"));
    ASSERT_EQ(lookups(), 1);
    const ScriptedServer::Request request = server.requests().first();
    EXPECT_EQ(request.path, reversePath);
    // The exact query fixes the order of the parameters as well as the fixed format, zoom and
    // detail values.
    EXPECT_EQ(request.query, QStringLiteral("lat=47.6062&lon=-122.3321&format=jsonv2&zoom=16&addressdetails=1"));
    EXPECT_EQ(request.header(QStringLiteral("User-Agent")),
              QStringLiteral("Altivarden-Linux/0.1 (DJI flight library; %1)")
                  .arg(QLatin1StringView(GeocodeClient::contactAddress)));
    EXPECT_FALSE(request.hasHeader(QStringLiteral("Authorization")));

    // Same cell of 0.01 degrees: answered from the cache, nothing sent, no pause.
    EXPECT_EQ(runTask(client.place(47.6149, -122.3290)), QStringLiteral("Seattle, Washington"));
    EXPECT_EQ(lookups(), 1);
    EXPECT_TRUE(clock.pauses.empty());
    // Both points round to the same key: 47.6062 and 47.6149 both become 47.61, and -122.3321 and
    // -122.3290 both become -122.33. The file therefore holds a single entry.
    EXPECT_EQ(cacheFile(), QJsonObject({{QStringLiteral("47.61,-122.33"), QStringLiteral("Seattle, Washington")}}));
}

TEST(GeocodeClientKeyTest, RoundsToTwoDecimalsAsPrintfDoes)
{
    // Rounding works on the stored binary double, not the decimal text. 1.005 and 2.675 are stored
    // slightly below the half and round down. A small negative value keeps its minus sign as
    // -0.00. 89.999 carries over to 90.00.
    const struct {
        double lat, lon;
        const char* key;
    } cases[] = {
        {47.6062, -122.3321, "47.61,-122.33"},
        {47.6149, -122.3290, "47.61,-122.33"},
        {-33.8675, 151.2070, "-33.87,151.21"},
        {0.125, 0.135, "0.12,0.14"}, // binary values just below and above the half
        {1.005, 2.675, "1.00,2.67"},
        {-0.001, 0.004, "-0.00,0.00"},
        {89.999, 179.995, "90.00,180.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GeocodeClient::cacheKey(c.lat, c.lon), QLatin1StringView(c.key));
    }
}

TEST_F(GeocodeClientTest, PicksThePlaceByAddressPriorityAndAddsTheState)
{
    // The cases set the order of preference. City comes before town, and an empty city is skipped.
    // Village comes before national_park, and hamlet before county before region. Values that are
    // not strings are skipped. State is used alone when nothing else is present, and it is
    // appended even when it equals the city. A non-string state is dropped. Country alone, a
    // non-object address, an error body, an array or HTML all give no place.
    const struct {
        QByteArray body;
        std::optional<QString> place;
    } cases[] = {
        {addressAnswer(R"({"village":"Hallstatt","state":"Upper Austria"})"),
         QStringLiteral("Hallstatt, Upper Austria")},
        {addressAnswer(R"({"city":"","town":"Bend","state":"Oregon"})"), QStringLiteral("Bend, Oregon")},
        {addressAnswer(R"({"town":"Bend","city":"Seattle"})"), QStringLiteral("Seattle")},
        {addressAnswer(R"({"national_park":"Yosemite","village":"Wawona"})"), QStringLiteral("Wawona")},
        {addressAnswer(R"({"region":"Tyrol","county":"Kufstein","hamlet":"Hinterbärenbad"})"),
         QStringLiteral("Hinterbärenbad")},
        {addressAnswer(R"({"region":"Tyrol","county":"Kufstein"})"), QStringLiteral("Kufstein")},
        {addressAnswer(R"({"town":5,"village":null,"beach":"Bondi"})"), QStringLiteral("Bondi")},
        {addressAnswer(R"({"state":"Washington","country":"United States"})"), QStringLiteral("Washington")},
        {addressAnswer(R"({"city":"Salzburg","state":"Salzburg"})"), QStringLiteral("Salzburg, Salzburg")},
        {addressAnswer(R"({"city":"Oslo","state":7})"), QStringLiteral("Oslo")},
        {addressAnswer(R"({"country":"Norway"})"), std::nullopt},
        {addressAnswer(R"("Main Street")"), std::nullopt},
        {R"({"error":"Unable to geocode"})", std::nullopt},
        {"[]", std::nullopt},
        {"<html>busy</html>", std::nullopt},
    };
    GeocodeClient client(options());
    // Each case uses a new latitude and so a new cell; otherwise the cached first answer would be
    // returned for every case.
    double lat = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        answer(c.body);
        EXPECT_EQ(runTask(client.place(lat, 20)), c.place);
        lat += 1;
    }
    EXPECT_EQ(lookups(), int(std::size(cases)));
}

TEST_F(GeocodeClientTest, RemembersAnAnswerWithoutPlace)
{
    answer(addressAnswer(R"({"country":"Norway"})"));
    GeocodeClient client(options());
    EXPECT_EQ(runTask(client.place(78.2232, 15.6267)), std::nullopt);
    EXPECT_EQ(runTask(client.place(78.2232, 15.6267)), std::nullopt);
    EXPECT_EQ(lookups(), 1);
    // An answer without a place is stored as null, which is why the second call sent nothing.
    EXPECT_EQ(cacheFile(), QJsonObject({{QStringLiteral("78.22,15.63"), QJsonValue::Null}}));
}

TEST_F(GeocodeClientTest, KeepsTheSpacingFromTheEndOfTheLastLookup)
{
    answer(addressAnswer(R"({"town":"Bend"})"));
    GeocodeClient client(options());

    // Spacing is measured from the end of one lookup to the start of the next.
    runTask(client.place(44.05, -121.31));
    EXPECT_TRUE(clock.pauses.empty()) << "the first lookup sends at once";

    clock.now += 300ms;
    runTask(client.place(45.05, -121.31));
    // The spacing is 1100 ms: 300 ms had already passed, so the client paused for the remaining
    // 800 ms.
    EXPECT_EQ(clock.pauses, std::vector<std::chrono::milliseconds>{800ms});

    // A failed lookup still counts as one.
    answer("", 503);
    // The clock has not moved since the second lookup ended, so this failing lookup is the one
    // that waits the full 1100 ms recorded below.
    runTask(client.place(46.05, -121.31));
    answer(addressAnswer(R"({"town":"Bend"})"));
    clock.now += 1100ms;
    // Now 1100 ms after the failed lookup, so no wait is needed and no pause is recorded.
    runTask(client.place(47.05, -121.31));
    EXPECT_EQ(clock.pauses, (std::vector<std::chrono::milliseconds>{800ms, 1100ms}));
    // All four requests reached the server, the 503 included.
    EXPECT_EQ(lookups(), 4);
}

TEST_F(GeocodeClientTest, RunsOverlappingLookupsOneAfterAnother)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(addressAnswer(R"({"city":"Graz"})"));
    // The server keeps a held request open without answering it until releaseAll.
    held.hold = true;
    server.on(QStringLiteral("GET"), reversePath, held);
    GeocodeClient client(options());

    // None of these tasks is awaited yet, but the first one still gets its request to the server,
    // as the wait on heldCount shows.
    auto first = client.place(47.07, 15.44);
    auto sameCell = client.place(47.071, 15.439);
    auto otherCell = client.place(48.21, 16.37);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // A condition that is never true simply keeps the event loop running for 150 ms, long enough
    // for any stray request to arrive.
    waitUntil([] { return false; }, 150ms); // lookups that must not come: no event to wait for
    EXPECT_EQ(lookups(), 1) << "nothing else is sent while a lookup is under way";

    // Scripted before the release, so the lookup for the other cell gets the Vienna answer.
    server.on(QStringLiteral("GET"), reversePath, ScriptedServer::Answer::json(addressAnswer(R"({"city":"Wien"})")));
    server.releaseAll();
    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("Graz"));
    EXPECT_EQ(runTask(std::move(sameCell)), QStringLiteral("Graz")) << "answered by the lookup before it";
    EXPECT_EQ(runTask(std::move(otherCell)), QStringLiteral("Wien"));
    EXPECT_EQ(lookups(), 2);
    // Only the Vienna lookup paused. The clock had not moved since the Graz lookup ended, so it
    // waited the full 1100 ms.
    EXPECT_EQ(clock.pauses, std::vector<std::chrono::milliseconds>{1100ms});
}

TEST_F(GeocodeClientTest, CancelledLookupsGiveNoPlaceAndAreNotRemembered)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(addressAnswer(R"({"city":"Graz"})"));
    held.hold = true;
    server.on(QStringLiteral("GET"), reversePath, held);
    GeocodeClient client(options());

    CancelToken inFlight;
    CancelToken waiting;
    auto sent = client.place(47.07, 15.44, inFlight);
    auto queued = client.place(48.21, 16.37, waiting);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));

    // Cancelling the queued lookup ends it while the first one is still held. The 2 s limit shows
    // it does not wait for the held request.
    waiting.cancel();
    EXPECT_EQ(runTask(std::move(queued), 2s), std::nullopt) << "leaves its place in line at once";
    inFlight.cancel();
    EXPECT_EQ(runTask(std::move(sent), 2s), std::nullopt);
    // Releases the request whose lookup was already cancelled, so nothing is left open on the
    // server.
    server.releaseAll();

    answer(addressAnswer(R"({"city":"Wien"})"));
    EXPECT_EQ(runTask(client.place(48.21, 16.37)), QStringLiteral("Wien")) << "the line moves on";
    // The cancelled Graz cell was not cached, so it is sent again and now receives the Vienna
    // answer. This makes three requests in all.
    EXPECT_EQ(runTask(client.place(47.07, 15.44)), QStringLiteral("Wien")) << "asked again";
    EXPECT_EQ(lookups(), 3);
}

TEST_F(GeocodeClientTest, FailuresAreNotRemembered)
{
    // Starts from a normal Lyon answer and changes one aspect of how it is delivered.
    const auto answerWith = [](auto change) {
        ScriptedServer::Answer a = ScriptedServer::Answer::json(addressAnswer(R"({"city":"Lyon"})"));
        change(a);
        return a;
    };
    const struct {
        const char* what;
        ScriptedServer::Answer answer;
    } cases[] = {
        {"server error", answerWith([](auto& a) { a.status = 500; })},
        {"too many requests", answerWith([](auto& a) { a.status = 429; })},
        // The half that arrives is a whole answer already; only the transport says it is cut off.
        {"connection dropped", answerWith([](auto& a) {
             // Padding the body to 2n+8 bytes means its first half, n+4 bytes, holds the whole
             // n-byte JSON object.
             a.body += QByteArray(a.body.size() + 8, ' ');
             a.dropMidBody = true;
         })},
        {"time-out", answerWith([](auto& a) { a.hold = true; })},
        {"not an answer of the service", ScriptedServer::Answer::json("<html>portal</html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so the absence of the file proves that this case wrote
        // nothing.
        QTemporaryDir folder;
        GeocodeClient::Options o = options();
        o.cacheFolder = folder.path();
        o.timeout = 300ms;
        GeocodeClient client(o);
        // Clears the log so that lookups() counts only this case's two requests.
        server.clearLog();
        server.on(QStringLiteral("GET"), reversePath, c.answer);
        EXPECT_EQ(runTask(client.place(45.76, 4.84)), std::nullopt);
        // Lets any held request finish so it cannot affect the next case.
        server.releaseAll();
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("geocache.json"))));

        answer(addressAnswer(R"({"city":"Lyon"})"));
        EXPECT_EQ(runTask(client.place(45.76, 4.84)), QStringLiteral("Lyon"));
        // One failed and one retried request: the failure was not remembered in memory either.
        EXPECT_EQ(lookups(), 2);
    }
}

// A busy server's thread may close the connection a moment after the half it sent, and then Qt now and then finishes
// the reply without an error: only its length, short of what it announced, tells that the answer was cut off.
TEST_F(GeocodeClientTest, AnAnswerShorterThanAnnouncedIsNotRemembered)
{
    ScriptedServer::Answer cut = ScriptedServer::Answer::json(addressAnswer(R"({"city":"Lyon"})"));
    // Padded as in the dropped-connection case, but closed 20 ms after the first half, a gap that
    // sometimes lets Qt finish the reply without an error.
    cut.body += QByteArray(cut.body.size() + 8, ' ');
    cut.dropMidBody = true;
    cut.dropAfter = 20ms;
    server.on(QStringLiteral("GET"), reversePath, cut);
    // Each lookup from a client of its own, on a connection of its own: Qt takes the cut answer only now and then.
    for (int attempt = 0; attempt < 60; ++attempt) {
        SCOPED_TRACE(attempt);
        QTemporaryDir folder;
        GeocodeClient::Options o = options();
        o.cacheFolder = folder.path();
        // The ASSERTs stop the test at the first attempt that returns a place or writes the cache.
        GeocodeClient client(o);
        ASSERT_EQ(runTask(client.place(45.76, 4.84)), std::nullopt);
        ASSERT_FALSE(QFile::exists(folder.filePath(QStringLiteral("geocache.json"))));
    }
}

TEST_F(GeocodeClientTest, ReadsTextsAndNullsFromTheCacheFile)
{
    // One cell holds a text and the other holds null, the two value kinds the client writes.
    writeCacheFile(R"({"47.61,-122.33":"Seattle, Washington","78.22,15.63":null})");
    GeocodeClient client(options());
    EXPECT_EQ(runTask(client.place(47.6062, -122.3321)), QStringLiteral("Seattle, Washington"));
    EXPECT_EQ(runTask(client.place(78.2232, 15.6267)), std::nullopt);
    // Both answers come from the file, with no request and no pause.
    EXPECT_EQ(lookups(), 0);
    EXPECT_TRUE(clock.pauses.empty());
}

TEST_F(GeocodeClientTest, IgnoresAndReplacesACacheFileOfAnotherShape)
{
    // Not JSON, truncated JSON, an array, an entry holding a number, an entry holding an object,
    // and an empty file. Each must make the whole file be ignored, including its usable "Old"
    // entry.
    const QByteArray contents[] = {
        "not json",
        R"({"47.61,-122.33":"Old",)",
        R"(["47.61,-122.33","Old"])",
        R"({"47.61,-122.33":"Old","0.00,0.00":5})",
        R"({"47.61,-122.33":"Old","0.00,0.00":{"city":"x"}})",
        "",
    };
    answer(addressAnswer(R"({"city":"Seattle"})"));
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        writeCacheFile(content);
        server.clearLog();
        GeocodeClient client(options());
        EXPECT_EQ(runTask(client.place(47.6062, -122.3321)), QStringLiteral("Seattle"));
        EXPECT_EQ(lookups(), 1);
        // The file is rewritten holding only the new entry, so the old contents are gone.
        EXPECT_EQ(cacheFile(), QJsonObject({{QStringLiteral("47.61,-122.33"), QStringLiteral("Seattle")}}));
    }
}

TEST_F(GeocodeClientTest, LookupsOutliveTheirClientWithoutTouchingIt)
{
    ScriptedServer::Answer held = ScriptedServer::Answer::json(addressAnswer(R"({"city":"Graz"})"));
    held.hold = true;
    server.on(QStringLiteral("GET"), reversePath, held);
    auto client = std::make_unique<GeocodeClient>(options());

    // One lookup waits for its answer, one for its turn; going away aborts the first inside the destructor.
    auto sent = client->place(47.07, 15.44);
    auto queued = client->place(48.21, 16.37);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Destroys the client while one lookup is held at the server and another waits its turn.
    client.reset();
    EXPECT_EQ(runTask(std::move(sent), 2s), std::nullopt);
    EXPECT_EQ(runTask(std::move(queued), 2s), std::nullopt);
    // Frees the held request only after both tasks have finished.
    server.releaseAll();
}
