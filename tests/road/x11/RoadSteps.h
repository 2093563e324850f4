/*
 * Drives the whole application through its real windows, the way a pilot would, and checks each
 * result on screen and in the files under the app's root directory. The free helpers find visible
 * widgets by object name, wait for them, and click, type or pick menu bar items with the mouse and
 * keyboard. Road chains these into the main road: sign in, import the card, open a flight, mark a
 * clip, make and reorder a story, render and save it, share and revoke, cut the clips, and sign
 * out. Each step relies on the screen the previous step left, and shares only the AppUnderTest
 * reference. Steps that return values record failures with EXPECT and return an empty value. Void
 * steps use ASSERT, which only leaves the step, so callers wrap them in ASSERT_NO_FATAL_FAILURE.
 */
#pragma once

#include "AppUnderTest.h"
#include "QuickClicks.h"
#include "RealDialogs.h"
#include "RealMenus.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "app/AuxiliaryWindow.h"
#include "app/MainWindow.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "library/StoryRecords.h"
#include "player/ClipCard.h"
#include "player/ClipNameCard.h"
#include "player/ClipStrip.h"
#include "player/FlightPlayerView.h"
#include "player/PlayerModel.h"
#include "stories/AddClipsView.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/StoryCardsGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

// The steps of the pilot's main road, each done with the mouse and the keyboard on the real windows, and checked
// on the screen and on the stand-in.
namespace RoadSteps {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

// Returns the first visible child of type T with this object name, searching the whole subtree.
// Hidden matches are skipped, so a widget that is kept alive but not on screen never answers.
// Returns nullptr when no match is visible.
template <typename T> T* shown(QWidget* in, const QString& name)
{
    for (T* each : in->findChildren<T*>(name)) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

// Polls shown until a match appears or the limit passes; the default limit is 20 seconds. The
// result of waitUntil is ignored because found already tells: it is nullptr on timeout, so every
// caller must check it.
template <typename T> T* waitShown(QWidget* in, const QString& name, std::chrono::milliseconds limit = 20s)
{
    T* found = nullptr;
    waitUntil([&] { return (found = shown<T>(in, name)) != nullptr; }, limit);
    return found;
}

// On a null widget the ASSERT only returns from this helper, and the caller goes on. A negative x
// in at means the widget's centre whatever y is, so {-1, 5} clicks the centre, not row 5.
inline void click(QWidget* widget, QPoint at = {-1, -1})
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.x() < 0 ? widget->rect().center() : at);
}

// Types into a field as a pilot does: what is there is selected and replaced.
inline void typeInto(QLineEdit* field, const QString& text)
{
    ASSERT_TRUE(field);
    click(field);
    // Ctrl+A selects the field's whole text, so the typed text replaces it instead of being
    // appended.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// Opens a menu of the window's menu bar and triggers one of its items, both with the mouse.
inline void menuBarItem(QMainWindow* window, const QString& menuTitle, const QString& itemText)
{
    // Clicks the menu's title in the bar, waits for its popup, then clicks the item's centre
    // there. Titles are compared after removing '&' mnemonic marks, so "&File" matches "File".
    // Item text must match exactly, including a trailing ellipsis character. If two entries match,
    // the last one wins.
    QMenuBar* bar = window->menuBar();
    QAction* top = nullptr;
    for (QAction* each : bar->actions()) {
        if (each->text().remove(u'&') == menuTitle)
            top = each;
    }
    ASSERT_TRUE(top) << menuTitle.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    // The item's geometry is read only once the popup is visible, so the click lands on the menu
    // that is actually shown.
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QAction* item = nullptr;
    for (QAction* each : menu->actions()) {
        if (each->text() == itemText)
            item = each;
    }
    ASSERT_TRUE(item) << itemText.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// Holds the application by reference, so a Road must not outlive the AppUnderTest it was made
// with.
class Road {
public:
    explicit Road(TestSupport::AppUnderTest& app) : m_app(app) {}

    // Lists the flight directory names under root/flights, sorted by name. Taken before and after
    // an import, the two lists show which flights the import added.
    QStringList serverFlights() const
    {
        return QDir(m_app.root() + u"/flights"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Returns an empty object when the file is missing or unreadable. It also returns an empty
    // object when the file is not valid JSON, because the null document's object() is empty.
    QJsonObject serverFile(const QString& relative) const
    {
        QFile file(m_app.root() + u'/' + relative);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Returns nullptr whenever the gallery is not on screen, for example while the player covers
    // it.
    MacGalleryView* gallery() const { return shown<MacGalleryView>(m_app.window, u"MacGalleryView"_s); }

    // Requires the sign-in screen to be showing. Once the gallery lists at least one flight, it
    // checks that the keyring holds the token and that at least one recorded request carried it as
    // a Bearer authorization.
    void signInWithToken()
    {
        auto* welcome = waitShown<QWidget>(m_app.window, u"loginWelcome"_s);
        ASSERT_TRUE(welcome) << "the sign-in screen";
        // A token is an advanced way in: three clicks on the welcome show it.
        TestSupport::clicksInARun(welcome, 3);
        auto* picker = waitShown<QWidget>(m_app.window, u"signInWith"_s, 2s);
        ASSERT_TRUE(picker) << "the sign-in choices";
        // "Email", "API token", "Password": the middle segment.
        click(picker, QPoint(picker->width() / 2, picker->height() / 2));
        ASSERT_NO_FATAL_FAILURE(typeInto(shown<QLineEdit>(m_app.window, u"base"_s), m_app.base));
        ASSERT_NO_FATAL_FAILURE(typeInto(shown<QLineEdit>(m_app.window, u"token"_s), m_app.token));
        click(shown<QPushButton>(m_app.window, u"connectButton"_s));
        ASSERT_TRUE(waitUntil([&] { return gallery() && !gallery()->model().flights().isEmpty(); }, 30s))
            << "the gallery, loaded";
        EXPECT_EQ(m_app.secrets.item(u"token"_s), m_app.token) << "kept in the keyring";
        bool authorized = false;
        // Scans every request the server has recorded, and one match is enough. An earlier sign-in
        // with a different token does not count.
        for (const auto& request : m_app.server->requests())
            authorized = authorized || request.header(u"authorization"_s) == u"Bearer "_s + m_app.token;
        EXPECT_TRUE(authorized);
    }

    // Returns the identifiers of the flights that the import added.
    QStringList importTheCard()
    {
        // The snapshot taken before the import lets the new flight directories be told apart
        // afterwards.
        const QStringList before = serverFlights();
        menuBarItem(m_app.window, u"File"_s, u"Import Flights from SD Card…"_s);
        AuxiliaryWindow* window = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            window = m_app.app().window(WindowID::ingest);
            return window && window->isVisible();
        }));
        // With no import window there is nothing to drive, so the step returns an empty list and
        // the EXPECT above holds the failure.
        if (!window)
            return {};
        click(waitShown<QPushButton>(window, u"emptyAddFolder"_s));
        EXPECT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), m_app.card()));
        EXPECT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
        // Scanning the card may take up to a minute, and the import itself up to three minutes.
        auto* start = waitShown<QPushButton>(window, u"readyStartButton"_s, 60s);
        EXPECT_TRUE(start) << "the flights scanned and ready";
        if (!start)
            return {};
        click(start);
        auto* done = waitShown<QLabel>(window, u"finishedText"_s, 180s);
        EXPECT_TRUE(done) << "the import finished";
        if (!done)
            return {};
        EXPECT_TRUE(done->text().startsWith(u"All done"_s)) << done->text().toStdString();
        QStringList added;
        // The new flights are those present now but absent from the snapshot. Exactly three are
        // expected, and each must have a proxy.mp4 in its directory.
        for (const QString& id : serverFlights()) {
            if (!before.contains(id))
                added << id;
        }
        EXPECT_EQ(added.size(), 3) << "the card's three flights on the server";
        for (const QString& id : added)
            EXPECT_TRUE(QFile::exists(m_app.root() + u"/flights/"_s + id + u"/proxy.mp4"_s)) << id.toStdString();
        // Leaves the import through its "show my flights" button, so the next step starts from the
        // gallery.
        click(shown<QPushButton>(window, u"showMyFlightsButton"_s));
        return added;
    }

    // Waits for the flight's card in the gallery and opens it with a click.
    void openInThePlayer(const QString& flightId)
    {
        // Walks every tile of every section and maps it to a flight through positionAt. A negative
        // position is skipped. When the flight is not found, Ctrl+R is pressed and the search runs
        // again on the next poll, for up to 30 seconds.
        GalleryCardGrid* grid = nullptr;
        SectionedGrid::Index tile{};
        const bool found = waitUntil(
            [&] {
                MacGalleryView* view = gallery();
                if (!view)
                    return false;
                // The pilot reloads until the new flight is there.
                grid = view->grid();
                for (int section = 0; section < grid->sectionCount(); ++section) {
                    for (int item = 0; item < grid->tileCount(section); ++item) {
                        const SectionedGrid::Index index{section, item};
                        const qsizetype position = grid->positionAt(index);
                        if (position >= 0 && view->model().flights()[position].id == flightId) {
                            tile = index;
                            return true;
                        }
                    }
                }
                QTest::keyClick(m_app.window, Qt::Key_R, Qt::ControlModifier);
                return false;
            },
            30s);
        ASSERT_TRUE(found) << "the new flight's card in the gallery";
        // The tile is scrolled into view first, so its rectangle lies inside the viewport that
        // receives the click.
        grid->ensureVisible(tile);
        click(grid->viewport(), grid->tileRect(tile).center().toPoint());
        auto* player = waitShown<FlightPlayerView>(m_app.window, u"FlightPlayerView"_s);
        ASSERT_TRUE(player) << "the player";
        // The player may show before its model has switched flights, so the step waits for the
        // model's flight id.
        ASSERT_TRUE(waitUntil([&] { return player->model().flight().id == flightId; }));
    }

    FlightPlayerView* player() const { return shown<FlightPlayerView>(m_app.window, u"FlightPlayerView"_s); }

    // Marks in with "i", lets the video play a moment, marks out with "o", names the clip and saves it with
    // Return.
    void markAClip(const QString& flightId, const QString& name)
    {
        FlightPlayerView* view = player();
        ASSERT_TRUE(view);
        // The keys are the window's shortcuts: the pilot is in the main window.
        m_app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_app.window));
        // Keys go to the focused widget, falling back to the main window, so the window's
        // shortcuts receive them as they would from a real keyboard.
        auto focused = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : m_app.window; };
        // A playhead past 0.3 shows that playback has started before the in mark is set.
        ASSERT_TRUE(waitUntil([&] { return view->model().current() > 0.3; })) << "the video plays";
        QTest::keyClick(focused(), Qt::Key_I);
        ASSERT_TRUE(waitUntil([&] { return view->model().markIn().has_value(); })) << "marked in";
        const double in = *view->model().markIn();
        // The out mark is set only after the playhead has moved more than 1.0 past the in mark in
        // the model's time, so the clip has a length.
        ASSERT_TRUE(waitUntil([&] { return view->model().current() > in + 1.0; }, 20s));
        QTest::keyClick(focused(), Qt::Key_O);
        ASSERT_TRUE(waitUntil([&] { return view->model().markOut().has_value(); })) << "marked out";
        ClipNameField* field = view->nameCard()->field();
        ASSERT_TRUE(waitUntil([&] { return field->isVisible(); })) << "the name card";
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        // The clip must show up twice: first as a card in the strip, then as a label in the
        // flight's clips.json on the server.
        ASSERT_TRUE(waitUntil([&] {
            for (ClipCard* card : view->clipStrip()->cards()) {
                if (card->text() == name)
                    return true;
            }
            return false;
        })) << "the clip in the strip";
        ASSERT_TRUE(waitUntil([&] {
            const QJsonArray clips =
                serverFile(u"flights/"_s + flightId + u"/clips.json"_s).value(u"clips"_s).toArray();
            for (const QJsonValue& clip : clips) {
                if (clip.toObject().value(u"label"_s).toString() == name)
                    return true;
            }
            return false;
        })) << "the clip on the server";
    }

    // Back from the player to the gallery, then in Clips: "Select", the clip's card, "Make a story". Returns the
    // new story's identifier on the server.
    QString storyFromTheClipInClips(const QString& clipName)
    {
        // Snapshots the story ids first, so the story that "Make a story" creates can be found
        // afterwards.
        const QStringList before = serverStories();
        click(shown<QAbstractButton>(m_app.window, u"backButton"_s));
        EXPECT_TRUE(waitUntil([&] { return gallery() != nullptr; })) << "back in the gallery";
        click(shown<QWidget>(m_app.window, u"clipsTab"_s));
        auto* clips = waitShown<ClipsBrowserView>(m_app.window, u"ClipsBrowserView"_s);
        EXPECT_TRUE(clips) << "the Clips section";
        if (!clips)
            return {};
        click(waitShown<QWidget>(clips, u"select"_s));
        ClipsGrid* grid = clips->grid();
        std::optional<SectionedGrid::Index> tile;
        EXPECT_TRUE(waitUntil([&] {
            for (int section = 0; section < grid->sectionCount() && !tile; ++section) {
                for (int item = 0; item < grid->tileCount(section); ++item) {
                    // positionAt indexes shownPositions, which in turn indexes store().all().
                    // Positions outside shownPositions are skipped while the grid and the list
                    // catch up with each other.
                    const qsizetype shownAt = grid->positionAt({section, item});
                    if (shownAt < 0 || shownAt >= clips->shownPositions().size())
                        continue;
                    const PoolClip& clip = clips->store().all()[clips->shownPositions()[shownAt]];
                    if (clip.label == clipName)
                        tile = SectionedGrid::Index{section, item};
                }
            }
            return tile.has_value();
        })) << "the clip's card in Clips";
        if (!tile)
            return {};
        grid->ensureVisible(*tile);
        click(grid->viewport(), grid->tileRect(*tile).center().toPoint());
        auto* make = waitShown<QAbstractButton>(clips, u"makeStory"_s);
        // "Make a story" enables only once a clip is selected, so the step waits for it before
        // clicking.
        EXPECT_TRUE(make && waitUntil([&] { return make->isEnabled(); })) << "one clip picked";
        click(make);
        QString story;
        EXPECT_TRUE(waitUntil([&] {
            // The new story is any id that is not in the snapshot. If several appear, the last one
            // in the directory listing is taken.
            for (const QString& id : serverStories()) {
                if (!before.contains(id))
                    story = id;
            }
            return !story.isEmpty();
        })) << "the story on the server";
        if (story.isEmpty())
            return {};
        // A story made from one clip must hold exactly one item. On failure the whole project file
        // is printed.
        const QJsonArray items = serverFile(u"projects/"_s + story + u".json"_s).value(u"items"_s).toArray();
        EXPECT_EQ(items.size(), 1)
            << QJsonDocument(serverFile(u"projects/"_s + story + u".json"_s)).toJson().toStdString();
        EXPECT_TRUE(waitShown<ReelsListView>(m_app.window, u"ReelsListView"_s)) << "Stories, where the story is";
        return story;
    }

    // Returns the labels in the story's item order, and an empty list when the project file is
    // missing.
    QStringList serverStoryLabels(const QString& story) const
    {
        QStringList labels;
        for (const QJsonValue& item : serverFile(u"projects/"_s + story + u".json"_s).value(u"items"_s).toArray())
            labels << item.toObject().value(u"label"_s).toString();
        return labels;
    }

    // In Stories: the story's card opens the editor; "Add clips" adds another clip with its tile's button;
    // the new row is dragged by its handle above the first. Returns the editor.
    ReelDetailView* addAClipAndReorder(const QString& story)
    {
        auto* list = waitShown<ReelsListView>(m_app.window, u"ReelsListView"_s);
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        StoryCardsGrid* cards = list->cards();
        std::optional<SectionedGrid::Index> tile;
        EXPECT_TRUE(waitUntil([&] {
            // flat counts tiles across sections in order, so it can index cards->shown(). This
            // relies on the grid laying out the cards in that same order.
            int flat = 0;
            for (int section = 0; section < cards->grid()->sectionCount() && !tile; ++section) {
                for (int item = 0; item < cards->grid()->tileCount(section); ++item, ++flat) {
                    if (flat < cards->shown().size() && cards->shown()[flat].id == story)
                        tile = SectionedGrid::Index{section, item};
                }
            }
            return tile.has_value();
        })) << "the story's card";
        if (!tile)
            return nullptr;
        cards->grid()->ensureVisible(*tile);
        click(cards->grid()->viewport(), cards->grid()->tileRect(*tile).center().toPoint());
        auto* editor = waitShown<ReelDetailView>(m_app.window, u"ReelDetailView"_s);
        EXPECT_TRUE(editor) << "the story editor";
        if (!editor)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // A first row in the cut list shows that the editor's content has been built for this
            // story.
            return editor->content() && editor->content()->findChild<CutListView*>(u"cutList"_s)->row(0);
        })) << "the story's row";
        if (!editor->content())
            return nullptr;
        CutListView* rows = editor->content()->findChild<CutListView*>(u"cutList"_s);

        click(waitShown<QWidget>(editor, u"addClips"_s));
        AddClipsView* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = RealDialogs::current<AddClipsView>();
            // The sheet counts as ready once its first section holds more than one tile.
            return sheet && sheet->grid()->tileCount(0) > 1;
        })) << "the Add clips sheet with the pool";
        if (!sheet)
            return nullptr;
        const QStringList before = serverStoryLabels(story);
        // The first tile that is not the story's clip.
        SectionedGrid* pool = sheet->grid();
        click(pool->viewport(), AddClipsView::addButtonRect(pool->tileRect({0, 0})).center().toPoint());
        // The server's story must reach two labels before the sheet is closed with Done.
        EXPECT_TRUE(waitUntil([&] { return serverStoryLabels(story).size() == 2; }))
            << "two clips in the story on the server";
        click(waitShown<QWidget>(sheet, u"sheetDone"_s));
        EXPECT_TRUE(RealDialogs::waitUntilGone<AddClipsView>());

        EXPECT_TRUE(waitUntil([&] { return rows->row(1) != nullptr; }));
        CutRow* second = rows->row(1);
        if (!second)
            return editor;
        const QStringList added = serverStoryLabels(story);
        // The drag presses the handle, makes a short first move of 10 pixels upward, then jumps to
        // a point 4 pixels below the top of row 0, mapped into the second row's coordinates. The
        // release there drops the new row above the first.
        const QPoint grip = second->dragHandle()->geometry().center();
        const QPoint above =
            second->mapFrom(rows, QPoint(rows->width() / 2, rows->row(0)->mapTo(rows, QPoint(0, 4)).y()));
        QTest::mousePress(second, Qt::LeftButton, {}, grip);
        QTest::mouseMove(second, grip + QPoint(0, -10));
        QTest::mouseMove(second, above);
        QTest::mouseRelease(second, Qt::LeftButton, {}, above);
        // The expected order is the two labels swapped, so [A, B] becomes [B, A].
        const QStringList reordered{added.value(1), added.value(0)};
        EXPECT_TRUE(waitUntil([&] { return serverStoryLabels(story) == reordered; }))
            << "reordered on the server: " << serverStoryLabels(story).join(u", "_s).toStdString();
        return editor;
    }

    // "Create" in the editor opens the render sheet; its "Create" makes the video ("Created." when done); its
    // "Save" saves a copy through the save dialog. Returns the saved file.
    QString renderAndSaveACopy(ReelDetailView* editor, const QString& story)
    {
        click(waitShown<QWidget>(editor, u"create"_s));
        QWidget* sheet = nullptr;
        // The render sheet is whichever dialog RealDialogs reports as current after "Create".
        EXPECT_TRUE(waitUntil([&] { return (sheet = RealDialogs::current<QDialog>()) != nullptr; }))
            << "the render sheet";
        if (!sheet)
            return {};
        click(waitShown<QAbstractButton>(sheet, u"createButton"_s));
        auto* line = waitShown<QLabel>(sheet, u"progressLine"_s);
        // The step waits up to three minutes for the progress line to read "Created.", then
        // expects at least one mp4 under root/renders.
        EXPECT_TRUE(line && waitUntil([&] { return line->text() == u"Created."_s; }, 180s))
            << "the video made: " << (line ? line->text().toStdString() : std::string());
        EXPECT_FALSE(QDir(m_app.root() + u"/renders"_s).entryList({u"*.mp4"_s}).isEmpty()) << "on the server";
        (void)story;

        const QString copy = m_app.path(u"Saved/Story copy.mp4"_s);
        // Creates the "Saved" folder first, so the save dialog can accept a path inside it.
        QDir().mkpath(QFileInfo(copy).path());
        click(waitShown<QAbstractButton>(sheet, u"saveButton"_s));
        EXPECT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), copy)) << "the save dialog";
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(copy).size() > 0; }, 60s)) << "the copy saved";
        // The copy plays: ffprobe reads a video stream of some length from it.
        const QByteArray probe = TestSupport::runTool(TestSupport::ffprobePath(),
                                                      {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s,
                                                       u"-of"_s, u"default=noprint_wrappers=1:nokey=1"_s, copy});
        EXPECT_GT(probe.trimmed().toDouble(), 0.5) << probe.toStdString();
        // Escape closes the render sheet, leaving the editor ready for the share step.
        RealDialogs::pressEscape(static_cast<QDialog*>(sheet));
        return copy;
    }

    // The video's link button in the editor's Videos opens the share sheet, which makes a link; the public page
    // opens without credentials; "Revoke" (confirmed) takes it away.
    void shareAndRevoke(ReelDetailView* editor)
    {
        auto* link = waitShown<QAbstractButton>(editor, u"link"_s, 30s);
        ASSERT_TRUE(link) << "the video in Videos";
        click(link);
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The share sheet may be a top-level window of its own or a child of a visible one.
            // The step takes the first match it finds, and is satisfied once the sheet's link box
            // is visible.
            for (QWidget* each : QApplication::topLevelWidgets()) {
                if (each->isVisible() && each->objectName() == u"ShareReelSheet"_s)
                    sheet = each;
                if (each->isVisible() && !sheet)
                    sheet = each->findChild<QWidget*>(u"ShareReelSheet"_s);
            }
            return sheet && shown<QWidget>(sheet, u"linkBox"_s);
        })) << "the share sheet with its link";
        const QString url = shown<QPlainTextEdit>(sheet, u"linkBox"_s)->toPlainText().trimmed();
        // A share link must point at the app's own server base.
        ASSERT_TRUE(url.startsWith(m_app.base)) << url.toStdString();
        EXPECT_EQ(publicStatus(url), 200) << "the public page, without credentials";

        click(waitShown<QAbstractButton>(sheet, u"revoke"_s));
        QMessageBox* box = RealDialogs::waitForMessageBox();
        ASSERT_TRUE(box) << "Revoke this link?";
        EXPECT_TRUE(RealDialogs::click(box, u"Revoke"_s));
        // Either 404 or 410 counts as revoked. Each poll sends a fresh request.
        EXPECT_TRUE(waitUntil([&] { return publicStatus(url) == 404 || publicStatus(url) == 410; }))
            << "the page gone: " << publicStatus(url);
    }

    // A GET with no credentials, as a friend's browser sends it.
    int publicStatus(const QString& url)
    {
        // A fresh network manager carries no cookies and no authorization, so the request arrives
        // as an anonymous one. If no HTTP status came back, for example because the connection
        // failed, the converted attribute is 0.
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
        waitUntil([&] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The reply is deleted here before its manager goes out of scope.
        delete reply;
        return status;
    }

    // ffprobe prints only the duration, in seconds. Output that is not a number yields 0.0.
    double probedDuration(const QString& file) const
    {
        return TestSupport::runTool(TestSupport::ffprobePath(),
                                    {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                                     u"default=noprint_wrappers=1:nokey=1"_s, file})
            .trimmed()
            .toDouble();
    }

    // File ▸ "Cut Story Clips…", the story, frame-accurate, a save folder and the originals (the demo's, and the
    // card for the imported flight) chosen in the real folder dialogs, then the run: one file per clip, each as
    // long as its clip.
    void cutTheClips(const QString& story)
    {
        // Each clip's expected length is its out minus its in, so in 2.0 and out 5.5 give 3.5.
        const QString title = serverFile(u"projects/"_s + story + u".json"_s).value(u"title"_s).toString();
        QList<double> lengths;
        for (const QJsonValue& item : serverFile(u"projects/"_s + story + u".json"_s).value(u"items"_s).toArray())
            lengths << item.toObject().value(u"out"_s).toDouble() - item.toObject().value(u"in"_s).toDouble();
        m_app.window->activateWindow();
        ASSERT_NO_FATAL_FAILURE(menuBarItem(m_app.window, u"File"_s, u"Cut Story Clips…"_s));
        AuxiliaryWindow* window = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            window = m_app.app().window(WindowID::cut);
            return window && window->isVisible();
        }));
        auto* stories = waitShown<QListWidget>(window, u"storyList"_s);
        ASSERT_TRUE(stories);
        QListWidgetItem* ours = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (int i = 0; i < stories->count(); ++i) {
                QWidget* row = stories->itemWidget(stories->item(i));
                // A list row without an item widget is skipped through the empty label list.
                for (QLabel* label : row ? row->findChildren<QLabel*>() : QList<QLabel*>()) {
                    if (label->text() == title)
                        ours = stories->item(i);
                }
            }
            return ours != nullptr;
        })) << "the story in the list: "
            << title.toStdString();
        click(stories->viewport(), stories->visualItemRect(ours).center());

        auto* mode = waitShown<QWidget>(window, u"modePicker"_s);
        ASSERT_TRUE(mode);
        // The frame-accurate segment is clicked only when it is not already checked, so the click
        // never switches the mode away from it.
        for (QAbstractButton* segment : mode->findChildren<QAbstractButton*>()) {
            if (segment->text() == u"Frame-accurate"_s && !segment->isChecked())
                click(segment);
        }
        // Only the clips: no story video beside them.
        if (auto* alsoVideo = shown<QCheckBox>(window, u"makeStoryToggle"_s); alsoVideo && alsoVideo->isChecked())
            click(alsoVideo);
        const QString out = m_app.path(u"Cut clips"_s);
        QDir().mkpath(out);
        click(waitShown<QPushButton>(window, u"savePromptButton"_s));
        ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), out)) << "the save folder";
        ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
        // The imported flight's original is still on the card.
        if (auto* search = waitShown<QPushButton>(window, u"missingPromptButton"_s, 5s)) {
            click(search);
            ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), m_app.card() + u"/DCIM/100MEDIA"_s));
            ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
        }
        auto* run = window->findChild<QAction*>(u"runAction"_s);
        ASSERT_TRUE(run);
        // The pilot waits until every row has found its original.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Counts occurrences of "Ready" in the joined status text, and that count must
                // equal the number of clips. The run action must also be enabled and visible.
                const QString now = statuses(window);
                return run->isEnabled() && run->isVisible() && now.count(u"Ready"_s) == lengths.size();
            },
            60s))
            << "ready to cut: " << statuses(window).toStdString();
        QWidget* runButton = nullptr;
        // Finds the toolbar button that stands for the run action, so the run is started with a
        // real mouse click rather than by triggering the action.
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            if (QWidget* button = bar->widgetForAction(run))
                runButton = button;
        }
        click(runButton);
        QStringList files;
        auto cutFiles = [&] {
            // Searches the output folder and its subfolders for mp4, MP4 and mov files, and
            // rebuilds the list on each poll.
            QDirIterator it(out, {u"*.mp4"_s, u"*.MP4"_s, u"*.mov"_s}, QDir::Files, QDirIterator::Subdirectories);
            files.clear();
            while (it.hasNext())
                files << it.next();
            return files.size();
        };

        // The cut is done when there is one file per clip and the stop action has gone.
        ASSERT_TRUE(waitUntil([&] { return cutFiles() == lengths.size() && !runningIn(window); }, 120s))
            << "one file per clip: " << files.join(u", "_s).toStdString() << "; " << statuses(window).toStdString();
        files.sort();
        QList<double> cut;
        for (const QString& file : files)
            cut << probedDuration(file);
        // Both lists are sorted, so each file is matched by length rather than by name. For
        // example, clips [3.5, 2.0] become [2.0, 3.5]; files of 2.03 and 3.48 seconds then pass
        // within 0.07.
        std::sort(cut.begin(), cut.end());
        std::sort(lengths.begin(), lengths.end());
        for (int i = 0; i < lengths.size() && i < cut.size(); ++i)
            EXPECT_NEAR(cut[i], lengths[i], 0.07) << "frame-accurate: " << files.join(u", "_s).toStdString();
        window->close();
    }

    // Collects every row's status text, plus whichever prompt texts are visible, joined with " | "
    // for failure messages and for the ready count.
    static QString statuses(QWidget* window)
    {
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>(u"statusText"_s))
            texts << label->text();
        for (const QString& name : {u"missingPromptText"_s, u"savePromptText"_s}) {
            if (auto* label = window->findChild<QLabel*>(name); label && label->isVisible())
                texts << label->text();
        }
        return texts.join(u" | "_s);
    }

    // A visible stop action means a cut is still running.
    static bool runningIn(QWidget* window)
    {
        auto* stop = window->findChild<QAction*>(u"stopAction"_s);
        return stop && stop->isVisible();
    }

    // The account menu's "Sign Out": the sign-in screen again, and the token gone from the keyring.
    void signOut()
    {
        m_app.window->activateWindow();
        auto* account = waitShown<QToolButton>(m_app.window, u"accountMenu"_s);
        ASSERT_TRUE(account);
        QMenu* menu = account->menu();
        ASSERT_TRUE(menu);
        // The button's menu opens in a loop of its own: its item is chosen from there.
        ASSERT_TRUE(TestSupport::chooseFromButtonMenu(account, menu, u"Sign Out"_s)) << "Sign Out in the account menu";
        // The confirmation box is optional. If it does not appear within two seconds, the sign-out
        // is taken as already under way.
        if (QMessageBox* box = RealDialogs::waitForMessageBox(2s)) {
            EXPECT_TRUE(RealDialogs::click(box, u"Sign Out"_s));
        }
        EXPECT_TRUE(waitShown<QWidget>(m_app.window, u"loginWelcome"_s)) << "the sign-in screen";
        // The token must disappear from the keyring, not just the screen change, so a later
        // sign-in starts without it.
        EXPECT_TRUE(waitUntil([&] { return !m_app.secrets.item(u"token"_s).has_value(); })) << "the token forgotten";
    }

    QStringList serverStories() const
    {
        QStringList ids;
        // completeBaseName drops only the final ".json", so "abc.json" gives the story id "abc".
        for (const QString& file : QDir(m_app.root() + u"/projects"_s).entryList({u"*.json"_s}, QDir::Files))
            ids << QFileInfo(file).completeBaseName();
        return ids;
    }

private:
    // Shared by every step: the window, the server, the keyring, the root directory and the
    // current base and token.
    TestSupport::AppUnderTest& m_app;
};

} // namespace RoadSteps
