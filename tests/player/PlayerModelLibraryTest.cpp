/*
 * Runs PlayerModel against the library served by StandinFixture, with ScriptedServer handlers laid
 * over single paths to hold, fail or pass through answers. Each test seeds files straight into the
 * library folder, opens the model through ModelHarness, drives marks and clip actions, and then
 * checks three things: the requests the server logged, the toast, and the clips file the server
 * wrote back to disk. The cases cover the order in which loaded data is applied, missing and
 * failing clips, queued saves, what each clip action sends, and appending to a story. Warnings
 * captures the warnings of one logging category for as long as it lives.
 */
#include "PlayerTestSupport.h"

using namespace PlayerTest;
using StandinTest::runTask;

namespace {

const QString F1 = u"F1"_s;
// The model reads the clips from clipsPath and posts every clip change to savePath. The tests
// match both exactly when adding server handlers and when searching the request log.
const QString clipsPath = u"/flights/F1/clips.json"_s;
const QString savePath = u"/api/clips/F1"_s;

// The player model against the stand-in library, with faults scripted on top of it.
class PlayerModelLibraryTest : public StandinTest::StandinFixture, public ModelHarness {
protected:
    // The model is destroyed here, at the end of each test while the fixture is still whole, so a
    // model that still has work to send is not outlived by the test body.
    void TearDown() override { model.reset(); }

    // Writes into the library folder directly, bypassing the server. An ASSERT inside a void
    // helper ends only the helper, not the test.
    void writeClips(const QByteArray& json)
    {
        ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/F1/clips.json"_s, json));
    }

    // Reads the file the server stores, so the test checks what was actually written rather than
    // what the model holds. A file that cannot be read fails the expectation and yields an empty
    // object.
    QJsonObject storedClips() const
    {
        QFile file(root() + u"/flights/F1/clips.json"_s);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The duration defaults to 120 s. It is passed into flightNamed before the harness opens and
    // loads the model.
    void openF1(std::optional<double> duration = 120)
    {
        open(server->baseUrl(), flightNamed(F1, duration), library->authorization());
        load();
    }

    // Answers a path from the stand-in, changed by `change`.
    void around(const QString& method, const QString& path, std::function<void(Answer&)> change)
    {
        // The library answers first, so its status, body and any write it makes are real. `change`
        // then only alters the answer, for example by setting hold. An empty `change` passes the
        // answer through, and the tests use this to lift an earlier failing handler on the same
        // method and path.
        server->on(method, path, [this, change](const ScriptedServer::Request& r) {
            Answer answer = library->handle(r);
            change(answer);
            return answer;
        });
    }

    // Marks a range at the fake player's time and saves it as a clip.
    void saveRange(double in, double out, const QString& label)
    {
        // at() moves the harness player's time, so markInNow and markOutNow take `in` and `out` as
        // the range before saveClip sends it.
        at(in);
        model->markInNow();
        at(out);
        model->markOutNow();
        model->saveClip(label);
    }

    // saves() returns every POST to savePath in the order it arrived. lastSaveBody parses the
    // newest of these as a JSON object.
    QList<ScriptedServer::Request> saves() const { return server->requests(u"POST"_s, savePath); }
    QJsonObject lastSaveBody() const { return QJsonDocument::fromJson(saves().last().body).object(); }
};

// Collects the warnings written to one logging category while it lives.
class Warnings {
public:
    // current is set before the handler is installed, so collect always finds this object. Because
    // current is a single static, only one Warnings may live at a time.
    explicit Warnings(const char* category) : m_category(category)
    {
        current = this;
        m_previous = qInstallMessageHandler(&Warnings::collect);
    }
    ~Warnings()
    {
        // Puts back the handler that was active before, so later output goes where it went before
        // this object existed.
        qInstallMessageHandler(m_previous);
        current = nullptr;
    }
    QStringList lines;

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Messages logged without a category have a null category name, hence the check before
        // comparing names. Matching lines are kept and are not passed on to the earlier handler.
        if (type == QtWarningMsg && context.category && qstrcmp(context.category, current->m_category) == 0)
            current->lines << message;
    }
    static inline Warnings* current = nullptr;
    const char* m_category;
    QtMessageHandler m_previous;
};

// Text that does not parse as a JSON array gives an empty array.
QJsonArray arrayOf(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

TEST_F(PlayerModelLibraryTest, LoadsSideBySideAndAppliesInOrderWithFailuresLeftEmpty)
{
    addFlight(F1);
    writeClips(R"({"clips":[{"id":"a","in":1,"out":2,"label":""}],"dismissed":[]})");
    ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/F1/moments.json"_s,
                                         R"({"moments":[{"in":3,"out":4},{"in":6,"out":9}]})"));
    // Holding the clips answer keeps the first load open, so the test can see whether the other
    // answers are applied before it.
    around(u"GET"_s, clipsPath, [](Answer& a) { a.hold = true; });
    // Only the projects request fails, so the empty reels and the single 500 warning can come from
    // nothing else.
    server->on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::withStatus(500));

    // Created before open and load, so a warning logged during loading is caught.
    Warnings warnings("altivarden.player");
    open(server->baseUrl(), flightNamed(F1), library->authorization());
    QStringList applied;
    // Connected before load so the order of the four change signals is recorded from the start.
    QObject::connect(model.get(), &PlayerModel::clipsChanged, [&] { applied << u"clips"_s; });
    QObject::connect(model.get(), &PlayerModel::trackChanged, [&] { applied << u"track"_s; });
    QObject::connect(model.get(), &PlayerModel::reelsChanged, [&] { applied << u"reels"_s; });
    QObject::connect(model.get(), &PlayerModel::momentsChanged, [&] { applied << u"moments"_s; });
    QSignalSpy finished(model.get(), &PlayerModel::loadFinished);
    model->load();

    // The other three are asked for while the clips are held, and wait to be applied after them.
    ASSERT_TRUE(waitUntil([&] {
        // The other three requests are already out while the clips are held, which shows they are
        // sent together rather than one after another.
        return server->heldCount() == 1 && server->requests(u"GET"_s, u"/flights/F1/flight.json"_s).size() == 1 &&
               server->requests(u"GET"_s, u"/flights/F1/moments.json"_s).size() == 1 &&
               server->requests(u"GET"_s, u"/api/projects"_s).size() == 1;
    }));
    // Nothing has been applied and playback has not started while the clips answer is held.
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(player->isPlaying());
    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));

    // Although the other answers arrived first, they are applied after the clips, in this fixed
    // order.
    EXPECT_EQ(applied, (QStringList{u"clips"_s, u"track"_s, u"reels"_s, u"moments"_s}));
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_FALSE(model->track().isEmpty());
    EXPECT_EQ(model->pathCoords().size(), model->track().size());
    EXPECT_TRUE(model->reels().isEmpty()) << "a failed request leaves its list empty";
    ASSERT_EQ(warnings.lines.size(), 1) << "the failure is dropped, but not without a trace";
    EXPECT_TRUE(warnings.lines[0].contains(u"Server returned 500."_s)) << warnings.lines[0].toStdString();
    EXPECT_EQ(model->moments().size(), 2);
    EXPECT_TRUE(player->isPlaying());
}

// Only the folder exists, so every file the model asks for is missing.
TEST_F(PlayerModelLibraryTest, AMissingClipsFileIsNoClipsButAMissingTrackIsAFailure)
{
    ASSERT_TRUE(QDir().mkpath(root() + u"/flights/F1"_s));
    openF1();
    // A missing clips file counts as loaded with no clips, whereas a missing track leaves the
    // track empty. Playback starts either way.
    EXPECT_TRUE(model->clipsLoaded());
    EXPECT_TRUE(model->clips().isEmpty());
    EXPECT_TRUE(model->track().isEmpty());
    EXPECT_EQ(model->altPoints().size(), 2) << "the flat line over the flight's duration";
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(PlayerModelLibraryTest, ClipsThatFailedToLoadAreNeverReplacedByAShorterList)
{
    addFlight(F1);
    writeClips(R"({"clips":[{"id":"a","in":1,"out":2,"label":"keep me"}],"dismissed":[]})");
    // Every clips read answers 500, so clipsLoaded stays false and the list stays empty.
    server->on(u"GET"_s, clipsPath, ScriptedServer::Answer::withStatus(500));
    openF1();
    EXPECT_FALSE(model->clipsLoaded());
    EXPECT_TRUE(model->clips().isEmpty());

    // Saving reads the clips again first; while they cannot be read, nothing is sent and the range stays.
    saveRange(10, 14, u"new"_s);
    settle();
    EXPECT_TRUE(saves().isEmpty());
    EXPECT_EQ(model->toast(), u"Save failed — check connection"_s);
    EXPECT_EQ(model->markIn(), 10);
    EXPECT_EQ(model->markOut(), 14);
    // One GET came from the load and a second came from the save, which reads the clips again
    // before sending.
    EXPECT_EQ(server->requests(u"GET"_s, clipsPath).size(), 2);

    // Once they can be read, the new clip joins them.
    around(u"GET"_s, clipsPath, [](Answer&) {});
    // No new marks are needed: the failed save left the 10–14 range in place.
    model->saveClip(u"new"_s);
    settle();
    EXPECT_EQ(model->toast(), u"Clip saved"_s);
    ASSERT_EQ(saves().size(), 1);
    const QJsonArray sent = lastSaveBody().value("clips"_L1).toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject().value("label"_L1), u"keep me"_s);
    // The new id is "c", a number, "_" and the in time in milliseconds: 10 s gives 10000.
    EXPECT_EQ(sent[1].toObject().value("id"_L1), u"c2_10000"_s);
}

TEST_F(PlayerModelLibraryTest, AClipSavedBeforeTheClipsArriveJoinsThem)
{
    addFlight(F1);
    writeClips(R"({"clips":[{"id":"a","in":1,"out":2,"label":""}]})");
    around(u"GET"_s, clipsPath, [](Answer& a) { a.hold = true; });
    open(server->baseUrl(), flightNamed(F1, 120), library->authorization());
    model->load();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));

    // The range is cleared at once and the save waits, with saving() true, until the held clips
    // answer has been merged in.
    saveRange(10, 14, u"early"_s);
    EXPECT_FALSE(model->hasRange());
    EXPECT_TRUE(model->saving());
    server->releaseAll();
    settle();
    ASSERT_EQ(saves().size(), 1);
    EXPECT_EQ(lastSaveBody().value("clips"_L1).toArray(),
              arrayOf(R"([{"id":"a","in":1,"out":2,"label":""},{"id":"c2_10000","in":10,"out":14,"label":"early"}])"));
    EXPECT_EQ(model->toast(), u"Clip saved"_s);
}

TEST_F(PlayerModelLibraryTest, EveryClipActionSendsTheWholeListAndSaysSo)
{
    addFlight(F1);
    // The list holds two clips with id "s1" and two with id "d", plus a dismissed entry, so the
    // test can show which actions touch the first match and which touch every match.
    writeClips(R"({"clips":[
        {"id":"c1_1000","in":1,"out":3,"label":"one"},
        {"id":"s1","in":5,"out":8,"label":"","auto":true,"why":"orbit"},
        {"id":"d","in":9,"out":10,"label":""},
        {"id":"s1","in":20,"out":21,"label":"twin","auto":true},
        {"id":"d","in":11,"out":12,"label":""}],"dismissed":[{"in":30,"out":31}]})");
    openF1();
    ASSERT_EQ(model->clips().size(), 5);

    const struct {
        const char* name;
        std::function<void()> act;
        const char* toast;
        const char* clips; // the "clips" sent
    } steps[] = {
        {"save", [&] { saveRange(12.3456, 15, u"  Lake\t"_s); }, "Clip saved",
         R"([{"id":"c1_1000","in":1,"out":3,"label":"one"},
             {"id":"s1","in":5,"out":8,"label":"","auto":true,"why":"orbit"},
             {"id":"d","in":9,"out":10,"label":""},{"id":"s1","in":20,"out":21,"label":"twin","auto":true},
             {"id":"d","in":11,"out":12,"label":""},{"id":"c6_12345","in":12.3456,"out":15,"label":"Lake"}])"},
        {"keep changes only the first", [&] { model->keepClip(model->clips()[1]); }, "Kept — it's your clip now",
         R"([{"id":"c1_1000","in":1,"out":3,"label":"one"},{"id":"s1","in":5,"out":8,"label":"","why":"orbit"},
             {"id":"d","in":9,"out":10,"label":""},{"id":"s1","in":20,"out":21,"label":"twin","auto":true},
             {"id":"d","in":11,"out":12,"label":""},{"id":"c6_12345","in":12.3456,"out":15,"label":"Lake"}])"},
        {"delete removes every match", [&] { model->deleteClip(model->clips()[2]); }, "Deleted",
         R"([{"id":"c1_1000","in":1,"out":3,"label":"one"},{"id":"s1","in":5,"out":8,"label":"","why":"orbit"},
             {"id":"s1","in":20,"out":21,"label":"twin","auto":true},
             {"id":"c6_12345","in":12.3456,"out":15,"label":"Lake"}])"},
        {"toss", [&] { model->tossClip(model->clips()[1]); }, "Tossed — won't be suggested again",
         R"([{"id":"c1_1000","in":1,"out":3,"label":"one"},{"id":"c6_12345","in":12.3456,"out":15,"label":"Lake"}])"},
        {"an identifier is not given out again",
         [&] {
             // Both saves start at 12.3456 s, giving the same millisecond part. The expected
             // c4_12345 shows that the second save does not reuse the id of the clip deleted in
             // between.
             saveRange(12.3456, 13, u"\n"_s);
             settle();
             model->deleteClip(model->clips().last());
             settle();
             saveRange(12.3456, 13.5, u"\n"_s);
         },
         "Clip saved",
         R"([{"id":"c1_1000","in":1,"out":3,"label":"one"},{"id":"c6_12345","in":12.3456,"out":15,"label":"Lake"},
             {"id":"c4_12345","in":12.3456,"out":13.5,"label":"\n"}])"},
        {"deleting what is gone still saves",
         [&] {
             // An id that is not in the list still posts the unchanged list and says "Deleted".
             model->deleteClip(Clip{u"gone"_s, 0, 1, {}, {}, {}});
         },
         "Deleted",
         R"([{"id":"c1_1000","in":1,"out":3,"label":"one"},{"id":"c6_12345","in":12.3456,"out":15,"label":"Lake"},
             {"id":"c4_12345","in":12.3456,"out":13.5,"label":"\n"}])"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(model->toast(), QString::fromUtf8(step.toast));
        // The body is exactly the flight id plus the whole clip list. The stored file must then
        // match the same list, so the library wrote what was sent.
        EXPECT_EQ(lastSaveBody(), (QJsonObject{{"flightId"_L1, F1}, {"clips"_L1, arrayOf(step.clips)}}));
        EXPECT_EQ(storedClips().value("clips"_L1).toArray(), arrayOf(step.clips));
    }
    EXPECT_EQ(storedClips().value("dismissed"_L1).toArray().size(), 1) << "keys the player leaves out stay";
    EXPECT_FALSE(model->saving());

    // Keeping a clip that is no longer there sends and says nothing.
    const qsizetype sent = saves().size();
    model->showToast(u"before"_s);
    // Unlike delete, keeping an id that is not in the list sends nothing and leaves the toast
    // unchanged.
    model->keepClip(Clip{u"gone"_s, 0, 1, {}, true, {}});
    settle();
    EXPECT_EQ(saves().size(), sent);
    EXPECT_EQ(model->toast(), u"before"_s);

    // A label of spaces only is an empty label; an invalid range saves nothing.
    model->setMarkIn(5);
    model->setMarkOut(5);
    model->saveClip(u"x"_s);
    settle();
    EXPECT_EQ(saves().size(), sent);
    // A label of spaces and a tab is stored empty. In the save step above, "  Lake\t" is trimmed
    // to "Lake", while the expected lists keep a label that is a single newline.
    saveRange(40, 41, u" \t "_s);
    settle();
    EXPECT_EQ(model->clips().last().label, u""_s);
}

TEST_F(PlayerModelLibraryTest, AFailedSaveKeepsTheChangeLocallyAndSaysSo)
{
    addFlight(F1);
    openF1();
    server->on(u"POST"_s, savePath, ScriptedServer::Answer::withStatus(500));
    // The range is cleared and playback continues before the save's answer arrives.
    saveRange(2, 4, u"x"_s);
    EXPECT_FALSE(model->hasRange());
    EXPECT_TRUE(player->isPlaying());
    settle();
    EXPECT_EQ(model->toast(), u"Save failed — check connection"_s);
    // The failed change stays in the local list. It is not rolled back.
    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_FALSE(model->hasRange());

    // The next save carries the earlier change too.
    around(u"POST"_s, savePath, [](Answer&) {});
    saveRange(6, 8, u"y"_s);
    settle();
    EXPECT_EQ(model->toast(), u"Clip saved"_s);
    // The second save sends the whole local list, so the earlier clip is stored along with the new
    // one.
    EXPECT_EQ(storedClips().value("clips"_L1).toArray().size(), 2);
}

TEST_F(PlayerModelLibraryTest, SavesRunOneAtATimeWithTheNewestListAndAReloadWaitsForThem)
{
    addFlight(F1);
    writeClips(R"({"clips":[{"id":"a","in":1,"out":2,"label":""},{"id":"b","in":3,"out":4,"label":""},
                 {"id":"c","in":5,"out":6,"label":"","auto":true}]})");
    openF1();
    int held = 0;
    // Only the first POST is held (held is 0 once), so a later save goes through as soon as it is
    // sent.
    around(u"POST"_s, savePath, [&held](Answer& a) { a.hold = held++ == 0; });

    const QList<Clip> clips = model->clips();
    model->deleteClip(clips[0]);
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    EXPECT_TRUE(model->saving());
    model->deleteClip(clips[1]);
    model->keepClip(clips[2]);
    // The reload is requested while a save is still held, and it must wait behind the queued
    // changes.
    model->load();
    EXPECT_EQ(model->clips().size(), 2) << "changes wait for the save in flight";

    server->releaseAll();
    settle();
    const QList<ScriptedServer::Request> log = server->requests();
    // Returns the log position of the nth request (counting from 0) with this method and path, or
    // -1 if there is none. Index 1 of the clips GET is the reload, index 0 being the first load.
    const auto indexOf = [&log](const QString& method, const QString& path, int nth) {
        for (qsizetype i = 0, seen = 0; i < log.size(); ++i)
            if (log[i].method == method && log[i].path == path && seen++ == nth)
                return i;
        return qsizetype(-1);
    };
    ASSERT_EQ(saves().size(), 2) << "the two waiting changes go out together";
    // The second body carries both queued changes: b is deleted and c is kept, which drops its
    // auto flag.
    EXPECT_EQ(lastSaveBody().value("clips"_L1).toArray(), arrayOf(R"([{"id":"c","in":5,"out":6,"label":""}])"));
    EXPECT_GT(indexOf(u"GET"_s, clipsPath, 1), indexOf(u"POST"_s, savePath, 1)) << "the reload reads after the saves";
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_FALSE(model->clips()[0].isAuto);
    EXPECT_FALSE(model->saving());
    // The toast is the one for the last action applied.
    EXPECT_EQ(model->toast(), u"Kept — it's your clip now"_s);
}

TEST_F(PlayerModelLibraryTest, ChangesAskedForStillReachTheServerWhenThePlayerCloses)
{
    addFlight(F1);
    writeClips(R"({"clips":[{"id":"a","in":1,"out":2,"label":""},{"id":"b","in":3,"out":4,"label":""}]})");
    openF1();
    int held = 0;
    around(u"POST"_s, savePath, [&held](Answer& a) { a.hold = held++ == 0; });
    const QList<Clip> clips = model->clips();
    model->deleteClip(clips[0]);
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    model->deleteClip(clips[1]);
    // The model is destroyed while the first save is held and the second is still queued.
    model.reset();

    server->releaseAll();
    // Both saves still arrive after release, and the stored list ends empty.
    ASSERT_TRUE(waitUntil([&] { return saves().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return storedClips().value("clips"_L1).toArray().isEmpty(); }));
}

TEST_F(PlayerModelLibraryTest, AddingToAStoryAppendsOneItemAtATimePerStory)
{
    addFlight(F1);
    const auto api = client();
    // runTask returns the task's result, here the created project with one item.
    const Project story = runTask(api->createProject(u"Lake"_s, {ReelItem(u"F0"_s, u"x"_s, 0, 1, u"first"_s)}));
    openF1();
    const Clip clip{u"c1_2000"_s, 2, 5.5, u"Orbit"_s, std::nullopt, std::nullopt};
    ProjectSummary entry;
    entry.id = story.id;
    entry.title = u"Lake (list title)"_s;

    // Two adds in a row: each one reads the story's current items and posts the whole list with
    // its item appended.
    model->addToStory(clip, entry);
    model->addToStory(clip, entry);
    settle();
    EXPECT_EQ(model->toast(), u"Added to Lake (list title)"_s);
    const QList<ScriptedServer::Request> writes = server->requests(u"POST"_s, u"/api/projects/"_s + story.id);
    ASSERT_EQ(writes.size(), 2);
    const QJsonObject item{
        {"flightId"_L1, F1}, {"clipId"_L1, clip.id}, {"in"_L1, 2}, {"out"_L1, 5.5}, {"label"_L1, u"Orbit"_s}};
    const QJsonObject first{
        {"flightId"_L1, u"F0"_s}, {"clipId"_L1, u"x"_s}, {"in"_L1, 0}, {"out"_L1, 1}, {"label"_L1, u"first"_s}};
    // The first write keeps the story's own title "Lake" and sends notes as "". The title from the
    // list entry is used only in the toast.
    EXPECT_EQ(QJsonDocument::fromJson(writes[0].body).object(),
              (QJsonObject{{"title"_L1, u"Lake"_s}, {"notes"_L1, u""_s}, {"items"_L1, QJsonArray{first, item}}}));
    // After the second write the story holds three items: the original and two copies of the clip.
    EXPECT_EQ(runTask(api->fetchProject(story.id)).items.size(), 3) << "the second add read the first one's items";

    entry.id = u"no-such-story"_s;
    // A story id the server does not know ends in the failure toast.
    model->addToStory(clip, entry);
    settle();
    EXPECT_EQ(model->toast(), u"Couldn’t add to story"_s);
}

} // namespace
