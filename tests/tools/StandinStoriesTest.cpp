#include "StandinTestSupport.h"
#include "core/WireRecord.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QThread>
#include <atomic>
#include <httplib.h>
#include <thread>
#include <vector>

using namespace StandinTest;

namespace {

// The cut-list test expects flightA's original to be named from these digits, as
// DJI_20240601101500_0001_D. Several tests never add flightB, so items that point to it stand for
// a flight missing from the library.
const QString flightA = u"20240601_101500_0001"_s;
const QString flightB = u"20240702_080000_0002"_s;

// Items compared by what travels over the wire (each decode draws a new uid).
QStringList itemTexts(const QList<ReelItem>& items)
{
    // The list keeps the items' order, so two lists compare equal only if the items match one for
    // one in the same order.
    QStringList out;
    for (const ReelItem& item : items)
        out.append(QString::fromUtf8(Json::encode(Wire::toJson(item))));
    return out;
}

// Holds no state of its own; the server, the library root and every helper come from
// StandinFixture.
class StandinStoriesTest : public StandinFixture {};

TEST_F(StandinStoriesTest, StoriesRoundTrip)
{
    const auto c = client();
    // A story made from a title alone must come back with an id and no items.
    const Project empty = runTask(c->createProject(u"Coast"_s));
    EXPECT_FALSE(empty.id.isEmpty());
    EXPECT_EQ(empty.title, u"Coast"_s);
    EXPECT_TRUE(empty.items.isEmpty());

    const QList<ReelItem> items{ReelItem(flightA, u"c1"_s, 1.5, 6, u"Dive"_s),
                                ReelItem(std::nullopt, std::nullopt, 0, 2.25, u""_s)};
    const Project filled = runTask(c->createProject(u"Alps"_s, items));
    EXPECT_EQ(itemTexts(filled.items), itemTexts(items));

    QList<ProjectSummary> list = runTask(c->fetchProjects());
    ASSERT_EQ(list.size(), 2);
    // Looks each summary up by id, because the test does not fix the order in which fetchProjects
    // lists stories.
    const auto summaryOf = [&](const QString& id) {
        return *std::find_if(list.begin(), list.end(), [&](const ProjectSummary& s) { return s.id == id; });
    };
    EXPECT_EQ(summaryOf(filled.id).count, 2);
    // The cover is expected to be the flight and clip of the story's first item, flightA and c1.
    EXPECT_EQ(summaryOf(filled.id).cover, (ProjectSummary::CoverRef{flightA, u"c1"_s}));
    EXPECT_EQ(summaryOf(empty.id).count, 0);
    EXPECT_FALSE(summaryOf(empty.id).cover);
    EXPECT_TRUE(summaryOf(empty.id).subtitle().startsWith(u"0 clips · "_s)) << "\"updated\" reads as a date-time";

    Project changed = filled;
    changed.title = u"Alps at dawn"_s;
    changed.notes = u"first light"_s;
    // Swaps the two items and adds a third with no clip id; the read-back must match this new list
    // in order, so an update replaces the items rather than merging them.
    changed.items = {items.at(1), items.at(0), ReelItem(flightB, std::nullopt, 30, 31.5, u"Ridge"_s)};
    runTask(c->updateProject(changed));
    const Project read = runTask(c->fetchProject(filled.id));
    EXPECT_EQ(read.title, changed.title);
    EXPECT_EQ(read.notes, changed.notes);
    EXPECT_EQ(itemTexts(read.items), itemTexts(changed.items));

    runTask(c->deleteProject(empty.id));
    list = runTask(c->fetchProjects());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().id, filled.id);
    // Once the story is deleted, fetching it, deleting it again and updating an unknown id all
    // answer 404.
    EXPECT_EQ(apiFailure(c->fetchProject(empty.id)), 404);
    EXPECT_EQ(apiFailure(c->deleteProject(empty.id)), 404);
    EXPECT_EQ(apiFailure(c->updateProject(Project{u"missing"_s, u"x"_s, {}, {}})), 404);
}

TEST_F(StandinStoriesTest, CutListNamesTheOriginalsAndTheOutputs)
{
    // Only flightA is added, so the second item's flight is absent and its cut-list entry has no
    // source.
    addFlight(flightA);
    const auto c = client();
    const Project story = runTask(c->createProject(
        u"Lake Bled!"_s, {ReelItem(flightA, u"c1"_s, 2, 5.5, u"Island"_s), ReelItem(flightB, {}, 1, 3, u"Gone"_s)}));
    const EDL edl = runTask(c->fetchEDL(story.id));
    // The slug comes from the title "Lake Bled!": lowercased, the space turned into a hyphen and
    // the "!" dropped.
    EXPECT_EQ(edl.slug, u"lake-bled"_s);
    ASSERT_EQ(edl.count, 2);
    ASSERT_EQ(edl.items.size(), 2);
    EXPECT_EQ(edl.items[0].seq, 1);
    EXPECT_EQ(edl.items[0].source, u"DJI_20240601101500_0001_D"_s) << "the original's name without its extension";
    EXPECT_EQ(edl.items[0].start, 2.0);
    EXPECT_EQ(edl.items[0].end, 5.5);
    // Each output is the slug plus the item's seq in two digits, so seq 1 becomes
    // lake-bled_01.mp4.
    EXPECT_EQ(edl.items[0].output, u"lake-bled_01.mp4"_s);
    EXPECT_FALSE(edl.items[1].source) << "a flight no longer in the library has no original to name";
    EXPECT_EQ(edl.items[1].output, u"lake-bled_02.mp4"_s);
}

TEST_F(StandinStoriesTest, MusicBedsAreListedAndServed)
{
    // One bed sits at the top of music/ and one in a subfolder; the listing gives both as paths
    // relative to music/, in this order.
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/music/Daybreak.m4a"_s, "bed one"));
    ASSERT_TRUE(QDir().mkpath(root() + u"/music/ambient"_s));
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/music/ambient/Drift Away.m4a"_s, "bed two"));
    const auto c = client();
    EXPECT_EQ(runTask(c->fetchMusicTracks()), (QList<QString>{u"Daybreak.m4a"_s, u"ambient/Drift Away.m4a"_s}));
    // The path is requested with its space as written, and the body must be the exact bytes
    // written above.
    const Raw bed = raw(*c, "GET", u"music/ambient/Drift Away.m4a"_s);
    EXPECT_EQ(bed.status, 200);
    EXPECT_EQ(bed.body, "bed two");
}

TEST_F(StandinStoriesTest, RenderRunsThenLeavesAPlayableVideo)
{
    // The third argument gives the flight a real video (20 s long, per the render-failure test),
    // which a render needs.
    addFlight(flightA, u"Bled, Slovenia"_s, true);
    const auto c = client();
    const Project story = runTask(c->createProject(
        u"Bled"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s), ReelItem(flightA, u"c2"_s, 10, 12.5, u"Two"_s)}));
    EXPECT_EQ(runTask(c->fetchRenderStatus(story.id)).status, u"idle"_s);

    runTask(c->startRender(story.id, u"none"_s, u"bar"_s, true, 0.2, std::nullopt));
    const RenderStatus running = runTask(c->fetchRenderStatus(story.id));
    EXPECT_EQ(running.status, u"running"_s);
    EXPECT_TRUE(running.progress);
    // While a render of the story is running, a second start is refused with 409.
    EXPECT_EQ(apiFailure(c->startRender(story.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt)), 409);

    RenderStatus done = running;
    // Polls every 50 ms for at most 600 rounds, about 30 s, then requires "done" below.
    for (int i = 0; i < 600 && done.status == u"running"_s; ++i) {
        QThread::msleep(50);
        done = runTask(c->fetchRenderStatus(story.id));
    }
    ASSERT_EQ(done.status, u"done"_s) << done.error.value_or(QString()).toStdString();
    ASSERT_TRUE(done.url && done.id);
    // 4.5 s is the sum of the clips: (3 − 1) + (12.5 − 10) = 2 + 2.5.
    EXPECT_EQ(done.duration, 4.5);
    EXPECT_EQ(done.stale, false);
    ASSERT_TRUE(done.settings);
    EXPECT_EQ(done.settings->beatSync, u"bar"_s);
    EXPECT_FALSE(done.settings->track) << "no music was chosen";

    const QString local = scratch() + u"/render.mp4"_s;
    // A query string on the render URL must still resolve to the file.
    const Raw video = raw(*c, "GET", *done.url + u"?t=stamp"_s);
    ASSERT_EQ(video.status, 200);
    QFile out(local);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(video.body);
    out.close();
    const double seconds =
        TestSupport::runTool(TestSupport::ffprobePath(), {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s,
                                                          u"-of"_s, u"csv=p=0"_s, local})
            .trimmed()
            .toDouble();
    // ffprobe measures the downloaded file itself, so this checks the real video length and not
    // just the reported one, within 0.3 s.
    EXPECT_NEAR(seconds, 4.5, 0.3);

    const QList<RenderEntry> renders = runTask(c->fetchRenders(story.id));
    ASSERT_EQ(renders.size(), 1);
    EXPECT_EQ(renders.first().id, *done.id);
    // The listed size must equal the number of bytes actually served.
    EXPECT_EQ(renders.first().size, video.body.size());
    const QList<RenderEntry> all = runTask(c->fetchAllRenders());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().projectId, story.id);
    EXPECT_EQ(all.first().projectTitle, u"Bled"_s);

    Project edited = story;
    edited.items.removeLast();
    runTask(c->updateProject(edited));
    // Removing an item after the render makes the existing video stale.
    EXPECT_EQ(runTask(c->fetchRenderStatus(story.id)).stale, true) << "the story changed after its video was made";

    runTask(c->deleteRender(story.id, *done.id));
    EXPECT_TRUE(runTask(c->fetchRenders(story.id)).isEmpty());
    // After the render is deleted its URL answers 404, and a second deletion does too.
    EXPECT_EQ(raw(*c, "GET", *done.url).status, 404);
    EXPECT_EQ(apiFailure(c->deleteRender(story.id, *done.id)), 404);
}

// Deleting a story stops its render and leaves nothing of it: no video is served, not even once the render would have
// finished. Deleted at once, while ffmpeg runs, and once the video is made and waits for the render's time to pass.
TEST_F(StandinStoriesTest, DeletingAStoryWhileItRendersLeavesNoVideo)
{
    // The render pace is set to 3 s, and restart is needed for the server to use it. The second
    // round relies on the video appearing before that time has passed.
    m_options.renderPace = std::chrono::milliseconds(3000);
    restart();
    addFlight(flightA, u"Bled, Slovenia"_s, true);
    const auto c = client();
    const QString renders = root() + u"/renders"_s;
    // The first round deletes the story right after starting its render; the second waits until an
    // mp4 appears in renders/ and is served, then deletes.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "the video made" : "at once");
        const Project story = runTask(c->createProject(u"Bled"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s)}));
        runTask(c->startRender(story.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
        const auto started = std::chrono::steady_clock::now();
        QString video;
        if (made) {
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] {
                    const QStringList videos = QDir(renders).entryList({u"*.mp4"_s}, QDir::Files);
                    video = videos.value(0);
                    return !video.isEmpty();
                },
                std::chrono::seconds(60)));
            EXPECT_EQ(raw(*c, "GET", u"renders/"_s + video).status, 200);
        }
        runTask(c->deleteProject(story.id));
        // Past the time the render would have taken.
        std::this_thread::sleep_until(started + m_options.renderPace + std::chrono::milliseconds(1000));
        // Hidden files are included, so a partial or temporary write left by the render would also
        // fail this check.
        EXPECT_EQ(QDir(renders).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (made) {
            EXPECT_EQ(raw(*c, "GET", u"renders/"_s + video).status, 404);
        }
        EXPECT_TRUE(runTask(c->fetchAllRenders()).isEmpty());
    }
    // The queue is free for the next story.
    const Project next = runTask(c->createProject(u"Next"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s)}));
    runTask(c->startRender(next.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
    EXPECT_EQ(runTask(c->fetchRenderStatus(next.id)).status, u"running"_s);
}

TEST_F(StandinStoriesTest, RenderOfAStoryWithoutClipsIsRefused)
{
    const auto c = client();
    const Project story = runTask(c->createProject(u"Empty"_s, QList<ReelItem>()));
    // A story with no items answers 422, while an unknown story id answers 404 even with valid
    // arguments.
    EXPECT_EQ(apiFailure(c->startRender(story.id, u"random"_s, std::nullopt, false, 0.2, std::nullopt)), 422);
    EXPECT_EQ(apiFailure(c->startRender(u"missing"_s, u"none"_s, std::nullopt, false, 0.2, std::nullopt)), 404);
}

// The state of a render once it has ended.
RenderStatus settled(const APIClient& c, const QString& storyId)
{
    // Returns the last status it read, so a render still running after 600 × 50 ms comes back as
    // "running" and fails the caller's check.
    RenderStatus status = runTask(c.fetchRenderStatus(storyId));
    for (int i = 0; i < 600 && status.status == u"running"_s; ++i) {
        QThread::msleep(50);
        status = runTask(c.fetchRenderStatus(storyId));
    }
    return status;
}

// A render that cannot use one of the story's clips makes no shorter video: it fails, naming the clip and saying why,
// and leaves no video; the story renders once the clip can be used again. Where a clip lies is measured against what
// its flight's video holds, whatever the flight's record says of its length.
TEST_F(StandinStoriesTest, RenderThatCannotUseEveryClipFailsNamingIt)
{
    addFlight(flightA, u"Bled, Slovenia"_s, true); // 20 s of video
    addFlight(flightB);                            // no video
    // A record that says 300 s over a video of 20 s.
    const QString longer = u"20240803_070000_0003"_s;
    // After addFlight, its flight.json is overwritten with a record claiming 300 s, while the
    // video stays 20 s long. The checks must go by the video.
    addFlight(longer, u"Bohinj, Slovenia"_s, true);
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/"_s + longer + u"/flight.json"_s,
                                         flightRecord(u"Bohinj, Slovenia"_s, 46.28, 13.88, 300)));
    const auto c = client();
    struct Case {
        const char* name;
        ReelItem item;
        const char* why;
    };
    // Each case puts one valid clip first and the bad clip second; "why" only has to appear
    // somewhere in the error text.
    const Case cases[] = {
        {"the flight's video is missing", ReelItem(flightB, u"c9"_s, 1, 3, u"Harbour"_s), "is missing"},
        {"the flight is gone", ReelItem(u"20230101_000000_0009"_s, u"c9"_s, 1, 3, u"Harbour"_s), "no longer"},
        {"past the end of the video", ReelItem(flightA, u"c9"_s, 40, 45, u"Harbour"_s), "past the end"},
        {"past the video's end, within its record's", ReelItem(longer, u"c9"_s, 100, 110, u"Harbour"_s),
         "starts at 100.0 s, past the end of its flight's video, which is 20.0 s long"},
        {"running past the video's end", ReelItem(longer, u"c9"_s, 15, 25, u"Harbour"_s),
         "runs from 15.0 s to 25.0 s, past the end"},
        {"backwards", ReelItem(flightA, u"c9"_s, 10, 5, u"Harbour"_s), "ends at 5.0 s, before it starts at 10.0 s"},
        {"no label", ReelItem(flightB, u"c9"_s, 1, 3, u""_s), "is missing"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Project story =
            runTask(c->createProject(u"Lake"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s), row.item}));
        runTask(c->startRender(story.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
        const RenderStatus status = settled(*c, story.id);
        EXPECT_EQ(status.status, u"error"_s);
        const QString error = status.error.value_or(QString());
        // The error names the clip by its label in curly quotes, or by its id when the label is
        // empty, as in the "no label" case.
        EXPECT_TRUE(error.contains(row.item.label.isEmpty() ? u"“c9”"_s : u"“Harbour”"_s)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1StringView(row.why))) << error.toStdString();
        EXPECT_TRUE(runTask(c->fetchRenders(story.id)).isEmpty());
        // A failed render must leave no mp4 behind, not even one made only from the valid first
        // clip.
        EXPECT_EQ(QDir(root() + u"/renders"_s).entryList({u"*.mp4"_s}, QDir::Files), QStringList());
    }

    // A video cut short whose header still tells its whole length: the clip passes the check, and what is made is
    // shorter than asked, which is no story video either.
    {
        const QString proxy = root() + u"/flights/"_s + longer + u"/proxy.mp4"_s;
        // Remuxing with +faststart moves the header to the front of the file, so it survives the
        // truncation below.
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, proxy, u"-c"_s, u"copy"_s, u"-movflags"_s,
                              u"+faststart"_s, proxy + u".mp4"_s});
        QFile cut(proxy + u".mp4"_s);
        // Cutting the file to 2/5 of its size keeps a header that still claims the full length, so
        // a clip from 15 s to 18 s passes the length check but is no longer in the data.
        ASSERT_TRUE(cut.resize(cut.size() * 2 / 5));
        ASSERT_TRUE(QFile::remove(proxy) && QFile::rename(cut.fileName(), proxy));
        const Project story = runTask(c->createProject(
            u"Lake"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s), ReelItem(longer, u"c9"_s, 15, 18, u"Harbour"_s)}));
        runTask(c->startRender(story.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
        const RenderStatus status = settled(*c, story.id);
        EXPECT_EQ(status.status, u"error"_s);
        EXPECT_TRUE(status.error.value_or(QString()).contains(u"not made whole"_s))
            << status.error.value_or(QString()).toStdString();
        EXPECT_EQ(QDir(root() + u"/renders"_s).entryList({u"*.mp4"_s}, QDir::Files), QStringList());
        // Puts back a whole video by copying flightA's, which was made the same way, so later
        // stories can use this flight again.
        ASSERT_TRUE(QFile::remove(proxy) && QFile::copy(root() + u"/flights/"_s + flightA + u"/proxy.mp4"_s, proxy));
    }

    // With its video back, the same story renders whole; a clip that ends on its video's last frame is all there.
    const Project story = runTask(c->createProject(u"Lake"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s),
                                                               ReelItem(flightB, u"c9"_s, 1, 3, u"Harbour"_s),
                                                               ReelItem(longer, u"c2"_s, 18, 20, u"End"_s)}));
    runTask(c->startRender(story.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
    // The first attempt must fail because flightB still has no video.
    ASSERT_EQ(settled(*c, story.id).status, u"error"_s);
    // Copying flightA's video gives flightB a usable one, so the same story can now render.
    ASSERT_TRUE(QFile::copy(root() + u"/flights/"_s + flightA + u"/proxy.mp4"_s,
                            root() + u"/flights/"_s + flightB + u"/proxy.mp4"_s));
    runTask(c->startRender(story.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
    const RenderStatus done = settled(*c, story.id);
    ASSERT_EQ(done.status, u"done"_s) << done.error.value_or(QString()).toStdString();
    // 6 s is three clips of 2 s; the last one runs from 18 s to 20 s, ending exactly at the end of
    // its 20-s video.
    EXPECT_EQ(done.duration, 6);
}

TEST_F(StandinStoriesTest, ShareLinksRoundTrip)
{
    addFlight(flightA);
    const auto c = client();
    const Project story = runTask(c->createProject(u"Bled"_s, {ReelItem(flightA, u"c1"_s, 1, 3, u"One"_s)}));
    // A finished render, as the render queue leaves it.
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/renders/r1.mp4"_s, "video"));
    ASSERT_TRUE(LibraryFolder::writeObject(root() + u"/renders/r1.json"_s, {{"id"_L1, u"r1"_s},
                                                                            {"projectId"_L1, story.id},
                                                                            {"url"_L1, u"renders/r1.mp4"_s},
                                                                            {"duration"_L1, 2.0},
                                                                            {"rendered"_L1, u"2024-06-01T10:00:00Z"_s},
                                                                            {"revision"_L1, 1}}));

    const ReelShare share = runTask(c->createShare(story.id, u"r1"_s));
    EXPECT_EQ(share.projectId, story.id);
    EXPECT_EQ(share.renderId, u"r1"_s);
    // The share URL is the server's base URL plus /s/ and the token.
    EXPECT_EQ(share.url, server->baseUrl() + u"/s/"_s + share.token);
    EXPECT_EQ(share.views, 0);
    // A share of a render that does not exist answers 404.
    EXPECT_EQ(apiFailure(c->createShare(story.id, u"r2"_s)), 404);

    const ReelShare changed = runTask(c->updateShare(share.token, u"Lake"_s, u""_s));
    EXPECT_EQ(changed.title, u"Lake"_s);
    // An empty description is stored as empty and not dropped.
    EXPECT_EQ(changed.description, u""_s);
    const QList<ReelShare> shares = runTask(c->fetchShares());
    ASSERT_EQ(shares.size(), 1);
    EXPECT_EQ(shares.first().title, u"Lake"_s);

    // The public page needs no sign-in and counts its views; a HEAD (a link checker) is no view.
    const auto anonymous = APIClient::make(server->baseUrl(), std::nullopt);
    // The HEAD comes before the GET, yet the count below is 1, so only the GET counts as a view.
    EXPECT_EQ(raw(*anonymous, "HEAD", u"s/"_s + share.token).status, 200);
    EXPECT_EQ(raw(*anonymous, "GET", u"s/"_s + share.token).status, 200);
    // The shared page serves the render's bytes under video.mp4, without sign-in.
    EXPECT_EQ(raw(*anonymous, "GET", u"s/%1/video.mp4"_s.arg(share.token)).body, "video");
    EXPECT_EQ(runTask(c->fetchShares()).first().views, 1);

    const QList<ShareCopySuggestion> suggestions = runTask(c->suggestShareCopy(story.id));
    ASSERT_FALSE(suggestions.isEmpty());
    EXPECT_EQ(suggestions.first().title, u"Bled"_s);

    runTask(c->revokeShare(share.token));
    EXPECT_TRUE(runTask(c->fetchShares()).isEmpty());
    // After revoking, both a second revoke and an update of the token answer 404.
    EXPECT_EQ(apiFailure(c->revokeShare(share.token)), 404);
    EXPECT_EQ(apiFailure(c->updateShare(share.token, u"x"_s, u"y"_s)), 404);
}

TEST_F(StandinStoriesTest, AutoStoryTakesThePilotsClipsFirst)
{
    addFlight(flightA, u"Bled, Slovenia"_s);
    addFlight(flightB, u"Reine, Norway"_s);
    const auto c = client();
    // s1 has its last two fields set (true and "x") while c1 leaves them empty, which separates
    // the two clips below.
    runTask(
        c->saveClips(flightA, {{u"c1"_s, 1, 5, u"Mine"_s, {}, {}}, {u"s1"_s, 8, 12, u"Suggested"_s, true, u"x"_s}}));
    runTask(c->saveClips(flightB, {{u"c1"_s, 2, 6, u"Other"_s, {}, {}}}));

    // With the last argument true only c1 is taken. With it false, both clips come, c1 first, as
    // the test name says.
    const Project onlyClips = runTask(c->autoReel(30, {flightA}, std::nullopt, true));
    ASSERT_EQ(onlyClips.items.size(), 1);
    EXPECT_EQ(onlyClips.items.first().clipId, u"c1"_s);
    EXPECT_EQ(onlyClips.items.first().flightId, flightA);

    const Project mixed = runTask(c->autoReel(30, {flightA}, std::nullopt, false));
    ASSERT_EQ(mixed.items.size(), 2);
    EXPECT_EQ(mixed.items.at(0).label, u"Mine"_s);
    EXPECT_EQ(mixed.items.at(1).label, u"Suggested"_s);

    // No flights are named, so the place "Reine" selects flightB, whose place was set to Reine,
    // Norway.
    const Project there = runTask(c->autoReel(60, {}, u"Reine"_s, true));
    ASSERT_EQ(there.items.size(), 1);
    EXPECT_EQ(there.items.first().flightId, flightB);
    EXPECT_EQ(runTask(c->fetchProject(there.id)).title, there.title) << "the auto-story is a stored story";

    // A place that matches no flight gives 422.
    EXPECT_EQ(apiFailure(c->autoReel(30, {}, u"Nowhere"_s, false)), 422);
}

TEST_F(StandinStoriesTest, SavesOfOneStoryAtOnceLoseNothing)
{
    // Each save reads the story and counts its revision up; the disk waits of the saves overlap, so a save
    // that read the file instead of the change before it, or an older write renamed over a newer one, would
    // lose revisions.
    const Project story = runTask(client()->createProject(u"Busy"_s));
    const QString file = root() + u"/projects/"_s + story.id + u".json"_s;
    // The starting revision is read so the check below counts only the saves made in this test.
    const qint64 before = LibraryFolder::readObject(file).value("revision"_L1).toInteger();
    constexpr int writers = 8;
    constexpr int savesEach = 12;
    std::atomic<int> answered = 0;
    std::vector<std::thread> threads;
    const std::string authorization = library->authorization().value_or(QString()).toStdString();
    const std::string path = "/api/projects/" + story.id.toStdString();
    // Eight threads, each on its own connection, send 12 saves one after another, 96 in all.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            httplib::Client http("127.0.0.1", server->port());
            for (int n = 0; n < savesEach; ++n) {
                const std::string body = R"({"title":"Busy )" + std::to_string(w) + R"(","items":[]})";
                const auto result = http.Post(path, {{"Authorization", authorization}}, body, "application/json");
                answered += result && result->status == 200;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(answered, writers * savesEach);
    // Every save must raise the revision by exactly one, so any lost update shows as a total below
    // before + 96.
    EXPECT_EQ(LibraryFolder::readObject(file).value("revision"_L1).toInteger(), before + writers * savesEach);
    // A temporary file left anywhere under the library means a save's write was never completed.
    QDirIterator leftovers(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (leftovers.hasNext())
        EXPECT_FALSE(leftovers.next().contains(u".standin-tmp-"_s));
}

} // namespace
