// The story's clips cut, the story reordered in the editor, and the cut window planning it again.
#include "CutTestSupport.h"
#include "DemoLibrary.h"
#include "StandinLibrary.h"
#include "library/APIClient.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"

#include <QLabel>

using namespace CutTest;
using Kind = CutPlanRow::Status::Kind;

namespace {

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<Kind> kinds(const CutFlowModel& model)
{
    QList<Kind> out;
    for (const CutPlanRow& row : model.rows())
        out << row.status.kind();
    return out;
}

// Clips are named by their place in the story. After the first two swap places in the editor, their files hold
// each other's clip: those two are ready to be cut again and the rest stay cut; a run puts each clip in its
// place's file.
TEST(CutAfterReorderTest, FilesHoldingAnotherPlacesClipAreCutAgain)
{
    QTemporaryDir home;
    const QString root = home.filePath(u"library"_s);
    const QString originals = home.filePath(u"Originals"_s);
    DemoLibrary::Options quick;
    quick.timeScale = 0.1;
    ASSERT_EQ(DemoLibrary::fill(root, quick), QString());
    ASSERT_EQ(DemoLibrary::writeOriginals(originals, quick), QString());
    StandinLibrary library(root, StandinLibrary::Options{});
    ScriptedHttp::ScriptedServer server;
    library.serveOn(server);
    ASSERT_TRUE(server.start());
    const auto client = APIClient::make(server.baseUrl(), std::nullopt);

    Defaults defaults(home.filePath(u"settings.conf"_s));
    CutFlowModel model(client, defaults, CutFlowModel::Desktop{});
    model.offerOriginalsFolder(originals);
    model.useOutputRoot(home.filePath(u"Cut"_s));
    model.setFast(true);
    runTask(model.loadReels());
    ASSERT_EQ(model.reels().size(), 1);
    const ProjectSummary story = model.reels().constFirst();
    const auto planned = [&] {
        runTask(model.selectReel(story));
        return QTest::qWaitFor([&] { return model.indexCount() > 0 && !model.rows().isEmpty(); }, 20000);
    };
    ASSERT_TRUE(planned());
    const qsizetype count = model.rows().size();
    ASSERT_GE(count, 3);
    model.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running() && !model.workerActive(); }, 180000));
    ASSERT_EQ(model.doneCount(), count);
    QStringList files;
    QList<QByteArray> before;
    for (const CutPlanRow& row : model.rows()) {
        files << row.outURL;
        before << bytes(row.outURL);
    }
    ASSERT_NE(before.at(0), before.at(1));

    // The pilot drags the first clip below the second in the story editor, which saves the new order.
    const std::shared_ptr<ReelsStore> store = ReelsStore::make(client);
    runTask(store->load());
    {
        ReelDetailView editor(
            store->summaries().constFirst(), store, [] {}, u"‹ Stories"_s);
        editor.resize(900, 900);
        editor.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.state() == u"loaded"_s; }, 20000));
        auto* list = editor.findChild<CutListView*>();
        ASSERT_NE(list, nullptr);
        CutRow* first = list->row(0);
        const QPoint grip = first->dragHandle()->geometry().center();
        CutRow* third = list->row(2);
        const QPoint target = first->mapFromGlobal(third->mapToGlobal(QPoint(third->width() / 2, 4)));
        QTest::mousePress(first, Qt::LeftButton, {}, grip);
        QTest::mouseMove(first, grip + QPoint(0, 12));
        QTest::mouseMove(first, target);
        QTest::mouseRelease(first, Qt::LeftButton, {}, target);
        const std::shared_ptr<ReelModel> reel = editor.content()->model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reel->saving() && !reel->dirty(); }, 20000));
        ASSERT_EQ(list->row(1), first) << "the drag moved the clip";
    }

    ASSERT_TRUE(planned());
    QList<Kind> expected(count, Kind::existing);
    expected[0] = expected[1] = Kind::pending;
    EXPECT_EQ(kinds(model), expected);
    EXPECT_EQ(model.pendingCount(), 2);

    model.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running() && !model.workerActive(); }, 180000));
    EXPECT_EQ(model.doneCount(), 2);
    // A stream copy of the same range is the same file, byte for byte.
    EXPECT_EQ(bytes(files.at(0)), before.at(1));
    EXPECT_EQ(bytes(files.at(1)), before.at(0));
    for (qsizetype i = 2; i < count; ++i)
        EXPECT_EQ(bytes(files.at(i)), before.at(i)) << "untouched: " << files.at(i).toStdString();
    ASSERT_TRUE(planned());
    EXPECT_EQ(kinds(model), QList<Kind>(count, Kind::existing));
}

} // namespace
