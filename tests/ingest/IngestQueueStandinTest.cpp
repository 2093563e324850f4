#include "../tools/StandinTestSupport.h"
#include "IssuedTokens.h"
#include "MemorySecretStore.h"
#include "core/Defaults.h"
#include "core/NotificationHub.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "library/AppModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace StandinTest;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

// A DJI subtitle file with one positioned cue per second.
QByteArray srtText(int seconds)
{
    QByteArray out;
    for (int i = 0; i < seconds; ++i) {
        out += u"%1\n00:00:%2,000 --> 00:00:%3,000\n<font size=\"28\">FrameCnt: %1\n"
               u"[iso: 100] [latitude: %4] [longitude: 14.0900] [rel_alt: 10.0 abs_alt: 500.0]</font>\n\n"_s.arg(i + 1)
                   .arg(i, 2, 10, QChar(u'0'))
                   .arg(i + 1, 2, 10, QChar(u'0'))
                   .arg(46.36 + i * 0.0001, 0, 'f', 4)
                   .toUtf8();
    }
    return out;
}

class IngestQueueStandinTest : public StandinFixture {
protected:
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"tok-q"_s;
        StandinFixture::SetUp();
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (scratch() + u"/data"_s).toUtf8());
        defaults = std::make_unique<Defaults>(scratch() + u"/settings.conf"_s);
        defaults->set(u"ingest.geocode"_s, false); // no lookups beyond the loopback
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_savedData); }

    QString card() const { return scratch() + u"/card"_s; }

    void makeCard()
    {
        const QString media = card() + u"/DCIM/100MEDIA"_s;
        ASSERT_TRUE(QDir().mkpath(media));
        TestSupport::VideoSpec spec;
        spec.duration = 3;
        ASSERT_FALSE(TestSupport::makeVideo(media, u"DJI_20240501123456_0001_D.MP4"_s, spec).isEmpty());
        ASSERT_TRUE(LibraryFolder::writeFile(media + u"/DJI_20240501123456_0001_D.SRT"_s, srtText(3)));
        ASSERT_FALSE(TestSupport::makeVideo(media, u"clip.MP4"_s, spec).isEmpty());
        // A generated low-resolution file cannot carry the drone's embedded track, so it comes with the
        // recording's subtitle telemetry, kept apart from the card.
        const QString lrfFolder = scratch() + u"/lrf"_s;
        ASSERT_TRUE(QDir().mkpath(lrfFolder));
        const QString made = TestSupport::makeVideo(lrfFolder, u"made.mp4"_s, spec);
        m_lrf = {lrfFolder + u"/DJI_20240501130000_0002_D.LRF"_s, u"20240501_130000_0002"_s, std::nullopt,
                 lrfFolder + u"/DJI_20240501130000_0002_D.SRT"_s};
        ASSERT_TRUE(QFile::rename(made, m_lrf.url));
        ASSERT_TRUE(LibraryFolder::writeFile(*m_lrf.srt, srtText(3)));
    }

    void fill(IngestQueue& queue)
    {
        queue.add({card()});
        queue.enqueue({m_lrf});
    }

    QByteArray m_savedData;
    std::unique_ptr<Defaults> defaults;
    CardScanner::FoundFlight m_lrf;
};

TEST_F(IngestQueueStandinTest, CardGoesToTheLibraryAndAFreshQueueFindsItThere)
{
    makeCard();
    const QStringList ids{u"20240501_123456_0001"_s, u"clip"_s, u"20240501_130000_0002"_s};
    QSignalSpy imported(&NotificationHub::shared(), &NotificationHub::flightImported);
    {
        IngestQueue queue(client(), *defaults);
        fill(queue);
        QStringList found;
        for (const IngestQueue::Item& row : queue.items())
            found << row.id;
        ASSERT_EQ(found, ids);

        queue.start();
        ASSERT_TRUE(waitUntil([&] { return !queue.running() && !queue.busy(); }, 120s));
        for (const IngestQueue::Item& row : queue.items())
            EXPECT_EQ(row.phase.kind, IngestQueue::Phase::Kind::done) << row.phase.label().toStdString();
        EXPECT_EQ(queue.summaryText(), u"3 flights · 3 uploaded"_s);
        ASSERT_TRUE(queue.quota());
        EXPECT_EQ(queue.quota()->ids.size(), 3);
    }

    const FlightUploader uploader(client());
    EXPECT_EQ(runTask(uploader.fetchLibrary()).ids, QSet<QString>(ids.begin(), ids.end()));
    for (const QString& id : ids) {
        QStringList sent;
        for (const ScriptedServer::Request& request : server->requests()) {
            const QString prefix = u"/api/flights/"_s + id + u"/files/"_s;
            if (request.method == u"PUT"_s && request.path.startsWith(prefix))
                sent << request.path.mid(prefix.size());
        }
        EXPECT_EQ(sent, (QStringList{u"flight.json"_s, u"thumb.jpg"_s, u"proxy.mp4"_s})) << id.toStdString();
    }
    QStringList announced;
    for (const QList<QVariant>& args : imported)
        announced << args.first().toString();
    announced.sort();
    QStringList expected = ids;
    expected.sort();
    EXPECT_EQ(announced, expected);
    EXPECT_TRUE(QDir(IngestQueue::pendingFolder()).isEmpty());

    IngestQueue again(client(), *defaults); // as after a restart
    fill(again);
    again.start();
    ASSERT_TRUE(waitUntil([&] { return !again.running() && !again.busy(); }, 30s));
    for (const IngestQueue::Item& row : again.items())
        EXPECT_EQ(row.phase.label(), u"Already in library"_s);
    EXPECT_EQ(again.summaryText(), u"3 flights · 3 already there"_s);
    EXPECT_EQ(imported.count(), 3);
}

// The rows as the window lists them.
QStringList shown(const IngestQueue& queue)
{
    QStringList rows;
    for (const IngestQueue::Item& row : queue.items())
        rows << row.id + u": "_s + row.phase.label();
    return rows;
}

// The identifiers whose files went to the library with these credentials, and those that went with others.
std::pair<QSet<QString>, QSet<QString>> sentWith(const ScriptedServer& server, const QString& authorization)
{
    QSet<QString> with;
    QSet<QString> without;
    for (const ScriptedServer::Request& request : server.requests()) {
        if (request.method != u"PUT"_s || !request.path.startsWith(u"/api/flights/"_s))
            continue;
        const QString id = request.path.section(u'/', 3, 3);
        (request.header(u"authorization"_s) == authorization ? with : without).insert(id);
    }
    return {with, without};
}

// Signing out leaves the run going on the queue's own client, and signing in again to the same library shows the
// same queue, its rows as the run has moved them. Only the same library gets it back: the same server and the
// same account, whatever token the sign-in brought; it then works with the new session's token.
TEST_F(IngestQueueStandinTest, SignOutLeavesTheRunGoingAndTheSameAccountGetsItBack)
{
    makeCard();
    TestSupport::IssuedTokens tokens(*server, *library);
    tokens.issue(u"tok-q"_s, 1);
    tokens.issue(u"tok-q2"_s, 1);
    tokens.issue(u"tok-other"_s, 2);
    MemorySecretStore secrets;
    AppModel app(secrets, *defaults, DevSwitches());
    IngestQueueOwner owner(app, *defaults);
    EXPECT_EQ(owner.queue(), nullptr); // signed out
    runTask(app.signIn(server->baseUrl(), u"tok-q"_s));
    QPointer<IngestQueue> first = owner.queue();
    ASSERT_TRUE(first);
    EXPECT_EQ(owner.queue(), first); // one queue
    ASSERT_TRUE(waitUntil([&] { return app.accountId().has_value(); }));

    fill(*first);
    first->start();
    ASSERT_TRUE(
        waitUntil([&] { return first->item(u"clip"_s)->phase.kind == IngestQueue::Phase::Kind::processing; }, 60s));
    const QStringList before = shown(*first);
    app.signOut();
    EXPECT_TRUE(first->running());
    EXPECT_EQ(shown(*first), before) << "nothing reset";
    EXPECT_EQ(owner.queue(), first); // kept while signed out
    // Signed out, the run moves on.
    ASSERT_TRUE(waitUntil([&] { return first->uploadedCount() > 0; }, 120s))
        << shown(*first).join(u", "_s).toStdString();

    // The same credentials: the same account, at once, the run still its own.
    QSignalSpy changed(&owner, &IngestQueueOwner::queueChanged);
    runTask(app.signIn(server->baseUrl(), u"tok-q"_s));
    EXPECT_FALSE(owner.checking());
    EXPECT_EQ(owner.queue(), first);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return !first->running() && !first->busy(); }, 120s));
    EXPECT_EQ(first->summaryText(), u"3 flights · 3 uploaded"_s);
    const FlightUploader uploader(client());
    EXPECT_EQ(runTask(uploader.fetchLibrary()).ids.size(), 3);
    EXPECT_EQ(sentWith(*server, u"Bearer tok-q"_s).second, QSet<QString>()) << "every file with the queue's token";
    const QStringList rows = shown(*first);

    // A new token: held back until the account's details name the same account, then given back unchanged.
    app.signOut();
    runTask(app.signIn(server->baseUrl(), u"tok-q2"_s));
    EXPECT_TRUE(owner.checking());
    EXPECT_EQ(owner.queue(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !owner.checking(); }));
    EXPECT_EQ(owner.queue(), first);
    EXPECT_EQ(shown(*first), rows);
    EXPECT_EQ(changed.count(), 2);
    // What it asks of the server from now on goes with the new token.
    EXPECT_EQ(first->client()->authHeader(), u"Bearer tok-q2"_s);

    // Another account on the same server never sees it: a new queue, and the old one goes, being idle.
    app.signOut();
    runTask(app.signIn(server->baseUrl(), u"tok-other"_s));
    ASSERT_TRUE(waitUntil([&] { return !owner.checking(); }));
    QPointer<IngestQueue> second = owner.queue();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->client()->authHeader(), u"Bearer tok-other"_s);
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }, 60s));

    // A token whose account cannot be told (the server refuses it): not the queue's account.
    ASSERT_TRUE(waitUntil([&] { return app.accountId() == 2; }));
    app.signOut();
    runTask(app.signIn(server->baseUrl(), u"never-issued"_s));
    ASSERT_TRUE(waitUntil([&] { return !owner.checking(); }));
    QPointer<IngestQueue> third = owner.queue();
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);

    // Another server, the same token: decided at once.
    ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    app.signOut();
    runTask(app.signIn(elsewhere.baseUrl(), u"never-issued"_s));
    EXPECT_FALSE(owner.checking());
    ASSERT_TRUE(owner.queue());
    EXPECT_NE(owner.queue(), third);
}

// Signed in to another account during a run, the pilot gets a queue of their own, which takes none of the flights
// the old run works on; the old run ends out of sight with its own token, and its queue goes once it has ended.
TEST_F(IngestQueueStandinTest, AnotherAccountDuringARunLeavesItToEndOnItsOwnClient)
{
    makeCard();
    TestSupport::IssuedTokens tokens(*server, *library);
    tokens.issue(u"tok-q"_s, 1);
    tokens.issue(u"tok-other"_s, 2);
    MemorySecretStore secrets;
    AppModel app(secrets, *defaults, DevSwitches());
    IngestQueueOwner owner(app, *defaults);
    runTask(app.signIn(server->baseUrl(), u"tok-q"_s));
    ASSERT_TRUE(waitUntil([&] { return app.accountId().has_value(); }));
    QPointer<IngestQueue> first = owner.queue();
    ASSERT_TRUE(first);
    fill(*first);
    first->start();
    ASSERT_TRUE(
        waitUntil([&] { return first->item(u"clip"_s)->phase.kind == IngestQueue::Phase::Kind::processing; }, 60s));

    app.signOut();
    runTask(app.signIn(server->baseUrl(), u"tok-other"_s));
    ASSERT_TRUE(waitUntil([&] { return !owner.checking(); }));
    IngestQueue* second = owner.queue();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first.data());
    EXPECT_TRUE(second->items().isEmpty()) << "none of the other library's rows";
    ASSERT_TRUE(first) << "the old queue runs on";
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(owner.busy());

    // The same card in the new queue: the flights the old run still works on stay out.
    QSet<QString> held;
    for (const IngestQueue::Item& row : first->items())
        if (first->holds(row.id))
            held.insert(row.id);
    fill(*second);
    for (const IngestQueue::Item& row : second->items())
        EXPECT_FALSE(held.contains(row.id)) << row.id.toStdString();

    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, 120s)) << "the old queue goes once its run has ended";
    const FlightUploader uploader(client());
    EXPECT_EQ(runTask(uploader.fetchLibrary()).ids.size(), 3);
    const auto [withOld, withOthers] = sentWith(*server, u"Bearer tok-q"_s);
    EXPECT_EQ(withOld.size(), 3);
    EXPECT_EQ(withOthers, QSet<QString>()) << "the new session's token sent nothing";
    EXPECT_FALSE(owner.busy());
}

// At the end of the process every queue stops as Stop does, and the owner says when the last one's tasks have ended,
// for the application's loop to run until then.
TEST_F(IngestQueueStandinTest, FinishStopsTheQueuesAndReportsWhenTheLastHasEnded)
{
    makeCard();
    MemorySecretStore secrets;
    AppModel app(secrets, *defaults, DevSwitches());
    IngestQueueOwner owner(app, *defaults);
    QSignalSpy finished(&owner, &IngestQueueOwner::finished);
    EXPECT_FALSE(owner.finish()) << "no queue, nothing to wait for";
    runTask(app.signIn(server->baseUrl(), u"tok-q"_s));
    QPointer<IngestQueue> queue = owner.queue();
    ASSERT_TRUE(queue);
    EXPECT_FALSE(owner.finish()) << "an idle queue";

    fill(*queue);
    queue->start();
    ASSERT_TRUE(
        waitUntil([&] { return queue->item(u"clip"_s)->phase.kind == IngestQueue::Phase::Kind::processing; }, 60s));
    EXPECT_TRUE(owner.finish()) << "the clip's tools are still ending";
    EXPECT_FALSE(queue->running());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_FALSE(queue->busy());
    EXPECT_EQ(queue->item(u"clip"_s)->phase.label(), u"Waiting to upload"_s);
    QTest::qWait(50); // a second report that must not come: no event to wait for
    EXPECT_EQ(finished.count(), 1);
}
} // namespace
