/*
 * Tests the add-clips sheet against a scripted HTTP server that answers the project, render, share
 * and clip requests. Each test opens the sheet through openSheet, which loads the store from the
 * server's clip pool, then builds the reel model for project p1 and the sheet over it, so tests
 * can read the pool and model directly. Filtering, adding by the tile button or the preview,
 * tooltips for thumbnails that fail to load, and closing are checked through the sheet's accessors
 * and simulated clicks.
 */
#include "stories/AddClipsView.h"
#include "Screenshots.h"
#include "ScriptedServer.h"
#include "StoriesTestSupport.h"
#include "ToolTips.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SectionedGrid.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/ThemedRoot.h"
#include "stories/ClipPreviewView.h"
#include "stories/PreviewWidgets.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace StoriesTest;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;

namespace {

// Three clips: a labelled one with a place and a date, an unlabelled one without a clip id, and a reversed one
// whose date has no time part.
const char* const poolJson = R"({"clips":[
  {"flightId":"F1","clipId":"c1","in":12,"out":31,"label":"Over the lake","place":"Bled, Slovenia",
   "date":"2024-06-01T10:15:00","p480":true},
  {"flightId":"F2","in":5,"out":25,"label":"","place":"Piran","thumb":"flights/F2/clips/x.jpg"},
  {"flightId":"F3","clipId":"c9","in":40,"out":30,"label":"Backwards","date":"2024-07-02"}]})";

class AddClipsViewTest : public ::testing::Test, public EngineHarness {
protected:
    // The POST route answers writes to project p1 with an empty object, so the adding tests' waits
    // on saving() can end.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[{"id":"p1","title":"Alps","count":0}]})"));
        server.on(u"GET"_s, u"/api/renders"_s, Answer::json(R"({"renders":[]})"));
        server.on(u"GET"_s, u"/api/shares"_s, Answer::json(R"({"shares":[]})"));
        server.on(u"POST"_s, u"/api/projects/p1"_s, Answer::json("{}"));
    }

    // Order matters: the clip route is set, the store is loaded to completion, and only then are
    // the model and sheet built, so the sheet sees the whole pool from the start.
    std::unique_ptr<AddClipsView> openSheet(const char* pool = poolJson)
    {
        // Set here rather than in SetUp so that a test can pass its own pool, as the empty-pool
        // test does.
        server.on(u"GET"_s, u"/api/clips"_s, Answer::json(pool));
        store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
        TestSupport::runTask(store->load());
        Project project;
        project.id = u"p1"_s;
        project.title = u"Alps"_s;
        model = ReelModel::make(project, store);
        auto sheet = std::make_unique<AddClipsView>(model);
        ThemedRoot::apply(sheet.get(), Theme::dark());
        // Each preview the sheet opens is built by this factory as a ClipPreviewView parented to
        // the widget the sheet hands it.
        sheet->setPreviewFactory([this](const ClipPreview& clip, QWidget* parent) {
            return new ClipPreviewView(clip, client, parent, fake(), quality.get());
        });
        sheet->resize(760, 600);
        sheet->show();
        return sheet;
    }

    // Collects flightId, not the label, in the given order; F1, F2 and F3 are distinct, so the
    // lists identify both the clips and their order.
    static QStringList labels(const QList<PoolClip>& clips)
    {
        QStringList out;
        for (const PoolClip& c : clips)
            out << c.flightId;
        return out;
    }

    // Section 0 holds every tile, so the item index is the clip's place among the visible clips;
    // the rect is in the viewport's coordinates.
    QRectF tile(AddClipsView& sheet, int item) const { return sheet.grid()->tileRect({0, item}); }

    ScriptedServer server;
    std::shared_ptr<ReelsStore> store;
    std::shared_ptr<ReelModel> model;
};

TEST_F(AddClipsViewTest, EmptyPoolShowsItsTextWhateverTheFilters)
{
    auto sheet = openSheet(R"({"clips":[]})");
    EXPECT_EQ(sheet->windowTitle(), u"Add clips"_s);
    EXPECT_EQ(sheet->searchField()->placeholderText(), u"Filter by label / place / date…"_s);
    sheet->searchField()->setText(u"lake"_s);
    sheet->hideAddedToggle()->click();
    EXPECT_TRUE(sheet->emptyPoolLabel()->isVisible());
    EXPECT_EQ(sheet->emptyPoolLabel()->text(), u"No clips marked yet. Open a flight and mark in/out points."_s);
    EXPECT_FALSE(sheet->grid()->isVisible());
}

TEST_F(AddClipsViewTest, SearchAndHideAddedCombine)
{
    auto sheet = openSheet();
    EXPECT_EQ(labels(sheet->visibleClips()), (QStringList{u"F1"_s, u"F2"_s, u"F3"_s}));
    // Case and surrounding spaces are ignored, and the date matches as displayed: only F1's
    // 2024-06-01 answers "JUN 1".
    sheet->searchField()->setText(u"  JUN 1 "_s);
    EXPECT_EQ(labels(sheet->visibleClips()), QStringList{u"F1"_s});
    sheet->searchField()->setText(u"2024-07"_s); // a date without time is searched as sent
    EXPECT_EQ(labels(sheet->visibleClips()), QStringList{u"F3"_s});
    sheet->searchField()->setText(u"kayak"_s); // nothing left: an empty grid and no text
    EXPECT_TRUE(sheet->visibleClips().isEmpty());
    EXPECT_TRUE(sheet->grid()->isVisible());
    EXPECT_EQ(sheet->grid()->tileCount(0), 0);
    EXPECT_FALSE(sheet->emptyPoolLabel()->isVisible());

    // "2024" matches F1 and F3 but not the undated F2; once F1 is in the story, hiding added clips
    // leaves F3, and showing them again brings F1 back.
    sheet->searchField()->setText(u"2024"_s);
    sheet->addToStory(store->pool().at(0));
    sheet->hideAddedToggle()->click();
    EXPECT_EQ(labels(sheet->visibleClips()), QStringList{u"F3"_s});
    sheet->hideAddedToggle()->click();
    EXPECT_EQ(labels(sheet->visibleClips()), (QStringList{u"F1"_s, u"F3"_s}));
}

TEST_F(AddClipsViewTest, AddingByTheTileButtonCountsAndConfirms)
{
    auto sheet = openSheet();
    QWidget* viewport = sheet->grid()->viewport();
    const QPoint addFirst = AddClipsView::addButtonRect(tile(*sheet, 0)).center().toPoint();
    // Two clicks add two separate items of the same clip, each with its own uid, rather than being
    // merged.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, addFirst);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, addFirst);
    EXPECT_EQ(model->items(store->pool().at(0)), 2);
    EXPECT_EQ(model->project().items.size(), 2);
    EXPECT_NE(model->project().items.at(0).uid, model->project().items.at(1).uid);
    EXPECT_EQ(store->toast().text(), u"Added to story"_s);
    EXPECT_TRUE(sheet->isVisible());

    // A clip without a clip id counts every item of its flight that has none either, whatever its start.
    ReelItem other(u"F2"_s, std::nullopt, 99, 100, {});
    // The new F2 item starts at 99 while the pool's F2 starts at 5, yet it still counts, because
    // neither has a clip id.
    QList<ReelItem> items = model->project().items;
    items.append(other);
    model->setItems(items);
    EXPECT_EQ(model->items(store->pool().at(1)), 1);
    // Waits for the save to finish before the test ends.
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
}

// A tile whose thumbnail the library will not give shows the warning sign over "Picture not loaded" in its place, and
// says why in its tooltip and to screen readers, as the clip tiles elsewhere do.
TEST_F(AddClipsViewTest, ATileWhosePictureCannotBeLoadedSaysWhy)
{
    // F2's thumbnail gets a 403; F1 and F3 have no thumbnail route, so their fetches go
    // unanswered.
    server.on(u"GET"_s, u"/flights/F2/clips/x.jpg"_s, Answer::withStatus(403)); // the others are not there: 404
    auto sheet = openSheet();
    SectionedGrid* grid = sheet->grid();
    const QString missing = u"This picture could not be loaded. The library does not have this picture."_s;
    // Indexed by item: items 0 and 2 give the missing-picture text and item 1 the refusal text.
    const QString said[] = {missing, u"This picture could not be loaded. The library refused to send it."_s, missing};
    for (int item = 0; item < 3; ++item) {
        SCOPED_TRACE(item);
        QString tip;
        // Polled because the tooltip only appears once the thumbnail fetch has failed.
        ASSERT_TRUE(waitUntil([&] {
            tip = TestSupport::toolTipAt(grid->viewport(), tile(*sheet, item).center().toPoint());
            return !tip.isEmpty();
        }));
        EXPECT_EQ(tip, said[item]);
        EXPECT_EQ(grid->describeTile({0, item}).description, tip);
    }
    sheet->addToStory(store->pool().at(0)); // said after what the tile holds
    EXPECT_EQ(grid->describeTile({0, 0}).description, u"1 in story. "_s + missing);
    TestSupport::saveScreenshot(u"stories"_s, u"add-clips-picture-failed"_s, *sheet, Theme::dark(), sheet->size());
}

TEST_F(AddClipsViewTest, PreviewFromATileAddsAndClosesOnlyItself)
{
    auto sheet = openSheet();
    QWidget* viewport = sheet->grid()->viewport();
    // A click on tile 1's thumbnail, not its add button, opens the preview of F2.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, AddClipsView::thumbRect(tile(*sheet, 1)).center().toPoint());
    auto* preview = qobject_cast<ClipPreviewView*>(sheet->previewSheet());
    ASSERT_TRUE(preview);
    // An empty label is kept as it is and titled "Unlabeled clip"; the subtitle is the place and
    // the start is the clip's in point.
    EXPECT_EQ(preview->clip().label, u""_s);
    EXPECT_EQ(preview->titleLabel()->text(), u"Unlabeled clip"_s);
    EXPECT_EQ(preview->clip().subtitle, u"Piran"_s);
    EXPECT_EQ(preview->clip().start, 5);
    ASSERT_TRUE(preview->addButton());
    preview->addButton()->click();
    EXPECT_EQ(model->items(store->pool().at(1)), 1);
    EXPECT_EQ(store->toast().text(), u"Added to story"_s);
    // Adding from the preview closes only the preview; the sheet stays open for more clips.
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !model->saving(); }));
}

TEST_F(AddClipsViewTest, DoneCloses)
{
    auto sheet = openSheet();
    // The toolbar's Done button hides the sheet.
    sheet->toolbar()->doneButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
