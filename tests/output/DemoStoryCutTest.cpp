#include "CutTestSupport.h"
#include "DemoLibrary.h"
#include "StandinLibrary.h"
#include "library/APIClient.h"

#include <QFileInfo>

using namespace CutTest;
using Kind = CutPlanRow::Status::Kind;
using SK = CutFlowModel::StitchState::Kind;

namespace {

// What scripts/run offers: the demo library on the stand-in and the demo's originals beside it. Every clip of the
// demo story is found among the originals, cut, and stitched into the story video.
TEST(DemoStoryCutTest, TheDemoStoryIsCutFromTheDemoOriginalsAndStitched)
{
    QTemporaryDir home;
    const QString root = home.filePath(u"library"_s);
    const QString originals = home.filePath(u"Originals"_s);
    DemoLibrary::Options quick;
    quick.timeScale = 0.1; // clips of a second or two: longer than the story's cross-fades
    ASSERT_EQ(DemoLibrary::fill(root, quick), QString());
    ASSERT_EQ(DemoLibrary::writeOriginals(originals, quick), QString());
    QStringList written = QDir(originals).entryList(QDir::Files);
    QStringList expected = DemoLibrary::originalNames();
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);

    StandinLibrary library(root, StandinLibrary::Options{});
    ScriptedHttp::ScriptedServer server;
    library.serveOn(server);
    ASSERT_TRUE(server.start());
    Defaults defaults(home.filePath(u"settings.conf"_s));
    CutFlowModel model(APIClient::make(server.baseUrl(), std::nullopt), defaults, CutFlowModel::Desktop{});
    model.offerOriginalsFolder(originals);
    model.useOutputRoot(home.filePath(u"Cut"_s));
    model.setMakeStory(true);
    model.setTrack(u"none"_s);
    runTask(model.loadReels());
    ASSERT_EQ(model.reels().size(), 1);
    runTask(model.selectReel(model.reels().constFirst()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.indexCount() == 5 && !model.rows().isEmpty(); }, 20000));
    EXPECT_EQ(model.pendingCount(), model.rows().size()) << "every clip has its original";

    model.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running() && !model.workerActive(); }, 180000));
    EXPECT_EQ(model.doneCount(), model.rows().size());
    ASSERT_EQ(model.stitch().kind, SK::done) << model.stitch().message.toStdString();
    EXPECT_TRUE(QFileInfo(model.stitch().file).size() > 0);
    EXPECT_FALSE(defaults.contains(u"cut.originals.path"_s)) << "the offered folder is not stored as the user's choice";
}

} // namespace
