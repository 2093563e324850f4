#include "CutTestSupport.h"
#include "library/APIClient.h"

#include <QDirIterator>
#include <QFileInfo>

using namespace CutTest;
using Kind = CutPlanRow::Status::Kind;
using SK = CutFlowModel::StitchState::Kind;

namespace {

class CutFlowEndToEndTest : public CutFixture {};

QList<Kind> kinds(const CutFlowModel& model)
{
    QList<Kind> out;
    for (const CutPlanRow& row : model.rows())
        out << row.status.kind();
    return out;
}

QStringList leftovers(const QString& folder, const QString& pattern)
{
    QStringList found;
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Cuts the five cases frame-accurately, then stitches them with and without music, landscape and vertical.
TEST_F(CutFlowEndToEndTest, CutsEveryCaseAndStitchesTheStoryVideo)
{
    setEDL(u"p1"_s, u"alps"_s, fiveItems());
    server.serveFile(u"/music/a/b/03.Rain.m4a"_s, originals() + u"/DJI_0001.MP4"_s, u"audio/mp4"_s);
    auto model = makeModel();
    model->setMakeStory(true);
    model->setTrack(u"none"_s);
    plan(*model);
    ASSERT_EQ(model->rows().size(), 5);
    EXPECT_EQ(model->pendingCount(), 3);

    model->run();
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(kinds(*model),
              (QList<Kind>{Kind::done, Kind::done, Kind::missingSource, Kind::zeroDuration, Kind::done}));
    const QString folder = output + u"/alps"_s;
    const QString first = folder + u"/alps_first.mp4"_s, second = folder + u"/alps_02.mp4"_s,
                  turned = folder + u"/turned.mp4"_s;
    EXPECT_NEAR(duration(first), 4.0, 0.1);
    EXPECT_NEAR(duration(second), 3.0, 0.1);
    EXPECT_NEAR(duration(turned), 2.0, 0.1);
    const auto shown = runTask(MediaProbe::probeVideoStream(TestSupport::ffprobePath(), turned));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->vertical) << "the rotated clip stays upright";

    // The story video: the first clip's size and rate, the cross-fades, no audio without music.
    ASSERT_EQ(model->stitch().kind, SK::done) << model->stitch().message.toStdString();
    const QString story = folder + u"/alps_story.mp4"_s;
    EXPECT_EQ(model->stitch().file, story);
    EXPECT_NEAR(duration(story), 4.0 + 3.0 + 2.0 - 2 * 0.5, 0.15);
    EXPECT_EQ(probe(story, u"stream=width,height,r_frame_rate"_s).section(u'\n', 0, 0), u"1920,1080,30/1"_s);
    EXPECT_EQ(probe(story, u"stream=codec_type"_s).count(u"audio"_s), 0);
    EXPECT_EQ(model->doneCount(), 3);

    // Music with folders in its path: fetched from its whole path, laid under the video, its bed removed after.
    model->setTrack(u"a/b/03.Rain.m4a"_s);
    model->setStoryVertical(true);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    ASSERT_EQ(model->stitch().kind, SK::done) << model->stitch().message.toStdString();
    EXPECT_EQ(server.requests(u"GET"_s, u"/music/a/b/03.Rain.m4a"_s).size(), 1);
    const QString vertical = folder + u"/alps_story_vertical.mp4"_s;
    EXPECT_EQ(probe(vertical, u"stream=width,height"_s).section(u'\n', 0, 0), u"606,1080"_s);
    EXPECT_EQ(probe(vertical, u"stream=codec_type"_s).count(u"audio"_s), 1);
    EXPECT_TRUE(leftovers(APIClient::downloadFolder(), u"story_bed_*"_s).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(story)) << "the landscape video is another file";

    // Nothing to cut any more: a full re-plan shows the clips as already cut.
    model->setFast(false);
    EXPECT_EQ(kinds(*model),
              (QList<Kind>{Kind::existing, Kind::existing, Kind::missingSource, Kind::zeroDuration, Kind::existing}));
    EXPECT_EQ(model->pendingCount(), 0);
    EXPECT_TRUE(model->canRun()) << "the story video can still be made";
    EXPECT_TRUE(leftovers(folder, u".partial-*"_s).isEmpty());
}

TEST_F(CutFlowEndToEndTest, FastCutsAreStreamCopiesWithinTwoSeconds)
{
    setEDL(u"p1"_s, std::nullopt, {item(1, u"DJI_0001"_s, 2.3, 8.1, u""_s), item(2, u"DJI_0002"_s, 1, 4, u""_s)});
    auto model = makeModel();
    model->setFast(true);
    plan(*model);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(model->doneCount(), 2);
    // No slug: the folder and the clips take the story's id.
    EXPECT_NEAR(duration(output + u"/p1/p1_01.mp4"_s), 5.8, 2.0);
    EXPECT_NEAR(duration(output + u"/p1/p1_02.mp4"_s), 3.0, 2.0);
    EXPECT_TRUE(defaults->boolean(u"cut.fast"_s));
}

// Stop while the second of three clips is cut: no file for it, it and the third are ready again, the story
// video is not made and an earlier one stays; a new run at once finishes the plan.
TEST_F(CutFlowEndToEndTest, StopDuringTheSecondClipLeavesNoFileAndKeepsTheEarlierStory)
{
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s), item(2, u"DJI_0001"_s, 0, 11.5, u"two.mp4"_s),
            item(3, u"DJI_0002"_s, 2, 3, u"three.mp4"_s)});
    auto model = makeModel();
    plan(*model);
    const QString folder = output + u"/alps"_s;
    QDir().mkpath(folder);
    QFile earlier(folder + u"/alps_story.mp4"_s);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier story video");
    earlier.close();
    model->setMakeStory(true);
    model->setTrack(u"none"_s);

    model->run();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& s = model->rows().at(1).status;
            return s.kind() == Kind::cutting && s.fraction() > 0;
        },
        60000));
    model->stop();
    EXPECT_FALSE(model->running());
    EXPECT_EQ(kinds(*model), (QList<Kind>{Kind::done, Kind::pending, Kind::pending}));
    // A change while the old cut is still ending waits for the run's end; Cut again right away.
    model->run();
    EXPECT_TRUE(model->running());
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(kinds(*model), (QList<Kind>{Kind::done, Kind::done, Kind::done}));
    ASSERT_EQ(model->stitch().kind, SK::done) << model->stitch().message.toStdString();

    // Now stop a re-make during the stitch: the video made just now stays as it was.
    const QByteArray good = [&] {
        QFile f(folder + u"/alps_story.mp4"_s);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    model->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->stitch().kind == SK::running; }, 30000));
    model->stop();
    EXPECT_EQ(model->stitch().kind, SK::idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->workerActive(); }, 30000));
    QFile kept(folder + u"/alps_story.mp4"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), good);
    EXPECT_TRUE(leftovers(folder, u".partial-*"_s).isEmpty());
}

TEST_F(CutFlowEndToEndTest, StopBeforeTheStoryKeepsTheEarlierVideoOnDisk)
{
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s), item(2, u"DJI_0001"_s, 0, 11.5, u"two.mp4"_s),
            item(3, u"DJI_0002"_s, 2, 3, u"three.mp4"_s)});
    auto model = makeModel();
    plan(*model);
    const QString folder = output + u"/alps"_s;
    QDir().mkpath(folder);
    QFile earlier(folder + u"/alps_story.mp4"_s);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier story video");
    earlier.close();
    model->setMakeStory(true);
    model->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().at(1).status.kind() == Kind::cutting; }, 60000));
    model->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->workerActive(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/two.mp4"_s));
    EXPECT_EQ(model->rows().at(2).status.kind(), Kind::pending);
    EXPECT_EQ(model->stitch().kind, SK::idle);
    EXPECT_EQ(QFileInfo(folder + u"/alps_story.mp4"_s).size(), 22);
}

// A corrupt original fails its row in the pilot's words; a music track that cannot be fetched fails the story
// video with the client's words; neither leaves a file behind or touches an earlier story video.
TEST_F(CutFlowEndToEndTest, FailuresShowTheirMessagesAndLeaveNoFiles)
{
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s), item(2, u"DJI_0666"_s, 0, 2, u"bad.mp4"_s)});
    auto model = makeModel();
    plan(*model);
    const QString folder = output + u"/alps"_s;
    QDir().mkpath(folder);
    QFile earlier(folder + u"/alps_story.mp4"_s);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier story video");
    earlier.close();
    model->setMakeStory(true);
    model->setTrack(u"gone/away.mp3"_s);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    const CutPlanRow::Status bad = model->rows().at(1).status;
    EXPECT_EQ(bad, CutPlanRow::Status::failed(u"The original is damaged or incomplete."_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/bad.mp4"_s));
    ASSERT_EQ(model->stitch().kind, SK::failed);
    EXPECT_EQ(model->stitch().message, u"Server returned 404."_s);
    EXPECT_EQ(QFileInfo(folder + u"/alps_story.mp4"_s).size(), 22);
    EXPECT_TRUE(leftovers(folder, u".partial-*"_s).isEmpty());
    EXPECT_TRUE(leftovers(APIClient::downloadFolder(), u"story_bed_*"_s).isEmpty());
}

// A library the window cannot talk to is said in the pilot's words, never in Qt's: a cut list and a music bed whose
// connections were cut mid-answer, and the story list with no server there at all.
TEST_F(CutFlowEndToEndTest, TransportFailuresAreSaidInThePilotsWords)
{
    ScriptedServer::Answer cut = ScriptedServer::Answer::json(QByteArray(64 * 1024, ' ') + "{}");
    cut.dropMidBody = true;
    server.on(u"GET"_s, u"/api/projects/p1/edl"_s, cut);
    auto model = makeModel();
    runTask(model->selectReel(ProjectSummary{u"p1"_s, u"Alps"_s, 1, {}, {}, {}}));
    EXPECT_EQ(model->error(), u"Couldn't fetch the cut list: The library could not be reached."_s);

    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s)});
    ScriptedServer::Answer music;
    music.contentType = u"audio/mp4"_s;
    music.body = QByteArray(256 * 1024, 'x');
    music.dropMidBody = true;
    server.on(u"GET"_s, u"/music/rain.m4a"_s, music);
    plan(*model);
    model->setMakeStory(true);
    model->setTrack(u"rain.m4a"_s);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    ASSERT_EQ(model->stitch().kind, SK::failed);
    EXPECT_EQ(model->stitch().message, u"The library could not be reached."_s);

    server.stop();
    runTask(model->loadReels());
    EXPECT_EQ(model->error(), u"Couldn't load stories: The library could not be reached."_s);
}

// ffmpeg ends well on a clip past the end of its original, with a file that holds nothing: the clip fails in words,
// is not noted as cut, and no story video is made of it.
TEST_F(CutFlowEndToEndTest, AClipPastItsOriginalsEndFailsAndMakesNoStoryVideo)
{
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0002"_s, 9, 11, u"late.mp4"_s)}); // the original lasts 8 s
    auto model = makeModel();
    plan(*model);
    model->setMakeStory(true);
    model->setTrack(u"none"_s);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(model->rows().at(0).status, CutPlanRow::Status::failed(u"The original ends before this clip."_s));
    EXPECT_EQ(model->stitch(), CutFlowModel::StitchState::failed(u"No cut clips to stitch"_s));
    EXPECT_EQ(QDir(output + u"/alps"_s).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Not "Already cut" on the next run either: it fails again.
    model->setFast(true);
    EXPECT_EQ(model->rows().at(0).status.kind(), Kind::pending);
}

// A clip file that holds nothing: unnoted, it counts as cut and the story video says which clip is damaged; noted
// as the record was kept before clips were checked, it is cut again and the story video made.
TEST_F(CutFlowEndToEndTest, AClipFileThatHoldsNothingIsNamedOrCutAgain)
{
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0002"_s, 1, 3, u"one.mp4"_s)});
    const QString folder = output + u"/alps"_s;
    QDir().mkpath(folder);
    QFile empty(folder + u"/one.mp4"_s);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write(QByteArray(262, '\0'));
    empty.close();
    auto model = makeModel();
    plan(*model);
    ASSERT_EQ(model->rows().at(0).status.kind(), Kind::existing);
    model->setMakeStory(true);
    model->setTrack(u"none"_s);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(model->stitch(), CutFlowModel::StitchState::failed(
                                   u"“one.mp4” is damaged or incomplete. Cut it again with “Re-cut existing” on."_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/alps_story.mp4"_s));

    QFile record(folder + u"/.altivarden-cuts.json"_s);
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"clips":{"one.mp4":{"source":"DJI_0002","in":1,"out":3}}})");
    record.close();
    model->setFast(false);
    ASSERT_EQ(model->rows().at(0).status.kind(), Kind::pending);
    model->run();
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(model->rows().at(0).status, CutPlanRow::Status::done());
    EXPECT_NEAR(duration(folder + u"/one.mp4"_s), 2.0, 0.1);
    ASSERT_EQ(model->stitch().kind, SK::done) << model->stitch().message.toStdString();
}

// A model that goes while its story video's music is still on its way cancels the run; the download that the
// cancel ends reports nothing into the model being destroyed, and the held answer later reaches nobody.
TEST_F(CutFlowEndToEndTest, AModelGoingWhileItsMusicDownloadsReportsNothingAsItGoes)
{
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0002"_s, 0, 1, u"one.mp4"_s)});
    ScriptedServer::Answer music = ScriptedServer::Answer::withStatus(200);
    music.body = "not yet";
    music.hold = true;
    server.on(u"GET"_s, u"/music/a/b/03.Rain.m4a"_s, music);
    auto model = makeModel();
    plan(*model);
    model->setMakeStory(true);
    model->setTrack(u"a/b/03.Rain.m4a"_s);
    model->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 60000));
    QStringList said;
    for (auto signal : {&CutFlowModel::runningChanged, &CutFlowModel::stitchChanged, &CutFlowModel::workerFinished})
        QObject::connect(model.get(), signal, [&said] { said << u"signal"_s; });
    model.reset();
    EXPECT_TRUE(said.isEmpty()) << "the model spoke while it was being destroyed";
    QTest::qWait(50);
    server.releaseAll();
    QTest::qWait(100);
    EXPECT_TRUE(leftovers(APIClient::downloadFolder(), u"story_bed_*"_s).isEmpty());
}

} // namespace
