/*
 * Tests the render history section against a scripted server. The fixture builds a section whose
 * share callback collects entries into a list. Each test seeds renders, shows the section and
 * waits until both its rows and the shares list have been read before checking anything. The cases
 * cover newest-first order, the heading's count and size, a hidden card when nothing or an error
 * comes back, a slow load losing to a newer one, deletion after confirmation, one download at a
 * time through the save dialog, a download stopped when the section goes, the real file dialog,
 * the player sheet and the row layout.
 */
#include "OutputTestSupport.h"
#include "PinnedClock.h"
#include "RealDialogs.h"
#include "Screenshots.h"
#include "core/WireRecord.h"
#include "kit/CardSurface.h"
#include "kit/RoundedVideoFrame.h"
#include "library/APIClient.h"
#include "output/OutputWidgets.h"
#include "output/RenderHistorySection.h"
#include "output/RenderPlayerView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace OutputTest;

namespace {

class RenderHistoryTest : public OutputFixture {
protected:
    // Fixes the clock, zone and language, so the date labels below are exact strings, such as "May
    // 2, 9:00 AM" for a Z stamp at 09:00.
    const PinnedClock pinned;
    // Every entry whose link button was clicked, in click order.
    QList<RenderEntry> shared;

    // Each call builds a fresh section for the fixture's story. It uses a null parent and the fake
    // desktop's services, so save dialogs answer from desktop.answer and record what they were
    // asked.
    std::unique_ptr<RenderHistorySection> section()
    {
        auto made = std::make_unique<RenderHistorySection>(
            client(), story.id, story.title, [this](const RenderEntry& e) { shared << e; }, nullptr,
            desktop.services());
        made->resize(640, 400);
        return made;
    }

    // The list address of the fixture's story. Tests point the server at it to replace the seeded
    // list with a scripted answer or a failure.
    QString rendersPath() const { return u"/api/projects/"_s + story.id + u"/renders"_s; }

    // Row ids in on-screen order, so one comparison checks the sorting.
    static QStringList ids(const RenderHistorySection& s)
    {
        QStringList out;
        for (RenderHistoryRow* row : s.rows())
            out << row->entry().id;
        return out;
    }

    // The video's answer, set on its path and held until released.
    ScriptedServer::Answer holdVideo(const QString& id)
    {
        ScriptedServer::Answer held;
        held.file = root() + u"/renders/"_s + id + u".mp4"_s;
        held.contentType = u"video/mp4"_s;
        // A held answer is kept back by the server until releaseAll, which lets a test act while
        // the download is still running.
        held.hold = true;
        server->on(u"GET"_s, u"/renders/"_s + id + u".mp4"_s, held);
        // Returned so the caller can register it again with hold cleared once released; otherwise
        // every later GET of the same video would hang too.
        return held;
    }

    // Both must have happened, because a row count alone does not show that the shares list has
    // been read, and the link colours and isShared depend on that list.
    bool loaded(const RenderHistorySection& s, int rows)
    {
        return waitUntil([&] { return s.rows().size() == rows && count(u"GET"_s, u"/api/shares"_s) > 0; });
    }
};

TEST_F(RenderHistoryTest, NewestFirstWithTheirCountAndLinks)
{
    // 48,200 bytes, which is far under the half megabyte that would round up, so the heading shows
    // 0MB.
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s, QByteArray(48'200'000 / 1000, 'a'));
    // No stamp, so this one sorts last and its title starts with "?".
    addRender(u"r2"_s, std::nullopt);
    addRender(u"r3"_s, u"2024-05-01T18:30:00Z"_s);
    // Links: another story's, then two of this story's r3 (the first counts).
    runTask(client()->createShare(story.id, u"r3"_s));
    // The same render is shared twice, and isShared still answers by id.
    runTask(client()->createShare(story.id, u"r3"_s));
    // A second project whose shared render o1 must neither appear among this story's rows nor mark
    // anything here as shared.
    const Project other = runTask(client()->createProject(u"Other"_s, {ReelItem(u"F1"_s, u"c1"_s, 1, 3, u"x"_s)}));
    addRender(u"o1"_s, u"2024-05-03T09:00:00Z"_s, "video", other.id);
    runTask(client()->createShare(other.id, u"o1"_s));

    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 3));
    // r1 (May 2) comes before r3 (May 1), and r2 has no stamp and comes last.
    EXPECT_EQ(ids(*s), (QStringList{u"r1"_s, u"r3"_s, u"r2"_s}));
    // Three rows for this story only. Their sizes together stay below 0.5 MB, so the total rounds
    // to 0MB.
    EXPECT_EQ(s->headingCount()->text(), u"3 · 0MB on server"_s);
    EXPECT_EQ(s->rows().at(0)->titleText(), u"May 2, 9:00 AM · Sunset  ·  rock"_s);
    EXPECT_EQ(s->rows().at(2)->titleText(), u"? · Sunset  ·  rock"_s);
    EXPECT_TRUE(s->rows().at(0)->summaryText().startsWith(u"bar-sync · 0:12 · 0MB"_s))
        << s->rows().at(0)->summaryText().toStdString();
    // What a screen reader hears for the watch button: the spoken summary spells out the sync mode
    // and writes "0 MB" with a space, where the screen shows "bar-sync" and "0MB".
    const QString heard =
        QAccessible::queryAccessibleInterface(s->rows().at(0)->watchButton())->text(QAccessible::Description);
    EXPECT_TRUE(heard.startsWith(u"Sync: Bar — cuts on downbeats, 0:12, 0 MB"_s)) << heard.toStdString();
    EXPECT_TRUE(s->model().isShared(u"r3"_s));
    EXPECT_FALSE(s->model().isShared(u"r1"_s));
    EXPECT_FALSE(s->model().isShared(u"o1"_s));
    const Theme theme = Theme::of(s.get());
    // Row 1 is r3, the shared one, drawn in the accent colour. Row 0 (r1) has no link and is
    // muted.
    EXPECT_EQ(s->rows().at(1)->linkButton()->look().foreground, theme.accent);
    EXPECT_EQ(s->rows().at(0)->linkButton()->look().foreground, theme.muted);

    // Clicking the link hands the row's entry to the callback given in section(), which records it
    // in shared.
    QTest::mouseClick(s->rows().at(1)->linkButton(), Qt::LeftButton);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.first().id, u"r3"_s);
}

TEST_F(RenderHistoryTest, SortingAndTheHeadingFollowTheServersValues)
{
    // Four entries built directly, with no server. a and d share a stamp, b has neither stamp nor
    // size, and c has the newest stamp.
    const QList<RenderEntry> entries = [] {
        QList<RenderEntry> list;
        for (const auto& [id, stamp, size] :
             {std::tuple{u"a"_s, std::optional<QString>(u"2024-05-01T18:30:00Z"_s), std::optional<qint64>(48'200'000)},
              std::tuple{u"b"_s, std::optional<QString>(), std::optional<qint64>()},
              std::tuple{u"c"_s, std::optional<QString>(u"2024-05-02T09:00:00Z"_s), std::optional<qint64>(71'900'000)},
              std::tuple{u"d"_s, std::optional<QString>(u"2024-05-01T18:30:00Z"_s), std::optional<qint64>()}}) {
            RenderEntry e;
            e.id = id;
            e.rendered = stamp;
            e.size = size;
            list << e;
        }
        return list;
    }();
    QStringList order;
    // displayOrder sorts newest first, keeps entries with equal stamps in their incoming order (a
    // before d) and puts the stampless b last.
    for (const RenderEntry& e : RenderHistoryModel::displayOrder(entries))
        order << e.id;
    EXPECT_EQ(order, (QStringList{u"c"_s, u"a"_s, u"d"_s, u"b"_s})) << "equal stamps keep the server's order";

    QJsonArray list;
    // Only a, b and c are served. The heading totals their sizes: 48,200,000 + 71,900,000 =
    // 120,100,000 bytes, shown as 120MB, and b's missing size adds nothing.
    for (const RenderEntry& e : entries.mid(0, 3))
        list << Wire::toJson(e);
    server->on(u"GET"_s, rendersPath(),
               ScriptedServer::Answer::json(QJsonDocument(QJsonObject{{"renders"_L1, list}}).toJson()));
    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 3));
    EXPECT_EQ(s->headingCount()->text(), u"3 · 120MB on server"_s);
}

TEST_F(RenderHistoryTest, NoVideosOrAFailedListShowNothing)
{
    auto s = section();
    s->show();
    // Waiting on the shares read rather than on rows, because an empty list produces no row to
    // wait for.
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, u"/api/shares"_s) == 1; }));
    EXPECT_FALSE(s->card()->isVisible());
    // A hidden card also gives up its room, so an empty section takes no height in its parent.
    EXPECT_EQ(s->sizeHint().height(), 0);

    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s);
    s->reload();
    ASSERT_TRUE(loaded(*s, 1));
    EXPECT_TRUE(s->card()->isVisible());

    // A failing list read must empty the section rather than keep the rows it showed before.
    server->on(u"GET"_s, rendersPath(), ScriptedServer::Answer::withStatus(500));
    s->reload();
    ASSERT_TRUE(waitUntil([&] { return s->rows().isEmpty(); }));
    EXPECT_FALSE(s->card()->isVisible());
    // One read at opening and one for each of the two reloads.
    EXPECT_EQ(count(u"GET"_s, rendersPath()), 3) << "each reload reads once";
}

TEST_F(RenderHistoryTest, TheNewestLoadWins)
{
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s);
    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 1));

    // A slow load is overtaken by a newer one; the slow one then changes nothing, not even to empty.
    ScriptedServer::Answer slow = ScriptedServer::Answer::json(R"({"renders":[]})");
    slow.hold = true;
    server->on(u"GET"_s, rendersPath(), slow);
    // Started straight on the model so the test holds its task. The server keeps this request back
    // until releaseAll.
    QCoro::Task<void> slowLoad = s->model().load();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    // Created after the slow request is already waiting, so it counts only what follows from this
    // point.
    QSignalSpy changes(&s->model(), &RenderHistoryModel::changed);
    RenderEntry newer;
    newer.id = u"r2"_s;
    newer.url = u"renders/r2.mp4"_s;
    server->on(u"GET"_s, rendersPath(),
               ScriptedServer::Answer::json(
                   QJsonDocument(QJsonObject{{"renders"_L1, QJsonArray{Wire::toJson(newer)}}}).toJson()));
    // The newer load is answered at once and shows r2 while the older one is still held.
    s->reload();
    ASSERT_TRUE(waitUntil([&] { return s->rows().size() == 1 && s->rows().first()->entry().id == u"r2"_s; }));
    server->releaseAll();
    // The released slow answer, an empty list, completes here. It must not emit changed or clear
    // the rows.
    runTask(std::move(slowLoad));
    EXPECT_EQ(changes.size(), 1) << "only the newer load changed the list";
    ASSERT_EQ(s->rows().size(), 1);
    EXPECT_EQ(s->rows().first()->entry().id, u"r2"_s);
}

TEST_F(RenderHistoryTest, DeleteAsksFirstThenReadsTheListAgain)
{
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s);
    addRender(u"r2"_s, u"2024-05-01T09:00:00Z"_s);
    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 2));
    // Presses a row's delete button, checks the texts of the confirmation box, presses the box's
    // button with the given object name and waits for the box to close. ASSERTs inside the lambda
    // return only from the lambda.
    auto confirm = [&](int row, const QString& button) {
        QTest::mouseClick(s->rows().at(row)->deleteButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s->deleteConfirmation() != nullptr; }));
        QMessageBox* box = s->deleteConfirmation();
        EXPECT_EQ(box->text(), u"Delete this video?"_s);
        EXPECT_EQ(box->informativeText(), u"Removes it from the server — the story and its clips stay."_s);
        box->findChild<QPushButton*>(button)->click();
        ASSERT_TRUE(waitUntil([&] { return s->deleteConfirmation() == nullptr; }));
    };

    // Cancelling must send no DELETE, which is checked after a fixed wait.
    confirm(1, u"cancelDelete"_s);
    QTest::qWait(100); // a deletion that must not come: no event to wait for
    EXPECT_EQ(count(u"DELETE"_s, rendersPath() + u"/r2"_s), 0);

    // Confirming sends the DELETE and then reads the list again, which drops r2. The file check
    // shows the server really removed the video.
    confirm(1, u"confirmDelete"_s);
    ASSERT_TRUE(waitUntil([&] { return s->rows().size() == 1; }));
    EXPECT_EQ(s->rows().first()->entry().id, u"r1"_s);
    EXPECT_EQ(count(u"DELETE"_s, rendersPath() + u"/r2"_s), 1);
    EXPECT_FALSE(QFile::exists(root() + u"/renders/r2.mp4"_s));
    // One read at opening and one after the deletion.
    EXPECT_EQ(count(u"GET"_s, rendersPath()), 2);

    // A refused deletion changes nothing and reads nothing again.
    server->on(u"DELETE"_s, rendersPath() + u"/r1"_s, ScriptedServer::Answer::withStatus(500));
    confirm(0, u"confirmDelete"_s);
    ASSERT_TRUE(waitUntil([&] { return count(u"DELETE"_s, rendersPath() + u"/r1"_s) == 1; }));
    QTest::qWait(100); // a reload that must not come: no event to wait for
    EXPECT_EQ(s->rows().size(), 1);
    EXPECT_EQ(count(u"GET"_s, rendersPath()), 2);
}

TEST_F(RenderHistoryTest, OneDownloadAtATimeThenTheSaveDialog)
{
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s, "first video");
    addRender(u"r2"_s, u"2024-05-01T09:00:00Z"_s, "second video");
    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 2));
    const QString destination = scratch() + u"/kept.mp4"_s;
    // An existing file at the destination, so the check below shows it was overwritten rather than
    // left as it was.
    writeFile(destination, "older");
    // The fake save dialog answers every question with this path.
    desktop.answer = destination;

    ScriptedServer::Answer held = holdVideo(u"r2"_s);
    // From the keyboard: the busy button keeps it, rather than handing it on to its row's "Delete", which the
    // pilot's next Return would press; pressed again meanwhile it starts nothing.
    QApplication::setActiveWindow(s.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    // Focus is given by Tab reason, as keyboard navigation does, so Return presses the button.
    s->rows().at(1)->downloadButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s->rows().at(1)->downloadButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    // Still focused while busy, even though a busy button could otherwise pass the focus to the
    // next control.
    EXPECT_EQ(QApplication::focusWidget(), s->rows().at(1)->downloadButton());
    QTest::keyClick(s->rows().at(1)->downloadButton(), Qt::Key_Return);
    // The second Return started no second download, and the button is still busy with the first.
    EXPECT_TRUE(s->rows().at(1)->downloadButton()->busy());
    EXPECT_FALSE(s->rows().at(0)->downloadButton()->busy());
    // While a download runs, every other row's download button is disabled, but deleting stays
    // possible.
    EXPECT_FALSE(s->rows().at(0)->downloadButton()->isEnabled());
    EXPECT_TRUE(s->rows().at(0)->deleteButton()->isEnabled());
    // A click on a disabled button does nothing. The r1 GET count of 0 below confirms this.
    QTest::mouseClick(s->rows().at(0)->downloadButton(), Qt::LeftButton);
    server->releaseAll();
    // Only after the held video arrives is the save dialog asked, and the copy lands at the
    // answered path.
    ASSERT_TRUE(waitUntil([&] { return readAll(destination) == "second video"; }));
    held.hold = false;
    server->on(u"GET"_s, u"/renders/r2.mp4"_s, held);
    // The suggested file name is the story id, an underscore and the render id.
    EXPECT_EQ(desktop.asked, QStringList{story.id + u"_r2.mp4"_s});
    EXPECT_FALSE(s->rows().at(1)->downloadButton()->busy());
    EXPECT_TRUE(s->rows().at(0)->downloadButton()->isEnabled());
    EXPECT_EQ(count(u"GET"_s, u"/renders/r1.mp4"_s), 0) << "the second press came while the first ran";
    EXPECT_EQ(count(u"GET"_s, u"/renders/r2.mp4"_s), 1);
    EXPECT_EQ(QApplication::focusWidget(), s->rows().at(1)->downloadButton());

    // The same video again: a fresh hand-over, so the dialog opens again.
    QTest::mouseClick(s->rows().at(1)->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return desktop.asked.size() == 2; }));

    // A failed download offers nothing.
    server->on(u"GET"_s, u"/renders/r1.mp4"_s, ScriptedServer::Answer::withStatus(404));
    QTest::mouseClick(s->rows().at(0)->downloadButton(), Qt::LeftButton);
    // The download has failed once the request was made and the model is idle again.
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, u"/renders/r1.mp4"_s) == 1 && !s->model().downloading(); }));
    QTest::qWait(50); // a save dialog that must not come: no event to wait for
    EXPECT_EQ(desktop.asked.size(), 2);
}

// A download still running when the section goes is stopped: its file never lands and nothing is offered.
TEST_F(RenderHistoryTest, ClosingTheSectionStopsItsDownload)
{
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s, "first video");
    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 1));
    // Where a download goes before it is handed to the save dialog. It is removed first so that a
    // leftover from an earlier run cannot hide a file landing.
    const QString landed = QDir(APIClient::downloadFolder()).filePath(story.id + u"_r1.mp4"_s);
    QFile::remove(landed);
    ScriptedServer::Answer held = holdVideo(u"r1"_s);
    QTest::mouseClick(s->rows().at(0)->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));

    // The section is destroyed while its download is held on the server.
    s.reset();
    server->releaseAll();
    held.hold = false;
    server->on(u"GET"_s, u"/renders/r1.mp4"_s, held);
    // A second download of the same video, after the released one, shows when the first would have landed.
    const QString again = runTask(client()->download(u"renders/r1.mp4"_s, u"again.mp4"_s));
    EXPECT_EQ(readAll(again), "first video");
    EXPECT_FALSE(QFile::exists(landed));
    EXPECT_TRUE(desktop.asked.isEmpty());
}

TEST_F(RenderHistoryTest, TheRealSaveDialogPutsTheDownloadWhereThePilotTyped)
{
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s, "the downloaded video");
    OutputServices services = desktop.services();
    // The platform's own save dialog instead of the fake, so the test drives a real QFileDialog.
    services.desktop = SaveCopy::Desktop::system();
    RenderHistorySection s(client(), story.id, story.title, nullptr, nullptr, services);
    s.resize(640, 400);
    s.show();
    ASSERT_TRUE(loaded(s, 1));

    QTest::mouseClick(s.rows().first()->downloadButton(), Qt::LeftButton);
    QFileDialog* dialog = RealDialogs::waitForFileDialog(std::chrono::seconds(10));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString firstFolder = RealDialogs::shownFolder(dialog);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    // The dialog opens with the suggested name story-id_r1.mp4 already filled in.
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith(story.id + u"_r1.mp4"_s));
    const QString destination = scratch() + u"/kept.mp4"_s;
    // Accepted from inside the running event loop, as a pilot's click is: what the dialog leaves for later
    // then happens in the order the application meets it.
    bool accepted = false;
    // Accepting from a zero-delay timer runs inside the event loop that waitUntil spins, as a real
    // click would.
    QTimer::singleShot(0, dialog, [&] { accepted = RealDialogs::acceptPath(dialog, destination); });
    EXPECT_TRUE(waitUntil([&] { return readAll(destination) == "the downloaded video"; }))
        << "the copy is where the pilot chose";
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    // The first dialog opens in some folder other than the working directory.
    EXPECT_NE(firstFolder, QDir::currentPath()) << "never the process's working folder";

    // The next save starts where the last one went.
    QTest::mouseClick(s.rows().first()->downloadButton(), Qt::LeftButton);
    dialog = RealDialogs::waitForFileDialog(std::chrono::seconds(10));
    ASSERT_TRUE(dialog);
    // The second dialog opens in the folder of the last save. It is compared in canonical form
    // because the dialog may resolve links in the path.
    EXPECT_EQ(RealDialogs::shownFolder(dialog), QDir(scratch()).canonicalPath());
    dialog->reject();
}

TEST_F(RenderHistoryTest, WatchOpensThePlayerAndAVideoWithoutAddressDownloadsNothing)
{
    // An entry with only an id: no address, stamp, size or settings.
    RenderEntry bare;
    bare.id = u"r9"_s;
    server->on(u"GET"_s, rendersPath(),
               ScriptedServer::Answer::json(
                   QJsonDocument(QJsonObject{{"renders"_L1, QJsonArray{Wire::toJson(bare)}}}).toJson()));
    auto s = section();
    s->show();
    ASSERT_TRUE(loaded(*s, 1));
    QTest::mouseClick(s->rows().first()->downloadButton(), Qt::LeftButton);
    // A video with no address starts no download and leaves the button idle.
    EXPECT_FALSE(s->model().downloading());
    EXPECT_FALSE(s->rows().first()->downloadButton()->busy());

    QTest::mouseClick(s->rows().first()->watchButton(), Qt::LeftButton);
    // Watch opens a RenderPlayerView as a child of the section.
    auto* player = s->findChild<RenderPlayerView*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->windowTitle(), u"Video · Bled"_s);
    // No address means no player is created.
    EXPECT_EQ(player->player(), nullptr);
    player->reject();
}

// Given more height than its rows need, the section keeps them packed under the heading and its card only as tall
// as they are; the room left over stays below the card.
TEST_F(RenderHistoryTest, RowsStayPackedAtTheTop)
{
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s);
    addRender(u"r2"_s, u"2024-05-01T18:30:00Z"_s);
    auto s = section();
    // Taller than two rows need, so any stretching of the rows or the card would show.
    s->resize(640, 600);
    s->show();
    ASSERT_TRUE(loaded(*s, 2));
    // Processed so the layout has placed the rows before their geometry is read.
    QApplication::processEvents();
    const QList<RenderHistoryRow*> rows = s->rows();
    for (RenderHistoryRow* row : rows)
        EXPECT_EQ(row->height(), row->sizeHint().height());
    // The gap between row 0 and row 1 equals the gap between the heading and row 0.
    EXPECT_EQ(rows.at(1)->y() - rows.at(0)->geometry().bottom(),
              rows.at(0)->y() - s->headingCount()->geometry().bottom())
        << "the rows lie as close to each other as the first to the heading";
    // The card sits at the top, and its natural height leaves the extra room below it.
    EXPECT_EQ(s->card()->y(), 0);
    EXPECT_EQ(s->card()->height(), s->card()->sizeHint().height());
}

TEST_F(RenderHistoryTest, Screenshots)
{
    // 1.6 MB, which the heading rounds to 2MB.
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s, QByteArray(1'600'000, 'a'));
    addRender(u"r2"_s, u"2024-05-01T18:30:00Z"_s);
    addRender(u"r3"_s, std::nullopt);
    runTask(client()->createShare(story.id, u"r2"_s));
    TestSupport::saveScreenshots(u"output"_s, u"render-history"_s, QSize(620, 300), [&](const Theme&) {
        // The factory hands over a raw pointer, so the unique_ptr gives it up.
        auto* s = section().release();
        s->show();
        EXPECT_TRUE(waitUntil([&] { return s->rows().size() == 3; }));
        // Row 2's state is changed from the default before the capture so that state appears in
        // the screenshots.
        s->rows().at(2)->setState(false, true, true);
        return s;
    });
}

} // namespace
