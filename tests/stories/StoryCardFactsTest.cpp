/*
 * Checks the StoryCardFacts functions that turn a loaded ReelsStore into a story card's texts and
 * filter membership. The fixture scripts a server with four projects, their renders and one share,
 * then loads a store through a client with no authorization. The tests compare filteredSummaries,
 * countsLine and stateLine against tables. Two standalone tests work without the fixture: one uses
 * a store whose server lists no renders, and one calls coverClip, thumbPath and durationText on
 * values built in place.
 */
#include "stories/StoryCardFacts.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "library/APIClient.h"
#include "stories/ReelsStore.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;
using namespace StoryCardFacts;
using ScriptedHttp::ScriptedServer;

namespace {

// Four stories: a draft (no video), one with two videos of which only the older is shared, one with a video
// and no link, and an empty one (count 0) that still has a stale video.
class CardFactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be running before routes are added and before baseUrl() is read for
        // the client.
        ASSERT_TRUE(server.start());
        server.on(u"GET"_s, u"/api/projects"_s,
                  ScriptedServer::Answer::json(R"({"projects":[{"id":"d","title":"Draft","count":2},)"
                                               R"({"id":"s","title":"Shared","count":3},)"
                                               R"({"id":"u","title":"Unshared","count":1},)"
                                               R"({"id":"e","title":"Empty","count":0}]})"));
        server.on(u"GET"_s, u"/api/clips"_s, ScriptedServer::Answer::json(R"({"clips":[]})"));
        // Both s2 and s1 belong to "s", and only s1 is shared. The stale render e1 belongs to "e",
        // whose count is 0.
        server.on(
            u"GET"_s, u"/api/renders"_s,
            ScriptedServer::Answer::json(R"({"renders":[{"id":"s2","projectId":"s"},{"id":"s1","projectId":"s"},)"
                                         R"({"id":"u1","projectId":"u"},{"id":"e1","projectId":"e","stale":true}]})"));
        server.on(u"GET"_s, u"/api/shares"_s,
                  ScriptedServer::Answer::json(
                      R"({"shares":[{"token":"t","url":"x","projectId":"s","renderId":"s1","views":0,"hearts":0}]})"));
        store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
        // runTask blocks until the load finishes, so the summaries are complete before the size
        // check.
        TestSupport::runTask(store->load());
        ASSERT_EQ(store->summaries().size(), 4);
    }

    // Ids come in the order filteredSummaries yields them, so each table row checks the order as
    // well as the membership.
    QStringList kept(const QString& filter) const
    {
        QStringList ids;
        for (const ProjectSummary& s : filteredSummaries(*store, filter))
            ids << s.id;
        return ids;
    }

    ScriptedServer server;
    std::shared_ptr<ReelsStore> store;
};

TEST_F(CardFactsTest, HubFiltersKeep)
{
    // "video" keeps the empty story too, because it has the stale render. Unknown filters, and the
    // known ones with different capitals, keep every story.
    const QList<std::pair<QString, QStringList>> table{
        {u"all"_s, {u"d"_s, u"s"_s, u"u"_s, u"e"_s}},
        {u"drafts"_s, {u"d"_s}},
        {u"video"_s, {u"s"_s, u"u"_s, u"e"_s}},
        {u"shared"_s, {u"s"_s}},
        {u"unshared"_s, {u"u"_s, u"e"_s}},
        {u"bogus"_s, {u"d"_s, u"s"_s, u"u"_s, u"e"_s}},
        {u"Drafts"_s, {u"d"_s, u"s"_s, u"u"_s, u"e"_s}}, // exact texts only
    };
    for (const auto& [filter, ids] : table)
        EXPECT_EQ(kept(filter), ids) << filter.toStdString();
    // Four renders are scripted, the stale one among them, and the line reads "4 completed".
    EXPECT_EQ(countsLine(*store), u"4 stories · 4 completed"_s);
}

TEST_F(CardFactsTest, StateLines)
{
    struct Row {
        QString id;
        StateLine::Kind kind;
        QString text;
        bool shared;
        bool stale;
    };
    // The empty story shows kind empty and stale false, even though its one render is marked
    // stale. "s" counts both of its renders and is shared through s1.
    const Row rows[] = {
        {u"d"_s, StateLine::Kind::draft, u"draft — no video yet"_s, false, false},
        {u"s"_s, StateLine::Kind::videos, u"2 videos"_s, true, false},
        {u"u"_s, StateLine::Kind::videos, u"1 video"_s, false, false},
        {u"e"_s, StateLine::Kind::empty, u"empty — add clips"_s, false, false},
    };
    for (const Row& row : rows) {
        // Each row's summary is found by id in the store's list.
        const auto summary = *std::find_if(store->summaries().begin(), store->summaries().end(),
                                           [&](const ProjectSummary& s) { return s.id == row.id; });
        const StateLine line = stateLine(*store, summary);
        EXPECT_EQ(line.kind, row.kind) << row.id.toStdString();
        EXPECT_EQ(line.text, row.text);
        EXPECT_EQ(line.shared, row.shared) << row.id.toStdString();
        EXPECT_EQ(line.stale, row.stale);
    }
}

TEST(CardFacts, CountsLineWithoutRenders)
{
    ScriptedServer server;
    ASSERT_TRUE(server.start());
    server.on(u"GET"_s, u"/api/projects"_s,
              ScriptedServer::Answer::json(R"({"projects":[{"id":"a","title":"A","count":0}]})"));
    server.on(u"GET"_s, u"/api/clips"_s, ScriptedServer::Answer::json(R"({"clips":[]})"));
    server.on(u"GET"_s, u"/api/renders"_s, ScriptedServer::Answer::json(R"({"renders":[]})"));
    auto store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
    // Before any load the store has no summaries, so the line is empty.
    EXPECT_EQ(countsLine(*store), u""_s);
    TestSupport::runTask(store->load());
    // One story with no renders gives the singular word and no completed part.
    EXPECT_EQ(countsLine(*store), u"1 story"_s);
}

TEST(CardFacts, CoverAndThumbPath)
{
    PoolClip withThumb;
    withThumb.flightId = u"f"_s;
    withThumb.clipId = u"c"_s;
    withThumb.thumb = u"thumbs/c.jpg"_s;
    PoolClip bare;
    bare.flightId = u"g"_s;
    const QList<PoolClip> pool{withThumb, bare};
    const auto story = [](std::optional<QString> flight, std::optional<QString> clip) {
        ProjectSummary s;
        s.id = u"x"_s;
        s.cover = ProjectSummary::CoverRef{std::move(flight), std::move(clip)};
        return s;
    };
    // The cover's flight and clip ids both match withThumb, so the clip's own thumb path is used.
    EXPECT_EQ(thumbPath(story(u"f"_s, u"c"_s), coverClip(story(u"f"_s, u"c"_s), pool)), u"thumbs/c.jpg"_s);
    // An absent clip id matches "" (the bare clip has none); it has no thumb, so the flight's thumbnail.
    EXPECT_TRUE(coverClip(story(u"g"_s, u""_s), pool));
    // With no clip id, the bare clip of flight "g" is found; it has no thumb, so the path is built
    // from the flight's folder.
    EXPECT_EQ(thumbPath(story(u"g"_s, std::nullopt), coverClip(story(u"g"_s, std::nullopt), pool)),
              u"flights/g/thumb.jpg"_s);
    // A clip id that matches no pool clip also falls back to the flight's thumbnail path.
    EXPECT_EQ(thumbPath(story(u"f"_s, u"zz"_s), coverClip(story(u"f"_s, u"zz"_s), pool)), u"flights/f/thumb.jpg"_s);
    // With no flight and no clip there is no path at all; a summary with no cover gives the same.
    EXPECT_FALSE(thumbPath(story(std::nullopt, u"c"_s), std::nullopt));
    ProjectSummary none;
    EXPECT_FALSE(thumbPath(none, std::nullopt));
}

TEST(CardFacts, DurationText)
{
    // The table expects whole seconds only, with fractions dropped: 75.9 is 1:15. Minutes do not
    // roll over into hours, so 3600 is 60:00. Infinity, NaN and values too large for a 64-bit
    // integer show "–"; the last entry is 2^63, one past the largest signed 64-bit value.
    const std::pair<double, QString> table[] = {
        {75.9, u"1:15"_s},
        {59.99, u"0:59"_s}, // the seconds passed, as every clock reads them
        {59.9, u"0:59"_s},
        {3600, u"60:00"_s},
        {std::numeric_limits<double>::infinity(), u"–"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"–"_s},
        {1e300, u"–"_s},
        {9223372036854775808.0, u"–"_s},
    };
    for (const auto& [seconds, text] : table)
        EXPECT_EQ(durationText(seconds), text) << seconds;
}

} // namespace
