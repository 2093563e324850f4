/*
 * Tests ReelsStore, which loads stories, the clip pool, renders and share links through APIClient,
 * and keeps them together with a toast text and loading and failure flags. StoreScripted answers
 * each list from a ScriptedServer and reads its request log to check the order of requests.
 * StoreStandin runs create, rename and delete against StandinFixture's library and server. Every
 * store call returns a task that runTask drives to its end before the results are read.
 */
#include "stories/ReelsStore.h"
#include "StandinTestSupport.h"
#include "stories/ReelModel.h"

#include <QJsonArray>
#include <QTest>

using namespace StandinTest;
using TestSupport::waitUntil;

namespace {

using Answer = ScriptedServer::Answer;

// A scripted server with the four lists of a load.
class StoreScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.on(
            u"GET"_s, u"/api/projects"_s,
            Answer::json(R"({"projects":[{"id":"p1","title":"Alps","count":2},{"id":"p2","title":"Bay","count":1}]})"));
        server.on(u"GET"_s, u"/api/clips"_s,
                  Answer::json(R"({"clips":[{"flightId":"f1","in":1,"out":4,"label":"a"}]})"));
        // Four renders: r1 and r2 of p1, r3 of p2, and r9 with no story.
        server.on(u"GET"_s, u"/api/renders"_s,
                  Answer::json(R"({"renders":[{"id":"r1","projectId":"p1"},{"id":"r2","projectId":"p1"},)"
                               R"({"id":"r3","projectId":"p2"},{"id":"r9"}]})"));
        // t1 and t2 share the key p1/r2, so the table ends up with two entries rather than three.
        server.on(
            u"GET"_s, u"/api/shares"_s,
            Answer::json(R"({"shares":[{"token":"t1","url":"u","views":0,"hearts":0,"projectId":"p1","renderId":"r2"},)"
                         R"({"token":"t2","url":"u","views":0,"hearts":0,"projectId":"p1","renderId":"r2"},)"
                         R"({"token":"t3","url":"u","views":0,"hearts":0,"projectId":"","renderId":"r9"}]})"));
        store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
    }

    // Gives "METHOD path" for each logged request, in the order the server received them.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out.append(r.method + u' ' + r.path);
        return out;
    }

    ScriptedServer server;
    std::shared_ptr<ReelsStore> store;
};

TEST_F(StoreScripted, LoadsListsThenRendersThenLinks)
{
    runTask(store->load());
    EXPECT_FALSE(store->loading());
    EXPECT_FALSE(store->loadFailed());
    EXPECT_EQ(store->summaries().size(), 2);
    EXPECT_EQ(store->pool().size(), 1);
    EXPECT_EQ(store->renders().size(), 4);
    const QStringList log = paths();
    ASSERT_EQ(log.size(), 4);
    // Projects and clips may arrive in either order, so they are compared as a set; renders and
    // shares must follow, in that order.
    EXPECT_EQ(QSet<QString>(log.begin(), log.begin() + 2),
              (QSet<QString>{u"GET /api/projects"_s, u"GET /api/clips"_s}));
    EXPECT_EQ(log.mid(2), (QStringList{u"GET /api/renders"_s, u"GET /api/shares"_s}));

    // Links keyed by story and render, the first listed wins; a render without a story belongs to none.
    ASSERT_EQ(store->shares().size(), 2);
    EXPECT_EQ(store->shares().value(u"p1/r2"_s).token, u"t1"_s);
    EXPECT_EQ(store->rendersFor(u"p1"_s).size(), 2);
    EXPECT_TRUE(store->rendersFor(u""_s).isEmpty());
    EXPECT_TRUE(store->hasShare(u"p1"_s)); // its first render has no link, its second has
    EXPECT_FALSE(store->hasShare(u"p2"_s));
    EXPECT_FALSE(store->hasShare(u"nope"_s));

    ReelShare link;
    link.token = u"t4"_s;
    // Setting a link for p2/r3 makes p2 shared, and setting nullopt removes the entry again.
    store->setShare(u"p2/r3"_s, link);
    EXPECT_TRUE(store->hasShare(u"p2"_s));
    store->setShare(u"p2/r3"_s, std::nullopt);
    EXPECT_FALSE(store->hasShare(u"p2"_s));

    // An empty link list empties the table.
    server.on(u"GET"_s, u"/api/shares"_s, Answer::json(R"({"shares":[]})"));
    // After the refresh, the table reflects only the new, empty share list.
    runTask(store->refreshRenders());
    EXPECT_TRUE(store->shares().isEmpty());
}

TEST_F(StoreScripted, FailedStoriesKeepBothListsAndStillFetchRenders)
{
    runTask(store->load());
    // The second load fails on projects, holds the clips answer and gets an empty render list.
    server.on(u"GET"_s, u"/api/projects"_s, Answer::withStatus(500));
    Answer slowPool = Answer::json(R"({"clips":[]})");
    slowPool.hold = true;
    server.on(u"GET"_s, u"/api/clips"_s, slowPool);
    server.on(u"GET"_s, u"/api/renders"_s, Answer::json(R"({"renders":[]})"));
    runTask(store->load());
    server.releaseAll();
    EXPECT_TRUE(store->loadFailed());
    EXPECT_FALSE(store->loading());
    EXPECT_EQ(store->summaries().size(), 2);
    EXPECT_EQ(store->pool().size(), 1);
    // The earlier summaries and pool survive the failure, while renders are replaced by the new
    // empty list.
    EXPECT_TRUE(store->renders().isEmpty());
}

TEST_F(StoreScripted, FailedPoolKeepsTheNewStories)
{
    server.on(u"GET"_s, u"/api/clips"_s, Answer::withStatus(500));
    runTask(store->load());
    EXPECT_TRUE(store->loadFailed());
    // Stories from this load are kept even though the clips request failed.
    EXPECT_EQ(store->summaries().size(), 2);
    EXPECT_TRUE(store->pool().isEmpty());
}

TEST_F(StoreScripted, OverlappingLoadsTheNewestWins)
{
    Answer old = Answer::json(R"({"projects":[{"id":"old","title":"Old","count":0}]})");
    // The 400 ms delay keeps the first load in flight while the second one starts and finishes.
    old.delay = std::chrono::milliseconds(400);
    server.on(u"GET"_s, u"/api/projects"_s, old);
    auto first = store->load();
    // Waits until the first request is logged, so it still receives the "old" answer before the
    // rescript.
    ASSERT_TRUE(waitUntil([&] { return server.requests(u"GET"_s, u"/api/projects"_s).size() == 1; }));
    server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[{"id":"new","title":"New","count":0}]})"));
    runTask(store->load());
    // Finishing the older load last must not overwrite the newer summaries or leave loading set.
    runTask(std::move(first));
    ASSERT_EQ(store->summaries().size(), 1);
    EXPECT_EQ(store->summaries().first().id, u"new"_s);
    EXPECT_FALSE(store->loading());
}

TEST_F(StoreScripted, AutoStoryFailuresAndTheMadeUpEntry)
{
    QList<QByteArray> bodies;
    for (int status : {401, 404, 500}) {
        server.on(u"POST"_s, u"/api/autoreel"_s, Answer::withStatus(status));
        // 401, 404 and 500 all give no entry and the same toast.
        EXPECT_FALSE(runTask(store->autoStory(30, {}, std::nullopt))) << status;
        EXPECT_EQ(store->toast().text(), u"No story this time — not enough standout moments in your library yet."_s);
    }
    server.on(u"POST"_s, u"/api/autoreel"_s, Answer::json(R"({"nope":1})"));
    EXPECT_FALSE(runTask(store->autoStory(30, {}, std::nullopt)));
    const auto body = server.requests(u"POST"_s, u"/api/autoreel"_s).last().body;
    // With an empty flight list, the request body has no flightIds key at all.
    EXPECT_FALSE(QJsonDocument::fromJson(body).object().contains(u"flightIds"_s));

    // A one-item draft missing from the refreshed list: "1 … clips", and an entry made from the draft.
    server.on(
        u"POST"_s, u"/api/autoreel"_s,
        Answer::json(
            R"({"id":"d1","title":"Draft","items":[{"flightId":"f1","clipId":"c1","in":0,"out":3,"label":""}]})"));
    // The entry's count comes from the draft's one item and its cover from that item's clipId, c1.
    const auto made = runTask(store->autoStory(60, {}, std::nullopt));
    EXPECT_EQ(store->toast().text(), u"Auto-story drafted — 1 clips"_s);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, u"d1"_s);
    EXPECT_EQ(made->count, 1);
    ASSERT_TRUE(made->cover);
    EXPECT_EQ(made->cover->clipId, u"c1"_s);
    // A draft with no items gives an entry without a cover and the toast "0 clips".
    server.on(u"POST"_s, u"/api/autoreel"_s, Answer::json(R"({"id":"d2","title":"Empty","items":[]})"));
    const auto empty = runTask(store->autoStory(60, {}, std::nullopt));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->cover);
    EXPECT_EQ(store->toast().text(), u"Auto-story drafted — 0 clips"_s);
}

TEST_F(StoreScripted, UpdateSummaryPatchesInPlace)
{
    runTask(store->load());
    store->updateSummary(u"p2"_s, u"Bay at dusk"_s, 7);
    EXPECT_EQ(store->summaries().at(1).title, u"Bay at dusk"_s);
    EXPECT_EQ(store->summaries().at(1).count, 7);
    const auto before = store->summaries();
    // An unknown id leaves every summary unchanged.
    store->updateSummary(u"zz"_s, u"x"_s, 1);
    EXPECT_EQ(store->summaries(), before);
}

// Against the stand-in library.
class StoreStandin : public StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        store = ReelsStore::make(client());
    }
    std::shared_ptr<ReelsStore> store;
};

TEST_F(StoreStandin, CreateRenameDelete)
{
    // A title of only spaces and tabs becomes "Untitled story".
    const auto created = runTask(store->create(u" \t "_s));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, u"Untitled story"_s);
    EXPECT_EQ(store->toast().text(), u"Story created"_s);
    ASSERT_EQ(store->summaries().size(), 1);

    // Leading whitespace is cut: "\tAlps \n" becomes "Alps \n".
    const auto alps = runTask(store->create(u"\tAlps \n"_s));
    ASSERT_TRUE(alps);
    EXPECT_EQ(alps->title, u"Alps \n"_s); // line breaks are kept

    // Rename trims both ends: "  Coast  " is saved as "Coast".
    runTask(store->rename(created->id, u"  Coast  "_s));
    EXPECT_EQ(store->toast().text(), u"Renamed"_s);
    EXPECT_EQ(runTask(client()->fetchProject(created->id)).title, u"Coast"_s);
    runTask(store->rename(created->id, u"   "_s)); // blank keeps the title, still "Renamed"
    EXPECT_EQ(runTask(client()->fetchProject(created->id)).title, u"Coast"_s);
    EXPECT_EQ(store->toast().text(), u"Renamed"_s);
    // Cleared so that the next toast can only come from the failing rename.
    store->toast().clear();
    runTask(store->rename(u"missing"_s, u"X"_s));
    EXPECT_EQ(store->toast().text(), u"Save failed — is serve.py running?"_s);

    runTask(store->remove(created->id));
    EXPECT_EQ(store->toast().text(), u"Story deleted"_s);
    ASSERT_EQ(store->summaries().size(), 1);
    EXPECT_EQ(store->summaries().first().id, alps->id);
    // Scripted after the library created the story, so only this DELETE fails; the summary stays
    // in the list.
    server->on(u"DELETE"_s, u"/api/projects/"_s + alps->id, Answer::withStatus(500));
    runTask(store->remove(alps->id));
    EXPECT_EQ(store->toast().text(), u"Delete failed"_s);
    EXPECT_EQ(store->summaries().size(), 1);
}

TEST_F(StoreStandin, CreateFailureToast)
{
    server->on(u"POST"_s, u"/api/projects"_s, Answer::withStatus(503));
    // A 503 gives no entry, a failure toast, and no summary added.
    EXPECT_FALSE(runTask(store->create(u"Alps"_s)));
    EXPECT_EQ(store->toast().text(), u"Create failed — is serve.py running?"_s);
    EXPECT_TRUE(store->summaries().isEmpty());
}

} // namespace
