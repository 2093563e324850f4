/*
 * Checks the clip store that loads the pool over HTTP, puts it in pool order, caches flight
 * tracks, and edits a flight's clips file by reading it, changing it and posting it back whole.
 * StoreScripted gives each method and path a canned answer, so the tests can produce failures,
 * delays and malformed bodies. StoreOnStandin runs against real library files, so it checks the
 * exact file that each edit writes. The static ordering and rounding helpers are checked on their
 * own against plainOrder, a reference sort built in this file. Each test starts a fresh store, and
 * a reload replaces the pool only when it succeeds and is the newest one.
 */
#include "clips/ClipsBrowserStore.h"
#include "StandinTestSupport.h"
#include "library/PoolDecoder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace StandinTest;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;
using Edit = APIClient::EditOutcome;

namespace {

// Compares bodies as JSON objects, so key order and whitespace make no difference. Text that does
// not parse gives an empty object.
QJsonObject parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Pool order by the plain comparison: date texts newest first (no date reads as ""), then start, stable.
QList<PoolClip> plainOrder(QList<PoolClip> clips)
{
    // Comparing texts in descending order puts "2024-05-02…" before "2024-05-01…". A missing date
    // becomes "", which sorts below any non-empty text, so undated clips come last. On equal dates
    // the smaller start comes first, and stable_sort keeps full ties in input order.
    std::stable_sort(clips.begin(), clips.end(), [](const PoolClip& a, const PoolClip& b) {
        if (const int order = QString::compare(a.date.value_or(QString()), b.date.value_or(QString())))
            return order > 0;
        return a.start < b.start;
    });
    return clips;
}

// Reduces a pool to identity texts, so a failed comparison prints a readable list.
QStringList identities(const QList<PoolClip>& clips)
{
    QStringList out;
    for (const PoolClip& c : clips)
        out.append(c.identity());
    return out;
}

// The store against a scripted server, for answers the stand-in never gives.
class StoreScripted : public ::testing::Test {
protected:
    // The store is built before any route is set, so each test sees it in its initial state.
    // loading() is already true before the first load.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        store = std::make_unique<ClipsBrowserStore>(APIClient::make(server.baseUrl(), std::nullopt));
    }

    ScriptedServer server;
    std::unique_ptr<ClipsBrowserStore> store;
};

// Traced order: "b" is the only 05-02 clip, so it comes first. The three 05-01 clips follow by
// start (5, 5, 12), and the two at 5 stay in server order. The undated "m" (start 0) and "n"
// (start 1) come last.
TEST_F(StoreScripted, LoadsInPoolOrderAndKeepsThePoolWhenAReloadFails)
{
    EXPECT_TRUE(store->loading());
    EXPECT_FALSE(store->loadFailed());
    EXPECT_TRUE(store->all().isEmpty());

    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[
        {"flightId":"n","in":1,"out":2,"label":""},
        {"flightId":"a","in":12,"out":14,"label":"","date":"2024-05-01T09:00:00"},
        {"flightId":"b","in":3,"out":4,"label":"","date":"2024-05-02T10:00:00"},
        {"flightId":"a","in":5,"out":6,"label":"","date":"2024-05-01T09:00:00"},
        {"flightId":"m","in":0,"out":2,"label":""},
        {"flightId":"a","clipId":"x","in":5,"out":7,"label":"","date":"2024-05-01T09:00:00"}]})"));
    runTask(store->load());
    EXPECT_FALSE(store->loading());
    EXPECT_FALSE(store->loadFailed());
    // Newest date first, then by start; clips equal in both, and those without a date, keep the server's order.
    EXPECT_EQ(identities(store->all()),
              (QStringList{u"b--3.0"_s, u"a--5.0"_s, u"a-x-5.0"_s, u"a--12.0"_s, u"m--0.0"_s, u"n--1.0"_s}));

    // One failure is a 500 status. The other is a body whose flightId is a number. Each sets
    // loadFailed and clears loading, but the six clips already loaded stay in the pool.
    for (const Answer& failure : {Answer::withStatus(500), Answer::json(R"({"clips":[{"flightId":1}]})")}) {
        server.on(u"GET"_s, u"/api/clips"_s, failure);
        runTask(store->load());
        EXPECT_TRUE(store->loadFailed());
        EXPECT_FALSE(store->loading());
        EXPECT_EQ(store->all().size(), 6);
    }
}

TEST_F(StoreScripted, TheNewestOfOverlappingLoadsWins)
{
    Answer slow = Answer::json(R"({"clips":[{"flightId":"old","in":1,"out":2,"label":""}]})");
    // The 400 ms delay keeps the first load in flight while the second one is started and
    // finished.
    slow.delay = std::chrono::milliseconds(400);
    server.on(u"GET"_s, u"/api/clips"_s, slow);
    QCoro::Task<void> first = store->load();
    // Waiting for the request ensures the first load was served the slow answer before the route
    // changes to 503.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    server.on(u"GET"_s, u"/api/clips"_s, Answer::withStatus(503));
    QCoro::Task<void> second = store->load();
    runTask(std::move(second));
    EXPECT_TRUE(store->loadFailed());
    // The first task finishes after the second. Its answer arrives late and must not replace the
    // state left by the newer failed load.
    runTask(std::move(first));
    // The older answer came last and is dropped.
    EXPECT_TRUE(store->all().isEmpty());
    EXPECT_TRUE(store->loadFailed());
    EXPECT_FALSE(store->loading());
}

// A pool large enough to be ordered on a worker: the same order as the direct sort, a reload answered while the
// first pool is still being ordered wins, and a store gone meanwhile is left alone.
TEST_F(StoreScripted, ALargePoolIsOrderedAsASmallOneAndTheNewestLoadStillWins)
{
    // Three consecutive records share one flight, f(i/3), and starts cycle through 0 to 4. Every
    // 11th record has no date. For example, i=3 gives flight f1, start 21%5=1 and date
    // 2024-02-06T09:00:00, while i=0 gets no date.
    QJsonArray clips;
    for (int i = 0; i < 12000; ++i) {
        QJsonObject clip{
            {"flightId"_L1, u"f%1"_s.arg(i / 3)}, {"in"_L1, double((i * 7) % 5)}, {"out"_L1, 9}, {"label"_L1, u""_s}};
        if (i % 11 != 0)
            clip.insert("date"_L1, u"2024-0%1-0%2T09:00:00"_s.arg(1 + (i / 3) % 9).arg(1 + (i / 3 * 5) % 9));
        clips.append(clip);
    }
    const QByteArray large = QJsonDocument(QJsonObject{{"clips"_L1, clips}}).toJson(QJsonDocument::Compact);
    // The expected list runs the same decoder and then the reference sort, so this test checks
    // only the ordering.
    const QList<PoolClip> expected = plainOrder(PoolDecoder::decode(large));
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(large));
    // Counts poolChanged, which must fire once for a whole load, not once per record.
    QSignalSpy changes(store.get(), &ClipsBrowserStore::poolChanged);
    runTask(store->load());
    EXPECT_EQ(store->all(), expected);
    EXPECT_EQ(changes.size(), 1);

    // The second answer comes while the first pool is on its way or being ordered: only the second one counts.
    QCoro::Task<void> first = store->load();
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[{"flightId":"new","in":1,"out":2,"label":""}]})"));
    runTask(store->load());
    runTask(std::move(first));
    EXPECT_EQ(identities(store->all()), QStringList{u"new--1.0"_s});
    EXPECT_FALSE(store->loading());

    // The requests so far are the load at the start, the first and second overlapping loads, and
    // this one, so a count of four means this request has reached the server.
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(large));
    QCoro::Task<void> orphaned = store->load();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 4; }));
    // Destroying the store while its load is pending and then finishing the task must not touch
    // the destroyed store. The test passes if nothing crashes.
    store.reset();
    runTask(std::move(orphaned));
}

TEST_F(StoreScripted, ATrackIsAskedForOncePerFlightEvenWhenItFails)
{
    Answer track = Answer::json(R"({"track":[{"t":0,"lat":1,"lon":2,"relAlt":3},{"t":1,"lat":1,"lon":2}]})");
    // The 200 ms delay keeps the first track request open while the same flight is asked for
    // again.
    track.delay = std::chrono::milliseconds(200);
    server.on(u"GET"_s, u"/flights/F1/flight.json"_s, track);
    QCoro::Task<QList<TrackSample>> first = store->loadTrack(u"F1"_s);
    // Asked again while the first request runs: nothing cached yet, and no second request.
    EXPECT_TRUE(runTask(store->loadTrack(u"F1"_s)).isEmpty());
    // Both samples count, including the second one, which has no relAlt.
    EXPECT_EQ(runTask(std::move(first)).size(), 2);
    EXPECT_EQ(store->cachedTrack(u"F1"_s).size(), 2);
    EXPECT_EQ(runTask(store->loadTrack(u"F1"_s)).size(), 2);
    EXPECT_EQ(server.requests(u"GET"_s, u"/flights/F1/flight.json"_s).size(), 1);

    // A failed track is neither cached nor asked for again: both calls return empty, and the
    // server sees one request.
    server.on(u"GET"_s, u"/flights/F2/flight.json"_s, Answer::withStatus(404));
    EXPECT_TRUE(runTask(store->loadTrack(u"F2"_s)).isEmpty());
    EXPECT_TRUE(store->cachedTrack(u"F2"_s).isEmpty());
    EXPECT_TRUE(runTask(store->loadTrack(u"F2"_s)).isEmpty());
    EXPECT_EQ(server.requests(u"GET"_s, u"/flights/F2/flight.json"_s).size(), 1);
    EXPECT_TRUE(store->cachedTrack(u"F3"_s).isEmpty());
}

TEST_F(StoreScripted, AnEditOfAClipWithoutIdentifierReachesOnlyItsOwnEntry)
{
    // Neither clip has a clipId, so edits must find the entry by flight and range.
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[
        {"flightId":"F1","in":1,"out":2,"label":"a","auto":true},
        {"flightId":"F1","in":5,"out":6,"label":"b","auto":true}]})"));
    server.on(u"GET"_s, u"/flights/F1/clips.json"_s, Answer::json(R"({"clips":[
        {"in":1,"out":2,"auto":true,"label":"a"},{"in":5,"out":6,"auto":true,"label":"b"}]})"));
    server.on(u"POST"_s, u"/api/clips/F1"_s, Answer::withStatus(200));
    runTask(store->load());
    ASSERT_EQ(store->all().size(), 2);

    // Tossing the second clip removes only the 5–6 entry from the posted clips and records its
    // range under "dismissed".
    EXPECT_EQ(runTask(store->toss(store->all().at(1))), Edit::accepted);
    const auto posts = server.requests(u"POST"_s, u"/api/clips/F1"_s);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(parsed(posts.first().body), parsed(R"({"clips":[{"in":1,"out":2,"auto":true,"label":"a"}],
                                                   "dismissed":[{"in":5,"out":6}]})"));
    EXPECT_EQ(identities(store->all()), QStringList{u"F1--1.0"_s});

    // A trim finds the entry by the range it had; no thumbnail name without an identifier.
    const PoolClip before = store->all().first();
    // The trim rewrites what the clips.json route still returns, which includes the 5–6 entry, not
    // the in-memory pool. The trimmed entry loses "auto", and the other entry is posted unchanged.
    const ClipsBrowserStore::TrimResult trimmed = runTask(store->trim(before, 1.25, 1.75));
    ASSERT_TRUE(trimmed.clip);
    EXPECT_EQ(parsed(server.requests(u"POST"_s, u"/api/clips/F1"_s).last().body),
              parsed(R"({"clips":[{"in":1.25,"out":1.75,"label":"a"},{"in":5,"out":6,"auto":true,"label":"b"}]})"));
    // With no clipId there is no new thumbnail name, so the trimmed clip keeps the thumbnail it
    // had.
    EXPECT_EQ(trimmed.clip->thumb, before.thumb);
}

TEST_F(StoreScripted, ARefusedOrFailedEditLeavesThePoolAsItWas)
{
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[
        {"flightId":"F1","clipId":"c1","in":1,"out":2,"label":"a","auto":true}]})"));
    server.on(u"POST"_s, u"/api/clips/F1"_s, Answer::withStatus(500));
    runTask(store->load());
    const QList<PoolClip> pool = store->all();
    QSignalSpy changes(store.get(), &ClipsBrowserStore::poolChanged);

    // "clips" is an object rather than an array here, so keep and trim refuse without posting.
    server.on(u"GET"_s, u"/flights/F1/clips.json"_s, Answer::json(R"({"clips":{"c1":{"in":1}}})"));
    EXPECT_EQ(runTask(store->keep(pool.first())), Edit::refused);
    EXPECT_EQ(runTask(store->trim(pool.first(), 0, 1)).outcome, Edit::refused);
    server.on(u"GET"_s, u"/flights/F1/clips.json"_s, Answer::json(R"({"clips":[],"dismissed":{}})"));
    EXPECT_EQ(runTask(store->toss(pool.first())), Edit::refused);
    EXPECT_TRUE(server.requests(u"POST"_s, u"/api/clips/F1"_s).isEmpty());

    // The server refuses the post.
    server.on(u"GET"_s, u"/flights/F1/clips.json"_s, Answer::json(R"({"clips":[]})"));
    EXPECT_EQ(runTask(store->keep(pool.first())), Edit::failed);
    EXPECT_EQ(runTask(store->toss(pool.first())), Edit::failed);
    const ClipsBrowserStore::TrimResult trim = runTask(store->trim(pool.first(), 0, 1));
    EXPECT_EQ(trim.outcome, Edit::failed);
    EXPECT_FALSE(trim.clip);
    // Neither refused nor failed edits change the pool or emit poolChanged.
    EXPECT_EQ(store->all(), pool);
    EXPECT_EQ(changes.size(), 0);

    // A failed edit shows the title alone. A refused one appends " — " and a reason.
    EXPECT_EQ(ClipsBrowserStore::failureToast(u"Keep failed"_s, Edit::failed), u"Keep failed"_s);
    EXPECT_TRUE(ClipsBrowserStore::failureToast(u"Keep failed"_s, Edit::refused).startsWith(u"Keep failed — "_s));
}

// Pool order against the plain comparison of date texts and starts, on pools whose dates are all in the
// server's form (sorted by number) and on pools with other dates among them (sorted as texts).
TEST(ClipsBrowserStoreOrder, SortsAsTheDateTextsAndStartsDo)
{
    const QList<std::optional<QString>> serverDates = {std::nullopt,
                                                       u""_s,
                                                       u"2024-05-01T09:00:00"_s,
                                                       u"2024-05-01T09:00:01"_s,
                                                       u"2023-12-31T23:59:59"_s,
                                                       u"0000-00-00T00:00:00"_s,
                                                       u"9999-12-31T23:59:59"_s,
                                                       u"2024-05-01T10:00:00"_s};
    const QList<std::optional<QString>> otherDates = {u"2024-05-01"_s, u"2024-05-01T09:00:00Z"_s, u"2024-05-01 09"_s,
                                                      u"２０２４-05-01T09:00:00"_s, u"a"_s};
    // The fixed seed makes the 60 rounds repeatable. Each pool has 0 to 39 clips, and starts are
    // 0, 2.5, 5 or 7.5, so ties are common.
    QRandomGenerator random(5);
    for (int round = 0; round < 60; ++round) {
        QList<PoolClip> clips;
        const int count = random.bounded(40);
        for (int i = 0; i < count; ++i) {
            PoolClip clip;
            clip.flightId = QString::number(i); // tells clips equal in date and start apart
            clip.start = random.bounded(4) * 2.5;
            // Only odd rounds mix in the other date forms, about one clip in six, so even rounds
            // contain server-form dates only.
            const bool other = round % 2 && random.bounded(6) == 0;
            clip.date =
                other ? otherDates[random.bounded(otherDates.size())] : serverDates[random.bounded(serverDates.size())];
            clips.append(clip);
        }
        const QList<PoolClip> expected = plainOrder(clips);
        // The buffer address is taken before sorting and compared afterwards.
        const PoolClip* const storage = clips.constData();
        ClipsBrowserStore::sortIntoPoolOrder(clips);
        EXPECT_EQ(clips, expected) << "round " << round;
        // Ordered where the records lie: a second list would add most of the pool's size to a load's peak.
        EXPECT_EQ(clips.constData(), storage) << "round " << round;
    }
}

// Pools as the server sends them, flight after flight, a flight's clips sharing one date text: the order moves a
// flight's clips together where it can, and is still the plain comparison's order.
TEST(ClipsBrowserStoreOrder, KeepsTheOrderWhereAFlightsClipsMoveTogether)
{
    struct Flight {
        std::optional<QString> date;
        QList<double> starts;
    };
    const QString may1 = u"2024-05-01T09:00:00"_s;
    const QString may2 = u"2024-05-02T09:00:00"_s;
    const QString may3 = u"2024-05-03T09:00:00"_s;
    const QString may1Again(may1.constData(), may1.size()); // the same date in a text of its own
    const struct {
        const char* name;
        QList<Flight> flights;
    } cases[] = {
        {"one flight in order", {{may1, {0, 1, 1, 5}}}},
        {"already in pool order", {{may3, {0, 3}}, {may2, {1, 2}}, {may1, {7}}, {std::nullopt, {0, 0}}}},
        {"the first and last flights move", {{may1, {0, 1}}, {may3, {4, 5, 6}}, {may2, {2}}, {may3, {0}}}},
        {"starts that go down", {{may2, {5, 1, 3, 3, 0}}, {may1, {2, 1}}}},
        {"every flight on one date", {{may1, {2, 8}}, {may1Again, {2, 3}}, {may1, {0, 9, 9}}, {may1Again, {-1}}}},
        {"equal starts on one date, a negative zero among them, keep the server's order",
         {{may2, {1}}, {may1, {0, 2}}, {may1Again, {-0.0, 2}}, {may1, {0.0, 0.0}}, {std::nullopt, {-0.0, 0}}}},
        {"undated and empty dates among dated",
         {{std::nullopt, {4, 6}}, {may2, {1}}, {u""_s, {0, 5}}, {std::nullopt, {2}}, {may1, {3}}}},
        {"a date in another form", {{may1, {1, 2}}, {u"2024-05-01"_s, {0, 3}}, {may2, {0}}, {std::nullopt, {1}}}},
    };
    for (const auto& c : cases) {
        QList<PoolClip> clips;
        // Flight index and position within the flight give every clip a distinct identity, so an
        // order mismatch is visible in the identity list.
        for (qsizetype f = 0; f < c.flights.size(); ++f) {
            for (qsizetype i = 0; i < c.flights[f].starts.size(); ++i) {
                PoolClip clip;
                clip.flightId = u"f%1"_s.arg(f);
                clip.clipId = QString::number(i);
                clip.start = c.flights[f].starts[i];
                clip.date = c.flights[f].date;
                clips.append(clip);
            }
        }
        const QList<PoolClip> expected = plainOrder(clips);
        ClipsBrowserStore::sortIntoPoolOrder(clips);
        // Comparing identities first gives a readable failure before the full record comparison.
        EXPECT_EQ(identities(clips), identities(expected)) << c.name;
        EXPECT_EQ(clips, expected) << c.name;
    }
}

// The cases round half away from zero (0.125 to 0.13, −0.125 to −0.13). The thumbnail number
// matches tenths of the rounded value: 12.345 becomes 12.35, ten times that is 123.5, named 124.
// 9.999 becomes 10 and is named 100.
TEST(ClipsBrowserStoreRounding, TrimsRoundToHundredthsAndNameTheirThumbnailInTenths)
{
    const struct {
        double in;
        double rounded;
        const char* thumb;
    } cases[] = {
        {3.14159, 3.14, "flights/F/clipthumb_c_31.jpg"}, {0.125, 0.13, "flights/F/clipthumb_c_1.jpg"},
        {12.34, 12.34, "flights/F/clipthumb_c_123.jpg"}, {12.345, 12.35, "flights/F/clipthumb_c_124.jpg"},
        {-0.125, -0.13, "flights/F/clipthumb_c_-1.jpg"}, {9.999, 10, "flights/F/clipthumb_c_100.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // EXPECT_DOUBLE_EQ allows a few ulps, so 3.14 need not be bit-exact.
        EXPECT_DOUBLE_EQ(ClipsBrowserStore::roundToHundredths(c.in), c.rounded);
        EXPECT_EQ(ClipsBrowserStore::trimmedThumbPath(u"F"_s, u"c"_s, c.in), QString::fromUtf8(c.thumb));
    }
}

// The store against the stand-in library: the exact files the edits write.
class StoreOnStandin : public StandinFixture {
protected:
    // Adds the flight first, so the clips file is written into an existing flight folder.
    // withProxy is passed through to addFlight.
    void addClips(const QString& flightId, const QByteArray& clipsFile, bool withProxy = false)
    {
        addFlight(flightId, u"Bled, Slovenia"_s, withProxy);
        ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flightId + u"/clips.json"_s, clipsFile));
    }

    QJsonObject clipsFile(const QString& flightId) const
    {
        return LibraryFolder::readObject(root() + u"/flights/"_s + flightId + u"/clips.json"_s);
    }

    // Returns an empty object when the flight has never been posted, so comparisons fail instead
    // of crashing.
    QJsonObject lastPost(const QString& flightId) const
    {
        const auto posts = server->requests(u"POST"_s, u"/api/clips/"_s + flightId);
        return posts.isEmpty() ? QJsonObject() : parsed(posts.last().body);
    }

    // Returns nullptr when no clip in the pool has that clipId.
    const PoolClip* find(const ClipsBrowserStore& store, const QString& clipId) const
    {
        for (const PoolClip& c : store.all())
            if (c.clipId == clipId)
                return &c;
        return nullptr;
    }
};

TEST_F(StoreOnStandin, KeepTossAndTrimPostTheWholeFileChangedOnlyWhereTheyMust)
{
    addClips(u"F1"_s, R"({"flightId":"F1","note":"kept as it is","clips":[
        {"id":"s1","in":12.5,"out":18,"label":"Orbit","auto":true,"why":"orbit"},
        {"id":"s2","in":30,"out":36,"label":"Reveal","auto":true},
        {"id":"m1","in":40,"out":44,"label":"Mine"}]})",
             true);
    ClipsBrowserStore store(client());
    runTask(store.load());
    ASSERT_EQ(store.all().size(), 3);

    // Keep removes only "auto" from s2. "note", "why" and the other entries are posted as they
    // were.
    ASSERT_EQ(runTask(store.keep(*find(store, u"s2"_s))), Edit::accepted);
    EXPECT_EQ(lastPost(u"F1"_s), parsed(R"({"flightId":"F1","note":"kept as it is","clips":[
        {"id":"s1","in":12.5,"out":18,"label":"Orbit","auto":true,"why":"orbit"},
        {"id":"s2","in":30,"out":36,"label":"Reveal"},
        {"id":"m1","in":40,"out":44,"label":"Mine"}]})"));
    EXPECT_EQ(find(store, u"s2"_s)->isAuto, std::optional<bool>(false));

    // A toss creates "dismissed" when the file had none.
    ASSERT_EQ(runTask(store.toss(*find(store, u"s1"_s))), Edit::accepted);
    EXPECT_EQ(lastPost(u"F1"_s), parsed(R"({"flightId":"F1","note":"kept as it is","clips":[
        {"id":"s2","in":30,"out":36,"label":"Reveal"},
        {"id":"m1","in":40,"out":44,"label":"Mine"}],"dismissed":[{"in":12.5,"out":18}]})"));
    EXPECT_EQ(find(store, u"s1"_s), nullptr);
    EXPECT_EQ(store.all().size(), 2);

    // 3.14159 rounds to 3.14 and 9.999 rounds to 10, and the thumbnail name uses 31, tenths of the
    // new start.
    const ClipsBrowserStore::TrimResult trimmed = runTask(store.trim(*find(store, u"m1"_s), 3.14159, 9.999));
    ASSERT_EQ(trimmed.outcome, Edit::accepted);
    ASSERT_TRUE(trimmed.clip);
    EXPECT_EQ(lastPost(u"F1"_s)["clips"_L1].toArray().at(1).toObject(),
              parsed(R"({"id":"m1","in":3.14,"out":10,"label":"Mine"})"));
    EXPECT_EQ(trimmed.clip->start, 3.14);
    EXPECT_EQ(trimmed.clip->end, 10);
    EXPECT_EQ(trimmed.clip->isAuto, std::optional<bool>(false));
    EXPECT_EQ(trimmed.clip->thumb, std::optional<QString>(u"flights/F1/clipthumb_m1_31.jpg"_s));
    EXPECT_EQ(*find(store, u"m1"_s), *trimmed.clip);
    // The server made that picture from the proxy, and lists it with the clip from now on.
    EXPECT_EQ(raw(*client(), "GET", *trimmed.clip->thumb).status, 200);
    // After a reload, the listed thumbnail matches the one the trim returned, and the file still
    // holds one dismissed range.
    runTask(store.load());
    EXPECT_EQ(find(store, u"m1"_s)->thumb, trimmed.clip->thumb);
    EXPECT_EQ(clipsFile(u"F1"_s)["dismissed"_L1].toArray().size(), 1);
}

TEST_F(StoreOnStandin, EditsOfAFileWithoutClipsAndOfAClipThatWentAway)
{
    addClips(u"F2"_s, R"({"flightId":"F2","clips":[{"id":"a","in":1,"out":3,"label":"A","auto":true}]})");
    ClipsBrowserStore store(client());
    runTask(store.load());
    ASSERT_EQ(store.all().size(), 1);
    const PoolClip clip = store.all().first();

    // The file lost its list meanwhile: the toss still remembers the range and posts "clips": [].
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/F2/clips.json"_s, R"({"flightId":"F2"})"));
    ASSERT_EQ(runTask(store.toss(clip)), Edit::accepted);
    EXPECT_EQ(lastPost(u"F2"_s), parsed(R"({"flightId":"F2","clips":[],"dismissed":[{"in":1,"out":3}]})"));
    EXPECT_TRUE(store.all().isEmpty());

    // A keep and a trim of a clip no longer in the pool still edit the file but change nothing in memory.
    EXPECT_EQ(runTask(store.keep(clip)), Edit::accepted);
    const ClipsBrowserStore::TrimResult trimmed = runTask(store.trim(clip, 1, 2));
    EXPECT_EQ(trimmed.outcome, Edit::accepted);
    EXPECT_FALSE(trimmed.clip);
    EXPECT_TRUE(store.all().isEmpty());
}

} // namespace
