/*
 * Tests the sheet that starts a render and follows it. RenderSheetTest uses a real library with a
 * flight video and an ffmpeg-made music track, so renders really run. It checks the exact request
 * body for each option set, following a render running at opening, statuses that arrive late,
 * refusals and failures, keyboard focus and the dropdowns' Escape. RenderSheetStateTest needs no
 * server: it feeds statuses straight into the model's apply and checks the progress line,
 * announcements, when a player is replaced, warnings, the overlay row and screenshots of each
 * state.
 */
#include "AccessibleEvents.h"
#include "OutputTestSupport.h"
#include "PinnedClock.h"
#include "RealMenus.h"
#include "Screenshots.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "output/OutputWidgets.h"
#include "output/RenderAddress.h"
#include "output/RenderLabels.h"
#include "output/RenderPreviewView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <atomic>

using namespace OutputTest;

namespace {

// The longest wait for a real render to reach "Created.".
constexpr std::chrono::seconds renderLimit{120};

// The options most sheets use here: 60 ms with the switch off. The tests that show a finished
// render at opening pass true instead.
RenderPreviewModel::Options fast()
{
    return {std::chrono::milliseconds(60), false};
}

// An unparsable body gives an empty object, so a comparison fails instead of crashing.
QJsonObject json(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// Selects by item data, not by text. A fatal assertion here returns only from this helper, and the
// calling test goes on.
void choose(QComboBox* box, const QString& value)
{
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    box->setCurrentIndex(index);
}

// A library whose stories can really be rendered: a flight with a video and a music track.
class RenderSheetTest : public OutputFixture {
protected:
    // The 8-second sine track in music/ambient is the library's only track, which is why the music
    // picker has exactly three items.
    void SetUp() override
    {
        OutputFixture::SetUp();
        addFlight(u"F2"_s, u"Bled, Slovenia"_s, true);
        ASSERT_TRUE(QDir().mkpath(root() + u"/music/ambient"_s));
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=8"_s,
                              u"-c:a"_s, u"aac"_s, root() + u"/music/ambient/02.Drift.m4a"_s});
        // Lake has two clips from flight F2, which has a video, so its renders can finish.
        lake = runTask(client()->createProject(
            u"Lake"_s, {ReelItem(u"F2"_s, u"c1"_s, 1, 3, u"One"_s), ReelItem(u"F2"_s, u"c2"_s, 10, 12, u"Two"_s)}));
    }

    std::unique_ptr<RenderPreviewView> sheet(const Project& p, bool vertical = false,
                                             RenderPreviewModel::Options options = fast())
    {
        return std::make_unique<RenderPreviewView>(client(), p.id, p.title, vertical, nullptr, desktop.services(),
                                                   options);
    }

    QString renderPath(const Project& p) const { return u"/api/projects/"_s + p.id + u"/render"_s; }

    // Presses Create and waits for "Created."; returns the request body that was sent.
    QJsonObject createAndWait(RenderPreviewView& view)
    {
        // Counted first, so the body returned is the one this press sent.
        const int sent = count(u"POST"_s, renderPath(lake));
        QTest::mouseClick(view.createButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return view.model().rendering(); }));
        EXPECT_TRUE(view.progressLine()->text().startsWith(u"Creating… "_s))
            << view.progressLine()->text().toStdString();
        EXPECT_FALSE(view.createButton()->isEnabled());
        EXPECT_EQ(view.createButton()->text(), u"Creating…"_s);
        EXPECT_TRUE(waitUntil([&] { return view.progressLine()->text() == u"Created."_s; }, renderLimit))
            << view.model().note().value_or(QString()).toStdString();
        const auto posts = server->requests(u"POST"_s, renderPath(lake));
        EXPECT_EQ(posts.size(), sent + 1);
        // The last POST is this press's body. It is empty if nothing was recorded.
        return posts.isEmpty() ? QJsonObject() : json(posts.last().body);
    }

    Project lake;
};

TEST_F(RenderSheetTest, ARenderRunsToCreatedPlaysMutedAndItsVideoIsSaved)
{
    auto view = sheet(lake);
    EXPECT_EQ(view->windowTitle(), u"Create · Lake"_s);
    view->show();
    // The track list loads after the sheet is shown. Random and No music come first, then the
    // track's label.
    ASSERT_TRUE(waitUntil([&] { return view->musicPicker()->count() == 3; }));
    EXPECT_EQ(view->musicPicker()->itemText(0), u"Random"_s);
    EXPECT_EQ(view->musicPicker()->itemText(1), u"No music"_s);
    EXPECT_EQ(view->musicPicker()->itemText(2), u"Drift  ·  ambient"_s);
    EXPECT_FALSE(view->progressCard()->isVisible());
    EXPECT_FALSE(view->resultCard()->isVisible());

    choose(view->musicPicker(), u"ambient/02.Drift.m4a"_s);
    choose(view->syncPicker(), u"beat"_s);
    const QJsonObject body = createAndWait(*view);
    // HUD is off because the toggle was never set. No aspect is sent for the default widescreen
    // format, and xfade is always 0.2 in these bodies.
    EXPECT_EQ(body, (QJsonObject{{"track"_L1, u"ambient/02.Drift.m4a"_s},
                                 {"beatSync"_L1, u"beat"_s},
                                 {"hud"_L1, false},
                                 {"xfade"_L1, 0.2}}));

    // Finished here: full bar, Save, and the new video playing muted from its stamped address.
    const RenderStatus status = *view->model().status();
    // A finished render has an id, an address and a stamp, which the checks below need.
    ASSERT_TRUE(status.url && status.id && status.rendered);
    EXPECT_TRUE(view->saveButton()->isVisible());
    EXPECT_EQ(view->progressBar()->value(), view->progressBar()->maximum());
    EXPECT_TRUE(view->resultCard()->isVisible());
    EXPECT_EQ(view->summaryLabel()->text(), RenderLabels::summaryLine(status));
    EXPECT_TRUE(view->summaryLabel()->text().contains(u"Drift  ·  ambient  ·  beat-sync"_s));
    EXPECT_FALSE(view->staleLabel()->isVisible());
    FakePlayer* player = desktop.lastPlayer();
    ASSERT_NE(player, nullptr);
    // The new video's address: server base, its url, and the encoded stamp as t.
    EXPECT_EQ(player->loads().last().url,
              QUrl(server->baseUrl() + u"/"_s + *status.url + u"?t="_s + RenderAddress::encodeStamp(*status.rendered)));
    // The player sends the same headers the client's own requests use.
    EXPECT_EQ(player->loads().last().headerFields, client()->endpoint(player->loads().last().url).headerFields);
    // A render that finished in this sheet plays muted.
    EXPECT_TRUE(player->isMuted());
    EXPECT_TRUE(player->isPlaying());

    // Save: the dialog is preset with the story's and video's names; the file there is replaced.
    const QString destination = scratch() + u"/saved.mp4"_s;
    writeFile(destination, "an older file");
    desktop.answer = destination;
    // Fetched directly so the saved copy can be compared byte for byte. A real video is well over
    // 1000 bytes.
    const QByteArray video = raw(*client(), "GET", *status.url).body;
    ASSERT_GT(video.size(), 1000);
    TestSupport::AccessibleEvents events;
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return readAll(destination) == video; }));
    // The suggested name joins the project id and the render id.
    EXPECT_EQ(desktop.asked, QStringList{lake.id + u"_"_s + *status.id + u".mp4"_s});
    EXPECT_FALSE(view->model().downloading());
    // Nothing on screen shows where it went: that is said.
    EXPECT_TRUE(waitUntil([&] { return !events.announced.isEmpty(); }));
    // The path is announced in the platform's separator form.
    EXPECT_EQ(events.announced, QStringList{u"Saved to "_s + QDir::toNativeSeparators(destination)});

    // Saved again from the keyboard: busy, Save keeps the keyboard, and a second press starts nothing.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->saveButton()->setFocus(Qt::TabFocusReason);
    const QString again = scratch() + u"/again.mp4"_s;
    desktop.answer = again;
    QTest::keyClick(view->saveButton(), Qt::Key_Return);
    EXPECT_TRUE(view->model().downloading());
    EXPECT_EQ(QApplication::focusWidget(), view->saveButton());
    // Space during the running save starts nothing. The dialog count of 2 below shows only one
    // more save happened.
    QTest::keyClick(view->saveButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return readAll(again) == video; }));
    EXPECT_EQ(desktop.asked.size(), 2) << "one download, one panel";
    EXPECT_EQ(QApplication::focusWidget(), view->saveButton());

    // Closing pauses the video and ends the polling.
    view->reject();
    EXPECT_FALSE(player->isPlaying());
    const int fetches = count(u"GET"_s, renderPath(lake));
    QTest::qWait(300); // polls that must not come: no event to wait for
    // After closing, no further status requests go out.
    EXPECT_EQ(count(u"GET"_s, renderPath(lake)), fetches);
}

TEST_F(RenderSheetTest, EachOptionSetSendsItsExactBody)
{
    struct Case {
        const char* name;
        bool storyVertical;
        QString track, sync, aspect;
        bool hud;
        QJsonObject body;
    };
    // Each case: whether the story is upright, the track, sync and format chosen, the HUD toggle,
    // and the body the server must receive.
    const Case cases[] = {
        {"vertical story",
         true,
         u"random"_s,
         u"bar"_s,
         u"landscape"_s,
         true,
         {{"track"_L1, u"random"_s},
          {"beatSync"_L1, u"bar"_s},
          {"hud"_L1, false},
          {"xfade"_L1, 0.2},
          {"aspect"_L1, u"vertical"_s}}},
        {"both, no music, overlay",
         false,
         u"none"_s,
         u"bar"_s,
         u"both"_s,
         true,
         {{"track"_L1, u"none"_s},
          {"beatSync"_L1, u"bar"_s},
          {"hud"_L1, true},
          {"xfade"_L1, 0.2},
          {"aspect"_L1, u"both"_s}}},
        {"vertical format drops the overlay",
         false,
         u"none"_s,
         u"beat"_s,
         u"vertical"_s,
         true,
         {{"track"_L1, u"none"_s},
          {"beatSync"_L1, u"beat"_s},
          {"hud"_L1, false},
          {"xfade"_L1, 0.2},
          {"aspect"_L1, u"vertical"_s}}},
        {"sync off, widescreen",
         false,
         u"none"_s,
         QString(),
         u"landscape"_s,
         true,
         {{"track"_L1, u"none"_s}, {"hud"_L1, true}, {"xfade"_L1, 0.2}}},
    };
    // Render ids already counted, so each case finds only the videos its own render added.
    QSet<QString> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = sheet(lake, c.storyVertical);
        view->show();
        EXPECT_EQ(view->formatPicker()->isVisibleTo(view.get()), !c.storyVertical);
        view->hudToggle()->setChecked(c.hud);
        choose(view->musicPicker(), c.track);
        choose(view->syncPicker(), c.sync);
        if (!c.storyVertical)
            choose(view->formatPicker(), c.aspect);
        EXPECT_EQ(createAndWait(*view), c.body);
        // The videos this render made, read from the list: the server stamps a video to the second, so one
        // finished in the same second as the previous one need not be the one its status tells of.
        QStringList made;
        for (const RenderEntry& entry : runTask(client()->fetchRenders(lake.id))) {
            if (!seen.contains(entry.id))
                made << entry.aspect.value_or(QString());
            seen.insert(entry.id);
        }
        made.sort();
        // A body without an aspect means widescreen.
        const QString aspect = c.body.value("aspect"_L1).toString(u"landscape"_s);
        const QStringList expected =
            aspect == u"both"_s ? QStringList{u"landscape"_s, u"vertical"_s} : QStringList{aspect};
        EXPECT_EQ(made, expected);
    }
    // 1 + 2 + 1 + 1 videos across the four cases.
    EXPECT_EQ(runTask(client()->fetchRenders(lake.id)).size(), 5) << "\"Both\" makes two videos";
}

// Escape on an open drop-down closes the drop-down only, as the window system delivers the key: the sheet stays with
// every choice made in it. Escape with nothing open still closes the sheet.
TEST_F(RenderSheetTest, EscapeOnAnOpenDropDownClosesOnlyTheDropDown)
{
    auto view = sheet(lake);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(waitUntil([&] { return view->musicPicker()->count() == 3; })) << "the library's one track";
    const QString track = view->musicPicker()->itemData(2).toString();
    choose(view->musicPicker(), track);
    choose(view->syncPicker(), u"beat"_s);
    choose(view->formatPicker(), u"both"_s);

    for (QComboBox* picker : {view->musicPicker(), view->syncPicker(), view->formatPicker()}) {
        SCOPED_TRACE(picker->objectName().toStdString());
        // Opened through the window system, so the popup is a real window that gets the key
        // itself.
        TestSupport::clickThroughWindow(picker, picker->rect().center());
        QWidget* popup = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            popup = QApplication::activePopupWidget();
            return popup && popup->isVisible();
        }));
        // Escape goes to the popup's own window, as the window system would deliver it.
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
        QApplication::processEvents();
        EXPECT_TRUE(view->isVisible()) << "the sheet stays";
        // The choices survive each closed popup.
        EXPECT_EQ(view->model().track(), track);
        EXPECT_EQ(view->model().sync(), u"beat"_s);
        EXPECT_EQ(view->model().aspect(), u"both"_s);
    }
    // With no popup open, Escape reaches the sheet and closes it.
    QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !view->isVisible(); }));
}

// The status asked for at opening tells of the previous video; answered only after Create was accepted, it is
// old news and must not end the new render as "Created.".
TEST_F(RenderSheetTest, AStatusAnsweredAfterCreateWasAcceptedDoesNotEndTheNewRender)
{
    // An earlier finished render, so the status held at opening describes a video that already
    // exists.
    addRender(u"old"_s, u"2026-01-02T10:00:00Z"_s, "old video", lake.id);
    auto asked = std::make_shared<std::atomic<int>>(0);
    // Held to the first GET only, which is the status read at opening. Later GETs are answered at
    // once by the library. The counter is shared with the handler through a shared_ptr.
    server->on(u"GET"_s, renderPath(lake), [asked, library = library.get()](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer = library->handle(request);
        answer.hold = (*asked)++ == 0;
        return answer;
    });
    auto view = sheet(lake);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    // Create is pressed while the opening status is still held.
    ASSERT_TRUE(waitUntil([&] { return view->model().rendering(); }));

    server->releaseAll();
    // Polling goes on only once the held answer was taken, and only while rendering.
    ASSERT_TRUE(waitUntil([&] { return !view->model().rendering() || *asked >= 2; }));
    // The released old "done" status did not end the new render.
    EXPECT_TRUE(view->model().rendering());
    EXPECT_TRUE(view->progressLine()->text().startsWith(u"Creating… "_s)) << view->progressLine()->text().toStdString();
    EXPECT_FALSE(view->resultCard()->isVisible());

    ASSERT_TRUE(waitUntil([&] { return view->progressLine()->text() == u"Created."_s; }, renderLimit));
    ASSERT_TRUE(view->model().status() && view->model().status()->id);
    // The video that finally finishes is a new one, not the old render.
    EXPECT_NE(*view->model().status()->id, u"old"_s);
}

TEST_F(RenderSheetTest, ARenderRunningAtOpeningIsFollowedAndAFinishedOneWaitsPaused)
{
    // Started through the client before the sheet exists, so the sheet learns of it only from the
    // status it reads at opening.
    runTask(client()->startRender(lake.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
    auto view = sheet(lake);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->progressCard()->isVisible(); }));
    EXPECT_TRUE(view->progressLine()->text().startsWith(u"Creating… "_s));
    ASSERT_TRUE(waitUntil([&] { return view->progressLine()->text() == u"Created."_s; }, renderLimit));
    EXPECT_TRUE(view->saveButton()->isVisible());
    ASSERT_NE(desktop.lastPlayer(), nullptr);
    // Followed to its end in this sheet, so it plays muted, as a video made here does.
    EXPECT_TRUE(desktop.lastPlayer()->isMuted());
    EXPECT_TRUE(desktop.lastPlayer()->isPlaying());
    view.reset();

    // Opened after it finished: the video waits, unmuted, without "Created." or Save.
    auto later = sheet(lake);
    later->show();
    // A render that finished before opening shows its result only: no progress card, no Save,
    // paused and with sound.
    ASSERT_TRUE(waitUntil([&] { return later->resultCard()->isVisible(); }));
    EXPECT_FALSE(later->progressCard()->isVisible());
    EXPECT_FALSE(later->saveButton()->isVisibleTo(later.get()));
    ASSERT_EQ(desktop.players.size(), 2);
    EXPECT_FALSE(desktop.lastPlayer()->isPlaying());
    EXPECT_FALSE(desktop.lastPlayer()->isMuted());
    EXPECT_EQ(later->summaryLabel()->text(), u"0:04  ·  no music"_s);
}

TEST_F(RenderSheetTest, RefusedCreatesLeaveANoteUntilTheNextCreate)
{
    const Project pond = runTask(client()->createProject(u"Pond"_s, {ReelItem(u"F2"_s, u"c1"_s, 2, 4, u"One"_s)}));
    // The server makes one video at a time: another story's render is running.
    runTask(client()->startRender(lake.id, u"none"_s, std::nullopt, false, 0.2, std::nullopt));
    auto view = sheet(pond);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, renderPath(pond)) == 1; }));
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->noteLabel()->isVisible(); }));
    EXPECT_EQ(view->noteLabel()->text(), u"Another video is already being made — try again in a minute."_s);
    EXPECT_FALSE(view->model().rendering());
    EXPECT_TRUE(view->createButton()->isEnabled());
    EXPECT_FALSE(view->progressCard()->isVisible());
    QTest::qWait(300); // polls that must not come: no event to wait for
    // One status read at opening. A refusal starts no polling.
    EXPECT_EQ(count(u"GET"_s, renderPath(pond)), 1) << "nothing renders, so nothing is polled";

    server->on(u"POST"_s, renderPath(pond), ScriptedServer::Answer::withStatus(500));
    TestSupport::AccessibleEvents events;
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->noteLabel()->text() == u"Couldn’t start making the video."_s; }));
    // Shown away from the focus, the refusal is said, once.
    QApplication::processEvents();
    // The note is not where focus is, so it is announced, and only once.
    EXPECT_EQ(events.announced, QStringList{u"Couldn’t start making the video."_s});

    // A stubbed start and a status that stays running, so the sheet stays in the rendering state.
    server->on(u"POST"_s, renderPath(pond), ScriptedServer::Answer::json("{}"));
    server->on(u"GET"_s, renderPath(pond), ScriptedServer::Answer::json(R"({"status":"running"})"));
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->model().rendering(); }));
    EXPECT_FALSE(view->noteLabel()->isVisible());
    // A running status without progress shows 0%.
    EXPECT_EQ(view->progressLine()->text(), u"Creating… 0%"_s);

    server->on(u"GET"_s, renderPath(pond), ScriptedServer::Answer::json(R"({"status":"error"})"));
    ASSERT_TRUE(waitUntil([&] { return !view->model().rendering(); }));
    // An error status without error text gives the generic note.
    EXPECT_EQ(view->noteLabel()->text(), u"Could not make the video"_s);
    EXPECT_FALSE(view->resultCard()->isVisible());
}

// A story one of whose clips has no video is not made shorter: the sheet shows the server's failure, which names the
// clip, and never "Created."; opened again to show the last video, it shows the failure and nothing to save.
TEST_F(RenderSheetTest, ARenderThatCannotUseAClipShowsTheFailureNamingIt)
{
    // The second clip comes from F1, which this fixture gives no video.
    const Project mixed = runTask(client()->createProject(
        u"Mixed"_s, {ReelItem(u"F2"_s, u"c1"_s, 1, 3, u"One"_s), ReelItem(u"F1"_s, u"c9"_s, 1, 3, u"Harbour"_s)}));
    // Failure is shown as not rendering, with a visible note that names the clip by its title.
    const auto failed = [](RenderPreviewView& view) {
        return !view.model().rendering() && view.noteLabel()->isVisible() &&
               view.noteLabel()->text().contains(u"“Harbour”"_s);
    };
    {
        auto view = sheet(mixed);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, renderPath(mixed)) == 1; }));
        QTest::mouseClick(view->createButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return failed(*view); }, std::chrono::seconds(30)))
            << view->noteLabel()->text().toStdString() << " / " << view->progressLine()->text().toStdString();
        EXPECT_FALSE(view->progressCard()->isVisible());
        EXPECT_FALSE(view->resultCard()->isVisible());
        EXPECT_TRUE(view->createButton()->isEnabled());
    }
    const int seen = count(u"GET"_s, renderPath(mixed));
    // With the finished switch on, the reopened sheet shows the last result, which here is the
    // failure.
    auto again = sheet(mixed, false, {std::chrono::milliseconds(60), true});
    again->show();
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, renderPath(mixed)) > seen; }));
    EXPECT_TRUE(waitUntil([&] { return failed(*again); }));
    EXPECT_FALSE(again->progressCard()->isVisible()) << again->progressLine()->text().toStdString();
    EXPECT_FALSE(again->saveButton()->isVisibleTo(again.get()));
}

// Create pressed with Space: the busy button gives up the keyboard, which must not pass to "Done", where the pilot's
// next Space would close the sheet; Create has it again once it can be pressed again.
TEST_F(RenderSheetTest, CreateFromTheKeyboardKeepsTheSheetOpenAndTheKeyboardOnCreate)
{
    // A start that succeeds and a status that never finishes keep Create busy until the test says
    // otherwise.
    server->on(u"POST"_s, renderPath(lake), ScriptedServer::Answer::json("{}"));
    server->on(u"GET"_s, renderPath(lake), ScriptedServer::Answer::json(R"({"status":"running"})"));
    auto view = sheet(lake);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->createButton()->setFocus(Qt::TabFocusReason);
    // Presses Space on whatever has focus, as a user's next key would.
    const auto space = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); };
    // Return presses it as Space does, although the sheet is a dialog.
    QTest::keyClick(view->createButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->model().rendering(); }));
    // Once Create is busy, focus must not have moved to Done, where Space would close the sheet.
    EXPECT_NE(QApplication::focusWidget(), view->toolbar()->doneButton());
    space();
    QApplication::processEvents();
    EXPECT_TRUE(view->isVisible()) << "the second Space did not close the sheet";

    server->on(u"GET"_s, renderPath(lake), ScriptedServer::Answer::json(R"({"status":"error"})"));
    ASSERT_TRUE(waitUntil([&] { return !view->model().rendering(); }));
    // When the render ends, focus returns to Create.
    EXPECT_EQ(QApplication::focusWidget(), view->createButton()) << "Create has the keyboard again";
}

TEST_F(RenderSheetTest, TheFinishedSwitchShowsCreatedAndSaveDoesNothingWithoutAVideo)
{
    // The fixture's story has no render here, yet with the switch on the sheet shows "Created."
    // and Save after its first status read.
    auto view = sheet(story, false, {std::chrono::milliseconds(60), true});
    view->show();
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, renderPath(story)) == 1; }));
    EXPECT_TRUE(view->progressCard()->isVisible());
    EXPECT_EQ(view->progressLine()->text(), u"Created."_s);
    EXPECT_TRUE(view->saveButton()->isVisible());
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // With no video, the click starts no download and asks no dialog.
    EXPECT_FALSE(view->model().downloading()) << "a download starts with the click";
    EXPECT_TRUE(desktop.asked.isEmpty());
}

class RenderSheetStateTest : public ::testing::Test {
protected:
    const PinnedClock pinned;
    // Never answered. These tests feed statuses to the model directly.
    std::shared_ptr<const APIClient> client = APIClient::make(u"http://127.0.0.1:9"_s, u"Bearer T0ken"_s);
    FakeDesktop desktop;

    std::unique_ptr<RenderPreviewView> sheet(bool vertical = false)
    {
        return std::make_unique<RenderPreviewView>(client, u"p1"_s, u"Bled"_s, vertical, nullptr, desktop.services(),
                                                   fast());
    }

    // A finished status with address r1 and a 42 s duration. The stamp varies, and no stamp is
    // allowed, so each test controls when the address changes.
    static RenderStatus done(const std::optional<QString>& stamp, const QString& aspect = u"landscape"_s)
    {
        RenderStatus s;
        s.status = u"done"_s;
        s.id = u"r1"_s;
        s.url = u"renders/r1.mp4"_s;
        s.rendered = stamp;
        s.duration = 42;
        s.aspect = aspect;
        return s;
    }
    // A running status, with or without progress.
    static RenderStatus running(std::optional<double> progress)
    {
        RenderStatus s;
        s.status = u"running"_s;
        s.progress = progress;
        return s;
    }
};

TEST_F(RenderSheetStateTest, ProgressLines)
{
    auto view = sheet();
    // Percentages are floored: 0.429 gives 42% and 0.999 gives 99%. No progress reads as 0%.
    const std::pair<std::optional<double>, QString> cases[] = {
        {std::nullopt, u"Creating… 0%"_s}, {0.0, u"Creating… 0%"_s},   {0.429, u"Creating… 42%"_s},
        {0.999, u"Creating… 99%"_s},       {1.0, u"Creating… 100%"_s},
    };
    for (const auto& [progress, line] : cases) {
        // apply updates the view at once, with no event loop needed.
        view->model().apply(running(progress));
        EXPECT_EQ(view->progressLine()->text(), line);
        EXPECT_TRUE(view->progressCard()->isVisibleTo(view.get()));
    }
}

// A reader hears what the bar measures, and the end of a render once: "Created.", or the note of a failure.
TEST_F(RenderSheetStateTest, TheRendersBarIsNamedAndItsEndIsSaid)
{
    auto view = sheet();
    view->show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->progressBar())->text(QAccessible::Name),
              u"Creating the story video"_s);
    TestSupport::AccessibleEvents events;
    view->model().apply(running(0.2));
    view->model().apply(running(0.5));
    // Progress updates are not announced.
    EXPECT_TRUE(events.announced.isEmpty());
    view->model().apply(done(u"2024-05-01T13:07:00Z"_s));
    view->model().apply(done(u"2024-05-01T13:07:00Z"_s));
    // The same finished status applied twice is announced once.
    EXPECT_EQ(events.announced, QStringList{u"Created."_s});

    events.clear();
    view->model().apply(running(0.1));
    RenderStatus failed;
    failed.status = u"error"_s;
    failed.error = u"out of disk space"_s;
    view->model().apply(failed);
    // A failure announces its error text.
    EXPECT_EQ(events.announced, QStringList{u"out of disk space"_s});
}

TEST_F(RenderSheetStateTest, TheSameStampKeepsThePlayerAndANewOneReplacesIt)
{
    auto view = sheet();
    RenderPreviewModel& model = view->model();
    QSignalSpy muted(&model, &RenderPreviewModel::playMuted);
    // Applied before the sheet is shown, so the player is made but not started, and playMuted is
    // not emitted.
    model.apply(done(u"2024-05-01T13:07:00Z"_s));
    ASSERT_EQ(desktop.players.size(), 1);
    QPointer<FakePlayer> first = desktop.lastPlayer();
    EXPECT_EQ(first->loads().first().url.toString(QUrl::FullyEncoded),
              u"http://127.0.0.1:9/renders/r1.mp4?t=2024-05-01T13%3A07%3A00Z"_s);
    EXPECT_FALSE(first->isPlaying()) << "finished before the sheet opened";
    EXPECT_EQ(muted.count(), 0);

    first->play();
    // Same stamp, same address, so the existing player is kept.
    model.apply(done(u"2024-05-01T13:07:00Z"_s));
    EXPECT_EQ(desktop.players.size(), 1);
    model.apply(running(0.5));
    EXPECT_TRUE(view->resultCard()->isVisibleTo(view.get())) << "the last video stays while a new one renders";
    // A new stamp replaces the player. The old one is deleted, which the QPointer shows, and the
    // new one plays muted.
    model.apply(done(u"2024-05-02T08:00:00Z"_s, u"vertical"_s));
    ASSERT_EQ(desktop.players.size(), 2);
    EXPECT_TRUE(first.isNull()) << "the old player is paused and let go";
    EXPECT_TRUE(desktop.lastPlayer()->isMuted());
    EXPECT_TRUE(desktop.lastPlayer()->isPlaying());
    EXPECT_DOUBLE_EQ(view->videoFrame()->aspect(), 9.0 / 16.0);
    // The upright frame's height limit is 440 here, against 560 in the player sheet.
    EXPECT_EQ(view->videoFrame()->maxFrameHeight(), 440);

    // Without a stamp the address ends in "?t="; a second stampless status keeps that player.
    model.apply(done(std::nullopt));
    ASSERT_EQ(desktop.players.size(), 3);
    EXPECT_TRUE(desktop.lastPlayer()->loads().first().url.toString().endsWith(u"?t="_s));
    model.apply(done(std::nullopt));
    EXPECT_EQ(desktop.players.size(), 3);

    RenderStatus noUrl = done(u"new"_s);
    noUrl.url.reset();
    // A finished status with no address leaves the current player in place.
    model.apply(noUrl);
    EXPECT_EQ(desktop.players.size(), 3);
}

TEST_F(RenderSheetStateTest, FailuresAndWarnings)
{
    auto view = sheet();
    RenderStatus failed;
    failed.status = u"error"_s;
    failed.error = u"ffmpeg exited 1"_s;
    view->model().apply(failed);
    // A failure shows its error text as the note and no result.
    EXPECT_EQ(view->noteLabel()->text(), u"ffmpeg exited 1"_s);
    EXPECT_FALSE(view->resultCard()->isVisibleTo(view.get()));

    RenderStatus old = done(u"2024-05-01T13:07:00Z"_s);
    old.stale = true;
    old.error = u"out of disk"_s;
    view->model().apply(old);
    EXPECT_TRUE(view->staleLabel()->isVisibleTo(view.get()));
    // A finished status carries a stale flag and the previous attempt's error as separate
    // warnings.
    EXPECT_EQ(view->errorLabel()->text(), u"⚠ Last attempt failed: out of disk"_s);
    // The note from the failure above stays until Create is pressed again.
    EXPECT_EQ(view->noteLabel()->text(), u"ffmpeg exited 1"_s) << "a note stays until the next Create";
    old.error = u""_s;
    view->model().apply(old);
    // An empty error hides the warning.
    EXPECT_FALSE(view->errorLabel()->isVisibleTo(view.get()));

    RenderStatus other;
    other.status = u"queued"_s;
    // A status that is neither done nor running hides the result.
    view->model().apply(other);
    EXPECT_FALSE(view->resultCard()->isVisibleTo(view.get()));
}

TEST_F(RenderSheetStateTest, TheFormatDecidesTheOverlayRow)
{
    {
        auto view = sheet(true);
        // An upright story's format picker is either hidden itself or not visible in the sheet.
        EXPECT_TRUE(view->formatPicker()->isHidden() || !view->formatPicker()->isVisibleTo(view.get()));
        EXPECT_FALSE(view->verticalNote()->isVisibleTo(view.get()));
        EXPECT_TRUE(view->hudToggle()->isEnabled());
        // With no format choice, the HUD stays available with its normal detail.
        EXPECT_EQ(view->hudDetail()->text(), u"speed · alt · minimap overlay"_s);
    }
    auto view = sheet();
    // The HUD row is dimmed through its opacity effect.
    auto opacity = [&] { return static_cast<QGraphicsOpacityEffect*>(view->hudRow()->graphicsEffect())->opacity(); };
    EXPECT_FALSE(view->verticalNote()->isVisibleTo(view.get()));
    view->hudToggle()->setChecked(true);
    // Choosing vertical disables the HUD, dims its row to half and shows why. The checked state is
    // kept, but hudSent is false.
    choose(view->formatPicker(), u"vertical"_s);
    EXPECT_TRUE(view->verticalNote()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->hudToggle()->isEnabled());
    EXPECT_TRUE(view->hudToggle()->isChecked()) << "the toggle keeps its value";
    EXPECT_EQ(view->hudDetail()->text(), u"widescreen-only — pick Both to keep it"_s);
    EXPECT_DOUBLE_EQ(opacity(), 0.5);
    EXPECT_FALSE(view->model().hudSent());
    // Both keeps the vertical note, because one video is upright, and brings the HUD back in full.
    choose(view->formatPicker(), u"both"_s);
    EXPECT_TRUE(view->verticalNote()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->hudToggle()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_TRUE(view->model().hudSent());
}

// What the render sheet shows in every state: its screen colour and Done bar, no text cut, the Create card, and
// the parts of that state whole (the rest hidden).
void expectRenderSheet(RenderPreviewView& view, const Theme& theme, const QImage& shot,
                       std::initializer_list<const QWidget*> shown, std::initializer_list<const QWidget*> hidden = {})
{
    SCOPED_TRACE(theme.isDark ? "dark" : "light");
    // Create and Done are checked in every state on top of the given parts. Hidden parts are
    // numbered in failure messages.
    const QList<const QWidget*> always{view.createButton(), view.toolbar()->doneButton()};
    const QStringList faults = TestSupport::sheetFaults(view, theme, shot, always + QList<const QWidget*>(shown));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u"; "_s).toStdString();
    int i = 0;
    for (const QWidget* part : hidden)
        EXPECT_FALSE(part->isVisibleTo(&view)) << "hidden part " << i++;
}

// The colour of a button's fill, left of what it shows.
QColor fillOf(const QWidget& view, const QImage& shot, const QWidget* button)
{
    // Eight pixels in from the left edge, at half height, is fill and not text.
    return shot.pixelColor(button->mapTo(&view, QPoint(8, button->height() / 2)));
}

TEST_F(RenderSheetStateTest, Screenshots)
{
    const QSize size(560, 900);
    TestSupport::saveScreenshots(
        u"output"_s, u"render-sheet-idle"_s, size,
        [&](const Theme&) {
            auto* view = sheet().release();
            // Item 2 is a format that shows the vertical note, which the checks below expect.
            view->formatPicker()->setCurrentIndex(2);
            return view;
        },
        [](RenderPreviewView& view, const Theme& theme, const QImage& shot) {
            expectRenderSheet(
                view, theme, shot,
                {view.musicPicker(), view.syncPicker(), view.formatPicker(), view.hudToggle(), view.verticalNote()},
                {view.progressCard(), view.resultCard()});
            // An idle Create is drawn in the primary colour.
            EXPECT_EQ(fillOf(view, shot, view.createButton()), theme.primary);
        });
    TestSupport::saveScreenshots(
        u"output"_s, u"render-sheet-vertical-story"_s, size, [&](const Theme&) { return sheet(true).release(); },
        [](RenderPreviewView& view, const Theme& theme, const QImage& shot) {
            expectRenderSheet(view, theme, shot, {view.musicPicker(), view.syncPicker(), view.hudToggle()},
                              {view.formatPicker(), view.verticalNote(), view.progressCard(), view.resultCard()});
        });
    TestSupport::saveScreenshots(
        u"output"_s, u"render-sheet-rendering"_s, size,
        [&](const Theme&) {
            auto* view = sheet().release();
            // A finished video first, then a new running render, so the last video stays below the
            // progress.
            view->model().apply(done(u"2024-05-01T13:07:00Z"_s));
            view->model().apply(running(0.42));
            return view;
        },
        [](RenderPreviewView& view, const Theme& theme, const QImage& shot) {
            // The last video stays below while the next one is made.
            expectRenderSheet(view, theme, shot,
                              {view.progressCard(), view.progressBar(), view.progressLine(), view.resultCard()},
                              {view.saveButton()});
            EXPECT_FALSE(view.createButton()->isEnabled());
            EXPECT_NE(fillOf(view, shot, view.createButton()), theme.primary) << "a busy Create does not invite";
            const QProgressBar* bar = view.progressBar();
            // The bar's fill fraction matches 0.42 within 0.01.
            EXPECT_NEAR(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), 0.42, 0.01);
        });
    TestSupport::saveScreenshots(
        u"output"_s, u"render-sheet-created"_s, size,
        [&](const Theme&) {
            auto* view = sheet().release();
            // Running first, so the finished status that follows ends a render seen in this sheet
            // and shows "Created." with Save.
            view->model().apply(running(0.9));
            RenderStatus finished = done(u"2024-05-01T13:07:00Z"_s);
            finished.settings = RenderStatus::RenderSettings{u"rock/01.Sunset Drive.mp3"_s, u"bar"_s, {}, true};
            view->model().apply(finished);
            return view;
        },
        [](RenderPreviewView& view, const Theme& theme, const QImage& shot) {
            expectRenderSheet(
                view, theme, shot,
                {view.progressCard(), view.saveButton(), view.resultCard(), view.videoFrame(), view.summaryLabel()},
                {view.staleLabel(), view.errorLabel()});
            EXPECT_TRUE(view.createButton()->isEnabled());
            EXPECT_EQ(fillOf(view, shot, view.createButton()), theme.primary);
            EXPECT_EQ(fillOf(view, shot, view.saveButton()), theme.primary);
        });
    TestSupport::saveScreenshots(
        u"output"_s, u"render-sheet-warnings"_s, QSize(560, 1200),
        [&](const Theme&) {
            auto* view = sheet().release();
            RenderStatus old = done(u"2024-05-01T13:07:00Z"_s, u"vertical"_s);
            old.stale = true;
            old.error = u"ffmpeg exited 1"_s;
            view->model().apply(old);
            RenderStatus failed;
            failed.status = u"error"_s;
            // A failure between two applications of the old status leaves its note standing,
            // beside the stale and error warnings of the result.
            view->model().apply(failed);
            view->model().apply(old);
            return view;
        },
        [](RenderPreviewView& view, const Theme& theme, const QImage& shot) {
            expectRenderSheet(
                view, theme, shot,
                {view.noteLabel(), view.resultCard(), view.videoFrame(), view.staleLabel(), view.errorLabel()},
                {view.progressCard()});
        });
}

} // namespace
