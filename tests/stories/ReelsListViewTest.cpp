/*
 * Drives ReelsListView against a ScriptedServer that returns fixed JSON for each method and path,
 * and checks what the user sees: the body state (empty, loading, error, cards), dialog texts and
 * buttons, card menus, filter chips, keyboard focus, and the editor pushed over the list. The
 * ListViewTest fixture starts the server, scripts the lists a load reads, and keeps a Defaults
 * file in a temporary directory, so a stored choice such as the hub filter carries over between
 * views built in one test. Each test scripts an answer before the request that reads it. Because
 * requests finish asynchronously, tests then wait with waitUntil. The last test saves screenshots
 * from a demo library, which a StandinLibrary serves as the server's fallback.
 */
#include "stories/ReelsListView.h"
#include "DemoLibrary.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "TabWalk.h"
#include "ToolTips.h"
#include "core/Defaults.h"
#include "kit/SectionedGrid.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "kit/ToastView.h"
#include "library/APIClient.h"
#include "stories/ReelsStore.h"
#include "stories/StoryCardsGrid.h"

#include "stories/ReelDetailView.h"
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;

namespace {

// The fields are declared dir, server, defaults, so defaults is built after dir exists and is
// destroyed first, before the directory holding its file goes away.
class ListViewTest : public ::testing::Test {
protected:
    // Scripts the clips, renders and shares but not /api/projects, which each test scripts itself
    // before the view is first shown, because showing starts the load. The one render belongs to
    // story "a", so "a" gets a play button and a share entry and the header counts it as
    // completed.
    void SetUp() override
    {
        // An ASSERT here ends the test at once if the server cannot listen, before any view is
        // built against it.
        ASSERT_TRUE(server.start());
        server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[]})"));
        server.on(u"GET"_s, u"/api/renders"_s,
                  Answer::json(R"({"renders":[{"id":"r1","projectId":"a","duration":75.9}]})"));
        server.on(u"GET"_s, u"/api/shares"_s, Answer::json(R"({"shares":[]})"));
        // The file is new in a fresh temporary directory, so each test starts with no stored hub
        // filter unless it sets one.
        defaults = std::make_unique<Defaults>(dir.filePath(u"a.conf"_s));
    }

    // Builds the view without authorization, in the dark theme, at a fixed size so tile rectangles
    // and screenshots come out the same on each run. It does not show the view; callers do, and
    // that is what starts the first load.
    std::unique_ptr<ReelsListView> makeView()
    {
        auto view = std::make_unique<ReelsListView>(APIClient::make(server.baseUrl(), std::nullopt), *defaults);
        ThemedRoot::apply(view.get(), Theme::dark());
        view->resize(1000, 700);
        return view;
    }

    // Two stories: "a" with two items and "b" with none. Together with SetUp's render for "a", the
    // header reads "2 stories · 1 completed", and the drafts chip leaves only "b".
    void listStories()
    {
        server.on(
            u"GET"_s, u"/api/projects"_s,
            Answer::json(R"({"projects":[{"id":"a","title":"Alps","count":2},{"id":"b","title":"Bay","count":0}]})"));
    }

    // Searches all descendants by object name and returns null when no such dialog was opened, so
    // callers ASSERT on the result before using it.
    QDialog* dialog(QWidget& view, const QString& name) { return view.findChild<QDialog*>(name); }

    // Returns an empty string for a missing label, so a wrong name shows up as a failed comparison
    // instead of a crash.
    static QString text(QDialog* d, const QString& name)
    {
        auto* l = d->findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }

    // Collects button texts in findChildren order, which the expected lists such as {"Create",
    // "Cancel"} rely on.
    static QStringList buttons(QDialog* d)
    {
        QStringList out;
        for (auto* b : d->findChildren<QPushButton*>())
            out << b->text();
        return out;
    }

    QTemporaryDir dir;
    ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
};

TEST_F(ListViewTest, BodyStatesFollowTheStore)
{
    // The held 500 keeps the request open until releaseAll, so the view can be seen in its loading
    // state first.
    Answer held = Answer::withStatus(500);
    held.hold = true;
    server.on(u"GET"_s, u"/api/projects"_s, held);
    auto view = makeView();
    // Nothing has been requested yet, so the body shows its empty state rather than loading.
    EXPECT_EQ(view->bodyState(), u"empty"_s); // before the first load
    view->show();
    EXPECT_EQ(view->bodyState(), u"loading"_s);
    // Waits for the request to reach the server; releasing earlier would find nothing held and
    // leave the view loading.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"error"_s; }));
    EXPECT_EQ(view->findChild<QLabel*>(u"errorText"_s)->text(), u"Couldn’t load stories."_s);
    EXPECT_EQ(view->findChild<QLabel*>(u"errorReason"_s)->text(), u"Server returned 500."_s);

    // Rescripted before Retry is clicked, so the retried load gets an empty list and the view
    // passes from error through loading to empty.
    server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[]})"));
    view->findChild<QPushButton*>(u"retry"_s)->click();
    EXPECT_EQ(view->bodyState(), u"loading"_s);
    // The store's loading flag is part of the wait because "empty" alone would also match the
    // state before any load.
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"empty"_s && !view->store()->loading(); }));
    EXPECT_EQ(view->findChild<QLabel*>(u"emptyTitle"_s)->text(), u"No stories yet"_s);
    EXPECT_EQ(view->findChild<QLabel*>(u"emptyHint"_s)->text(),
              u"Hit ＋ New story, then add clips from your flights — or let ✨ Auto-story draft one."_s);

    listStories();
    // refresh reads /api/projects again, now answered by listStories, so the empty state gives way
    // to cards.
    view->refresh();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s; }));
    EXPECT_EQ(view->findChild<QLabel*>(u"counts"_s)->text(), u"2 stories · 1 completed"_s);
    // A failing reload keeps the cards.
    server.on(u"GET"_s, u"/api/projects"_s, Answer::withStatus(500));
    view->refresh();
    // The body stays "cards" throughout, so only the end of the store's load tells when the failed
    // reload is over.
    ASSERT_TRUE(waitUntil([&] { return !view->store()->loading(); }));
    EXPECT_EQ(view->bodyState(), u"cards"_s);
}

// A card whose cover the library will not give shows the warning sign with words in its place (above the play button
// of a story that has a video) and says why in its tooltip and to screen readers.
TEST_F(ListViewTest, ACardWhoseCoverCannotBeLoadedSaysWhy)
{
    // Both stories have a cover taken from a flight. Only F1's thumbnail is scripted, with a 403;
    // F2's thumbnail has no scripted answer.
    server.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[
        {"id":"a","title":"Alps","count":2,"cover":{"flightId":"F1"}},
        {"id":"b","title":"Bay","count":1,"cover":{"flightId":"F2"}}]})"));
    server.on(u"GET"_s, u"/flights/F1/thumb.jpg"_s, Answer::withStatus(403));
    auto view = makeView();
    // Lets the view lay out and paint for tooltips and the screenshot without opening a window on
    // screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    auto* grid = view->findChild<SectionedGrid*>();
    ASSERT_EQ(grid->visibleTiles().size(), 2);
    // Indexed by index.item: item 0 is Alps, whose thumbnail got the 403, and item 1 is Bay.
    const QString said[] = {u"This picture could not be loaded. The library refused to send it."_s,
                            u"This picture could not be loaded. The library does not have this picture."_s};
    for (const SectionedGrid::Index& index : grid->visibleTiles()) {
        SCOPED_TRACE(index.item);
        QString tip;
        // The cover request finishes asynchronously, and the tile has no tooltip until it has
        // failed, so the test polls until one appears.
        ASSERT_TRUE(waitUntil([&] {
            tip = TestSupport::toolTipAt(grid->viewport(), grid->tileRect(index).center().toPoint());
            return !tip.isEmpty();
        }));
        EXPECT_EQ(tip, said[index.item]);
        // The accessible description ends with the same sentence as the tooltip, after ". ", so
        // screen readers hear the reason too.
        EXPECT_TRUE(grid->describeTile(index).description.endsWith(u". "_s + tip))
            << grid->describeTile(index).description.toStdString();
    }
    TestSupport::saveScreenshot(u"stories"_s, u"cover-failed"_s, *view, Theme::dark(), view->size());
}

TEST_F(ListViewTest, LaterAppearancesRefreshOnlyRendersAndLinks)
{
    listStories();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    // Clearing the log makes the counts below cover only what the second appearance requests.
    server.clearLog();
    view->hide();
    view->show();
    // Shares are waited on because the store asks for them last, after renders, so by then every
    // request of the refresh has been made.
    ASSERT_TRUE(waitUntil([&] { return server.requests(u"GET"_s, u"/api/shares"_s).size() == 1; }));
    EXPECT_TRUE(server.requests(u"GET"_s, u"/api/projects"_s).isEmpty());
    EXPECT_EQ(server.requests(u"GET"_s, u"/api/renders"_s).size(), 1);
}

TEST_F(ListViewTest, DialogsAndTheirRequests)
{
    listStories();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s; }));

    view->findChild<QPushButton*>(u"newStory"_s)->click();
    QDialog* create = dialog(*view, u"newStoryDialog"_s);
    ASSERT_TRUE(create);
    EXPECT_EQ(text(create, u"title"_s), u"New story"_s);
    EXPECT_EQ(create->findChild<QLineEdit*>()->placeholderText(), u"Name this story"_s);
    EXPECT_EQ(buttons(create), (QStringList{u"Create"_s, u"Cancel"_s}));
    server.on(u"POST"_s, u"/api/projects"_s, Answer::json(R"({"id":"n","title":"Untitled story","items":[]})"));
    // A name of only spaces is sent as "Untitled story", as the POST body checked below shows.
    create->findChild<QLineEdit*>()->setText(u"  "_s);
    create->findChild<QPushButton*>(u"button-Create"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return view->store()->toast().text() == u"Story created"_s; }));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests(u"POST"_s, u"/api/projects"_s).first().body)["title"].toString(),
              u"Untitled story"_s);

    view->findChild<QPushButton*>(u"autoStory"_s)->click();
    QDialog* autoDialog = dialog(*view, u"autoStoryDialog"_s);
    ASSERT_TRUE(autoDialog);
    EXPECT_EQ(text(autoDialog, u"title"_s), u"✨ How long a story?"_s);
    EXPECT_EQ(text(autoDialog, u"message"_s),
              u"Drafted from the best moments across your flights — one place, one aspect, cinematic mix."_s);
    EXPECT_EQ(buttons(autoDialog), (QStringList{u"Short · about 30 seconds"_s, u"Medium · about 1 minute"_s,
                                                u"Long · about 2 minutes"_s, u"Cancel"_s}));
    server.on(u"POST"_s, u"/api/autoreel"_s,
              Answer::json(R"({"id":"a","title":"Alps","items":[{"flightId":"f","in":0,"out":2,"label":""}]})"));
    // Medium asks for a 60-second story, which the "target" of the POST body checked below
    // confirms.
    autoDialog->findChild<QPushButton*>(u"button-Medium · about 1 minute"_s)->click();
    // The editor is pushed only after the autoreel answer arrives, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return view->pushedEditor() != nullptr; }));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests(u"POST"_s, u"/api/autoreel"_s).first().body)["target"].toDouble(),
              60);
    EXPECT_EQ(view->pushedEditor()->objectName(), u"ReelDetailView"_s);
    // The editor's load has to have reached the server: a rename would ask for the story too.
    ASSERT_TRUE(waitUntil([&] { return server.requests(u"GET"_s, u"/api/projects/a"_s).size() == 1; }));
    // Back pops the editor at once; pushedEditor is null without any waiting.
    view->pushedEditor()->findChild<QPushButton*>(u"back"_s)->click();
    EXPECT_FALSE(view->pushedEditor());

    // The first summary is Alps, in the order /api/projects listed it.
    const ProjectSummary alps = view->store()->summaries().first();
    view->beginRename(alps);
    // QPointer turns null if the dialog deletes itself on closing, so the check after Escape
    // cannot read a deleted widget.
    QPointer<QDialog> rename = dialog(*view, u"renameDialog"_s);
    ASSERT_TRUE(rename);
    EXPECT_EQ(text(rename, u"title"_s), u"Rename story"_s);
    EXPECT_EQ(rename->findChild<QLineEdit*>()->placeholderText(), u"Story name"_s);
    EXPECT_EQ(rename->findChild<QLineEdit*>()->text(), u"Alps"_s);
    EXPECT_EQ(buttons(rename), (QStringList{u"Save"_s, u"Cancel"_s}));
    QTest::keyClick(rename, Qt::Key_Escape); // closed without a button: nothing sent
    // Lets the close triggered by Escape be processed before the dialog's visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(!rename || !rename->isVisible());

    view->beginDelete(alps);
    QDialog* del = dialog(*view, u"deleteDialog"_s);
    ASSERT_TRUE(del);
    EXPECT_EQ(qobject_cast<QMessageBox*>(del)->text(), u"Delete story “Alps”?"_s);
    EXPECT_EQ(qobject_cast<QMessageBox*>(del)->informativeText(),
              u"Its videos are deleted too. This can’t be undone."_s);
    EXPECT_EQ(buttons(del), (QStringList{u"Delete"_s, u"Cancel"_s}));
    // The DELETE fails with 500, so the store reports "Delete failed" instead of removing the
    // story.
    server.on(u"DELETE"_s, u"/api/projects/a"_s, Answer::withStatus(500));
    del->findChild<QPushButton*>(u"button-Delete"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return view->store()->toast().text() == u"Delete failed"_s; }));
    EXPECT_EQ(server.requests(u"GET"_s, u"/api/projects/a"_s).size(), 1) << "the closed rename sent nothing";
}

TEST_F(ListViewTest, CardMenuAndHubFilter)
{
    listStories();
    // An unknown stored filter chooses no chip and hides no card.
    defaults->set(u"storyHubFilter"_s, u"nonsense"_s);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    StoryCardsGrid* cards = view->cards();
    EXPECT_EQ(cards->shown().size(), 2);
    for (const QString& key : {u"all"_s, u"drafts"_s, u"video"_s, u"shared"_s, u"unshared"_s})
        EXPECT_FALSE(cards->chip(key)->property("chosen").toBool()) << key.toStdString();

    // Card 0 is Alps, which has a render, so its menu has the share entry between Rename and
    // Delete.
    cards->openMenu(0, {}, false);
    auto* menu = cards->findChild<QMenu*>(u"storyMenu"_s);
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{u"Rename"_s, u"Share the latest video"_s, u"Delete"_s}));
    // Entry 1 is "Share the latest video", which opens the share sheet over the view.
    menu->actions().at(1)->trigger();
    auto* sheet = view->findChild<QDialog*>(u"ShareReelSheet"_s);
    ASSERT_TRUE(sheet);
    sheet->close();
    // The menu is deleted so that the next findChild finds the menu opened for card 1, not this
    // one.
    delete menu;
    cards->openMenu(1, {}, false); // no video: no share entry
    menu = cards->findChild<QMenu*>(u"storyMenu"_s);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(view->findChild<QDialog*>(u"renameDialog"_s));
    delete menu;

    // The click is written to Defaults at once, and only "b" is shown.
    cards->chip(u"drafts"_s)->click();
    EXPECT_EQ(defaults->string(u"storyHubFilter"_s), u"drafts"_s);
    ASSERT_EQ(cards->shown().size(), 1);
    EXPECT_EQ(cards->shown().first().id, u"b"_s);
    cards->chip(u"drafts"_s)->click(); // the chosen chip stays chosen
    EXPECT_EQ(view->hubFilter(), u"drafts"_s);
    // /api/shares is empty in this fixture, so no story is shared and the grid shows its "nothing
    // here" line.
    cards->chip(u"shared"_s)->click();
    EXPECT_TRUE(cards->nothingLabel()->isVisible());
    EXPECT_EQ(cards->nothingLabel()->text(), u"Nothing here — try another filter."_s);

    // A new list reads the stored choice.
    auto again = makeView();
    EXPECT_EQ(again->hubFilter(), u"shared"_s);
}

TEST_F(ListViewTest, PlayButtonWatchesAndTheCardOpens)
{
    listStories();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    SectionedGrid* grid = view->cards()->grid();
    // Tile {0, 0} is the first card of the first section, Alps, which has the render with a play
    // button.
    const QRectF tile = grid->tileRect({0, 0});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, view->cards()->playButtonRect(tile).center().toPoint());
    auto* player = view->findChild<QDialog*>(u"RenderPlayerView"_s);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->windowTitle(), u"Video · Story"_s); // the entry has no story title
    player->close();
    // A click near the tile's top-left corner, away from the play button, opens the story instead
    // of playing it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, (tile.topLeft() + QPointF(10, 10)).toPoint());
    ASSERT_TRUE(view->pushedEditor());
}

// Renamed from its card's menu, the story's video plays under the new name at once, not after a trip away.
TEST_F(ListViewTest, ARenamedStorysVideoPlaysUnderItsNewName)
{
    listStories();
    // The render now carries the old title "Alps". After the rename, the player's title must come
    // from the store's new name, not from this field.
    server.on(u"GET"_s, u"/api/renders"_s,
              Answer::json(R"({"renders":[{"id":"r1","projectId":"a","projectTitle":"Alps","duration":75.9}]})"));
    server.on(u"GET"_s, u"/api/projects/a"_s, Answer::json(R"({"id":"a","title":"Alps","items":[]})"));
    server.on(u"POST"_s, u"/api/projects/a"_s, Answer::json(R"({"id":"a","title":"Alpine","items":[]})"));
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));

    view->cards()->openMenu(0, {}, false);
    auto* menu = view->cards()->findChild<QMenu*>(u"storyMenu"_s);
    ASSERT_TRUE(menu);
    menu->actions().at(0)->trigger();
    QDialog* rename = dialog(*view, u"renameDialog"_s);
    ASSERT_TRUE(rename);
    auto* field = rename->findChild<QLineEdit*>();
    // Select all first so that typing replaces "Alps" instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, u"Alpine"_s);
    rename->findChild<QPushButton*>(u"button-Save"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return view->store()->toast().text() == u"Renamed"_s; }));

    SectionedGrid* grid = view->cards()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      view->cards()->playButtonRect(grid->tileRect({0, 0})).center().toPoint());
    auto* player = view->findChild<QDialog*>(u"RenderPlayerView"_s);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->windowTitle(), u"Video · Alpine"_s);
    player->close();
}

// Without a mouse: Tab reaches the header's buttons, the chips and the cards, each with its ring; Return or Space
// on the keyboard's card opens its story, and Escape comes back from it.
TEST_F(ListViewTest, TheKeyboardOpensTheRingedCardAndComesBack)
{
    listStories();
    auto view = makeView();
    // The window has to be active for focus, Tab and the focus rings to work.
    ASSERT_TRUE(TestSupport::activate(view.get()));
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    // The walk runs in both themes because every stop must show a ring in each palette.
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        ThemedRoot::apply(view.get(), *theme);
        const TestSupport::TabWalk walk = TestSupport::walkWithTab(view.get());
        // walk.closed says Tab came back round to where it started; the joined names show where it
        // went if it did not.
        EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
        for (const QString& name : {u"chip-all"_s, u"chip-unshared"_s, u"storyCards"_s})
            EXPECT_TRUE(walk.names().contains(name)) << name.toStdString();
        EXPECT_TRUE(walk.unringed().isEmpty()) << walk.unringed().join(u", "_s).toStdString();
    }

    SectionedGrid* grid = view->cards()->grid();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
        // Focus is given with TabFocusReason, the way Tab would give it, before the keys are sent
        // to the grid.
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, key);
        ASSERT_TRUE(view->pushedEditor());
        EXPECT_FALSE(view->findChild<QDialog*>(u"RenderPlayerView"_s)) << "the card opens; it does not play";
        // Escape goes to the window, because focus now lies inside the editor rather than on the
        // grid.
        QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !view->pushedEditor(); }));
    }
}

// Back from the editor, the keyboard goes straight to the cards: not first to what follows the list in its window
// (the section tabs), which a screen reader would say on the way.
TEST_F(ListViewTest, BackFromTheEditorTheKeyboardGoesStraightToTheCards)
{
    listStories();
    server.on(u"GET"_s, u"/api/projects/a"_s, Answer::json(R"({"id":"a","title":"Alps","items":[]})"));
    // The list shares a column with a button after it, which is the next focus stop once the list
    // is left.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto view = makeView();
    column->addWidget(view.get());
    auto* after = new QPushButton(u"Flights"_s);
    column->addWidget(after);
    ASSERT_TRUE(TestSupport::activate(&window));
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    SectionedGrid* grid = view->cards()->grid();
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(view->pushedEditor());
    auto* editor = static_cast<ReelDetailView*>(view->pushedEditor());
    // Waits until the editor has loaded and holds the focus, so the return below starts from
    // inside the editor.
    ASSERT_TRUE(waitUntil([&] { return editor->state() == u"loaded"_s; }));
    ASSERT_TRUE(editor->isAncestorOf(QApplication::focusWidget()));

    QList<QWidget*> focused;
    // Records every widget that gains focus during the return. The view is the connection's
    // context, and the connection is cut before the locals it captures go away.
    const QMetaObject::Connection watching = QObject::connect(qApp, &QApplication::focusChanged, view.get(),
                                                              [&](QWidget*, QWidget* now) { focused.append(now); });
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->pushedEditor(); }));
    // A focus stop on the button, however brief, counts as a failure, not just where focus ends
    // up.
    EXPECT_FALSE(focused.contains(after)) << "the keyboard passed through the tabs";
    EXPECT_EQ(QApplication::focusWidget(), grid);
    QObject::disconnect(watching);
}

TEST_F(ListViewTest, TheEditorShowsEachMessageInOneBanner)
{
    listStories();
    // A story with one item, so the editor loads a story that has content.
    server.on(u"GET"_s, u"/api/projects/a"_s,
              Answer::json(R"({"id":"a","title":"Alps","items":[{"flightId":"f","in":0,"out":2,"label":""}]})"));
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
    SectionedGrid* grid = view->cards()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      (grid->tileRect({0, 0}).topLeft() + QPointF(10, 10)).toPoint());
    ASSERT_TRUE(view->pushedEditor());
    // The editor's ToastView is created only after its load, so the banner count waits for it.
    ASSERT_TRUE(waitUntil([&] { return view->pushedEditor()->findChild<ToastView*>() != nullptr; }))
        << "the editor has loaded its story";
    // Counts the visible banners that show the given message, across the list and the pushed
    // editor alike.
    const auto shown = [&](const QString& text) {
        int banners = 0;
        for (const ToastView* toast : view->findChildren<ToastView*>())
            banners += toast->isVisible() && toast->message() == text;
        return banners;
    };
    // Shown while the editor is up, the message must appear in exactly one banner, not in both the
    // list's and the editor's.
    view->store()->showToast(u"Renamed"_s);
    EXPECT_EQ(shown(u"Renamed"_s), 1);

    view->pushedEditor()->findChild<QPushButton*>(u"back"_s)->click();
    view->store()->showToast(u"Story deleted"_s);
    EXPECT_EQ(shown(u"Story deleted"_s), 1) << "the list's own banner, once back";
}

// The demo library of scripts/run, once per palette and chip, and the empty library.
TEST(ListScreenshots, DemoLibraryEachChipAndEmpty)
{
    QTemporaryDir demo;
    DemoLibrary::Options quick;
    quick.timeScale = 0.03;
    // fill reports success with an empty string, so any message it returns fails the test and is
    // printed.
    ASSERT_EQ(DemoLibrary::fill(demo.filePath(u"library"_s), quick), QString());
    StandinLibrary library(demo.filePath(u"library"_s), StandinLibrary::Options{});
    ScriptedServer server;
    // Every request is answered from the demo library files, so nothing is scripted by hand here.
    server.setFallback([&](const ScriptedServer::Request& r) { return library.handle(r); });
    ASSERT_TRUE(server.start());
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"a.conf"_s));
    for (const QString& chip : {u"all"_s, u"drafts"_s, u"video"_s, u"shared"_s, u"unshared"_s}) {
        // The chip is stored before each view is built, so each screenshot opens on that filter.
        defaults.set(u"storyHubFilter"_s, chip);
        TestSupport::saveScreenshots(u"stories"_s, u"list-"_s + chip, QSize(1100, 640), [&](const Theme& theme) {
            auto* view = new ReelsListView(APIClient::make(server.baseUrl(), library.authorization()), defaults);
            ThemedRoot::apply(view, theme);
            view->resize(1100, 640);
            view->setAttribute(Qt::WA_DontShowOnScreen);
            view->show();
            EXPECT_TRUE(waitUntil([&] { return view->bodyState() == u"cards"_s && !view->store()->loading(); }));
            // Waits for the cover pictures as well, so the screenshots show them rather than
            // placeholders.
            EXPECT_TRUE(TestSupport::picturesArrived(*view)); // the covers
            return view;
        });
    }
    ScriptedServer empty;
    // Only projects and clips are scripted; renders and shares are not.
    empty.on(u"GET"_s, u"/api/projects"_s, Answer::json(R"({"projects":[]})"));
    empty.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[]})"));
    ASSERT_TRUE(empty.start());
    TestSupport::saveScreenshots(u"stories"_s, u"empty"_s, QSize(900, 520), [&](const Theme&) {
        auto* view = new ReelsListView(APIClient::make(empty.baseUrl(), std::nullopt), defaults);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return !view->store()->loading(); }));
        return view;
    });
    TestSupport::saveScreenshots(u"stories"_s, u"error"_s, QSize(900, 520), [&](const Theme&) {
        // The client points at a server that does not answer for this test, so the load ends in
        // the error state.
        auto* view = new ReelsListView(APIClient::make(u"http://127.0.0.1:9"_s, std::nullopt), defaults);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->bodyState() == u"error"_s; }));
        return view;
    });
    TestSupport::saveScreenshots(u"stories"_s, u"dialog-delete"_s, QSize(420, 170), [&](const Theme& theme) {
        auto* view = new ReelsListView(APIClient::make(empty.baseUrl(), std::nullopt), defaults);
        ThemedRoot::apply(view, theme);
        // A summary with only a title is enough to build the delete dialog's question.
        ProjectSummary alps;
        alps.title = u"Alps"_s;
        view->beginDelete(alps);
        auto* d = view->findChild<QDialog*>(u"deleteDialog"_s);
        // Unparented so that deleting the view does not take the dialog with it; the theme is then
        // applied to the loose dialog itself.
        d->setParent(nullptr);
        ThemedRoot::apply(d, theme);
        delete view;
        return static_cast<QWidget*>(d);
    });
    TestSupport::saveScreenshots(u"stories"_s, u"dialog-auto"_s, QSize(440, 290), [&](const Theme& theme) {
        auto* view = new ReelsListView(APIClient::make(empty.baseUrl(), std::nullopt), defaults);
        ThemedRoot::apply(view, theme);
        view->beginAutoStory();
        auto* d = view->findChild<QDialog*>(u"autoStoryDialog"_s);
        d->setParent(nullptr);
        delete view;
        return static_cast<QWidget*>(d);
    });
}

} // namespace
