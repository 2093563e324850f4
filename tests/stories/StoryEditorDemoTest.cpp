/*
 * Drives the whole story editor against a demo library with real mouse input. SetUp fills a
 * temporary folder using DemoLibrary with a time scale of 0.03. It serves that folder through a
 * StandinLibrary used as the scripted server's fallback, and loads a ReelsStore through a client
 * carrying the library's authorization. The editing test reorders, removes, adds from the
 * add-clips sheet and trims on a filmstrip. It then compares what the library stored with the
 * model, including saves held while the editor closes and after the library is built again from
 * the same folder. The screenshot test renders the editor, an empty story and the add-clips sheet
 * through saveScreenshots factories.
 */
#include "DemoLibrary.h"
#include "EditorParts.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "clips/ClipFilmstripView.h"
#include "clips/FilmstripGeometry.h"
#include "clips/TrimSheetView.h"
#include "kit/SectionedGrid.h"
#include "kit/SheetDismissToolbar.h"
#include "library/APIClient.h"
#include "stories/AddClipsView.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;

namespace {

// The demo library of scripts/run behind a scripted server, so that a test can hold the story's saves.
class DemoEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DemoLibrary::Options quick;
        quick.timeScale = 0.03;
        // fill must return empty text for the test to go on; anything else fails the assertion and
        // is printed by gtest.
        ASSERT_EQ(DemoLibrary::fill(root(), quick), QString());
        library = std::make_unique<StandinLibrary>(root(), StandinLibrary::Options{});
        // The lambda reads library each time it is called, so once library is replaced, later
        // requests reach the new instance. Requests not covered by a route added with on() are
        // answered here.
        server.setFallback([this](const ScriptedServer::Request& r) { return library->handle(r); });
        ASSERT_TRUE(server.start());
        client = APIClient::make(server.baseUrl(), library->authorization());
        store = ReelsStore::make(client);
        runTask(store->load());
        ASSERT_FALSE(store->summaries().isEmpty());
        // At least two pool clips are needed, because the editing test adds tiles 0 and 1.
        ASSERT_GE(store->pool().size(), 2);
        // The first summary is the story that both tests edit.
        summary = store->summaries().first();
    }

    QString root() const { return m_dir.filePath(u"library"_s); }

    // The back callback does nothing. EXPECT is used instead of ASSERT because gtest's ASSERT only
    // works in functions returning void.
    std::unique_ptr<ReelDetailView> openEditor(const ProjectSummary& which)
    {
        auto view = std::make_unique<ReelDetailView>(
            which, store, [] {}, u"‹ Stories"_s);
        view->resize(900, 900);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
        return view;
    }

    // Drags a row by its handle and drops it at the top edge of the row now at `above`.
    static void dragRow(CutListView* list, int from, int above)
    {
        // The target is 4 px below the top of the row at `above`, mapped into the dragged row's
        // coordinates. That row receives every event of the drag, so the move and release points
        // have to be in its coordinates.
        CutRow* row = list->row(from);
        const QPoint grip = row->dragHandle()->geometry().center();
        const QPoint target = row->mapFrom(list, QPoint(list->width() / 2, list->row(above)->geometry().top() + 4));
        QTest::mousePress(row, Qt::LeftButton, {}, grip);
        // A short move off the handle comes before the jump to the target, so the press turns into
        // a drag before the drop point.
        QTest::mouseMove(row, grip + QPoint(0, 12));
        QTest::mouseMove(row, target);
        QTest::mouseRelease(row, Qt::LeftButton, {}, target);
    }

    // The saves of the story are held until released.
    void holdSaves(const QString& id)
    {
        // The library applies the save before the answer is held, so the change is on disk even
        // while its reply waits.
        server.on(u"POST"_s, u"/api/projects/"_s + id, [this](const ScriptedServer::Request& request) {
            Answer answer = library->handle(request);
            answer.hold = true;
            ++heldSavesHandled;
            return answer;
        });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<StandinLibrary> library;
    // Atomic because the increments happen on the server's threads while the test thread reads the
    // value.
    std::atomic<int> heldSavesHandled{0}; // saves the library has finished with, counted on the server's threads
    ScriptedServer server;
    std::shared_ptr<const APIClient> client;
    std::shared_ptr<ReelsStore> store;
    ProjectSummary summary;
};

// The fields a save is compared on. Uids and anything else an item carries are left out, so items
// rebuilt by a fetch compare equal to the expected ones.
struct Seen {
    QString flight, clip, label;
    double start, end;
    bool operator==(const Seen&) const = default;
};

// gtest calls this to print a Seen when a comparison fails.
void PrintTo(const Seen& s, std::ostream* out)
{
    *out << s.flight.toStdString() << "/" << s.clip.toStdString() << " " << s.start << "-" << s.end << " "
         << s.label.toStdString();
}

// Items without a flight or clip id show "-" in that field.
QList<Seen> seen(const QList<ReelItem>& items)
{
    QList<Seen> out;
    for (const ReelItem& i : items)
        out.append({i.flightId.value_or(u"-"_s), i.clipId.value_or(u"-"_s), i.label, i.start, i.end});
    return out;
}

TEST_F(DemoEditorTest, EditsReachTheLibraryAndOutliveTheEditor)
{
    const Project before = runTask(client->fetchProject(summary.id));
    ASSERT_GE(before.items.size(), 4);
    ASSERT_GE(before.items.at(2).start, 0.5); // room for the in handle to move earlier
    auto view = openEditor(summary);
    ReelDetailContent* content = view->content();
    CutListView* list = StoriesTest::cutList(content);
    ASSERT_EQ(list->rows().size(), before.items.size());

    // After the drag, row 1 holds what was item 0, and that is what the click then removes.
    dragRow(list, 2, 0); // third above first
    QTest::mouseClick(list->row(1)->removeButton(), Qt::LeftButton);

    StoriesTest::part<QPushButton>(view.get(), u"addClips"_s)->click();
    auto* sheet = StoriesTest::openSheet<AddClipsView>(content, u"addClipsSheet"_s);
    ASSERT_TRUE(sheet);
    QWidget* viewport = sheet->grid()->viewport();
    // Tiles 0 and 1 of section 0 are taken to be pool clips 0 and 1, which is what the expected
    // list appends further down.
    for (int tile : {0, 1})
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          AddClipsView::addButtonRect(sheet->grid()->tileRect({0, tile})).center().toPoint());
    EXPECT_EQ(store->toast().text(), u"Added to story"_s);
    sheet->toolbar()->doneButton()->click();

    // The trim sheet: the in handle dragged 0.4 s earlier on its filmstrip.
    QTest::mouseClick(list->row(0)->trimChip(), Qt::LeftButton);
    auto* trim = StoriesTest::openSheet<TrimSheetView>(content, u"TrimSheetView"_s);
    ASSERT_TRUE(trim);
    ClipFilmstripView* strip = trim->filmstrip();
    // The strip has no usable width until it is laid out, and x positions depend on that width.
    ASSERT_TRUE(waitUntil([&] { return strip->width() > 100; }));
    const double oldStart = before.items.at(2).start;
    // Maps a time to the strip's x coordinate through the same geometry the view uses, at half the
    // strip's height.
    const auto at = [&](double t) {
        return QPoint(int(std::lround(FilmstripGeometry::x(t, strip->window(), strip->width()))),
                      ClipFilmstripView::stripHeight / 2);
    };
    QTest::mousePress(strip, Qt::LeftButton, {}, at(oldStart));
    QTest::mouseMove(strip, at(oldStart - 0.2));
    QTest::mouseMove(strip, at(oldStart - 0.4));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, at(oldStart - 0.4));
    // The tolerance absorbs rounding of times to whole pixels.
    ASSERT_NEAR(content->model()->project().items.at(0).start, oldStart - 0.4, 0.1);
    const double trimStart = content->model()->project().items.at(0).start;
    const double trimEnd = content->model()->project().items.at(0).end;
    EXPECT_EQ(trimEnd, before.items.at(2).end);
    trim->close();

    // Third above first, then the first (now second) removed.
    QList<ReelItem> expected{before.items.at(2), before.items.at(1), before.items.at(3)};
    // Items from index 4 on are untouched by the edits and keep their order.
    expected.append(before.items.mid(4));
    expected[0].start = trimStart;
    expected[0].end = trimEnd;
    for (int tile : {0, 1}) {
        const PoolClip& clip = store->pool().at(tile);
        expected.append(ReelItem(clip.flightId, clip.clipId, clip.start, clip.end, clip.label));
    }
    ReelModel* model = content->model().get();
    // Waits for no save in flight and no edit still unsaved, so the fetch sees the final state.
    ASSERT_TRUE(waitUntil([&] { return !model->saving() && !model->dirty(); }));
    EXPECT_EQ(seen(runTask(client->fetchProject(summary.id)).items), seen(expected));
    EXPECT_EQ(seen(model->project().items), seen(expected));

    // Closing while a save is held: the save, and the edit queued behind it, still land.
    holdSaves(summary.id);
    // With saves held, this removal's save stays outstanding until it is released.
    QTest::mouseClick(list->row(0)->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // The rename is made while the removal's save is still held.
    content->model()->rename(u"Summer, shortened"_s);
    // The editor is destroyed while its save is still outstanding.
    view.reset();
    // Both saves handled by the library (not only seen arriving: the library is replaced below) and released.
    ASSERT_TRUE(waitUntil([&] {
        // Releasing on every poll also frees the second save, which arrives only after the first
        // one has been answered.
        server.releaseAll();
        return heldSavesHandled == 2 && server.heldCount() == 0;
    }));
    // The item that the held removal took out.
    expected.removeFirst();
    const Project saved = runTask(client->fetchProject(summary.id));
    EXPECT_EQ(saved.title, u"Summer, shortened"_s);
    EXPECT_EQ(seen(saved.items), seen(expected));

    // And after a restart of the library.
    library = std::make_unique<StandinLibrary>(root(), StandinLibrary::Options{});
    EXPECT_EQ(seen(runTask(client->fetchProject(summary.id)).items), seen(expected));
}

TEST_F(DemoEditorTest, Screenshots)
{
    // A new, empty story, made through the store, for the second screenshot.
    const std::optional<Project> blank = runTask(store->create(u"Empty story"_s));
    ASSERT_TRUE(blank);
    ProjectSummary empty;
    empty.id = blank->id;
    empty.title = blank->title;
    const auto editor = [&](const ProjectSummary& which) {
        // which is captured by value, so each factory renders the story it was made for.
        return [&, which](const Theme& theme) {
            auto* view = new ReelDetailView(
                which, store, [] {}, u"‹ Stories"_s);
            ThemedRoot::apply(view, theme);
            view->setAttribute(Qt::WA_DontShowOnScreen);
            view->resize(900, 820);
            view->show();
            EXPECT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
            EXPECT_TRUE(TestSupport::picturesArrived(*view));
            return view;
        };
    };
    TestSupport::saveScreenshots(u"stories"_s, u"editor"_s, QSize(900, 820), editor(summary));
    store->toast().clear(); // "Story created" has gone by the time a pilot opens the empty story
    TestSupport::saveScreenshots(u"stories"_s, u"editor-empty"_s, QSize(900, 560), editor(empty));

    const Project demo = runTask(client->fetchProject(summary.id));
    std::vector<std::shared_ptr<ReelModel>> models;
    TestSupport::saveScreenshots(u"stories"_s, u"add-clips"_s, QSize(820, 640), [&](const Theme& theme) {
        // The models are kept in the vector so they outlive their sheets and their saves can
        // finish before the test ends.
        auto model = models.emplace_back(ReelModel::make(demo, store));
        auto* sheet = new AddClipsView(model);
        ThemedRoot::apply(sheet, theme);
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(820, 640);
        sheet->show();
        EXPECT_TRUE(TestSupport::picturesArrived(*sheet));
        // Adding a clip starts a save on the model, which the wait at the end covers.
        sheet->addToStory(store->pool().at(1)); // the toast, and a count on the button
        return sheet;
    });
    // The demo's saves finish before the library goes.
    EXPECT_TRUE(waitUntil(
        [&] { return std::none_of(models.begin(), models.end(), [](const auto& m) { return m->saving(); }); }));
}

} // namespace
