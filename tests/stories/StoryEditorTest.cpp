/*
 * Widget tests of the story editor, ReelDetailView and its ReelDetailContent, against a scripted
 * server. The server offers one story "p1", a pool of two clips and empty render and share lists,
 * and accepts saves to /api/projects/p1. open() scripts the project's items, builds the view and
 * waits until it has loaded. saves() reads the POST bodies the server recorded, so tests count and
 * inspect saves after waiting for the model to stop saving. The tests cover loading failure and
 * retry, how rows show their items, removing, dragging, renaming, the sheets and what they report
 * back, and the developer switches that open sheets on load.
 */
#include "EditorParts.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedServer.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/APIClient.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"
#include "stories/StoryPlayer.h"
#include "stories/StoryPreviewView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;
using StoriesTest::cutList;
using StoriesTest::openSheet;
using StoriesTest::part;

namespace {

// Items of the story "p1" and the pool behind them: a vertical clip of F1, a landscape clip of F2 with a place
// and a date, and an item whose flight is not in the pool.
const char* const poolJson = R"({"clips":[
  {"flightId":"F1","clipId":"c1","in":12,"out":31,"label":"Ridge","vertical":true,"p480":true},
  {"flightId":"F2","clipId":"c1","in":5,"out":25,"label":"","place":"Bled, Slovenia","date":"2024-06-01T10:15:00",
   "thumb":"flights/F2/clips/c1.jpg"}]})";

// Every project built here has the id "p1", the one that SetUp's routes serve and accept saves
// for.
QByteArray projectJson(const QList<QJsonObject>& items, const QString& title = u"Alps"_s)
{
    QJsonArray array;
    for (const QJsonObject& item : items)
        array.append(item);
    return QJsonDocument(QJsonObject{{"id"_L1, "p1"_L1}, {"title"_L1, title}, {"items"_L1, array}}).toJson();
}

QJsonObject itemJson(const QString& flight, const QString& clip, double in, double out, const QString& label)
{
    return {{"flightId"_L1, flight}, {"clipId"_L1, clip}, {"in"_L1, in}, {"out"_L1, out}, {"label"_L1, label}};
}

// F9 is not in the pool, and the third item's out of 30 lies before its in of 40.
const QList<QJsonObject> threeItems{itemJson(u"F1"_s, u"c1"_s, 12, 31, u"Ridge"_s),
                                    itemJson(u"F2"_s, u"c1"_s, 5, 25, u""_s),
                                    itemJson(u"F9"_s, u"c4"_s, 40, 30, u"Lost"_s)};

class StoryEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[{"id":"p1","title":"Alps","count":3}]})"));
        server.on(u"GET"_s, u"/api/clips"_s, Answer::json(poolJson));
        server.on(u"GET"_s, u"/api/renders"_s, Answer::json(R"({"renders":[]})"));
        server.on(u"GET"_s, u"/api/shares"_s, Answer::json(R"({"shares":[]})"));
        // Every save is answered with an empty JSON object.
        server.on(u"POST"_s, u"/api/projects/p1"_s, Answer::json("{}"));
        store = ReelsStore::make(APIClient::make(server.baseUrl(), std::nullopt));
        runTask(store->load());
        ASSERT_EQ(store->pool().size(), 2);
    }

    // The editor of "p1", shown and loaded.
    std::unique_ptr<ReelDetailView> open(const QList<QJsonObject>& items)
    {
        // The route is replaced on each call, so a test is served the items it passed.
        server.on(u"GET"_s, u"/api/projects/p1"_s, Answer::json(projectJson(items)));
        auto view = makeView();
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
        return view;
    }

    std::unique_ptr<ReelDetailView> makeView()
    {
        auto view = std::make_unique<ReelDetailView>(
            store->summaries().first(), store, [this] { ++closed; }, u"‹ Stories"_s);
        ThemedRoot::apply(view.get(), Theme::light());
        view->resize(900, 700);
        return view;
    }

    // The bodies of the saves sent so far.
    QList<QJsonObject> saves() const
    {
        QList<QJsonObject> out;
        // Requests come back in the order they arrived, so last() is the latest save.
        for (const auto& r : server.requests(u"POST"_s, u"/api/projects/p1"_s))
            out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }

    static QStringList labels(const QJsonObject& body)
    {
        QStringList out;
        for (const QJsonValue& v : body.value("items"_L1).toArray())
            out << v.toObject().value("label"_L1).toString();
        return out;
    }

    QStringList rowLabels(ReelDetailContent* content) const
    {
        QStringList out;
        for (CutRow* row : cutList(content)->rows())
            out << row->positionLabel()->text() + u' ' + row->labelText();
        return out;
    }

    // Only checks for a save in flight; tests that expect a save to be sent also wait for the save
    // count.
    bool settled(ReelDetailContent* content) const { return !content->model()->saving(); }

    ScriptedServer server;
    std::shared_ptr<ReelsStore> store;
    int closed = 0;
};

TEST_F(StoryEditorTest, LoadingFailureRetryAndTitle)
{
    // The 500 answer is held, so the view can be checked while it is still loading.
    Answer held = Answer::withStatus(500);
    held.hold = true;
    server.on(u"GET"_s, u"/api/projects/p1"_s, held);
    auto view = makeView();
    EXPECT_EQ(view->titleLabel()->text(), u"Alps"_s);
    view->show();
    EXPECT_EQ(view->windowTitle(), u"Alps"_s) << "the screen's title is its window's";
    EXPECT_EQ(view->state(), u"loading"_s);
    EXPECT_EQ(view->findChild<QLabel*>(u"loadingText"_s)->text(), u"Loading story…"_s);
    // The request has to reach the server before releaseAll can release it.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->state() == u"failed"_s; }));
    EXPECT_EQ(view->findChild<QLabel*>(u"failedText"_s)->text(), u"Couldn’t load this story."_s);
    // Why, under it, as the stories list says it: the client's words for a refusal, the pilot's for a connection
    // that broke off.
    auto* reason = view->findChild<QLabel*>(u"errorReason"_s);
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->isVisibleTo(view.get()));
    EXPECT_EQ(reason->text(), u"Server returned 500."_s);
    // 64 KiB of leading spaces, which are valid JSON whitespace, make a body long enough for the
    // connection to drop partway through it.
    Answer cut = Answer::json(QByteArray(64 * 1024, ' ') + projectJson(threeItems));
    cut.dropMidBody = true;
    server.on(u"GET"_s, u"/api/projects/p1"_s, cut);
    view->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view->state() == u"failed"_s; }));
    EXPECT_EQ(reason->text(), u"The library could not be reached."_s);
    TestSupport::saveScreenshot(u"stories"_s, u"story-failed"_s, *view, Theme::light(), view->size());

    server.on(u"GET"_s, u"/api/projects/p1"_s, Answer::json(projectJson(threeItems, u"Alps at dawn"_s)));
    view->retryButton()->click();
    // The state turns to loading as soon as retry is clicked, before any answer comes.
    EXPECT_EQ(view->state(), u"loading"_s);
    ASSERT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
    EXPECT_EQ(view->titleLabel()->text(), u"Alps at dawn"_s); // the loaded story's own title
    EXPECT_EQ(view->windowTitle(), u"Alps at dawn"_s);
    // One request each for the refused, the cut-off and the successful load.
    EXPECT_EQ(server.requests(u"GET"_s, u"/api/projects/p1"_s).size(), 3);

    view->findChild<QPushButton*>(u"back"_s)->click();
    EXPECT_EQ(closed, 1);
}

// A reader hears where the back button goes, without its chevron; from the gallery's auto-story it reads "Back".
TEST_F(StoryEditorTest, TheBackButtonIsNamedForWhereItGoes)
{
    // The accessible name drops the chevron: "‹ Stories" reads "Back to Stories", and "‹ Back"
    // reads "Back".
    for (const auto& [text, name] :
         {std::pair{u"‹ Stories"_s, u"Back to Stories"_s}, std::pair{u"‹ Back"_s, u"Back"_s}}) {
        SCOPED_TRACE(text.toStdString());
        ReelDetailView view(
            store->summaries().first(), store, [] {}, text);
        EXPECT_EQ(view.findChild<QPushButton*>(u"back"_s)->accessibleName(), name);
    }
}

TEST_F(StoryEditorTest, EmptyStory)
{
    DevSwitches trim;
    trim.openTrim = true; // with no item there is nothing to trim
    store->setSwitches(trim);
    // No items at all, so the trim switch set above has nothing to open on.
    auto view = open({});
    ReelDetailContent* content = view->content();
    CutListView* list = cutList(content);
    EXPECT_TRUE(list->emptyState()->isVisible());
    EXPECT_EQ(list->emptyState()->findChild<QLabel*>(u"emptyTitle"_s)->text(), u"No clips yet"_s);
    EXPECT_EQ(list->emptyState()->findChild<QLabel*>(u"emptyHint"_s)->text(), u"Add some from the library."_s);
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_EQ(list->countLabel()->text(), u"0 · 0:00"_s);
    EXPECT_FALSE(part<QPushButton>(view.get(), u"preview"_s)->isEnabled());
    EXPECT_FALSE(part<QPushButton>(view.get(), u"create"_s)->isEnabled());
    EXPECT_TRUE(part<QPushButton>(view.get(), u"addClips"_s)->isEnabled());
    EXPECT_FALSE(content->storyVertical());
    EXPECT_EQ(openSheet(content, u"TrimSheetView"_s), nullptr); // the trim switch needs an item
}

TEST_F(StoryEditorTest, RowsShowTheirItems)
{
    auto view = open(threeItems);
    ReelDetailContent* content = view->content();
    CutListView* list = cutList(content);
    EXPECT_FALSE(list->emptyState()->isVisible());
    EXPECT_EQ(list->titleLabel()->text(), u"Alps"_s);
    EXPECT_EQ(list->countLabel()->text(), u"3 · 0:39"_s); // 19 + 20 + 0
    EXPECT_EQ(rowLabels(content), (QStringList{u"1 Ridge"_s, u"2 Untitled clip"_s, u"3 Lost"_s}));
    CutRow* first = list->row(0);
    CutRow* second = list->row(1);
    CutRow* third = list->row(2);
    EXPECT_EQ(first->subtitleText(), u""_s); // the pool clip has neither place nor date
    EXPECT_EQ(second->subtitleText(), u"Bled, Slovenia · Jun 1, 2024"_s);
    EXPECT_EQ(third->subtitleText(), u"F9"_s); // no pool clip: the flight
    EXPECT_EQ(first->trimChip()->text(), u"0:12 → 0:31  ·  0:19"_s);
    EXPECT_EQ(third->trimChip()->text(), u"0:40 → 0:30  ·  0:00"_s);
    // A row's thumbnail URL is the server's base URL, a slash and the path StoryEditorFacts gives.
    EXPECT_EQ(first->thumbUrl(), server.baseUrl() + u"/flights/F1/thumb.jpg"_s);
    EXPECT_EQ(second->thumbUrl(), server.baseUrl() + u"/flights/F2/clips/c1.jpg"_s);
    EXPECT_EQ(first->removeButton()->toolTip(), u"Remove from story"_s);
    EXPECT_FALSE(content->storyVertical()); // 1 of 3
}

// A row whose thumbnail the library will not give says so over it, in its tooltip and to screen readers, before what
// its button does.
TEST_F(StoryEditorTest, ARowWhosePictureCannotBeLoadedSaysWhy)
{
    // The first row's thumbnail is refused with 403. The second row's clip thumbnail has no route,
    // and its row reports a different reason.
    server.on(u"GET"_s, u"/flights/F1/thumb.jpg"_s, Answer::withStatus(403));
    auto view = open(threeItems);
    CutListView* list = cutList(view->content());
    const struct {
        int row;
        QString said;
    } cases[] = {
        {0, u"This picture could not be loaded. The library refused to send it."_s},
        {1, u"This picture could not be loaded. The library does not have this picture."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QAbstractButton* thumbnail = list->row(c.row)->thumbnail();
        // Thumbnails load asynchronously, and the tooltip is only set once the load has failed.
        ASSERT_TRUE(waitUntil([&] { return !thumbnail->toolTip().isEmpty(); }));
        EXPECT_EQ(thumbnail->toolTip(), c.said);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(thumbnail);
        ASSERT_NE(button, nullptr);
        // The accessible description is the tooltip followed by what the button does and the keys
        // that move the clip.
        EXPECT_EQ(button->text(QAccessible::Description), c.said + u" Trim. Alt+Up and Alt+Down move the clip."_s);
    }
    TestSupport::saveScreenshot(u"stories"_s, u"row-picture-failed"_s, *view, Theme::light(), view->size());
}
TEST_F(StoryEditorTest, RemovingSavesOnceEachTimeAndRenumbers)
{
    auto view = open(threeItems);
    ReelDetailContent* content = view->content();
    CutListView* list = cutList(content);
    // Removing the middle row renumbers the last one to 2.
    QTest::mouseClick(list->row(1)->removeButton(), Qt::LeftButton);
    EXPECT_EQ(rowLabels(content), (QStringList{u"1 Ridge"_s, u"2 Lost"_s}));
    EXPECT_EQ(store->summaries().first().count, 2); // the list entry follows at once
    ASSERT_TRUE(waitUntil([&] { return settled(content); }));
    ASSERT_EQ(saves().size(), 1);
    EXPECT_EQ(labels(saves().last()), (QStringList{u"Ridge"_s, u"Lost"_s}));

    // The context menu's entry removes in the same way, without asking.
    list->openRowMenu(1, QPoint(), false);
    auto* menu = list->findChild<QMenu*>(u"rowMenu"_s);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), u"Remove from story"_s);
    menu->actions().first()->trigger();
    // The menu is deleted by the test, so the next findChild cannot see it.
    delete menu;
    ASSERT_TRUE(waitUntil([&] { return settled(content) && saves().size() == 2; }));
    EXPECT_EQ(labels(saves().last()), QStringList{u"Ridge"_s});

    // An item that is no longer there still saves once.
    content->removeItem(ReelItem(u"F1"_s, u"zz"_s, 0, 1, {}));
    ASSERT_TRUE(waitUntil([&] { return settled(content) && saves().size() == 3; }));
    QTest::mouseClick(list->row(0)->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(list->emptyState()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return settled(content) && saves().size() == 4; }));
    // Removing the last item saves an empty item list.
    EXPECT_TRUE(labels(saves().last()).isEmpty());
}

TEST_F(StoryEditorTest, DraggingTheThirdRowAboveTheFirst)
{
    auto view = open(threeItems);
    ReelDetailContent* content = view->content();
    CutListView* list = cutList(content);
    CutRow* third = list->row(2);
    const QUuid movedUid = third->item().uid;
    const QPoint grip = third->dragHandle()->geometry().center();
    // A point 4 px into the first row, taken in list coordinates and mapped into the third row's
    // own coordinates.
    const QPoint above = third->mapFrom(list, QPoint(list->width() / 2, list->row(0)->mapTo(list, QPoint(0, 4)).y()));
    QTest::mousePress(third, Qt::LeftButton, {}, grip);
    // A short move first turns the press into a drag before the jump to the drop point.
    QTest::mouseMove(third, grip + QPoint(0, -10));
    QTest::mouseMove(third, above);
    const QWidget* line = list->findChild<QWidget*>(u"dropLine"_s);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->parentWidget()->rect().contains(line->geometry())) << "the mark above the first row is whole";
    QTest::mouseRelease(third, Qt::LeftButton, {}, above);
    EXPECT_EQ(rowLabels(content), (QStringList{u"1 Lost"_s, u"2 Ridge"_s, u"3 Untitled clip"_s}));
    EXPECT_EQ(list->row(0), third); // the row keeps its identity
    // A screen reader and Tab go through the rows in their new order.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(third->parentWidget());
    QList<CutRow*> read;
    for (int i = 0; i < box->childCount(); ++i) {
        if (auto* row = qobject_cast<CutRow*>(box->child(i)->object()))
            read << row;
    }
    EXPECT_EQ(read, list->rows()) << "the accessible order";
    // Tab from a row's remove button skips widgets that take no Tab focus and lands on the next
    // row's thumbnail.
    for (int i = 0; i + 1 < list->rows().size(); ++i) {
        QWidget* next = list->row(i)->removeButton()->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, list->row(i + 1)->thumbnail()) << "Tab from row " << i + 1;
    }
    EXPECT_EQ(content->model()->project().items.first().uid, movedUid);
    ASSERT_TRUE(waitUntil([&] { return settled(content); }));
    ASSERT_EQ(saves().size(), 1);
    // The second item has an empty label, so its saved label is empty.
    EXPECT_EQ(labels(saves().last()), (QStringList{u"Lost"_s, u"Ridge"_s, u""_s}));

    // A drop where the row stood moves and saves nothing.
    CutRow* first = list->row(0);
    // A 20 px move within the first row drops it where it already stands.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseMove(first, QPoint(30, 40));
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_FALSE(content->model()->saving()) << "an edit starts its save at once";
    EXPECT_FALSE(content->model()->dirty());
    EXPECT_EQ(saves().size(), 1);
    EXPECT_EQ(list->row(0), first);
}

TEST_F(StoryEditorTest, RenameAlert)
{
    auto view = open(threeItems);
    ReelDetailContent* content = view->content();
    const auto alert = [&] { return content->findChild<QDialog*>(u"renameDialog"_s); };
    QTest::mouseClick(static_cast<QAbstractButton*>(cutList(content)->renameButton()), Qt::LeftButton);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->findChild<QLineEdit*>()->text(), u"Alps"_s);
    alert()->findChild<QLineEdit*>()->setText(u"Typed then cancelled"_s);
    for (auto* b : alert()->findChildren<QPushButton*>())
        if (b->text() == u"Cancel"_s)
            b->click();
    // The cancelled dialog is removed by a deferred delete; delivering it makes the findChild
    // below miss it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alert());

    // Opens again with the title, not the text typed before; spaces around the new one go.
    content->beginRename();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->findChild<QLineEdit*>()->text(), u"Alps"_s);
    // The spaces and tab around the title are trimmed before it is saved.
    alert()->findChild<QLineEdit*>()->setText(u"  Coast\t"_s);
    for (auto* b : alert()->findChildren<QPushButton*>())
        if (b->text() == u"Save"_s)
            b->click();
    EXPECT_EQ(cutList(content)->titleLabel()->text(), u"Coast"_s);
    EXPECT_EQ(view->titleLabel()->text(), u"Coast"_s);
    EXPECT_EQ(view->window()->windowTitle(), u"Coast"_s);
    // The toast and the store's list entry change at once, before the save has finished.
    EXPECT_EQ(store->toast().text(), u"Renamed"_s);
    EXPECT_EQ(store->summaries().first().title, u"Coast"_s);
    ASSERT_TRUE(waitUntil([&] { return settled(content); }));
    ASSERT_EQ(saves().size(), 1);
    EXPECT_EQ(saves().last().value("title"_L1).toString(), u"Coast"_s);
}

TEST_F(StoryEditorTest, SheetsGetTheirInputsAndReportBack)
{
    auto view = open(threeItems);
    ReelDetailContent* content = view->content();

    // Closing the render sheet in any way makes the history reload.
    for (bool accept : {false, true}) {
        part<QPushButton>(view.get(), u"create"_s)->click();
        auto* render = openSheet<QDialog>(content, u"RenderPreviewView"_s);
        ASSERT_TRUE(render);
        accept ? render->accept() : render->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed sheet goes
    }
    // Two closings, one rejected and one accepted, make two reloads.
    EXPECT_EQ(content->renderRefresh(), 2);

    // The trim sheet of the second row, through its chip; each reported trim is saved.
    QTest::mouseClick(cutList(content)->row(1)->trimChip(), Qt::LeftButton);
    QWidget* trim = openSheet(content, u"TrimSheetView"_s);
    ASSERT_TRUE(trim);
    EXPECT_GE(trim->minimumWidth(), 820);
    EXPECT_GE(trim->minimumHeight(), 600);
    // The input is built for the item that trimming() reports, which is the second row's item on
    // flight F2.
    const TrimInput input = content->trimInput(*content->trimming());
    EXPECT_EQ(input.flightId, u"F2"_s);
    EXPECT_EQ(input.subtitle, u"Bled, Slovenia · Jun 1, 2024"_s);
    EXPECT_EQ(input.originalIn, 5);
    EXPECT_EQ(input.originalOut, 25);
    // trimReport returns a callable that applies a new in and out point. 6.5 to 20 lasts 13.5 s,
    // and the chip shows 0:13.
    content->trimReport()(6.5, 20);
    const ReelItem trimmed = content->model()->project().items.at(1);
    EXPECT_EQ(trimmed.start, 6.5);
    EXPECT_EQ(trimmed.end, 20);
    EXPECT_EQ(cutList(content)->row(1)->trimChip()->text(), u"0:06 → 0:20  ·  0:13"_s);
    openSheet(content, u"TrimSheetView"_s)->close();
    EXPECT_FALSE(content->trimming());
    ASSERT_TRUE(waitUntil([&] { return settled(content); }));
    // The one trim reported makes exactly one save.
    EXPECT_EQ(saves().size(), 1);

    // A trim reported for an item that has gone changes nothing.
    content->beginTrim(content->model()->project().items.at(2));
    // The report is taken while the third item is still there, then called after that item has
    // been removed.
    const auto report = content->trimReport();
    content->removeItem(content->model()->project().items.at(2));
    ASSERT_TRUE(waitUntil([&] { return settled(content) && saves().size() == 2; }));
    report(1, 2);
    EXPECT_TRUE(settled(content)) << "an edit starts its save at once";
    EXPECT_EQ(saves().size(), 2);
    openSheet(content, u"TrimSheetView"_s)->close();

    // The story preview plays one clip per item with the pool clip's facts.
    part<QPushButton>(view.get(), u"preview"_s)->click();
    auto* preview = qobject_cast<StoryPreviewView*>(openSheet(content, u"storyPreview"_s));
    ASSERT_TRUE(preview);
    // Two clips, because the third item was removed above. The first takes p480 from F1's pool
    // clip, and the second takes its subtitle from F2's.
    const QList<ClipPreview> clips = preview->storyPlayer().clips();
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips.at(0).p480, std::optional<bool>(true));
    EXPECT_EQ(clips.at(1).subtitle, u"Bled, Slovenia · Jun 1, 2024"_s);
    EXPECT_FALSE(clips.at(1).onAdd);
    preview->close();

    // Sharing: the sheet has no link of its own to start from; its closing is not a change.
    RenderEntry video;
    video.id = u"r1"_s;
    // The share sheet opens for the render given, here with only an id set.
    content->share(video);
    ASSERT_TRUE(openSheet(content, u"ShareReelSheet"_s));
    EXPECT_EQ(content->sharingRender()->id, u"r1"_s);
    openSheet(content, u"ShareReelSheet"_s)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(openSheet(content, u"ShareReelSheet"_s));
    EXPECT_FALSE(content->sharingRender());
    // Closing the share sheet leaves the render refresh count at 2.
    EXPECT_EQ(content->renderRefresh(), 2);
}

// A sheet closed a moment ago still waits for its deletion; pressing its button again at once opens a new,
// working sheet instead of raising the closed one.
TEST_F(StoryEditorTest, PressingAgainRightAfterClosingOpensANewSheet)
{
    auto view = open(threeItems);
    ReelDetailContent* content = view->content();
    const struct {
        QString button;
        QString sheet;
    } cases[] = {
        {u"create"_s, u"RenderPreviewView"_s}, {u"addClips"_s, u"addClipsSheet"_s}, {u"preview"_s, u"storyPreview"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        part<QPushButton>(view.get(), c.button)->click();
        QPointer<QWidget> first = openSheet(content, c.sheet);
        ASSERT_TRUE(first);
        // Escape closes the sheet, but its deletion is deferred, so the QPointer still holds it.
        QTest::keyClick(first, Qt::Key_Escape);
        ASSERT_FALSE(openSheet(content, c.sheet));
        ASSERT_TRUE(first) << "the closed sheet is still waiting for its deletion";

        part<QPushButton>(view.get(), c.button)->click();
        QWidget* second = openSheet(content, c.sheet);
        ASSERT_TRUE(second);
        EXPECT_NE(second, first.data());
        second->close();
        // Delivering deferred deletes now removes the first sheet, which the QPointer then shows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(first);
    }
    EXPECT_EQ(content->renderRefresh(), 2) << "each closing of a render sheet counts";
}

TEST_F(StoryEditorTest, DeveloperSwitches)
{
    struct Case {
        bool add, render, story, trim;
    };
    // The cases open add-clips and render together, open nothing, then open the story preview and
    // trim together.
    const Case cases[] = {
        {true, true, false, false},
        {false, false, false, false},
        {false, false, true, true},
    };
    // One route serves the project to the views of every case.
    server.on(u"GET"_s, u"/api/projects/p1"_s, Answer::json(projectJson(threeItems)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.add << c.render << c.story << c.trim);
        DevSwitches switches;
        switches.openAddClips = c.add;
        switches.openRender = c.render;
        switches.openStoryPreview = c.story;
        switches.openTrim = c.trim;
        store->setSwitches(switches);
        // Each case builds its own view after setting the switches, and that view is destroyed
        // when the iteration ends.
        auto view = makeView();
        view->show();
        ASSERT_TRUE(waitUntil([&] { return view->state() == u"loaded"_s; }));
        ReelDetailContent* content = view->content();
        EXPECT_EQ(openSheet(content, u"addClipsSheet"_s) != nullptr, c.add);
        EXPECT_EQ(openSheet<QDialog>(content, u"RenderPreviewView"_s) != nullptr, c.render);
        EXPECT_EQ(openSheet(content, u"storyPreview"_s) != nullptr, c.story);
        EXPECT_EQ(openSheet(content, u"TrimSheetView"_s) != nullptr, c.trim);
        if (c.trim) {
            // The trim switch opens the trim sheet on the story's first item.
            EXPECT_EQ(content->trimming()->uid, content->model()->project().items.first().uid);
        }
    }
}

} // namespace
