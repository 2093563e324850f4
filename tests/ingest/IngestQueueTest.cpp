/*
 * Tests IngestQueue by handing it fake library-fetch, processing, upload and staging-discard
 * services that share one Fakes record of counters, switches and call logs. Each fake coroutine
 * waits until the test lets it finish, so a test can catch the queue at the moment it needs. The
 * fixture points XDG_DATA_HOME into a temporary directory and reads settings from a temporary
 * file, so the queue's folders and settings start empty for each test. Tests enqueue rows or leave
 * work folders on disk, then call start, stop or remove and poll with waitUntil until the queue
 * has settled. The Fakes must outlive every coroutine that holds a pointer to them, which is why
 * TearDown drains the fakes after destroying the queue.
 */
#include "ingest/IngestQueue.h"
#include "RunTask.h"
#include "core/Defaults.h"
#include "core/NotificationHub.h"
#include "library/TransportError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Phase = IngestQueue::Phase;
using TestSupport::waitUntil;

namespace {

// Makes the parent folders first, so any path can be written in one call. ASSERT_TRUE ends only
// this function on failure. The default single byte keeps the file non-empty.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Pipeline and uploader stand-ins whose work ends when the test lets it (or at once when `autoFinish`).
struct Fakes {
    // While true, every wait loop in the fakes passes on its first check, and tests only count
    // calls.
    bool autoFinish = true;
    bool ignoreCancel = false;  // the work ends normally even when cancelled
    QSet<QString> finish;       // identifiers whose processing may end now
    QSet<QString> finishUpload; // identifiers whose upload may end now
    QSet<QString> failProcessing;
    QSet<QString> quotaRefused;
    // These counters rise when a fake starts and fall when it ends. The "most" fields keep the
    // highest value reached, which the tests compare with the queue's concurrency limits.
    int processing = 0;
    int mostProcessing = 0;
    QStringList processed; // in the order processing started
    QStringList uploadStarts;
    QStringList discarded;
    int uploading = 0;
    int mostUploading = 0;
    int fetches = 0;
    std::optional<QString> fetchFailure; // Qt's text of a refused connection
    QSet<QString> untrustedUpload;       // uploads whose server's certificate TLS refuses
    // What fakeFetch returns. A successful upload adds its identifier here, so the next fetch
    // lists the committed flight.
    FlightUploader::ServerLibrary library;

    // A fake's work may end when auto-finish is on, when the test has allowed this identifier, or
    // when it is cancelled and cancellation is not being ignored. For example, with autoFinish
    // false, an empty set and a stop, this is true unless ignoreCancel is set.
    bool mayEnd(const QSet<QString>& allowed, const QString& id, const CancelToken& cancel) const
    {
        return autoFinish || allowed.contains(id) || (cancel.isCancelled() && !ignoreCancel);
    }
};

// Writes flight.json before waiting and proxy.mp4 only on success, so a stopped or failed run
// leaves a half-made folder for the queue to deal with.
QCoro::Task<IngestPipeline::Output> fakeProcess(Fakes* f, QString dir, IngestPipeline::ProgressCallback progress,
                                                CancelToken cancel)
{
    // The identifier is read back from the work folder's last path component.
    const QString id = QFileInfo(dir).fileName();
    f->processed << id;
    f->mostProcessing = std::max(f->mostProcessing, ++f->processing);
    QDir().mkpath(dir);
    touch(dir + u"/flight.json"_s);
    // The 0.25 reported here is the fraction ProgressMovesTheRowThroughItsPhases waits to see on
    // the row.
    if (progress)
        progress(0.25);
    // Even auto-finishing work yields to the event loop once, so that two pipelines can overlap
    // and push mostProcessing to 2.
    co_await sleepFor(2ms);
    while (!f->mayEnd(f->finish, id, cancel))
        co_await sleepFor(5ms);
    // The count drops before any throw, so it returns to zero on every path; TearDown and several
    // tests wait for that.
    --f->processing;
    // Cancellation is checked before the configured failure. With ignoreCancel set, a stopped task
    // goes on to fail or succeed as it would have without the stop.
    if (cancel.isCancelled() && !f->ignoreCancel)
        throw CancelledError();
    if (f->failProcessing.contains(id))
        throw Error(u"telemetry: no telemetry"_s);
    touch(dir + u"/proxy.mp4"_s);
    co_return IngestPipeline::Output{dir, {}};
}

// Reports thumb.jpg at 0.5 straight away, which the queue shows as "Uploading thumb.jpg 50%", then
// waits like fakeProcess.
QCoro::Task<QString> fakeUpload(Fakes* f, QString fid, FlightUploader::ProgressCallback progress, CancelToken cancel)
{
    f->uploadStarts << fid;
    f->mostUploading = std::max(f->mostUploading, ++f->uploading);
    progress(u"thumb.jpg"_s, 0.5);
    co_await sleepFor(2ms);
    while (!f->mayEnd(f->finishUpload, fid, cancel))
        co_await sleepFor(5ms);
    --f->uploading;
    if (cancel.isCancelled() && !f->ignoreCancel)
        throw CancelledError();
    // A quota refusal and a TLS refusal are the two server-side failures the tests give different
    // treatment.
    if (f->quotaRefused.contains(fid))
        throw FlightUploader::UploadError::quotaExceeded(u"over by 5 MB"_s);
    if (f->untrustedUpload.contains(fid))
        throw TransportError(QNetworkReply::SslHandshakeFailedError,
                             u"SSL handshake failed: The certificate is self-signed, and untrusted"_s);
    progress(u"proxy.mp4"_s, 1.0);
    f->library.ids.insert(fid);
    // A commit text that the Done label hides, as the label table shows.
    co_return u"client-provided"_s;
}

// Counts every call, failed ones included, so tests can tell when the queue asked the library
// again.
QCoro::Task<FlightUploader::ServerLibrary> fakeFetch(Fakes* f)
{
    ++f->fetches;
    co_await sleepFor(1ms);
    if (f->fetchFailure)
        throw TransportError(QNetworkReply::ConnectionRefusedError, *f->fetchFailure);
    FlightUploader::ServerLibrary library = f->library; // a copy: the promise may move from what it is given
    co_return library;
}

// Only records which flights had their staging dropped.
QCoro::Task<void> fakeDiscard(Fakes* f, QString fid)
{
    f->discarded << fid;
    co_return;
}

// Each lambda captures the raw Fakes pointer and ignores the arguments the fakes don't use. The
// Fakes must therefore live longer than every task the queue starts.
IngestQueue::Services fakeServices(Fakes* f)
{
    IngestQueue::Services s;
    s.fetchLibrary = [f](CancelToken) { return fakeFetch(f); };
    s.process = [f](QString, std::optional<QString>, QString dir, bool, IngestPipeline::ProgressCallback progress,
                    CancelToken cancel) { return fakeProcess(f, dir, progress, cancel); };
    s.upload = [f](QString, QString fid, FlightUploader::ProgressCallback progress, CancelToken cancel) {
        return fakeUpload(f, fid, progress, cancel);
    };
    s.discardStaging = [f](QString fid) { return fakeDiscard(f, fid); };
    return s;
}

class IngestQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Kept so TearDown can restore the variable for the tests that follow.
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.filePath(u"data"_s).toUtf8());
        // A settings file of its own, so values such as ingest.keepProcessed set by one test do
        // not reach another.
        defaults = std::make_unique<Defaults>(m_dir.filePath(u"settings.conf"_s));
    }
    void TearDown() override
    {
        // Destroying the queue first cancels its work. Auto-finish then lets any fake still
        // waiting leave its loop before the counters are checked.
        queue.reset();
        // A fake still waiting (after a failed expectation) would wake after the fakes are gone.
        fakes.autoFinish = true;
        waitUntil([&] { return fakes.processing == 0 && fakes.uploading == 0; }, 2s);
        qputenv("XDG_DATA_HOME", m_savedData);
    }

    // The new queue is built before the old one is released, so for a moment both exist. Since
    // queues leave alone the folders another queue holds, this matters in tests that call
    // makeQueue twice.
    IngestQueue& makeQueue()
    {
        queue = std::make_unique<IngestQueue>(fakeServices(&fakes), *defaults);
        return *queue;
    }

    QString card() const { return m_dir.filePath(u"card"_s); }

    // Writes an empty-looking media file named after the identifier and returns a found flight
    // with only the URL and identifier filled in.
    CardScanner::FoundFlight flight(const QString& id, const QString& folder = {})
    {
        const QString url = (folder.isEmpty() ? card() : folder) + u'/' + id + u".MP4"_s;
        touch(url);
        return CardScanner::FoundFlight{url, id, std::nullopt, std::nullopt};
    }

    // All flights go in one enqueue call, so duplicate handling within a call applies to them.
    void enqueue(const QStringList& ids)
    {
        QList<CardScanner::FoundFlight> found;
        for (const QString& id : ids)
            found << flight(id);
        queue->enqueue(found);
    }

    // A complete work folder, as a finished pipeline leaves it.
    static void completeFolder(const QString& id)
    {
        // flight.json together with proxy.mp4 is what restoring treats as complete; a folder with
        // flight.json alone is removed.
        touch(IngestQueue::workFolder(id) + u"/flight.json"_s);
        touch(IngestQueue::workFolder(id) + u"/proxy.mp4"_s);
    }

    // One "id: label" string per row, in queue order, so a whole queue can be compared at once.
    QStringList labels() const
    {
        QStringList out;
        for (const IngestQueue::Item& row : queue->items())
            out << row.id + u": "_s + row.phase.label();
        return out;
    }

    // busy stays true while stopped tasks are still ending, so a run has settled only when both
    // are false.
    bool settled() const { return !queue->running() && !queue->busy(); }

    QTemporaryDir m_dir;
    QByteArray m_savedData;
    std::unique_ptr<Defaults> defaults;
    Fakes fakes;
    std::unique_ptr<IngestQueue> queue;
};

// The percentage is cut down, not rounded: 0.999 shows as 99%. An unknown fraction reads as
// waiting for the server. The commit texts "ok" and "client-provided" show plain Done, and any
// other text is appended.
TEST(IngestQueuePhase, Labels)
{
    const struct {
        Phase phase;
        QString label;
    } cases[] = {
        {Phase::waiting(), u"Waiting to upload"_s},
        {Phase::processing(u"telemetry"_s), u"Processing — telemetry"_s},
        {Phase::processing(u"proxy"_s, 0.4), u"Processing — proxy"_s},
        {Phase::ready(), u"Ready to upload"_s},
        {Phase::uploading(u"thumb.jpg"_s, 0.999), u"Uploading thumb.jpg 99%"_s},
        {Phase::uploading(u"proxy.mp4"_s, 0.42), u"Uploading proxy.mp4 42%"_s},
        {Phase::uploading(u"flight.json"_s, 1.0), u"Uploading flight.json 100%"_s},
        {Phase::uploading(u"proxy.mp4"_s, std::nullopt), u"Uploading proxy.mp4 — waiting for the server"_s},
        {Phase::committing(), u"Committing"_s},
        {Phase::done(u"ok"_s), u"Done"_s},
        {Phase::done(u"client-provided"_s), u"Done"_s},
        {Phase::done(u"3 moments found"_s), u"Done — 3 moments found"_s},
        {Phase::failed(u"proxy: ffmpeg exited 1"_s), u"Failed — proxy: ffmpeg exited 1"_s},
        {Phase::skipped(), u"Already in library"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.phase.label(), c.label);
}

// Counts appear only when non-zero, and one flight is singular. Of the five rows, only e is
// neither done, failed nor skipped, so one remains.
TEST_F(IngestQueueTest, SummaryCountsOnlyWhatIsThere)
{
    makeQueue();
    EXPECT_EQ(queue->summaryText(), u"0 flights"_s);
    enqueue({u"a"_s});
    EXPECT_EQ(queue->summaryText(), u"1 flight"_s);
    enqueue({u"b"_s, u"c"_s, u"d"_s, u"e"_s});
    queue->setPhase(Phase::done(u"ok"_s), u"a"_s);
    queue->setPhase(Phase::done(u"ok"_s), u"b"_s);
    queue->setPhase(Phase::failed(u"x"_s), u"c"_s);
    EXPECT_EQ(queue->summaryText(), u"5 flights · 2 uploaded · 1 failed"_s);
    queue->setPhase(Phase::skipped(), u"d"_s);
    EXPECT_EQ(queue->summaryText(), u"5 flights · 2 uploaded · 1 already there · 1 failed"_s);
    EXPECT_EQ(queue->remainingCount(), 1);
}

// A half-made work folder is what a killed run left: nothing restores it, and it goes.
TEST_F(IngestQueueTest, RestoresCompleteWorkFoldersThatAreNotUploadedAndRemovesHalfMadeOnes)
{
    // Merely asking for the folder creates it.
    EXPECT_TRUE(QDir(IngestQueue::pendingFolder()).exists()); // made on access
    // Written b first, yet a_complete comes first, so restored rows are sorted by identifier.
    completeFolder(u"b_complete"_s);
    completeFolder(u"a_complete"_s);
    touch(IngestQueue::workFolder(u"partial"_s) + u"/flight.json"_s);
    // A plain file among the work folders is neither restored nor removed.
    touch(IngestQueue::workFolder(u"junk.txt"_s));
    completeFolder(u"kept"_s);
    // A folder with the uploaded mark stays on disk but is not offered again.
    touch(IngestQueue::workFolder(u"kept"_s) + u'/' + IngestQueue::uploadedMarkName());
    // Complete but hidden, so it is not restored; the count of two rows below shows this.
    completeFolder(u".hidden"_s);

    makeQueue();
    ASSERT_EQ(queue->items().size(), 2);
    EXPECT_EQ(queue->items()[0].id, u"a_complete"_s);
    const IngestQueue::Item& row = queue->items()[1];
    EXPECT_EQ(row.id, u"b_complete"_s);
    EXPECT_EQ(row.phase, Phase::ready());
    // A restored row knows only its folder: no source file, date or subtitle track.
    EXPECT_FALSE(row.source || row.date || row.srt);
    EXPECT_EQ(row.thumb, IngestQueue::workFolder(u"b_complete"_s) + u"/thumb.jpg"_s); // though it is missing
    EXPECT_FALSE(QFileInfo::exists(IngestQueue::workFolder(u"partial"_s)));
    EXPECT_TRUE(QFileInfo(IngestQueue::workFolder(u"junk.txt"_s)).isFile()) << "not a work folder";
    EXPECT_TRUE(QFileInfo::exists(IngestQueue::workFolder(u"kept"_s)));
}

// The failed row a keeps its phase rather than being replaced. Of two DJI_0001 flights in one
// call, only the first one's source is kept.
TEST_F(IngestQueueTest, EnqueueSkipsIdentifiersAlreadyThereAndRepeatedInOneCall)
{
    makeQueue();
    enqueue({u"a"_s});
    queue->setPhase(Phase::failed(u"x"_s), u"a"_s);
    const CardScanner::FoundFlight first = flight(u"DJI_0001"_s, card() + u"/100MEDIA"_s);
    const CardScanner::FoundFlight second = flight(u"DJI_0001"_s, card() + u"/101MEDIA"_s);
    queue->enqueue({flight(u"a"_s), first, second});
    ASSERT_EQ(queue->items().size(), 2);
    EXPECT_EQ(queue->items()[0].phase, Phase::failed(u"x"_s));
    EXPECT_EQ(queue->items()[1].source, first.url);
}

// Two queues live at once when one ends its run out of sight: neither takes a flight whose work folder the other
// holds, be it restored from the Pending folder or added, until the other is done with it or gone.
TEST_F(IngestQueueTest, AQueueLeavesAloneTheWorkFoldersAnotherHolds)
{
    // The first queue restores this folder as Ready, so it holds it.
    completeFolder(u"ready"_s);
    makeQueue();
    enqueue({u"waiting"_s, u"failed"_s});
    queue->setPhase(Phase::failed(u"x"_s), u"failed"_s);
    // Half made as the first queue's processing makes it.
    touch(IngestQueue::workFolder(u"waiting"_s) + u"/flight.json"_s);

    Fakes otherFakes;
    // Built while the first queue lives, it must neither restore ready nor delete the half-made
    // waiting folder.
    auto other = std::make_unique<IngestQueue>(fakeServices(&otherFakes), *defaults);
    EXPECT_TRUE(other->items().isEmpty()) << "the ready folder is the first queue's";
    EXPECT_TRUE(QFileInfo::exists(IngestQueue::workFolder(u"waiting"_s) + u"/flight.json"_s))
        << "the first queue's half-made folder stays";
    other->enqueue({flight(u"waiting"_s), flight(u"failed"_s), flight(u"new"_s)});
    QStringList ids;
    for (const IngestQueue::Item& row : other->items())
        ids << row.id;
    // waiting is refused because the first queue holds its folder. failed is taken because a
    // failed row holds none. new is added as usual.
    EXPECT_EQ(ids, (QStringList{u"failed"_s, u"new"_s})) << "a failed row holds no folder";
    // The first queue now sees new as the other queue's.
    EXPECT_TRUE(queue->heldElsewhere(u"new"_s));
    EXPECT_FALSE(queue->heldElsewhere(u"ready"_s));

    queue.reset();
    EXPECT_FALSE(other->heldElsewhere(u"waiting"_s));
    // With the first queue gone, ready can be restored; the second queue never took it.
    IngestQueue third(fakeServices(&otherFakes), *defaults);
    ASSERT_EQ(third.items().size(), 1);
    EXPECT_EQ(third.items()[0].id, u"ready"_s) << "restored once the queue that held it is gone";
}

// The folder, and an Inbox copy of the source, survive removal only for a done row with
// keepProcessed set. A source in a sibling whose path merely starts with the Inbox's path, such as
// inbox + "2/elsewhere.mp4", is never deleted.
TEST_F(IngestQueueTest, RemovingARowWithoutATask)
{
    const struct {
        Phase phase;
        bool keep;
        bool folderStays;
    } cases[] = {
        {Phase::done(u"ok"_s), true, true},   {Phase::done(u"ok"_s), false, false}, {Phase::ready(), true, false},
        {Phase::failed(u"x"_s), true, false}, {Phase::waiting(), false, false},     {Phase::skipped(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase.label().toStdString() + (c.keep ? " keep" : ""));
        // Set before the queue is made for each case.
        defaults->set(u"ingest.keepProcessed"_s, c.keep);
        makeQueue();
        const QString inbox = IngestQueue::inboxFolder();
        touch(inbox + u"/dropped.mp4"_s);
        touch(inbox + u"2/elsewhere.mp4"_s); // a sibling whose name starts with the Inbox's
        queue->enqueue(
            {{inbox + u"/dropped.mp4"_s, u"in"_s, {}, {}}, {inbox + u"2/elsewhere.mp4"_s, u"out"_s, {}, {}}});
        for (const QString& id : {u"in"_s, u"out"_s}) {
            completeFolder(id);
            queue->setPhase(c.phase, id);
            queue->remove(id);
        }
        EXPECT_TRUE(queue->items().isEmpty());
        EXPECT_EQ(QDir(IngestQueue::workFolder(u"in"_s)).exists(), c.folderStays);
        EXPECT_EQ(QFile::exists(inbox + u"/dropped.mp4"_s), c.folderStays);
        EXPECT_TRUE(QFile::exists(inbox + u"2/elsewhere.mp4"_s));
        // Clears the work folders so the next case starts empty.
        QDir(IngestQueue::pendingFolder()).removeRecursively();
    }
}

TEST_F(IngestQueueTest, RunProcessesTwoAtATimeAndUploadsReadyRowsFirst)
{
    // Two folders restored as Ready, which must upload before any of the five waiting flights.
    completeFolder(u"r1"_s);
    completeFolder(u"r2"_s);
    makeQueue();
    enqueue({u"w1"_s, u"w2"_s, u"w3"_s, u"w4"_s, u"w5"_s});
    // A quota with room, so the quota check lets the run go on.
    fakes.library.quota = 1000;
    fakes.library.used = 10;
    // NotificationHub::shared() is one object for the whole process, so the spy sees every import
    // of this run.
    QSignalSpy imported(&NotificationHub::shared(), &NotificationHub::flightImported);

    queue->start();
    EXPECT_TRUE(queue->running());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // Two pipelines at a time and a single upload at a time.
    EXPECT_EQ(fakes.mostProcessing, 2);
    EXPECT_EQ(fakes.mostUploading, 1);
    EXPECT_EQ(fakes.processed, (QStringList{u"w1"_s, u"w2"_s, u"w3"_s, u"w4"_s, u"w5"_s}));
    EXPECT_EQ(fakes.uploadStarts.mid(0, 2), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(queue->summaryText(), u"7 flights · 7 uploaded"_s);
    ASSERT_EQ(imported.count(), 7);
    EXPECT_EQ(imported.first().first().toString(), u"r1"_s);
    // keepProcessed is not set here, so every committed folder is gone.
    EXPECT_TRUE(QDir(IngestQueue::pendingFolder()).isEmpty());
    // One fetch before the run, then one after each of the seven commits: 8.
    EXPECT_EQ(fakes.fetches, 8); // the check, then once after each commit
    EXPECT_EQ(queue->quota()->ids.size(), 7);
}

// A quota of 0 lets any amount of use through (5,000,000 used still processes both). 99 of 100
// still has room. Used equal to quota ends the run with the storage message and nothing processed,
// unless every row is already in the library. Flights in the library are skipped and their folders
// removed.
TEST_F(IngestQueueTest, LibraryCheckAndQuota)
{
    const struct {
        qint64 quota, used;
        QStringList inLibrary;
        std::optional<QString> error;
        int processed;
    } cases[] = {
        {0, 5'000'000, {}, std::nullopt, 2},
        {100, 99, {}, std::nullopt, 2},
        {100, 100, {}, u"Storage full — free up space to upload new flights."_s, 0},
        {100, 100, {u"a"_s, u"b"_s}, std::nullopt, 0}, // nothing left to upload: no message
        {0, 0, {u"b"_s}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quota);
        // Counters, library and switches start fresh for each case, and makeQueue replaces the
        // queue.
        fakes = Fakes{};
        fakes.library = {QSet<QString>(c.inLibrary.begin(), c.inLibrary.end()), c.quota, c.used};
        makeQueue();
        enqueue({u"a"_s, u"b"_s});
        // Completed after enqueue, so b is still a waiting row; the in-library cases then check
        // that its folder is removed.
        completeFolder(u"b"_s);
        queue->start();
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        EXPECT_EQ(queue->lastError(), c.error);
        EXPECT_EQ(fakes.processed.size(), c.processed);
        EXPECT_EQ(queue->skippedCount(), c.inLibrary.size());
        for (const QString& id : c.inLibrary)
            EXPECT_FALSE(QDir(IngestQueue::workFolder(id)).exists());
        EXPECT_EQ(queue->quota()->quota, c.quota);
        QDir(IngestQueue::pendingFolder()).removeRecursively();
    }
}

TEST_F(IngestQueueTest, UnreachableLibraryEndsTheRunAndOnlyStartClearsTheMessage)
{
    makeQueue();
    enqueue({u"a"_s});
    // The fake throws Qt's own wording, which must not reach lastError.
    fakes.fetchFailure = u"Connection refused"_s;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // In the pilot's words, never Qt's.
    EXPECT_EQ(queue->lastError(), u"Couldn't reach the server: The library could not be reached."_s);
    // The row goes back to waiting rather than failing, and no quota is known.
    EXPECT_EQ(labels(), QStringList{u"a: Waiting to upload"_s});
    EXPECT_FALSE(queue->quota());

    fakes.fetchFailure.reset();
    // The message clears as soon as start is called, before the run has settled.
    queue->start();
    EXPECT_FALSE(queue->lastError());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(labels(), QStringList{u"a: Done"_s});
    // With no rows left to do, start does not begin a run.
    queue->start(); // nothing remains
    EXPECT_FALSE(queue->running());
}

// A flight whose upload could not be talked through says why in the pilot's words, never in Qt's.
TEST_F(IngestQueueTest, AnUploadTheTransportRefusedIsSaidInThePilotsWords)
{
    // A TLS refusal fails only this row, with its own wording; unlike a quota refusal, it leaves
    // lastError empty.
    makeQueue();
    enqueue({u"a"_s});
    fakes.untrustedUpload = {u"a"_s};
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(labels(), QStringList{u"a: Failed — The library’s certificate could not be trusted."_s});
    EXPECT_FALSE(queue->lastError());
}

TEST_F(IngestQueueTest, FailuresStayOnTheirRowAndTheRunGoesOn)
{
    makeQueue();
    enqueue({u"bad"_s, u"full"_s, u"good"_s});
    // A processing failure and a quota refusal on different rows, with one flight that succeeds.
    fakes.failProcessing = {u"bad"_s};
    fakes.quotaRefused = {u"full"_s};
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    const QString refused = FlightUploader::UploadError::quotaExceeded(u"over by 5 MB"_s).message();
    EXPECT_EQ(labels(), (QStringList{u"bad: Failed — telemetry: no telemetry"_s, u"full: Failed — "_s + refused,
                                     u"good: Done"_s}));
    EXPECT_EQ(queue->lastError(), refused);
    // A flight that failed in processing loses its folder, while one refused by the server keeps
    // it and only its staging is discarded.
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"bad"_s)).exists());
    EXPECT_TRUE(QDir(IngestQueue::workFolder(u"full"_s)).exists());
    EXPECT_EQ(fakes.discarded, QStringList{u"full"_s});

    // Starting again while the server cannot be reached offers again only what the server failed: the flight
    // whose own file failed keeps its failure and reason.
    EXPECT_EQ(queue->retryableCount(), 1);
    fakes.failProcessing.clear();
    fakes.quotaRefused.clear();
    fakes.fetchFailure = u"Connection refused"_s;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // The fetch failed, so full returns to Ready instead of uploading, and bad keeps its reason.
    EXPECT_EQ(labels(),
              (QStringList{u"bad: Failed — telemetry: no telemetry"_s, u"full: Ready to upload"_s, u"good: Done"_s}));
    EXPECT_EQ(queue->remainingCount(), 1);

    fakes.fetchFailure.reset();
    queue->start();
    EXPECT_TRUE(queue->running());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(labels(), (QStringList{u"bad: Failed — telemetry: no telemetry"_s, u"full: Done"_s, u"good: Done"_s}));
    EXPECT_EQ(queue->retryableCount(), 0);
    // The one remaining failure cannot be mended by a retry, so nothing starts.
    queue->start(); // nothing remains that starting again could mend
    EXPECT_FALSE(queue->running());
}

TEST_F(IngestQueueTest, ProgressMovesTheRowThroughItsPhases)
{
    makeQueue();
    enqueue({u"a"_s});
    // The fakes now wait for the test, so each phase can be observed.
    fakes.autoFinish = false;
    queue->start();
    // The phase comparison includes the fraction, so 0.25 from fakeProcess must have arrived.
    ASSERT_TRUE(waitUntil([&] { return queue->item(u"a"_s)->phase == Phase::processing(u"proxy"_s, 0.25); }));
    fakes.finish.insert(u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return queue->item(u"a"_s)->phase == Phase::uploading(u"thumb.jpg"_s, 0.5); }));
    fakes.finishUpload.insert(u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(queue->item(u"a"_s)->phase, Phase::done(u"client-provided"_s));
    // The thumbnail path points into the work folder even though the fake never writes thumb.jpg.
    EXPECT_EQ(queue->item(u"a"_s)->thumb, IngestQueue::workFolder(u"a"_s) + u"/thumb.jpg"_s);
}

TEST_F(IngestQueueTest, StopDuringProcessingAndStartAgainWaitsForTheStoppedTasks)
{
    makeQueue();
    enqueue({u"a"_s, u"b"_s, u"c"_s});
    fakes.autoFinish = false;
    // With cancellation ignored, both stopped pipelines keep running after stop.
    fakes.ignoreCancel = true; // the stopped pipelines take their time to end
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.processing == 2; }));
    queue->stop();
    EXPECT_FALSE(queue->running());
    // Stop returns every row to waiting at once, before its tasks have ended.
    EXPECT_EQ(labels(), (QStringList{u"a: Waiting to upload"_s, u"b: Waiting to upload"_s, u"c: Waiting to upload"_s}));

    queue->start();
    EXPECT_TRUE(queue->running());
    QCoreApplication::processEvents();
    // The new run is marked running but holds its library check until the stopped pipelines have
    // ended.
    EXPECT_EQ(fakes.fetches, 1); // the new run has not begun
    fakes.ignoreCancel = false;
    fakes.autoFinish = true;
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // Still 2, so the new run did not add pipelines on top of the stopped ones.
    EXPECT_EQ(fakes.mostProcessing, 2);
    EXPECT_EQ(queue->uploadedCount(), 3);
}

TEST_F(IngestQueueTest, StoppedPipelineThatFailsLeavesNoWorkFolder)
{
    makeQueue();
    enqueue({u"a"_s});
    fakes.autoFinish = false;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.processing == 1; }));
    queue->stop();
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
    EXPECT_EQ(labels(), QStringList{u"a: Waiting to upload"_s});
    // The cancelled pipeline had already written flight.json; the queue removes that folder.
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"a"_s)).exists());
}

TEST_F(IngestQueueTest, StopDuringUploadKeepsTheFolderAndDropsTheStaging)
{
    completeFolder(u"r"_s);
    makeQueue();
    fakes.autoFinish = false;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.uploading == 1; }));
    EXPECT_EQ(labels(), QStringList{u"r: Uploading thumb.jpg 50%"_s});
    queue->stop();
    // Stop puts the row back to Ready at once, and it stays Ready after the cancelled upload ends.
    EXPECT_EQ(labels(), QStringList{u"r: Ready to upload"_s});
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
    EXPECT_EQ(labels(), QStringList{u"r: Ready to upload"_s});
    // The upload's staging is discarded, while the processed files stay for the next run.
    EXPECT_EQ(fakes.discarded, QStringList{u"r"_s});
    EXPECT_TRUE(QFile::exists(IngestQueue::workFolder(u"r"_s) + u"/proxy.mp4"_s));
}

TEST_F(IngestQueueTest, RemoveDuringUploadDiscardsStagingFolderAndInboxCopy)
{
    makeQueue();
    const QString copy = IngestQueue::inboxFolder() + u"/dropped.mp4"_s;
    touch(copy);
    // A source inside the Inbox, whose copy is deleted along with the row.
    queue->enqueue({{copy, u"in"_s, {}, {}}});
    fakes.autoFinish = false;
    fakes.finish.insert(u"in"_s);
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.uploading == 1; }));
    queue->remove(u"in"_s);
    // Removal waits for the cancelled upload to end before the row goes.
    EXPECT_EQ(queue->items().size(), 1); // until the upload has ended
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_TRUE(queue->items().isEmpty());
    EXPECT_EQ(fakes.discarded, QStringList{u"in"_s});
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"in"_s)).exists());
    EXPECT_FALSE(QFile::exists(copy));
}

// The pilot removes a row in the moment between its processing's end and that task's clean-up.
TEST_F(IngestQueueTest, RemovingARowJustAfterItsProcessingEnds)
{
    // The removal is issued from inside itemChanged as soon as the row's label starts with
    // removeWhen, just as the phase arrives.
    makeQueue();
    fakes.autoFinish = false;
    QString removeWhen; // the phase whose arrival the pilot answers with a removal
    QObject::connect(queue.get(), &IngestQueue::itemChanged, queue.get(), [&](const QString& id) {
        if (id == u"b"_s && queue->item(id)->phase.label().startsWith(removeWhen))
            queue->remove(id);
    });

    // Its upload has begun: the upload is cancelled and the row goes.
    removeWhen = u"Uploading"_s;
    enqueue({u"b"_s});
    fakes.finish.insert(u"b"_s);
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_TRUE(queue->items().isEmpty());
    EXPECT_EQ(fakes.discarded, QStringList{u"b"_s});
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"b"_s)).exists());

    // Another flight is uploading, so it waits for its turn: it never uploads and the row goes.
    removeWhen = u"Ready"_s;
    // This also empties the fake library, while the queue keeps its Done row b from the first
    // case… no: the first case removed b, so the queue starts this case empty.
    fakes = {};
    fakes.autoFinish = false;
    enqueue({u"a"_s, u"b"_s});
    fakes.finish.insert(u"a"_s);
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.uploading == 1; }));
    fakes.finish.insert(u"b"_s);
    // b reached Ready while a was uploading, was removed there, and only a is left.
    ASSERT_TRUE(waitUntil([&] { return queue->items().size() == 1; }));
    fakes.finishUpload.insert(u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(labels(), QStringList{u"a: Done"_s});
    // b never began an upload.
    EXPECT_EQ(fakes.uploadStarts, QStringList{u"a"_s});
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"b"_s)).exists());

    // Its upload has just failed: the failed row goes as well.
    removeWhen = u"Failed"_s;
    fakes = {};
    // The refusal makes b's row Failed, and the handler removes it then.
    fakes.quotaRefused.insert(u"b"_s);
    enqueue({u"b"_s});
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(labels(), QStringList{u"a: Done"_s});
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"b"_s)).exists());
}

TEST_F(IngestQueueTest, RemovedRowWhoseProcessingFinishesAnywayIsNotUploaded)
{
    makeQueue();
    enqueue({u"a"_s, u"b"_s});
    fakes.autoFinish = false;
    // a finishes processing even after its removal.
    fakes.ignoreCancel = true;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.processing == 2; }));
    queue->remove(u"a"_s);
    fakes.autoFinish = true;
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // The removed row's finished output is neither uploaded nor kept.
    EXPECT_EQ(fakes.uploadStarts, QStringList{u"b"_s});
    EXPECT_EQ(labels(), QStringList{u"b: Done"_s});
    EXPECT_FALSE(QDir(IngestQueue::workFolder(u"a"_s)).exists());
}

TEST_F(IngestQueueTest, KeptFoldersOfCommittedFlightsAreNotOfferedAgain)
{
    // Keeps committed folders, which then carry the uploaded mark.
    defaults->set(u"ingest.keepProcessed"_s, true);
    makeQueue();
    enqueue({u"a"_s});
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_TRUE(QFile::exists(IngestQueue::workFolder(u"a"_s) + u"/proxy.mp4"_s));
    // The kept folder has the mark, so the new queue does not restore it.
    makeQueue(); // as after a restart
    EXPECT_TRUE(queue->items().isEmpty());

    // Processed again (after it left the library), the mark goes and the folder counts again.
    fakes.library.ids.clear();
    enqueue({u"a"_s});
    fakes.autoFinish = false;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return fakes.processing == 1; }));
    // The mark is gone as soon as processing begins.
    EXPECT_FALSE(QFile::exists(IngestQueue::workFolder(u"a"_s) + u'/' + IngestQueue::uploadedMarkName()));
    // Stopping lets the waiting pipeline end through cancellation before the test ends.
    queue->stop();
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
}

TEST_F(IngestQueueTest, DestroyingTheQueueCancelsItsWork)
{
    completeFolder(u"r"_s);
    makeQueue();
    enqueue({u"a"_s, u"b"_s});
    fakes.autoFinish = false;
    queue->start();
    // The restored r is uploading while a and b process.
    ASSERT_TRUE(waitUntil([&] { return fakes.uploading == 1 && fakes.processing == 2; }));
    // Destroying the queue cancels all three tasks; the counters returning to zero shows they
    // ended.
    queue.reset();
    EXPECT_TRUE(waitUntil([&] { return fakes.uploading == 0 && fakes.processing == 0; }));
    EXPECT_EQ(fakes.uploadStarts, QStringList{u"r"_s});
}

TEST_F(IngestQueueTest, DropsReadyRowsWhoseFoldersWereCleared)
{
    // r is restored as Ready; w has no folder yet.
    completeFolder(u"r"_s);
    makeQueue();
    enqueue({u"w"_s});
    QDir(IngestQueue::pendingFolder()).removeRecursively();
    // Only Ready rows whose folders are gone are dropped; the waiting row w stays.
    queue->dropMissingWorkFolders();
    EXPECT_EQ(labels(), QStringList{u"w: Waiting to upload"_s});
}

} // namespace
