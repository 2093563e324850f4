/*
 * Drives ClipsBrowserView, the clips screen, against a ScriptedServer that serves a five-clip pool
 * and generates a JPEG for any .jpg path. The tests check which content state shows (loading,
 * grid, error, empty) and the error reasons. They cover grouping and filter choices persisted in
 * Defaults, accessible names and tab stops, and how a tile tap opens the lightbox or toggles a
 * pick. They also cover story creation from the shown picks, where focus lands when the selection
 * bar goes, screenshots, and thumbnails that fail. The fixture builds each view offscreen at
 * 1100×760 with a story callback that counts calls. Its helpers read labels by object name and tap
 * grid tiles by pool position.
 */
#include "clips/ClipsBrowserView.h"
#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedServer.h"
#include "TabWalk.h"
#include "ToolTips.h"
#include "clips/CapsuleButton.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsGrid.h"
#include "core/Defaults.h"
#include "core/Messages.h"
#include "kit/SegmentRow.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/APIClient.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;
using Answer = ScriptedServer::Answer;

// Lets googletest print QString values in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Pool order: newest date first. Two wide clips at Bled, a tall one at Zadar, a clip without identifier,
// place or date, and a suggestion without orientation.
const QByteArray pool = R"({"clips":[
    {"flightId":"F1","clipId":"a","in":1,"out":13,"label":"Lake orbit","place":"Bled","date":"2024-05-02T10:00:00","vertical":false,"thumb":"flights/F1/clips/a.jpg"},
    {"flightId":"F1","clipId":"b","in":20,"out":50.5,"label":"","place":"Bled","date":"2024-05-02T10:00:00","vertical":false,"auto":true},
    {"flightId":"F2","clipId":"c","in":3,"out":9,"label":"Harbour","place":"Zadar","date":"2023-12-24T08:00:00","vertical":true},
    {"flightId":"F3","clipId":"d","in":0,"out":4,"label":"Ridge","place":"Zadar","date":"2023-12-20T08:00:00","auto":true,"why":"climb"},
    {"flightId":"F4","in":2,"out":7.4,"label":"Loose end"}]})";

// Each path hashes to its own hue mod 360, so neighbouring tiles get visibly different pictures.
// The image is encoded into memory, not written to disk.
QByteArray jpeg(const QString& seed)
{
    QImage image(320, 180, QImage::Format_RGB32);
    const auto hue = int(qHash(seed) % 360);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, 180);
    ground.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    ground.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 90));
    p.fillRect(image.rect(), ground);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class ClipsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.on(u"GET"_s, u"/api/clips"_s, Answer::json(pool));
        // Any .jpg request gets a generated picture with its content type set to image/jpeg, and
        // every other unrouted path gets 404.
        server.setFallback([](const ScriptedServer::Request& r) {
            if (!r.path.endsWith(u".jpg"_s))
                return Answer::withStatus(404);
            Answer picture = Answer::json(jpeg(r.path));
            picture.contentType = u"image/jpeg"_s;
            return picture;
        });
        // Settings live in a file in a fresh temporary folder, so stored grouping and filter
        // choices never leak between tests.
        defaults = std::make_unique<Defaults>(dir.filePath(u"a.conf"_s));
    }

    // The view is shown offscreen, so it lays out and loads without a window appearing. The story
    // callback only counts calls.
    std::unique_ptr<ClipsBrowserView> makeView(const Theme& theme = Theme::dark())
    {
        auto view = std::make_unique<ClipsBrowserView>(
            APIClient::make(server.baseUrl(), std::nullopt), [this] { ++storiesShown; }, *defaults);
        ThemedRoot::apply(view.get(), theme);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(1100, 760);
        return view;
    }

    // Shown and loaded.
    std::unique_ptr<ClipsBrowserView> shownView(const Theme& theme = Theme::dark())
    {
        auto view = makeView(theme);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return !view->store().loading(); }));
        return view;
    }

    // Returns "(hidden)" when the label is missing or not visible, so a hidden state can be
    // asserted with a plain equality.
    static QString text(const QWidget& view, const char* name)
    {
        const auto* label = view.findChild<QLabel*>(QLatin1StringView(name));
        return label && label->isVisibleTo(&view) ? label->text() : u"(hidden)"_s;
    }

    static QStringList headers(const ClipsBrowserView& view)
    {
        QStringList out;
        for (const ClipGroup& g : view.groups())
            out.append(g.label + u" | "_s + g.summary);
        return out;
    }

    // Maps a position in the shown clips to a grid index and scrolls it into view before clicking
    // the tile's centre. The test fails if that position is not shown.
    static void tap(ClipsBrowserView& view, qsizetype position)
    {
        ClipsGrid* grid = view.grid();
        const std::optional<SectionedGrid::Index> index = grid->indexOf(position);
        ASSERT_TRUE(index);
        grid->ensureVisible(*index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(*index).center().toPoint());
    }

    static void click(ClipsBrowserView& view, const char* name)
    {
        auto* button = view.findChild<QAbstractButton*>(QLatin1StringView(name));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    ScriptedServer server;
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    int storiesShown = 0;
};

TEST_F(ClipsViewTest, ShowsLoadingThenTheGridOrTheErrorOrTheEmptyState)
{
    // A held answer keeps the load pending until releaseAll, so the loading state can be observed.
    Answer held = Answer::json(pool);
    held.hold = true;
    server.on(u"GET"_s, u"/api/clips"_s, held);
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->contentState(), u"loading"_s);
    EXPECT_EQ(text(*view, "summary"), u"(hidden)"_s);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == u"grid"_s; }));
    EXPECT_EQ(text(*view, "summary"), u"5 clips · 2 suggested · 2 places"_s);

    // A failed reload keeps the pool on screen.
    server.on(u"GET"_s, u"/api/clips"_s, Answer::withStatus(500));
    runTask(view->store().load());
    EXPECT_EQ(view->contentState(), u"grid"_s);

    // The route still answers 500, so this second view starts in the error state. Retry with a
    // held answer switches it back to loading at once.
    auto failing = makeView();
    failing->show();
    ASSERT_TRUE(waitUntil([&] { return failing->contentState() == u"error"_s; }));
    EXPECT_EQ(text(*failing, "errorText"), u"Couldn't load your clips."_s);
    server.on(u"GET"_s, u"/api/clips"_s, held);
    click(*failing, "retry");
    EXPECT_EQ(failing->contentState(), u"loading"_s);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return failing->contentState() == u"grid"_s; }));

    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[]})"));
    auto empty = shownView();
    EXPECT_EQ(empty->contentState(), u"empty"_s);
    EXPECT_EQ(text(*empty, "emptyTitle"), u"No clips yet."_s);
    EXPECT_EQ(text(*empty, "emptyHint"),
              u"Mark some in a flight, or let Vistrane suggest them —\nnew flights get suggestions automatically."_s);
    EXPECT_EQ(text(*empty, "summary"), u"(hidden)"_s);
}

// A clip list the library refuses or never sends says why under "Couldn't load your clips.".
TEST_F(ClipsViewTest, AFailedClipListSaysWhy)
{
    Answer dropped = Answer::json(pool);
    dropped.dropMidBody = true;
    const struct {
        const char* name;
        Answer answer;
        QString reason;
    } cases[] = {
        {"refused", Answer::withStatus(403), u"Server returned 403."_s},
        {"signed out", Answer::withStatus(401), Messages::notSignedIn()},
        {"cut off", dropped, u"The library could not be reached."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on(u"GET"_s, u"/api/clips"_s, c.answer);
        auto view = shownView();
        ASSERT_EQ(view->contentState(), u"error"_s);
        EXPECT_EQ(text(*view, "errorText"), u"Couldn't load your clips."_s);
        EXPECT_EQ(text(*view, "errorReason"), c.reason);
    }
}

TEST_F(ClipsViewTest, ChipsAndGroupingAreStoredAndAFilterThatHidesAllStillShowsTheGrid)
{
    defaults->set(ClipsBrowserView::groupKey, u"month"_s);
    // An unknown stored filter falls back to All, while the stored month grouping is honoured.
    defaults->set(ClipsBrowserView::filterKey, u"nonsense"_s);
    auto view = shownView();
    EXPECT_EQ(view->groupMode(), ClipsGroupMode::month);
    EXPECT_EQ(view->filter(), ClipsFilter::all);
    // May holds a (12 s) and b (30.5 s), 42.5 s shown as 0:42. December holds c (6 s) and d (4 s).
    // F4 has no date and lasts 5.4 s, shown as 0:05.
    EXPECT_EQ(headers(*view),
              (QStringList{u"May 2024 | 2 clips · 0:42 of footage"_s, u"December 2023 | 2 clips · 0:10 of footage"_s,
                           u"Unknown date | 1 clip · 0:05 of footage"_s}));
    EXPECT_TRUE(view->grid()->pinnedHeaders());

    auto* picker = view->findChild<SegmentRow*>(u"groupPicker"_s);
    // Segment 0 of the group picker is place, and choosing it is written back to settings at once.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center());
    EXPECT_EQ(defaults->string(ClipsBrowserView::groupKey), u"place"_s);
    EXPECT_EQ(headers(*view),
              (QStringList{u"Bled | 2 clips · 0:42 of footage"_s, u"Zadar | 2 clips · 0:10 of footage"_s,
                           u"Unknown place | 1 clip · 0:05 of footage"_s}));

    // Clicking the active chip goes back to All; clicking All while All is active keeps it.
    click(*view, "chip-mine");
    EXPECT_EQ(view->filter(), ClipsFilter::mine);
    EXPECT_EQ(defaults->string(ClipsBrowserView::filterKey), u"mine"_s);
    // Mine keeps the three clips without "auto": a, c and the clip from F4.
    EXPECT_EQ(view->filteredClips().size(), 3);
    click(*view, "chip-mine");
    EXPECT_EQ(view->filter(), ClipsFilter::all);
    click(*view, "chip-all");
    EXPECT_EQ(view->filter(), ClipsFilter::all);

    // Only suggestions, and then none of them: still the grid, with no sections, or one empty flat section.
    click(*view, "chip-suggested");
    EXPECT_EQ(view->filteredClips().size(), 2);
    // After this reload the only clip is not a suggestion, so the Suggested filter shows nothing
    // while the summary still counts the pool.
    server.on(u"GET"_s, u"/api/clips"_s,
              Answer::json(R"({"clips":[{"flightId":"F1","clipId":"a","in":1,"out":2,"label":"x"}]})"));
    runTask(view->store().load());
    EXPECT_EQ(view->contentState(), u"grid"_s);
    EXPECT_TRUE(view->groups().isEmpty());
    EXPECT_EQ(text(*view, "summary"), u"1 clips · 0 suggested · 0 places"_s);
    auto* playAll = view->findChild<CapsuleButton*>(u"playAll"_s);
    EXPECT_FALSE(playAll->isEnabled());
    EXPECT_EQ(playAll->look().ink, Theme::dark().faint);
    view->setGroupMode(ClipsGroupMode::flat);
    EXPECT_EQ(headers(*view), QStringList{u"All clips | 0 clips · 0:00 of footage"_s});
    EXPECT_FALSE(view->grid()->pinnedHeaders());
}

// A reader hears a tile's date and length in words, not "2024-05-03" and "8s", and tells the header's controls
// apart: the filter's "All" is not the grouping's.
TEST_F(ClipsViewTest, TilesReadInWordsAndNoTwoControlsShareAName)
{
    auto view = shownView();
    EXPECT_EQ(TestSupport::repeatedNames(view->findChild<QWidget*>(u"header"_s)), QStringList());
    const QList<QAccessibleInterface*> tiles = TestSupport::findAccessibles(view->grid(), QAccessible::ListItem);
    ASSERT_FALSE(tiles.isEmpty());
    // The first pattern rejects ISO dates and second counts such as "8s". The second requires the
    // name to end in a spelled-out length.
    static const QRegularExpression figures(u"\\d{4}-\\d{2}-\\d{2}|\\d+s\\b"_s);
    static const QRegularExpression length(u", \\d+ seconds?$"_s);
    for (QAccessibleInterface* tile : tiles) {
        const QString name = tile->text(QAccessible::Name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(figures.match(name).hasMatch());
        EXPECT_TRUE(length.match(name).hasMatch());
    }
}

// Tab goes through the header's controls and the grid, each of which a reader names; the scroll area that holds the
// header is no stop of its own.
TEST_F(ClipsViewTest, EveryTabStopIsNamed)
{
    auto view = shownView();
    QApplication::setActiveWindow(view.get());
    const TestSupport::TabWalk walk = TestSupport::walkWithTab(view.get());
    EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
    EXPECT_FALSE(walk.names().contains(u"header"_s)) << walk.names().join(u", "_s).toStdString();
    // Each tab stop must carry a non-empty accessible name.
    for (const TestSupport::TabStop& stop : walk.stops) {
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(stop.widget)->text(QAccessible::Name).isEmpty())
            << stop.name.toStdString() << " is a silent stop";
    }
}

TEST_F(ClipsViewTest, TilesOpenTheLightboxOutsideSelectionAndPickInsideIt)
{
    auto view = shownView();
    QSignalSpy opened(view.get(), &ClipsBrowserView::lightboxRequested);
    // Outside selection a tap opens the lightbox at that position, and Play all opens it at 0 with
    // the play-all flag set.
    tap(*view, 2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().at(0).toInt(), 2);
    EXPECT_TRUE(view->lightboxOpen());
    EXPECT_FALSE(view->playAll());
    EXPECT_TRUE(view->picked().isEmpty());
    click(*view, "playAll");
    EXPECT_EQ(opened.last().at(0).toInt(), 0);
    EXPECT_TRUE(view->playAll());
    view->lightboxClosed();
    EXPECT_FALSE(view->lightboxOpen());
    EXPECT_FALSE(view->playAll());

    click(*view, "select");
    EXPECT_TRUE(view->selecting());
    auto* make = view->findChild<CapsuleButton*>(u"makeStory"_s);
    EXPECT_EQ(text(*view, "pickCount"), u"0 selected"_s);
    EXPECT_FALSE(make->isEnabled());
    // Positions 0 and 1 are the wide Bled clips and 2 is the tall Zadar one. The mix disables Make
    // story and gives it the surface2 fill and faint ink.
    tap(*view, 0); // wide
    tap(*view, 1); // wide
    tap(*view, 2); // tall
    // Taps in selection mode pick tiles and open no lightbox, so the count stays at two.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(text(*view, "pickCount"), u"3 selected"_s);
    EXPECT_EQ(text(*view, "mixWarning"), u"can't mix wide + tall in one story"_s);
    EXPECT_FALSE(make->isEnabled());
    EXPECT_EQ(make->look().fill, Theme::dark().surface2);
    EXPECT_EQ(make->look().ink, Theme::dark().faint);
    tap(*view, 2);
    EXPECT_EQ(text(*view, "mixWarning"), u"(hidden)"_s);
    EXPECT_TRUE(make->isEnabled());
    EXPECT_EQ(make->look().fill, Theme::dark().accent);
    // A tall clip beside one without orientation is no mix.
    view->endSelection();
    click(*view, "select");
    // Position 3 is d, which has no "vertical" field, so it mixes with the tall clip without a
    // warning.
    tap(*view, 2);
    tap(*view, 3);
    EXPECT_EQ(text(*view, "mixWarning"), u"(hidden)"_s);

    // A pick hidden by the filter still counts, and shows picked again when it comes back.
    click(*view, "chip-mine");
    EXPECT_EQ(text(*view, "pickCount"), u"2 selected"_s);
    EXPECT_EQ(view->pickedClips().size(), 1);
    click(*view, "chip-mine");
    EXPECT_EQ(view->pickedClips().size(), 2);

    // "Done" leaves selection mode with nothing picked.
    EXPECT_EQ(view->findChild<CapsuleButton*>(u"select"_s)->text(), u"Done"_s);
    click(*view, "select");
    EXPECT_FALSE(view->selecting());
    EXPECT_TRUE(view->picked().isEmpty());
    EXPECT_FALSE(view->findChild<QWidget*>(u"selectionBar"_s)->isVisible());
}

// A reader hears each pick and how many are selected, which shows only in the bar under the grid; outside selection
// a tile opens the lightbox and says nothing of the kind.
TEST_F(ClipsViewTest, EachPickIsSaidWithHowManyAreSelected)
{
    auto view = shownView();
    // Collects the accessibility announcements made from here on. The first tap, outside
    // selection, must add none.
    TestSupport::AccessibleEvents heard;
    tap(*view, 0);
    view->lightboxClosed();
    click(*view, "select");
    tap(*view, 0);
    tap(*view, 1);
    tap(*view, 0);
    EXPECT_EQ(heard.announced,
              (QStringList{u"Selected, 1 selected"_s, u"Selected, 2 selected"_s, u"Deselected, 1 selected"_s}));
}

TEST_F(ClipsViewTest, TheDeveloperSwitchOpensTheFirstShownClipOnceLoaded)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        auto view = makeView();
        // With the switch on, the view opens position 0 once loading ends, never before the clips
        // arrive.
        view->setOpensFirstClip(on);
        QSignalSpy opened(view.get(), &ClipsBrowserView::lightboxRequested);
        view->show();
        EXPECT_FALSE(view->lightboxOpen()) << "not before the clips are in";
        ASSERT_TRUE(waitUntil([&] { return !view->store().loading() && view->lightboxOpen() == on; }));
        ASSERT_EQ(opened.size(), on ? 1 : 0);
        if (on) {
            EXPECT_EQ(opened.first().at(0).toInt(), 0);
        }
    }
}

TEST_F(ClipsViewTest, MakeAStorySendsTheShownPicksInPoolOrder)
{
    server.on(u"POST"_s, u"/api/projects"_s, Answer::json(R"({"id":"p1","title":"Zadar story","items":[]})"));
    auto view = shownView();
    click(*view, "select");
    // Picked in the order C, A, B of a pool that lists them A, B, C: the items follow the pool.
    tap(*view, 4);
    tap(*view, 2);
    tap(*view, 3);
    click(*view, "chip-mine"); // hides the suggestion at 3, which stays picked but is not sent
    Answer slow = Answer::json(R"({"id":"p1","title":"x","items":[]})");
    slow.hold = true;
    // Holding the post keeps the story in progress, so the busy and disabled button can be
    // checked.
    server.on(u"POST"_s, u"/api/projects"_s, slow);
    click(*view, "makeStory");
    auto* make = view->findChild<CapsuleButton*>(u"makeStory"_s);
    EXPECT_TRUE(view->makingStory());
    EXPECT_TRUE(make->busy());
    EXPECT_FALSE(make->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !view->makingStory(); }));

    const auto posts = server.requests(u"POST"_s, u"/api/projects"_s);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(posts.first().body).object(),
              QJsonDocument::fromJson(R"({"title":"Zadar story","items":[
                  {"flightId":"F2","clipId":"c","in":3,"out":9,"label":"Harbour"},
                  {"flightId":"F4","in":2,"out":7.4,"label":"Loose end"}]})")
                  .object());
    // Success shows a toast, calls the story callback once, and ends selection.
    EXPECT_EQ(view->store().toastText(), u"Story created"_s);
    EXPECT_EQ(storiesShown, 1);
    EXPECT_FALSE(view->selecting());
    EXPECT_TRUE(view->picked().isEmpty());

    // A failure keeps the picks and says so.
    server.on(u"POST"_s, u"/api/projects"_s, Answer::withStatus(500));
    view->setFilter(ClipsFilter::all);
    click(*view, "select");
    tap(*view, 0);
    tap(*view, 1);
    view->makeStory();
    ASSERT_TRUE(waitUntil([&] { return !view->makingStory(); }));
    // Picking a and b gives "Bled story", as c and F4 gave "Zadar story".
    EXPECT_EQ(QJsonDocument::fromJson(server.requests(u"POST"_s, u"/api/projects"_s).last().body)["title"_L1],
              u"Bled story"_s);
    EXPECT_EQ(view->store().toastText(), u"Couldn't create the story"_s);
    EXPECT_TRUE(view->selecting());
    EXPECT_EQ(view->picked().size(), 2);
    EXPECT_EQ(storiesShown, 1);

    // With every pick hidden, the button does nothing.
    view->endSelection();
    click(*view, "select");
    tap(*view, 0);
    // The only pick, a, is hidden by Suggested, so makeStory sends nothing and keeps the pick.
    view->setFilter(ClipsFilter::suggested);
    const qsizetype sent = server.requests(u"POST"_s, u"/api/projects"_s).size();
    view->makeStory();
    EXPECT_EQ(server.requests(u"POST"_s, u"/api/projects"_s).size(), sent);
    EXPECT_FALSE(view->makingStory());
    EXPECT_EQ(text(*view, "pickCount"), u"1 selected"_s);
}

// The selection bar goes with the button the keyboard was on: Cancel leaves the keyboard on the clips; a story made
// leaves it on the bar until the main view, told of the story, has handed it to the Stories tab.
TEST_F(ClipsViewTest, TheKeyboardStaysOnTheScreenWhenTheSelectionBarGoes)
{
    server.on(u"POST"_s, u"/api/projects"_s, Answer::json(R"({"id":"p1","title":"Bled story","items":[]})"));
    QWidget* focusAtStory = nullptr;
    ClipsBrowserView view(
        APIClient::make(server.baseUrl(), std::nullopt),
        [&focusAtStory] { focusAtStory = QApplication::focusWidget(); }, *defaults);
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.store().loading(); }));
    ASSERT_TRUE(TestSupport::activate(&view));
    auto* bar = view.findChild<QWidget*>(u"selectionBar"_s);

    click(view, "select");
    auto* cancel = view.findChild<QAbstractButton*>(u"cancel"_s);
    cancel->setFocus(Qt::TabFocusReason);
    // Cancelling from the keyboard hides the bar and moves focus to the grid rather than letting
    // it drop.
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_FALSE(view.selecting());
    EXPECT_EQ(QApplication::focusWidget(), view.grid());

    click(view, "select");
    tap(view, 0);
    auto* make = view.findChild<QAbstractButton*>(u"makeStory"_s);
    make->setFocus(Qt::TabFocusReason);
    QTest::keyClick(make, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !view.makingStory(); }));
    // When the callback runs, focus is still inside the bar, so the main view can move it
    // elsewhere.
    EXPECT_TRUE(bar->isAncestorOf(focusAtStory)) << "the main view is told while the keyboard is on the bar";
    EXPECT_FALSE(view.selecting());
}

TEST_F(ClipsViewTest, Screenshots)
{
    struct Shot {
        const char* name;
        ClipsGroupMode mode;
        bool selecting;
    };
    for (const Shot& shot :
         {Shot{"place", ClipsGroupMode::place, false}, Shot{"month", ClipsGroupMode::month, false},
          Shot{"flat", ClipsGroupMode::flat, false}, Shot{"selecting", ClipsGroupMode::place, true}}) {
        // saveScreenshots calls the lambda once per theme it renders, and each call builds a fresh
        // view for that theme.
        TestSupport::saveScreenshots(u"clips"_s, QString::fromUtf8(shot.name), QSize(1100, 760), [&](const Theme& t) {
            auto view = shownView(t);
            view->setGroupMode(shot.mode);
            if (shot.selecting) {
                // Picks positions 0 and 2 directly, without mouse events, so the shot shows
                // selection with a wide and a tall pick.
                view->toggleSelecting();
                view->tileTapped(0);
                view->tileTapped(2);
            }
            // Waits for thumbnails to settle, so no spinners appear in the images.
            EXPECT_TRUE(waitUntil([&] { return !view->grid()->thumbnailsPending(); }));
            return view;
        });
    }
    server.on(u"GET"_s, u"/api/clips"_s, Answer::json(R"({"clips":[]})"));
    TestSupport::saveScreenshots(u"clips"_s, u"empty"_s, QSize(1100, 760), [&](const Theme& t) {
        auto view = shownView(t);
        EXPECT_EQ(view->contentState(), u"empty"_s);
        return view;
    });
    server.on(u"GET"_s, u"/api/clips"_s, Answer::withStatus(500));
    TestSupport::saveScreenshots(u"clips"_s, u"error"_s, QSize(1100, 760), [&](const Theme& t) {
        auto view = shownView(t);
        EXPECT_EQ(view->contentState(), u"error"_s);
        return view;
    });
}

// Thumbnails the library will not give (missing, or sent on to another server) stop waiting: their tiles show the
// warning mark instead of a spinner that turns for ever, and say why in their tooltip and to screen readers.
TEST_F(ClipsViewTest, ThumbnailsThatCannotBeLoadedStopWaitingAndSayWhy)
{
    ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    const QString other = elsewhere.baseUrl();
    // F1 thumbnails are redirected to a second server, and every other .jpg gets 404.
    server.setFallback([other](const ScriptedServer::Request& r) {
        if (!r.path.startsWith(u"/flights/F1/"_s))
            return Answer::withStatus(404);
        Answer moved = Answer::withStatus(302);
        moved.headers.insert(u"Location"_s, other + r.path);
        return moved;
    });
    auto view = shownView();
    ASSERT_FALSE(view->grid()->wantedThumbnails().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !view->grid()->thumbnailsPending(); }));
    // The second server never sees a request, so the redirect is reported rather than followed.
    EXPECT_EQ(elsewhere.requestCount(), 0);

    const QString missing = u"This picture could not be loaded. The library does not have this picture."_s;
    const QString redirected = u"This picture could not be loaded. The library sent it on to another server, which "
                               u"is not trusted with your sign-in."_s;
    QSet<QString> said;
    ClipsGrid* grid = view->grid();
    for (const SectionedGrid::Index& index : grid->visibleTiles()) {
        const QString tip = TestSupport::toolTipAt(grid->viewport(), grid->tileRect(index).center().toPoint());
        EXPECT_TRUE(tip == missing || tip == redirected) << tip.toStdString();
        // A screen reader hears the same reason as the tooltip, at the end of the tile's
        // description.
        EXPECT_TRUE(grid->describeTile(index).description.endsWith(tip))
            << grid->describeTile(index).description.toStdString();
        said.insert(tip);
    }
    // Both reasons must appear among the visible tiles: F1's tiles give the redirect, the others
    // give the missing picture.
    EXPECT_EQ(said, (QSet<QString>{missing, redirected}));
    TestSupport::saveScreenshot(u"clips"_s, u"thumbnails-failed"_s, *view, Theme::dark(), view->size());
}

} // namespace
