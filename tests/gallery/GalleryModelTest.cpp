#include "gallery/GalleryModel.h"
#include "GalleryTestSupport.h"
#include "LibraryFolder.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "core/Defaults.h"
#include "core/NotificationHub.h"
#include "library/UnitsPref.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

using namespace GalleryTest;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// The text expected whenever the server answers 401, shared by the manifest and auto-story tests.
const QString signInText = u"You’re not signed in — your session may have expired. Please sign in again."_s;

// A gallery on a stand-in library in a temporary folder, with its settings in a temporary file.
class GalleryModelTest : public ::testing::Test {
protected:
    // Unlike the map fixture, this one leaves the tile variable alone.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<StandinLibrary>(dir.filePath(u"library"_s), StandinLibrary::Options{});
        server.setFallback([this](const ScriptedServer::Request& r) { return library->handle(r); });
        ASSERT_TRUE(server.start());
        defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
        units = std::make_unique<UnitsPref>(*defaults);
        const auto client = APIClient::make(server.baseUrl(), std::nullopt);
        model = std::make_unique<GalleryModel>([client] { return client; }, *defaults, *units);
    }

    // A flight folder whose identifier carries its date, with optional marked clips.
    void addFlight(const QString& id, const QString& place, int clips = 0)
    {
        const QString folder = dir.filePath(u"library/flights/"_s + id);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QJsonObject meta{
            {"model"_L1, u"Mini 4 Pro"_s}, {"place"_L1, place}, {"duration"_L1, 120}, {"pathLength"_L1, 800}};
        ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/flight.json"_s, {{"meta"_L1, meta}}));
        QJsonArray list;
        // Clip i runs from i*4 to i*4+3, so for example clip 1 spans 4 to 7, and no two clips
        // overlap.
        for (int i = 0; i < clips; ++i)
            list.append(QJsonObject{
                {"id"_L1, u"c%1"_s.arg(i)}, {"in"_L1, i * 4}, {"out"_L1, i * 4 + 3}, {"label"_L1, u"Clip"_s}});
        // With no clips, no clips.json is written, and such a flight has no entry in the model's
        // clip counts.
        if (clips > 0) {
            ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/clips.json"_s, {{"clips"_L1, list}}));
        }
    }

    // A separate client, so the model learns of the change only at its next load.
    void hideOnServer(const QString& id, bool hidden = true)
    {
        runTask(APIClient::make(server.baseUrl(), std::nullopt)->setHidden(id, hidden));
    }

    // Identifiers of the visible flights, in display order.
    QStringList visible() const { return idsAt(model->index(), model->visibleFlights()); }

    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<GalleryModel> model;
};

TEST_F(GalleryModelTest, LoadsFlightsClipCountsAndHiddenFlagsAndDerivesFromThem)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s, 2);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    addFlight(u"20240303_100000_c"_s, u"Harbor"_s);
    hideOnServer(u"20240303_100000_c"_s);
    // A model that has not loaded yet already reports that it is loading.
    EXPECT_TRUE(model->loading());
    QSignalSpy visibleChanged(model.get(), &GalleryModel::visibleFlightsChanged);

    runTask(model->load());
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->flights().size(), 3);
    EXPECT_EQ(model->clipCounts(), (QHash<QString, int>{{u"20240301_100000_a"_s, 2}}));
    EXPECT_EQ(model->hiddenIDs(), QSet<QString>{u"20240303_100000_c"_s});
    // Newest first, without the hidden flight c.
    EXPECT_EQ(visible(), (QStringList{u"20240302_100000_b"_s, u"20240301_100000_a"_s}));
    EXPECT_GE(visibleChanged.size(), 1);
    ASSERT_EQ(model->groups().size(), 2);
    // 120 seconds reads as 2 min, and a path of 800 metres reads as 0.5 mi (about 0.497).
    EXPECT_EQ(model->groups()[0].subtitle, u"1 flight · 2 min · 0.5 mi"_s);
    // The first statistic is the plain visible count when no filter is on.
    EXPECT_EQ(model->stats().items.first().value, u"2"_s);
    EXPECT_TRUE(model->showsHiddenButton());

    model->setClipsOnly(true);
    EXPECT_EQ(visible(), QStringList{u"20240301_100000_a"_s});
    // With clips-only on, the statistic reads as 1 shown of all 3 flights, hidden one included.
    EXPECT_EQ(model->stats().items.first().value, u"1 of 3"_s);
    EXPECT_EQ(model->card(model->visibleFlights().first()).clipBadge, u"★ 2"_s);
    model->setShowHidden(true);
    // The one hidden flight has no clips, so the hidden view with clips-only shows nothing.
    EXPECT_TRUE(visible().isEmpty());
    EXPECT_EQ(model->title(), u"Hidden Flights"_s);
    // Two chips: one for clips-only and one for the hidden view.
    EXPECT_EQ(model->activeChips().size(), 2);
    model->clearAll();
    EXPECT_EQ(visible().size(), 2);
    EXPECT_TRUE(model->activeChips().isEmpty());
    // Clearing the filters writes clips-only as false to the settings file straight away.
    EXPECT_EQ(QSettings(defaults->filePath(), QSettings::IniFormat).value(u"gallery.clipsOnly"_s).toString(),
              u"false"_s);

    units->setMetric(true);
    // The same 800 metres in metric units is 0.8 km.
    EXPECT_EQ(model->groups()[0].subtitle, u"1 flight · 2 min · 0.8 km"_s);
    EXPECT_EQ(model->stats().items[2].label, u"km"_s);
}

// A keystroke that leaves the same flights leaves their sections alone, yet the statistics still count the search as
// a filter; one that changes them announces it all.
TEST_F(GalleryModelTest, ASearchThatKeepsTheSameFlightsChangesOnlyTheStatistics)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    runTask(model->load());
    const QList<GalleryDerived::FlightGroup> groups = model->groups();
    QSignalSpy visibleChanged(model.get(), &GalleryModel::visibleFlightsChanged);
    QSignalSpy groupsChanged(model.get(), &GalleryModel::groupsChanged);
    QSignalSpy statsChanged(model.get(), &GalleryModel::statsChanged);

    // Both identifiers contain 2024, so the visible set is unchanged, yet the statistic now counts
    // the search as a filter.
    model->setSearch(u"2024"_s);
    EXPECT_EQ(model->stats().items.first().value, u"2 of 2"_s);
    EXPECT_EQ(statsChanged.size(), 1);
    model->setSearch(u"2024 "_s); // trimmed: the same search
    // Still both flights and still "2 of 2", so neither the statistics nor the sections are
    // announced again.
    model->setSearch(u"20240"_s);
    EXPECT_EQ(statsChanged.size(), 1);
    EXPECT_EQ(visibleChanged.size(), 0);
    EXPECT_EQ(groupsChanged.size(), 0);
    EXPECT_EQ(model->groups().size(), groups.size());

    // Only b's place matches, so the visible flights, the groups and the statistics all change at
    // once.
    model->setSearch(u"harbor"_s);
    EXPECT_EQ(visible(), QStringList{u"20240302_100000_b"_s});
    EXPECT_EQ(model->stats().items.first().value, u"1 of 2"_s);
    EXPECT_EQ(visibleChanged.size(), 1);
    EXPECT_EQ(groupsChanged.size(), 1);
    EXPECT_EQ(statsChanged.size(), 2);
    // An empty search is no filter, so the statistic drops back to the plain count.
    model->setSearch(QString());
    EXPECT_EQ(model->stats().items.first().value, u"2"_s);
    EXPECT_EQ(visible().size(), 2);
}

// Each save writes the settings file to the disk, so a search is saved when typing pauses, not on every key; what
// was typed last is saved when the gallery ends.
TEST_F(GalleryModelTest, TheSearchIsSavedWhenTypingPausesAndWhenTheGalleryEnds)
{
    const auto stored = [&] {
        return QSettings(defaults->filePath(), QSettings::IniFormat).value(u"gallery.q"_s).toString();
    };
    // An hour-long pause keeps any timed save from happening during the first half.
    model->setSearchSavePause(std::chrono::hours(1));
    model->setSearch(u"r"_s);
    model->setSearch(u"ri"_s);
    EXPECT_EQ(stored(), QString());
    // Destroying the model saves the last search it holds.
    model.reset();
    EXPECT_EQ(stored(), u"ri"_s);

    const auto client = APIClient::make(server.baseUrl(), std::nullopt);
    // A new model over the same settings reads back the search that was saved.
    model = std::make_unique<GalleryModel>([client] { return client; }, *defaults, *units);
    EXPECT_EQ(model->settings().search, u"ri"_s);
    // A short pause, so that only the final text is checked once typing stops.
    model->setSearchSavePause(std::chrono::milliseconds(20));
    model->setSearch(u"rid"_s);
    model->setSearch(u"ridge"_s);
    EXPECT_TRUE(waitUntil([&] { return stored() == u"ridge"_s; }));
}

TEST_F(GalleryModelTest, AFlightUnhiddenOnTheServerIsVisibleAfterTheNextLoad)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    hideOnServer(u"20240301_100000_a"_s);
    runTask(model->load());
    EXPECT_EQ(visible(), QStringList{u"20240302_100000_b"_s});

    // The flag is cleared on the server only; the next load drops it from the model's hidden set.
    hideOnServer(u"20240301_100000_a"_s, false);
    runTask(model->load());
    EXPECT_TRUE(model->hiddenIDs().isEmpty());
    EXPECT_EQ(visible(), (QStringList{u"20240302_100000_b"_s, u"20240301_100000_a"_s}));
    EXPECT_EQ(model->stats().items.first().value, u"2"_s);
}

// The reload's ranking is made with the clip counts of before; every announcement still shows the counts the
// model holds, and the clips-only filter ends on the new ones.
TEST_F(GalleryModelTest, AReloadShowsItsNewClipCountsInEveryAnnouncement)
{
    const QString a = u"20240301_100000_a"_s;
    const QString b = u"20240302_100000_b"_s;
    addFlight(a, u"Lakeside"_s, 2);
    addFlight(b, u"Harbor"_s);
    model->setClipsOnly(true);
    runTask(model->load());
    EXPECT_EQ(visible(), QStringList{a});

    ASSERT_TRUE(QFile::remove(dir.filePath(u"library/flights/"_s + a + u"/clips.json"_s)));
    // Rewriting b gives it one clip, while a has now lost its clips.
    addFlight(b, u"Harbor"_s, 1);
    QStringList wrong;
    // Runs at each visibility announcement. Under clips-only every visible flight must have a
    // nonzero count in the model, and that count must equal the index's clip count for its
    // position.
    QObject::connect(model.get(), &GalleryModel::visibleFlightsChanged, model.get(), [&] {
        for (const qsizetype p : model->visibleFlights()) {
            const int count = model->clipCounts().value(model->flights().at(p).id);
            if (count == 0 || model->index().clipCount(p) != count)
                wrong.append(model->flights().at(p).id);
        }
    });
    runTask(model->load());
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u", "_s).toStdString();
    EXPECT_EQ(visible(), QStringList{b});
    EXPECT_EQ(model->clipCounts(), (QHash<QString, int>{{b, 1}}));
}

// The hidden flights' answer may have been made before a hide the pilot made while the load was under way: the hide
// stays.
TEST_F(GalleryModelTest, AHideMadeWhileALoadIsUnderWayIsKept)
{
    const QString a = u"20240301_100000_a"_s;
    const QString b = u"20240302_100000_b"_s;
    addFlight(a, u"Lakeside"_s);
    addFlight(b, u"Harbor"_s);
    runTask(model->load());
    std::atomic<bool> holdHidden{true};
    // Only the first GET of the hidden list is held; exchange turns the flag off, so later answers
    // go out at once.
    server.on(u"GET"_s, u"/api/hidden"_s, [&](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = holdHidden.exchange(false);
        return answer;
    });

    QCoro::Task<void> load = model->load();
    // The load now waits on a hidden-list answer that was made before the hide below.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    model->toggleHidden(a);
    // Waiting until the hide's POST has reached the server puts it after the held answer was made
    // and before that answer arrives.
    ASSERT_TRUE(waitUntil([&] { return server.requests(u"POST"_s, u"/api/hidden/"_s + a).size() == 1; }));
    server.releaseAll();
    runTask(std::move(load));
    // The stale answer lists no hidden flights, yet the hide made during the load remains.
    EXPECT_EQ(model->hiddenIDs(), QSet<QString>{a});
    EXPECT_EQ(visible(), QStringList{b});
    EXPECT_EQ(model->stats().items.first().value, u"1"_s);
}

TEST_F(GalleryModelTest, AFailedManifestSaysSoAndKeepsTheFlightsOfTheLastLoad)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s);
    // Zero serves the manifest normally; any other value is sent back as the status.
    std::atomic<int> status{0};
    server.on(u"GET"_s, u"/manifest.json"_s, [&](const ScriptedServer::Request& r) {
        return status ? ScriptedServer::Answer::withStatus(status) : library->handle(r);
    });
    status = 500;
    runTask(model->load());
    EXPECT_EQ(model->error(), u"Server returned 500."_s);
    // The first load fails with nothing from before, so the flight list stays empty.
    EXPECT_TRUE(model->flights().isEmpty());
    EXPECT_FALSE(model->loading());

    status = 0;
    runTask(model->load());
    EXPECT_EQ(model->error(), std::nullopt);
    ASSERT_EQ(model->flights().size(), 1);

    status = 401;
    runTask(model->load());
    EXPECT_EQ(model->error(), signInText);
    // A refused load keeps the flights of the last successful load, and they stay visible.
    EXPECT_EQ(model->flights().size(), 1);
    EXPECT_EQ(model->visibleFlights().size(), 1);
}

// Qt's warnings as they are printed, while a test looks.
class WarningLog {
public:
    WarningLog() { m_previous = qInstallMessageHandler(&WarningLog::keep); }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler m_previous = nullptr;
};

// With the server down, a load fails in the pilot's words and leaves the network layer quiet: its three
// requests are refused at once, and the two still going when the manifest's refusal comes are not failed twice.
TEST_F(GalleryModelTest, ALoadWithTheServerDownFailsQuietly)
{
    const QString base = server.baseUrl();
    // The base URL is kept after the server stops, so requests go to an address that refuses
    // connections.
    server.stop();
    const auto down = APIClient::make(base, std::nullopt);
    // The model is replaced so that its factory hands back the client for the stopped server.
    model = std::make_unique<GalleryModel>([down] { return down; }, *defaults, *units);
    WarningLog::lines().clear();
    // Installed after the clear, so only messages from the loads below are kept.
    const WarningLog log;
    for (int i = 0; i < 3; ++i) {
        runTask(model->load());
        ASSERT_TRUE(model->error());
        EXPECT_EQ(*model->error(), u"The library could not be reached."_s);
    }
    // What the requests left behind is let go in the next turns of the loop.
    QTest::qWait(50);
    // No message from the network layer's replies is expected.
    EXPECT_EQ(WarningLog::lines().filter(u"QNetworkReply"_s), QStringList());
}

TEST_F(GalleryModelTest, FailedClipCountsOrHiddenFlagsCountAsNone)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s, 1);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    hideOnServer(u"20240302_100000_b"_s);
    // The clip counts fail with 500, and the hidden list arrives with a number where a list
    // belongs.
    server.on(u"GET"_s, u"/api/clips"_s, ScriptedServer::Answer::withStatus(500));
    server.on(u"GET"_s, u"/api/hidden"_s, ScriptedServer::Answer::json("{\"ids\": 3}"));
    model->setClipsOnly(true);
    runTask(model->load());
    // Neither failure is an error for the load; both count as empty.
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_TRUE(model->clipCounts().isEmpty());
    // With no clip counts, clips-only shows nothing.
    EXPECT_TRUE(visible().isEmpty());
    model->setClipsOnly(false);
    EXPECT_EQ(visible().size(), 2); // the hidden flight among the others
    model->setShowHidden(true);
    // With no hidden flags, the hidden view is empty.
    EXPECT_TRUE(visible().isEmpty());
}

TEST_F(GalleryModelTest, OverlappingLoadsApplyOnlyTheNewest)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s);
    std::atomic<int> manifests{0};
    server.on(u"GET"_s, u"/manifest.json"_s, [&](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = manifests++ == 0; // the first load's answer comes last
        return answer;
    });
    // The first load's manifest answer is held.
    QCoro::Task<void> first = model->load();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    // The second load finishes first and brings in both flights.
    runTask(model->load());
    EXPECT_EQ(model->flights().size(), 2);
    EXPECT_FALSE(model->loading());

    server.releaseAll();
    // The first load's late answer is not applied: there are still two flights, and loading stays
    // off.
    runTask(std::move(first));
    EXPECT_EQ(model->flights().size(), 2);
    EXPECT_FALSE(model->loading());
}

// How many connections a signal has: a coroutine that awaits a signal is one of them, so that a test sees it wait.
struct Listeners : QObject {
    static int count(const QObject& object, const char* signal) { return (object.*(&Listeners::receivers))(signal); }
};

TEST_F(GalleryModelTest, AHeldLoadAsksAtOnceAndAppliesOnlyWhenReleased)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s);
    std::atomic<int> status{0};
    std::atomic<int> manifests{0};
    server.on(u"GET"_s, u"/manifest.json"_s, [&](const ScriptedServer::Request& r) {
        ++manifests;
        return status ? ScriptedServer::Answer::withStatus(status) : library->handle(r);
    });
    // Once with a good manifest and once with a 500, to show that a held load waits either way.
    for (const int answer : {0, 500}) {
        SCOPED_TRACE(answer);
        status = answer;
        manifests = 0;
        const qsizetype before = model->flights().size();
        // Holding is switched on before the load starts, so the load's result is kept back.
        model->holdResults(true);
        QCoro::Task<void> load = model->load();
        // The manifest is asked for straight away, even though the results are held.
        ASSERT_TRUE(waitUntil([&] { return manifests == 1; }));
        // With its answer in, decoded and made ready, the load waits for the release.
        ASSERT_TRUE(waitUntil([&] { return Listeners::count(*model, SIGNAL(resultsReleased())) > 0; }));
        EXPECT_TRUE(model->loading());
        // Nothing is applied while holding: the flights stay as they were and no error shows.
        EXPECT_EQ(model->flights().size(), before);
        EXPECT_EQ(model->error(), std::nullopt);
        model->holdResults(false);
        runTask(std::move(load));
        EXPECT_FALSE(model->loading());
        EXPECT_EQ(model->flights().size(), 1); // a failed load keeps the last one's
        EXPECT_EQ(model->error(), answer ? std::optional(u"Server returned 500."_s) : std::nullopt);
    }
}

TEST_F(GalleryModelTest, NotificationsReload)
{
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s);
    // Posting an import notification starts a load by itself; the test only waits for it to end.
    NotificationHub::shared().postFlightImported(u"20240301_100000_a"_s);
    ASSERT_TRUE(waitUntil([&] { return !model->loading(); }));
    EXPECT_EQ(model->flights().size(), 1);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    // A change to the samples starts another load, which picks up the second flight.
    NotificationHub::shared().postSamplesChanged();
    EXPECT_TRUE(waitUntil([&] { return model->flights().size() == 2 && !model->loading(); }));
}

TEST_F(GalleryModelTest, HidingIsAtOnceAndARefusalRevertsOnlyTheLatestChange)
{
    const QString a = u"20240301_100000_a"_s;
    addFlight(a, u"Lakeside"_s);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    runTask(model->load());

    std::atomic<int> refusals{0};
    server.on(u"POST"_s, u"/api/hidden/"_s + a, [&](const ScriptedServer::Request& r) {
        if (refusals > 0) {
            --refusals;
            ScriptedServer::Answer refused = ScriptedServer::Answer::withStatus(500);
            refused.hold = true;
            return refused;
        }
        return library->handle(r);
    });

    // A refused hide comes back without a message on screen; the view hears of it to tell a screen reader.
    QSignalSpy refused(model.get(), &GalleryModel::hideRefused);
    refusals = 1;
    // The hide takes effect in the model before the server answers.
    model->toggleHidden(a);
    EXPECT_EQ(visible(), QStringList{u"20240302_100000_b"_s});
    EXPECT_EQ(model->hiddenCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    // When the held refusal comes in, the hide is undone.
    ASSERT_TRUE(waitUntil([&] { return model->hiddenIDs().isEmpty(); }));
    EXPECT_EQ(visible().size(), 2);
    ASSERT_EQ(refused.size(), 1);
    // The signal carries the flight and true, the hide that was refused.
    EXPECT_EQ(refused.at(0), (QVariantList{a, true}));

    // A refused hide overtaken by a later unhide and hide that went through leaves the flight hidden.
    refusals = 1;
    // This hide is refused and held, while the unhide and hide that follow go through.
    model->toggleHidden(a);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    model->toggleHidden(a);
    model->toggleHidden(a);
    // Four POSTs in all, counting the one from the first part of the test.
    ASSERT_TRUE(waitUntil([&] { return server.requests(u"POST"_s, u"/api/hidden/"_s + a).size() == 4; }));
    server.releaseAll();
    // Polled for a second and expected never to be true: the refused hide was overtaken, so
    // nothing is undone.
    EXPECT_FALSE(waitUntil([&] { return model->hiddenIDs().isEmpty(); }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(model->hiddenIDs(), QSet<QString>{a});
    EXPECT_EQ(refused.size(), 1) << "nothing undone, nothing to tell";

    // Unhiding the only hidden flight leaves the hidden-flights view.
    model->setShowHidden(true);
    EXPECT_EQ(visible(), QStringList{a});
    model->toggleHidden(a);
    // With the only hidden flight unhidden, the model leaves the hidden view by itself.
    EXPECT_FALSE(model->showHidden());
    EXPECT_EQ(visible().size(), 2);
}

TEST_F(GalleryModelTest, DeletingRemovesEveryTraceOrShowsWhyNot)
{
    const QString a = u"20240301_100000_a"_s;
    addFlight(a, u"Lakeside"_s, 1);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    hideOnServer(a);
    runTask(model->load());
    // A hidden, selected flight, so the delete can be shown to clear each of those states.
    model->setShowHidden(true);
    model->toggleSelecting();
    model->toggleSelection(a);

    // Asking for the delete first sets up a confirmation whose message is checked before
    // confirming.
    model->requestDelete(model->flights().at(model->index().positionsOf(a).first()));
    EXPECT_TRUE(model->deleteMessage().endsWith(
        u". Its video and any marked clips are permanently removed. This can't be undone."_s));
    model->confirmDelete();
    // Confirming clears the flight awaiting confirmation at once, while the delete itself finishes
    // later.
    EXPECT_EQ(model->deletingFlight(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model->flights().size() == 1; }));
    EXPECT_TRUE(model->hiddenIDs().isEmpty());
    EXPECT_TRUE(model->selected().isEmpty());
    EXPECT_TRUE(model->clipCounts().isEmpty());
    EXPECT_FALSE(model->showHidden());
    EXPECT_EQ(model->deleteError(), std::nullopt);

    // Whatever went wrong, the pilot reads one text and the flight stays.
    ScriptedServer::Answer dropped = ScriptedServer::Answer::json(R"({"ok": true, "padding": "0123456789"})");
    // Cuts the connection partway through an answer that would otherwise report success.
    dropped.dropMidBody = true;
    const struct {
        const char* name;
        ScriptedServer::Answer answer;
    } failures[] = {
        {"refused", ScriptedServer::Answer::withStatus(404)},
        {"a server fault", ScriptedServer::Answer::withStatus(500)},
        {"signed out", ScriptedServer::Answer::withStatus(401)},
        {"the connection lost", dropped},
    };
    const QString b = u"20240302_100000_b"_s;
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Each failure replaces the DELETE route for b.
        server.on(u"DELETE"_s, u"/api/flights/"_s + b, f.answer);
        // Deletes directly, without the confirmation step.
        runTask(model->deleteFlight(model->flights().first()));
        EXPECT_EQ(model->deleteError(), u"Couldn't delete that flight — check your connection and try again."_s);
        EXPECT_EQ(model->flights().size(), 1);
        // Cleared so that the next case starts with no error.
        model->clearDeleteError();
    }
}

// The body of the latest auto-reel POST, read as a JSON object. At least one such request must
// have been made, since last() needs a non-empty list.
QJsonObject lastAutoReelBody(const ScriptedServer& server)
{
    return QJsonDocument::fromJson(server.requests(u"POST"_s, u"/api/autoreel"_s).last().body).object();
}

TEST_F(GalleryModelTest, AutoStoryOpensTheNewStoryOrShowsWhyNot)
{
    const QString a = u"20240301_100000_a"_s;
    addFlight(a, u"Lakeside"_s, 2);
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s);
    runTask(model->load());
    model->toggleSelecting();
    model->toggleSelection(a);
    // Asking for an auto-story first asks for a reel length.
    model->requestAutoStory();
    EXPECT_TRUE(model->askReelLength());
    EXPECT_EQ(model->reelLengthTitle(), u"Auto-story from 1 flight"_s);
    // Turning clips-only on while asking changes the message to say that only marked clips are
    // used.
    model->setClipsOnly(true);
    EXPECT_EQ(model->reelLengthMessage(), u"Built from your marked clips only — the ★ Clips only filter is on."_s);

    QSignalSpy created(model.get(), &GalleryModel::autoStoryCreated);
    // Choosing a length closes the question and starts building the story.
    model->chooseReelLength(60);
    EXPECT_FALSE(model->askReelLength());
    EXPECT_TRUE(model->directing());
    ASSERT_TRUE(waitUntil([&] { return !model->directing(); }));
    EXPECT_EQ(model->directError(), std::nullopt);
    ASSERT_TRUE(model->autoOpen());
    EXPECT_EQ(model->autoOpen()->count, 2);
    // The cover comes from the selected flight a.
    EXPECT_EQ(model->autoOpen()->cover->flightId, a);
    EXPECT_EQ(created.size(), 1);
    // Success ends selecting and clears the selection.
    EXPECT_FALSE(model->selecting());
    EXPECT_TRUE(model->selected().isEmpty());
    const QJsonObject body = lastAutoReelBody(server);
    EXPECT_TRUE(body.value("target"_L1).isDouble());
    // The target goes to the server as a JSON number.
    EXPECT_EQ(body.value("target"_L1).toDouble(), 60);
    EXPECT_EQ(body.value("flightIds"_L1).toArray(), QJsonArray{a});
    EXPECT_EQ(body.value("clipsOnly"_L1), QJsonValue(true));
    EXPECT_FALSE(body.contains("place"_L1));

    // Nothing selected: no flightIds. Without marked clips the stand-in has nothing to build from.
    ASSERT_TRUE(QFile::remove(dir.filePath(u"library/flights/"_s + a + u"/clips.json"_s)));
    const struct {
        const char* name;
        std::optional<ScriptedServer::Answer> answer;
        QString text;
    } failures[] = {
        {"the server's own detail", std::nullopt, u"There are no clips to make a story from."_s},
        {"a refusal without detail", ScriptedServer::Answer::withStatus(409),
         u"No story this time — those flights don’t have standout moments or marked clips yet. Try a different pick."_s},
        {"an answer that is no story", ScriptedServer::Answer::json("{\"id\": 1}"),
         u"No story this time — those flights don’t have standout moments or marked clips yet. Try a different pick."_s},
        {"a server fault", ScriptedServer::Answer::withStatus(503), u"Server returned 503."_s},
        {"signed out", ScriptedServer::Answer::withStatus(401), signInText},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        if (f.answer)
            server.on(u"POST"_s, u"/api/autoreel"_s, *f.answer);
        // Selecting and then unselecting b leaves selecting on with nothing selected, so no
        // flightIds are sent.
        model->toggleSelecting();
        model->toggleSelection(u"20240302_100000_b"_s);
        model->toggleSelection(u"20240302_100000_b"_s);
        runTask(model->createAutoStory(30));
        EXPECT_FALSE(lastAutoReelBody(server).contains("flightIds"_L1));
        EXPECT_EQ(model->directError(), f.text);
        EXPECT_FALSE(model->directing());
        // After a failure selecting stays on, unlike after a success.
        EXPECT_TRUE(model->selecting());
        model->clearDirectError();
        // Ends selecting so the next case starts from the same state.
        model->endSelecting();
    }
}

} // namespace
