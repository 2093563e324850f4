/*
 * Tests how ReelModel saves a story through ReelsStore: quick edits are merged into few POSTs, a
 * save outlives the model's holder, a failed save keeps the story dirty, a 404 ends the saving,
 * and a rename waits for a save in flight. The fixture creates a story in the StandinLibrary and
 * scripts the server's answers to its save path, with delays, errors or held answers. A last table
 * checks ReelModel::matches, which pairs story items with pool clips.
 */
#include "stories/ReelModel.h"
#include "StandinTestSupport.h"
#include "library/StoryLanes.h"
#include "stories/ReelsStore.h"

#include <QJsonArray>
#include <QTest>

using namespace StandinTest;
using TestSupport::waitUntil;

namespace {

using Answer = ScriptedServer::Answer;

class ReelModelTest : public StandinFixture {
protected:
    // Each test starts from a new story titled "Alps" and keeps its save path for scripting and
    // counting POSTs.
    void SetUp() override
    {
        StandinFixture::SetUp();
        store = ReelsStore::make(client());
        const auto made = runTask(store->create(u"Alps"_s));
        ASSERT_TRUE(made);
        project = *made;
        savePath = u"/api/projects/"_s + project.id;
    }

    // The story's saves answered by the library after `delay`, or with `status` instead.
    void slowSaves(std::chrono::milliseconds delay, std::optional<int> status = std::nullopt, bool hold = false)
    {
        // The library pointer is captured by value into the handler; with a status the library is
        // never called, otherwise it applies the save, so later fetches see the data.
        StandinLibrary* lib = library.get();
        server->on(u"POST"_s, savePath, [=](const ScriptedServer::Request& request) {
            Answer answer = status ? Answer::withStatus(*status) : lib->handle(request);
            answer.delay = delay;
            answer.hold = hold;
            return answer;
        });
    }

    // Every POST body sent to the save path, in order, parsed as JSON.
    QList<QJsonObject> sentBodies() const
    {
        QList<QJsonObject> out;
        for (const auto& r : server->requests(u"POST"_s, savePath))
            out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }

    // Clip ids come from the label; each clip is 3 seconds long.
    static PoolClip clip(const QString& label, double start = 1)
    {
        PoolClip c;
        c.flightId = u"f1"_s;
        c.clipId = u"c-"_s + label;
        c.start = start;
        c.end = start + 3;
        c.label = label;
        return c;
    }

    std::shared_ptr<ReelsStore> store;
    Project project;
    QString savePath;
};

TEST_F(ReelModelTest, TenQuickEditsMakeAtMostTwoRequestsAndTheLastCarriesAll)
{
    slowSaves(std::chrono::milliseconds(250));
    auto model = ReelModel::make(project, store);
    for (int i = 0; i < 10; ++i)
        model->add(clip(QString::number(i), i));
    // The summary count changes before any save is answered.
    EXPECT_EQ(store->summaries().first().count, 10); // the list entry is patched at once
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
    const auto bodies = sentBodies();
    ASSERT_GE(bodies.size(), 1);
    // With each answer delayed 250 ms, the ten edits must arrive in one or two requests.
    EXPECT_LE(bodies.size(), 2);
    EXPECT_EQ(bodies.last().value(u"items"_s).toArray().size(), 10);
    // toString gives "absent" only when notes is missing or not a string, so the body must carry
    // notes as an empty string.
    EXPECT_EQ(bodies.last().value(u"notes"_s).toString(u"absent"_s), u""_s);
    EXPECT_EQ(runTask(client()->fetchProject(project.id)).items.size(), 10);
    EXPECT_FALSE(model->dirty());
}

TEST_F(ReelModelTest, SaveOutlivesTheModelsHolder)
{
    // The holder goes while a save runs and another edit waits behind it: both still reach the library.
    slowSaves(std::chrono::milliseconds(200));
    {
        auto model = ReelModel::make(project, store);
        model->add(clip(u"a"_s));
        model->add(clip(u"b"_s, 5));
        // Close is called and the model's holder goes at once, while the first save is still
        // waiting for its answer.
        model->close();
    }
    // The server notes a request before it applies it: wait for the second answer to have come back, which is when
    // the story's lane is free again, not for the note.
    ASSERT_TRUE(waitUntil([&] { return sentBodies().size() == 2 && !StoryLanes::shared().lane(project.id)->busy(); }));
    EXPECT_EQ(sentBodies().last().value(u"items"_s).toArray().size(), 2);
    EXPECT_EQ(runTask(client()->fetchProject(project.id)).items.size(), 2);
}

TEST_F(ReelModelTest, FailedSaveKeepsTheStoryDirtyAndTheNextEditSendsEverything)
{
    // Every save fails with 500 after 150 ms.
    slowSaves(std::chrono::milliseconds(150), 500);
    auto model = ReelModel::make(project, store);
    model->add(clip(u"a"_s));
    model->add(clip(u"b"_s, 5)); // made while the failing request is in flight
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
    EXPECT_EQ(store->toast().text(), u"Save failed — is serve.py running?"_s);
    // The second edit was made during the failing request, yet no second request followed.
    EXPECT_EQ(sentBodies().size(), 1); // nothing is retried on its own
    EXPECT_TRUE(model->dirty());

    // From here on saves succeed, answered at once.
    slowSaves(std::chrono::milliseconds(0));
    model->close(); // closing sends the newest story
    ASSERT_TRUE(waitUntil([&] { return !model->saving() && !model->dirty(); }));
    EXPECT_EQ(runTask(client()->fetchProject(project.id)).items.size(), 2);
}

TEST_F(ReelModelTest, GoneStoryEndsTheRetrying)
{
    // A 404 means the story is gone: the model stops being dirty, so close sends nothing more.
    slowSaves(std::chrono::milliseconds(0), 404);
    auto model = ReelModel::make(project, store);
    model->add(clip(u"a"_s));
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
    EXPECT_FALSE(model->dirty());
    model->close();
    EXPECT_FALSE(model->saving()) << "a save starts at once, so closing started none";
    EXPECT_EQ(sentBodies().size(), 1);
}

TEST_F(ReelModelTest, RenameDuringASaveKeepsBoth)
{
    // Held answers wait until releaseAll; heldCount of 1 shows the save reached the server.
    slowSaves(std::chrono::milliseconds(0), std::nullopt, /*hold*/ true);
    auto model = ReelModel::make(project, store);
    model->add(clip(u"a"_s));
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    auto rename = store->rename(project.id, u"Alps at dawn"_s);
    // The rename's fetch waits for the save's turn.
    QTest::qWait(100); // a fetch that must not come: no event to wait for
    // No GET for the story reached the server while the save was held.
    EXPECT_TRUE(server->requests(u"GET"_s, savePath).isEmpty());
    server->releaseAll();
    // Saves that follow are answered by the library without holding.
    slowSaves(std::chrono::milliseconds(0));
    runTask(std::move(rename));
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
    const Project saved = runTask(client()->fetchProject(project.id));
    EXPECT_EQ(saved.title, u"Alps at dawn"_s);
    // Both the new title and the saved item survive.
    EXPECT_EQ(saved.items.size(), 1);
}

TEST_F(ReelModelTest, RenameAndRangeRules)
{
    auto model = ReelModel::make(project, store);
    // The same title, a blank one and the same title padded with whitespace all leave the model
    // unchanged.
    for (const QString& same : {u"Alps"_s, u" \t"_s, u"\tAlps "_s})
        model->rename(same);
    EXPECT_FALSE(model->saving()) << "an edit starts its save at once";
    EXPECT_FALSE(model->dirty());
    EXPECT_TRUE(sentBodies().isEmpty());
    EXPECT_TRUE(store->toast().text().isEmpty() || store->toast().text() == u"Story created"_s);

    model->rename(u" Coast\n"_s);
    // The leading space is dropped but the trailing newline stays, and the list entry shows the
    // same title.
    EXPECT_EQ(model->project().title, u"Coast\n"_s);
    EXPECT_EQ(store->toast().text(), u"Renamed"_s);
    EXPECT_EQ(store->summaries().first().title, u"Coast\n"_s);
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
    const qsizetype sent = sentBodies().size();
    // An unknown uid changes nothing and sends nothing.
    model->setRange(QUuid::createUuid(), 1, 2);
    EXPECT_FALSE(model->saving()) << "an edit starts its save at once";
    EXPECT_EQ(sentBodies().size(), sent);

    model->add(clip(u"a"_s));
    model->setRange(model->project().items.first().uid, 9, 4); // taken as given
    EXPECT_EQ(model->project().items.first().start, 9);
    // A range that ends before its start adds 0 to the total.
    EXPECT_EQ(model->totalDuration(), 0); // ending before its start adds nothing
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
}

TEST(ReelModelMatching, ItemsAndPoolClips)
{
    const auto item = [](std::optional<QString> flight, std::optional<QString> clipId, double start) {
        return ReelItem(std::move(flight), std::move(clipId), start, start + 1, {});
    };
    const auto pool = [](QString flight, std::optional<QString> clipId, double start) {
        PoolClip c;
        c.flightId = flight;
        c.clipId = clipId;
        c.start = start;
        return c;
    };
    struct Case {
        ReelItem item;
        PoolClip clip;
        bool match;
    };
    // Flights must be equal and non-empty; ids match when they are equal or both absent, otherwise
    // starts must lie closer than 0.05 (10 against 10.04 matches, against 10.05 not), and one
    // absent id with starts 2 apart does not match.
    const Case cases[] = {
        {item(u"f"_s, u"c"_s, 0), pool(u"f"_s, u"c"_s, 50), true},                  // same clip id
        {item(u"f"_s, std::nullopt, 0), pool(u"f"_s, std::nullopt, 50), true},      // both absent
        {item(u"f"_s, u"c"_s, 10), pool(u"f"_s, u"d"_s, 10.04), true},              // starts close
        {item(u"f"_s, u"c"_s, 10), pool(u"f"_s, u"d"_s, 10.05), false},             // exactly 0.05 apart
        {item(u"f"_s, u"c"_s, 10), pool(u"f"_s, std::nullopt, 12), false},          // one id absent
        {item(u"g"_s, u"c"_s, 0), pool(u"f"_s, u"c"_s, 0), false},                  // other flight
        {item(std::nullopt, std::nullopt, 0), pool(u""_s, std::nullopt, 0), false}, // no flight
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReelModel::matches(c.item, c.clip), c.match) << c.item.start << " " << c.clip.start;
}

} // namespace
