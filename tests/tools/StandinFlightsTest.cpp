/*
 * Drives the server through a fixture client and raw HTTP to check the flight library: staged
 * uploads that show up only after a commit, quota refusal and discard, clip, hidden and sample
 * state, bytes-used figures, range reads, paths and links that leave the library, name lengths,
 * uploads racing a commit, and the index answering while a commit is stuck on the disk. Each test
 * starts from the fixture's server and folder; tests that change m_options call restart() so the
 * server picks them up. stagingEntries and put are the shared helpers, and most checks compare
 * answers with what the test itself wrote under root().
 */
#include "StandinTestSupport.h"

#include <QImage>
#include <QJsonArray>
#include <fcntl.h>
#include <sys/stat.h>

using namespace StandinTest;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

// Names in the library's staging folder, without "." and "..". A missing folder gives an empty
// list, so after a commit or discard "empty" means no staged flight is left.
QStringList stagingEntries(const QString& root)
{
    return QDir(root + u"/staging"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Fixture whose put() stages files the same way the uploader does.
class StandinFlightsTest : public StandinFixture {
protected:
    // PUTs each file of a work folder the way the uploader does.
    void put(const APIClient& c, const QString& id, const QMap<QString, QByteArray>& files)
    {
        // A QMap walks its keys in sorted order, so files are sent in name order rather than in
        // the order they were written.
        for (auto it = files.begin(); it != files.end(); ++it) {
            // One PUT per file, as an octet-stream body, to the flight's staging path.
            const Raw answer = raw(c, "PUT", u"api/flights/%1/files/%2"_s.arg(id, it.key()), it.value(),
                                   {{"Content-Type", "application/octet-stream"}});
            // An ASSERT inside a void helper returns only from put(); the calling test goes on
            // after the failure is recorded.
            ASSERT_EQ(answer.status, 200) << it.key().toStdString();
        }
    }
};

TEST_F(StandinFlightsTest, UploadedFlightAppearsInTheLibraryAfterItsCommit)
{
    const auto c = client();
    TestSupport::VideoSpec spec;
    spec.duration = 3;
    // Reads back the generated 3-second video so its bytes can be compared with what the server
    // serves later. If the open fails, the bytes are empty.
    const QByteArray proxy = [&] {
        QFile file(TestSupport::makeVideo(scratch(), u"proxy.mp4"_s, spec));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    put(*c, flightId,
        {{u"flight.json"_s, flightRecord(u"Oia, Greece"_s, 36.46, 25.37)},
         {u"thumb.jpg"_s, "jpeg"},
         {u"proxy.mp4"_s, proxy}});
    // Staged files are not part of the library until the flight is committed.
    EXPECT_TRUE(runTask(c->fetchManifest()).flights.isEmpty()) << "nothing shows before the commit";

    const Raw commit = raw(*c, "POST", u"api/flights/%1/commit"_s.arg(flightId));
    ASSERT_EQ(commit.status, 200);
    // A successful commit reports its analysis as a string.
    EXPECT_TRUE(commit.json().value("analysis"_L1).isString());

    const Manifest manifest = runTask(c->fetchManifest());
    ASSERT_EQ(manifest.flights.size(), 1);
    const Flight& f = manifest.flights.first();
    EXPECT_EQ(f.id, flightId);
    // The expected date and time match the first two fields of the flight id, 20240601 and 101500.
    EXPECT_EQ(f.date, u"2024-06-01T10:15:00"_s);
    EXPECT_EQ(f.place, u"Oia, Greece"_s);
    EXPECT_EQ(f.model, u"DJI Mini 4 Pro"_s);
    ASSERT_TRUE(f.centroid);
    EXPECT_NEAR(f.centroid->lat, 36.46, 0.01);
    // The expected 20 seconds differs from the 3-second proxy, so the duration checked here does
    // not come from the video file.
    EXPECT_EQ(f.duration, 20.0);
    EXPECT_FALSE(f.p480);

    const Raw listing = raw(*c, "GET", u"api/flights"_s);
    EXPECT_EQ(listing.json().value("ids"_L1).toArray(), QJsonArray{flightId});
    // "used" must equal a fresh walk of the flights folder. It is larger than the proxy alone
    // because the record and thumbnail count too.
    EXPECT_EQ(listing.json().value("used"_L1).toInteger(), LibraryFolder::sizeOf(root() + u"/flights"_s));
    EXPECT_GT(listing.json().value("used"_L1).toInteger(), proxy.size());

    EXPECT_EQ(runTask(c->fetchTrack(flightId)).size(), 101);
    EXPECT_FALSE(runTask(c->fetchMoments(flightId)).isEmpty()) << "the commit's analysis finds moments";
    const QList<Clip> suggested = runTask(c->fetchClips(flightId));
    ASSERT_FALSE(suggested.isEmpty());
    EXPECT_TRUE(suggested.first().isAuto.value_or(false));
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/proxy.mp4"_s.arg(flightId)).body, proxy);
    // A commit leaves nothing behind in staging.
    EXPECT_TRUE(stagingEntries(root()).isEmpty());
}

TEST_F(StandinFlightsTest, CommitOverTheQuotaIsRefusedAndTheDiscardLeavesNothing)
{
    // The quota is in bytes. A 900-byte proxy plus the record goes past 1000, so the commit below
    // is refused with 413.
    m_options.quota = 1000;
    restart();
    const auto c = client();
    put(*c, flightId,
        {{u"flight.json"_s, flightRecord(u"Bled"_s, 46.36, 14.09)}, {u"proxy.mp4"_s, QByteArray(900, 'x')}});

    const Raw refused = raw(*c, "POST", u"api/flights/%1/commit"_s.arg(flightId));
    EXPECT_EQ(refused.status, 413);
    EXPECT_TRUE(refused.json().value("detail"_L1).isString());
    EXPECT_TRUE(runTask(c->fetchManifest()).flights.isEmpty());
    // A refused commit keeps its staged copy until the client discards it.
    EXPECT_EQ(stagingEntries(root()), QStringList{flightId}) << "the staging copy waits for the discard";

    EXPECT_EQ(raw(*c, "DELETE", u"api/flights/%1/staging"_s.arg(flightId)).status, 200);
    EXPECT_TRUE(stagingEntries(root()).isEmpty());
    // Once discarded, the same commit has nothing to act on and gets 400 instead of 413.
    EXPECT_EQ(raw(*c, "POST", u"api/flights/%1/commit"_s.arg(flightId)).status, 400) << "nothing left to commit";
    const Raw listing = raw(*c, "GET", u"api/flights"_s);
    EXPECT_TRUE(listing.json().value("ids"_L1).toArray().isEmpty());
    EXPECT_EQ(listing.json().value("quota"_L1).toInteger(), 1000);
}

TEST_F(StandinFlightsTest, FlightRequestsReturnWhatWasWritten)
{
    addFlight(flightId);
    addFlight(u"20240501_090000_0002"_s, u"Reine, Norway"_s);
    const auto c = client();

    // Clips: the player's save keeps the "dismissed" list that the clip edits maintain.
    const QList<Clip> clips{{u"c1"_s, 1.5, 4, u"Dive"_s, {}, {}}, {u"c2"_s, 10, 12.25, u""_s, true, u"peak"_s}};
    runTask(c->saveClips(flightId, clips));
    EXPECT_EQ(runTask(c->fetchClips(flightId)), clips);
    // Edits clips.json directly through the raw API, adding a "dismissed" list and an extra field
    // that the typed client does not model.
    QJsonObject file = raw(*c, "GET", u"flights/%1/clips.json"_s.arg(flightId)).json();
    file.insert("dismissed"_L1, QJsonArray{QJsonObject{{"in"_L1, 3}, {"out"_L1, 5}}});
    file.insert("note"_L1, u"kept as it is"_s);
    ASSERT_EQ(raw(*c, "POST", u"api/clips/"_s + flightId, QJsonDocument(file).toJson(),
                  {{"Content-Type", "application/json"}})
                  .status,
              200);
    // A typed save of fewer clips must keep both fields added above, which the checks below
    // confirm.
    runTask(c->saveClips(flightId, {clips.first()}));
    const QJsonObject stored = raw(*c, "GET", u"flights/%1/clips.json"_s.arg(flightId)).json();
    EXPECT_EQ(stored.value("dismissed"_L1), file.value("dismissed"_L1));
    EXPECT_EQ(stored.value("note"_L1), file.value("note"_L1));
    EXPECT_EQ(runTask(c->fetchClips(flightId)), QList<Clip>{clips.first()});
    // One clip is left for this flight after the second save.
    EXPECT_EQ(runTask(c->fetchClipRefs()), (QHash<QString, int>{{flightId, 1}}));
    // The second flight has no clips file; the client turns the 404 into an empty list.
    EXPECT_TRUE(runTask(c->fetchClips(u"20240501_090000_0002"_s)).isEmpty()) << "no clips file: 404, an empty list";

    const QList<PoolClip> pool = runTask(c->fetchPool());
    ASSERT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.first().flightId, flightId);
    // The place matches the first flight's, which addFlight was given no place for.
    EXPECT_EQ(pool.first().place, u"Bled, Slovenia"_s);
    EXPECT_EQ(pool.first().date, u"2024-06-01T10:15:00"_s);

    runTask(c->setHidden(flightId, true));
    EXPECT_EQ(runTask(c->fetchHidden()), QSet<QString>{flightId});
    runTask(c->setHidden(flightId, false));
    EXPECT_TRUE(runTask(c->fetchHidden()).isEmpty());
    // The flight is hidden again so the delete below can be shown to clear it from the hidden set.
    runTask(c->setHidden(flightId, true));

    runTask(c->deleteFlight(flightId));
    const Manifest left = runTask(c->fetchManifest());
    ASSERT_EQ(left.flights.size(), 1);
    EXPECT_EQ(left.flights.first().id, u"20240501_090000_0002"_s);
    EXPECT_TRUE(runTask(c->fetchHidden()).isEmpty()) << "a deleted flight is no longer hidden";
    // After the delete, deleting, reading the track and saving clips for that id all get 404.
    EXPECT_EQ(apiFailure(c->deleteFlight(flightId)), 404);
    EXPECT_EQ(apiFailure(c->fetchTrack(flightId)), 404);
    EXPECT_EQ(apiFailure(c->saveClips(flightId, clips)), 404);
}

TEST_F(StandinFlightsTest, TheStillOfAClipsStartIsMadeWhenAskedFor)
{
    addFlight(flightId, u"Bled, Slovenia"_s, true);
    const auto c = client();
    runTask(c->saveClips(flightId, {{u"c1"_s, 2.54, 6, u"Dive"_s, {}, {}}}));
    // The still's name carries the clip's start in tenths of a second, whole: a start of 2.54 s
    // gives 25.
    const Raw still = raw(*c, "GET", u"flights/%1/clipthumb_c1_25.jpg"_s.arg(flightId));
    EXPECT_EQ(still.status, 200);
    EXPECT_FALSE(QImage::fromData(still.body).isNull());
    // Only the start the clip file holds names a still.
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/clipthumb_c1_30.jpg"_s.arg(flightId)).status, 404);
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/clipthumb_c2_25.jpg"_s.arg(flightId)).status, 404);
}

// The bytes the flights take are counted once and then kept, a flight counted again when the server writes to it or
// its folder changes: asking for them (the account page, the library's figures) walks no folder.
TEST_F(StandinFlightsTest, BytesUsedAreKeptAndFollowTheServersWrites)
{
    addFlight(flightId, u"Bled, Slovenia"_s, true);
    const QString second = u"20240501_090000_0002"_s;
    addFlight(second);
    const auto c = client();
    const QString flights = root() + u"/flights"_s;
    const auto used = [&] { return raw(*c, "GET", u"api/flights"_s).json().value("used"_L1).toInteger(); };
    // Baseline taken by walking the folder. Later checks compare the server's kept figure with
    // fresh walks.
    const qint64 counted = LibraryFolder::sizeOf(flights);
    EXPECT_EQ(used(), counted);

    // Changes behind the server's back that leave the flight's folder as it was are counted all the same, soon: a
    // file that grows where it is, a file put into a subfolder, and that file grown and cut where it is.
    const auto countedSoon = [&] {
        // Changes made outside the server are picked up without a request from the test, so this
        // polls for up to five seconds until the figures agree.
        return TestSupport::waitUntil([&] { return used() == LibraryFolder::sizeOf(flights); },
                                      std::chrono::seconds(5));
    };
    {
        QFile proxy(flights + u'/' + flightId + u"/proxy.mp4"_s);
        ASSERT_TRUE(proxy.open(QIODevice::Append));
        ASSERT_EQ(proxy.write(QByteArray(100'000, 'x')), 100'000);
    }
    EXPECT_TRUE(countedSoon()) << used() << " counted, " << LibraryFolder::sizeOf(flights) << " there";
    ASSERT_TRUE(QDir().mkpath(flights + u'/' + flightId + u"/clips"_s));
    EXPECT_TRUE(countedSoon());
    ASSERT_TRUE(
        LibraryFolder::writeFile(flights + u'/' + flightId + u"/clips/outside.jpg"_s, QByteArray(400'000, 'j')));
    EXPECT_TRUE(countedSoon()) << used() << " counted, " << LibraryFolder::sizeOf(flights) << " there";
    // Worked figure: 100,000 appended to the proxy plus the 400,000-byte still gives counted +
    // 500,000.
    EXPECT_EQ(used(), counted + 500'000);
    // The same file first grows to 1,099,000 bytes and then shrinks to 100,000 in place. Both its
    // size changes must be followed.
    for (const qint64 size : {1'099'000, 100'000}) {
        SCOPED_TRACE(size);
        QFile still(flights + u'/' + flightId + u"/clips/outside.jpg"_s);
        ASSERT_TRUE(still.open(QIODevice::ReadWrite));
        ASSERT_TRUE(still.resize(size));
        still.close();
        EXPECT_TRUE(countedSoon()) << used() << " counted, " << LibraryFolder::sizeOf(flights) << " there";
    }

    runTask(c->saveClips(flightId, {{u"c1"_s, 2, 6, u"Dive"_s, {}, {}}}));
    // Writes made by the server show up at once, with no waiting.
    EXPECT_EQ(used(), LibraryFolder::sizeOf(flights));
    ASSERT_EQ(raw(*c, "GET", u"flights/%1/clipthumb_c1_20.jpg"_s.arg(flightId)).status, 200);
    EXPECT_EQ(used(), LibraryFolder::sizeOf(flights)) << "the clip's still";
    runTask(c->deleteFlight(second));
    EXPECT_EQ(used(), LibraryFolder::sizeOf(flights));
    // A whole new flight folder written from outside is checked with no waiting either.
    addFlight(u"20240801_120000_0003"_s); // put into the folder from outside
    EXPECT_EQ(used(), LibraryFolder::sizeOf(flights));
    EXPECT_GT(used(), counted);
}

TEST_F(StandinFlightsTest, SampleFlightsGoAndComeBack)
{
    addFlight(flightId);
    addFlight(u"20240501_090000_0002"_s);
    // Marks one flight as a sample in the library state. The restart makes the server read that
    // state.
    LibraryFolder(root()).setState(u"samples"_s, QJsonArray{flightId});
    restart();
    const auto c = client();

    SamplesStatus samples = runTask(c->fetchSamples());
    EXPECT_EQ(samples.count, 1);
    // The sample bytes are exactly the size of that one flight's folder.
    EXPECT_EQ(samples.bytes, LibraryFolder::sizeOf(root() + u"/flights/"_s + flightId));
    EXPECT_EQ(samples.restorable, 0);

    runTask(c->removeSamples());
    samples = runTask(c->fetchSamples());
    EXPECT_EQ(samples.count, 0);
    EXPECT_EQ(samples.restorable, 1);
    EXPECT_EQ(runTask(c->fetchManifest()).flights.size(), 1);
    // A removed sample's files are gone, yet it counts as restorable and the other flight stays
    // listed.
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/flight.json"_s.arg(flightId)).status, 404);

    runTask(c->restoreSamples());
    samples = runTask(c->fetchSamples());
    EXPECT_EQ(samples.count, 1);
    EXPECT_EQ(samples.restorable, 0);
    EXPECT_EQ(runTask(c->fetchManifest()).flights.size(), 2);
}

TEST_F(StandinFlightsTest, VideosAnswerRangeRequests)
{
    addFlight(flightId, u"Bled"_s, true);
    const auto c = client();
    QFile file(root() + u"/flights/%1/proxy.mp4"_s.arg(flightId));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();

    // Range ends are inclusive: bytes=100-199 is 100 bytes starting at offset 100, and
    // Content-Range gives the file's full size after the slash.
    const Raw part = raw(*c, "GET", u"flights/%1/proxy.mp4"_s.arg(flightId), {}, {{"Range", "bytes=100-199"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, whole.mid(100, 100));
    EXPECT_EQ(part.headers.value("content-range"), "bytes 100-199/" + QByteArray::number(whole.size()));

    // A suffix range, bytes=-50, asks for the last 50 bytes.
    const Raw tail = raw(*c, "GET", u"flights/%1/proxy.mp4"_s.arg(flightId), {}, {{"Range", "bytes=-50"}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, whole.right(50));

    const Raw all = raw(*c, "GET", u"flights/%1/proxy.mp4"_s.arg(flightId));
    EXPECT_EQ(all.status, 200);
    EXPECT_EQ(all.body, whole);
    EXPECT_EQ(all.headers.value("accept-ranges"), "bytes");
}

TEST_F(StandinFlightsTest, PathsThatLeaveTheLibraryFindNothing)
{
    addFlight(flightId);
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/state.json"_s, R"({"hidden":[]})"));
    const auto c = client();
    // Encoded dots and slashes must not walk out of the flights or music folders once decoded.
    for (const char* path : {"flights/%2E%2E/state.json", "flights/..%2Fstate.json/x", "music/..%2F..%2Fstate.json"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(raw(*c, "GET", QString::fromLatin1(path)).status, 404);
    }
    // An encoded "../" in a staged file name is refused with 404, and nothing is written next to
    // the staging folder.
    EXPECT_EQ(raw(*c, "PUT", u"api/flights/x/files/..%2Fescape"_s, "data").status, 404);
    EXPECT_FALSE(QFile::exists(root() + u"/staging/escape"_s));

    // Links inside the library that lead out of it are followed by no read.
    const QString outside = scratch() + u"/outside"_s;
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(LibraryFolder::writeFile(outside + u"/secret.mp4"_s, "secret"));
    ASSERT_TRUE(LibraryFolder::writeFile(outside + u"/flight.json"_s, flightRecord(u"Elsewhere"_s, 1, 2)));
    const QString flight = root() + u"/flights/"_s + flightId;
    ASSERT_TRUE(QDir().mkpath(flight + u"/clips"_s));
    const QString secret = outside + u"/secret.mp4"_s;
    for (const QString& link : {flight + u"/linked.mp4"_s, flight + u"/clips/linked.jpg"_s,
                                root() + u"/music/linked.m4a"_s, root() + u"/renders/linked.mp4"_s})
        ASSERT_TRUE(QFile::link(secret, link)) << link.toStdString();
    // A flight folder that is itself a link to a folder outside the library.
    ASSERT_TRUE(QFile::link(outside, root() + u"/flights/20240601_120000_0009"_s));
    for (const char* path :
         {"flights/%1/linked.mp4", "flights/%1/clips/linked.jpg", "flights/20240601_120000_0009/secret.mp4",
          "flights/20240601_120000_0009/flight.json", "music/linked.m4a", "renders/linked.mp4"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(raw(*c, "GET", QString::fromLatin1(path).arg(flightId)).status, 404);
    }
    // A link that stays inside is the library's own.
    ASSERT_TRUE(QFile::link(flight + u"/flight.json"_s, flight + u"/record.json"_s));
    EXPECT_EQ(raw(*c, "GET", u"flights/%1/record.json"_s.arg(flightId)).status, 200);
}

// A name the disk takes is kept whole, however long; a longer one is refused with the reason before anything is
// stored.
TEST_F(StandinFlightsTest, NamesAsLongAsTheDiskTakesAreKept)
{
    const auto c = client();
    for (const int length : {231, 255}) {
        // The total length is `length`: length - 5 characters plus ".json". So 231 and 255
        // characters are both kept.
        const QString name = QString(length - 5, u'n') + u".json"_s;
        SCOPED_TRACE(length);
        put(*c, flightId, {{name, "{}"}});
        EXPECT_TRUE(QFileInfo::exists(root() + u"/staging/"_s + flightId + u'/' + name));
    }
    // A 256-character id is one byte past the limit that the refused names hit.
    const QString longId = QString(256, u'f');
    for (const QString& path : {u"api/flights/%1/files/%2"_s.arg(flightId, QString(256, u'n')),
                                u"api/flights/%1/files/%2"_s.arg(flightId, QString(129, QChar(0x00e9))), // 258 bytes
                                u"api/flights/%1/files/flight.json"_s.arg(longId)}) {
        const Raw answer = raw(*c, "PUT", path, "{}", {{"Content-Type", "application/octet-stream"}});
        EXPECT_EQ(answer.status, 400);
        // Each refusal states the 255-byte limit as its reason.
        EXPECT_TRUE(answer.json().value("detail"_L1).toString().contains(u"255 bytes"_s)) << answer.body.toStdString();
    }
    for (const QString& path : {u"api/projects/"_s + QString(300, u'p'), u"flights/%1/x"_s.arg(longId)})
        EXPECT_EQ(raw(*c, "GET", path).status, 400);
    // The refused PUTs staged nothing: only the flight from the accepted names is in staging.
    EXPECT_EQ(stagingEntries(root()), QStringList{flightId});
}

// An upload still arriving when its flight is committed never lands in the committed flight: it is refused with
// 409 and leaves no bytes behind. A new flight is committed only with its record, and a folder without one is no
// flight.
TEST_F(StandinFlightsTest, UploadRacingACommitLeavesTheCommittedFlightAlone)
{
    const auto c = client();
    const QByteArray record = flightRecord(u"Bled"_s, 46.36, 14.09);
    put(*c, flightId, {{u"flight.json"_s, record}});
    ASSERT_EQ(raw(*c, "POST", u"api/flights/%1/commit"_s.arg(flightId)).status, 200);
    // Files in the incoming folder, hidden ones included. A file appears there once the server has
    // started storing a body.
    const auto incoming = [&] { return QDir(root() + u"/incoming"_s).entryList(QDir::Files | QDir::Hidden); };
    // Sends the head and half the body, then waits until the server is holding part of the upload,
    // so the commit that follows really does race it.
    const auto slowPut = [&](Socket& socket, const QString& id, const char* name, qint64 size) {
        socket.send("PUT /api/flights/" + id.toUtf8() + "/files/" + name +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                    QByteArray::number(size) + "\r\n\r\n" + QByteArray(size / 2, 'x'));
        return TestSupport::waitUntil([&] { return !incoming().isEmpty(); });
    };

    // A new version of the flight: one file staged, another still arriving at the commit.
    put(*c, flightId, {{u"thumb.jpg"_s, "jpeg"}});
    {
        Socket upload(server->port());
        ASSERT_TRUE(slowPut(upload, flightId, "proxy.mp4", 200'000));
        ASSERT_EQ(raw(*c, "POST", u"api/flights/%1/commit"_s.arg(flightId)).status, 200);
        // The second half of the 200,000-byte body arrives after the commit, so it must be refused
        // with 409.
        upload.send(QByteArray(100'000, 'x'));
        EXPECT_TRUE(upload.answer().startsWith("HTTP/1.1 409"));
    }
    const QString flight = root() + u"/flights/"_s + flightId;
    EXPECT_TRUE(QFileInfo::exists(flight + u"/thumb.jpg"_s));
    EXPECT_FALSE(QFileInfo::exists(flight + u"/proxy.mp4"_s));
    // No hidden leftovers from the refused upload end up in the committed flight.
    EXPECT_EQ(QDir(flight).entryList({u".*"_s}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(incoming().isEmpty());
    EXPECT_TRUE(stagingEntries(root()).isEmpty());
    EXPECT_EQ(raw(*c, "GET", u"api/flights"_s).json().value("used"_L1).toInteger(),
              LibraryFolder::sizeOf(root() + u"/flights"_s));

    // A new flight whose record is still arriving has nothing to commit yet; once the record is in, it has.
    const QString second = u"20240501_090000_0002"_s;
    // The padding keeps the body long enough that the race runs the same way as the large proxy
    // above.
    const QByteArray padded = record + QByteArray(20'000, ' '); // longer than a body read with its head
    {
        Socket upload(server->port());
        ASSERT_TRUE(slowPut(upload, second, "flight.json", padded.size()));
        // The new flight's only file is its record, which is still arriving, so the commit has
        // nothing to commit and gets 400.
        EXPECT_EQ(raw(*c, "POST", u"api/flights/%1/commit"_s.arg(second)).status, 400);
        upload.send(padded.mid(padded.size() / 2));
        EXPECT_TRUE(upload.answer().startsWith("HTTP/1.1 200"));
    }
    put(*c, second, {{u"thumb.jpg"_s, "jpeg"}});
    // Staging the thumbnail adds nothing to the manifest before the commit.
    EXPECT_EQ(runTask(c->fetchManifest()).flights.size(), 1);
    ASSERT_EQ(raw(*c, "POST", u"api/flights/%1/commit"_s.arg(second)).status, 200);
    EXPECT_EQ(runTask(c->fetchManifest()).flights.size(), 2);

    // A folder without its record, as an older server left one, is never listed.
    ASSERT_TRUE(QDir().mkpath(root() + u"/flights/20240401_090000_0003"_s));
    // The restart makes the server scan the flights folder again. The empty folder must not be
    // listed.
    restart();
    const auto again = client();
    EXPECT_EQ(runTask(again->fetchManifest()).flights.size(), 2);
    EXPECT_EQ(raw(*again, "GET", u"api/flights"_s).json().value("ids"_L1).toArray(), (QJsonArray{flightId, second}));
}

// The index is kept in memory: it is answered while a commit has the library to itself and waits on the disk
// (here on a record that is a pipe the test writes into), and it shows the commit once it is done.
TEST_F(StandinFlightsTest, TheIndexIsAnsweredWhileACommitWaitsOnTheDisk)
{
    addFlight(flightId);
    const QString staging = root() + u"/staging/"_s + flightId;
    ASSERT_TRUE(QDir().mkpath(staging));
    const QByteArray pipe = QFile::encodeName(staging + u"/flight.json"_s);
    // The staged record is a named pipe, so the commit's read of it blocks until the test writes.
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    Socket commit(server->port());
    commit.send("POST /api/flights/" + flightId.toUtf8() +
                "/commit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    Socket index(server->port());
    index.send("GET /manifest.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The index must be answered within five seconds while the commit is blocked.
    const QByteArray answered = index.answer(0, 5000);
    EXPECT_TRUE(answered.startsWith("HTTP/1.1 200")) << answered.toStdString();
    // No bytes from the commit yet, which shows it is still blocked on the pipe.
    EXPECT_TRUE(commit.answer(0, 0).isEmpty()) << "the commit was not waiting";

    // The writer ends the commit: the new version's record reaches the index.
    const int writer = ::open(pipe.constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const QByteArray record = flightRecord(u"Reine, Norway"_s, 67.93, 13.09);
    EXPECT_EQ(::write(writer, record.constData(), size_t(record.size())), record.size());
    ::close(writer);
    EXPECT_TRUE(commit.answer().startsWith("HTTP/1.1 200"));
    // The record that moved in with the commit is the pipe: a file takes its place, as someone outside the server
    // would put it there.
    ASSERT_TRUE(QFile::remove(root() + u"/flights/"_s + flightId + u"/flight.json"_s));
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + flightId + u"/flight.json"_s, record));
    EXPECT_EQ(runTask(client()->fetchManifest()).flights.value(0).place, u"Reine, Norway"_s);
}

} // namespace
