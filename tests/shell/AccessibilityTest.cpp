// What a screen reader finds on each screen of the whole application, on the demo library: every control has a
// name, the painted grids' cards are there as items named by what they show, and what the screens keep from
// screen readers stays away.
#include "AccessibleTree.h"
#include "AppUnderTest.h"
#include "QuickClicks.h"
#include "RealDialogs.h"
#include "RunTask.h"
#include "app/AuxiliaryWindow.h"
#include "app/ClockFormat.h"
#include "clips/ClipLightboxView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/ClipsBrowserView.h"
#include "clips/ClipsGrid.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "library/FlightFacts.h"
#include "output/RenderPreviewView.h"
#include "player/FlightPlayerView.h"
#include "player/NavHeader.h"
#include "signin/MacLoginView.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/StoryCardsGrid.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::AppUnderTest;
using TestSupport::findAccessible;
using TestSupport::namelessControls;
using TestSupport::waitUntil;

namespace {

// The first visible T among all descendants of in, or nullptr when none is visible.
template <typename T> T* shown(QWidget* in)
{
    for (T* each : in->findChildren<T*>()) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

// Every control named, and nothing read raw: dates and lengths in words, settings by their options' labels.
void expectAllNamedInWords(QWidget* root, const char* screen)
{
    // Two separate checks, both EXPECT, so one run can report nameless controls and raw readings
    // of the same screen, each with its own list.
    const QStringList nameless = namelessControls(root);
    EXPECT_TRUE(nameless.isEmpty()) << screen << ": nameless controls:\n" << nameless.join(u"\n"_s).toStdString();
    const QStringList raw = TestSupport::rawReadings(root);
    EXPECT_TRUE(raw.isEmpty()) << screen << ": read raw:\n" << raw.join(u"\n"_s).toStdString();
}

// The children of a grid's accessible list with this role, by name.
QStringList childNames(QWidget* grid, QAccessible::Role role)
{
    QStringList names;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    // Only children with this role are kept, which lets one grid's cards and section headings be
    // read apart; with no accessible interface the list stays empty.
    for (int i = 0; list && i < list->childCount(); ++i) {
        if (list->child(i)->role() == role)
            names << list->child(i)->text(QAccessible::Name);
    }
    return names;
}

// Returns the first child whose name matches, or nullptr; a null result then fails inside press.
QAccessibleInterface* childNamed(QWidget* grid, const std::function<bool(const QString&)>& matches)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    for (int i = 0; list && i < list->childCount(); ++i) {
        if (matches(list->child(i)->text(QAccessible::Name)))
            return list->child(i);
    }
    return nullptr;
}

// The text of what labels a widget for a screen reader (a label whose buddy it is).
QString labelOf(QWidget* widget)
{
    // Reads the Label relation, which a label sets for its buddy; each relation's first member is
    // the labelling interface, and with none the result is an empty string.
    const auto labels = QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

void press(QAccessibleInterface* item)
{
    // The item's default action has to be press, so that a screen reader's activate does what a
    // click does.
    ASSERT_TRUE(item && item->actionInterface());
    ASSERT_EQ(item->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction())
        << "pressing is the default action";
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
        // A fixed size keeps the number of cards on screen the same from run to run.
        app.window->resize(1280, 860);
        app.window->show();
        // The gallery counts as ready once its grid is visible with at least one tile.
        ASSERT_TRUE(waitUntil(
            [&] {
                return gallery() && gallery()->grid() && gallery()->grid()->isVisible() &&
                       !gallery()->grid()->visibleTiles().isEmpty();
            },
            30s))
            << "the demo's gallery";
    }

    // Looked up anew on each call, since the visible view changes as screens are opened.
    MacGalleryView* gallery() const { return shown<MacGalleryView>(app.window); }

    void openSection(const QString& tab)
    {
        // A section is found by its tab's object name and opened with a real mouse click; an
        // ASSERT here ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        auto* button = app.window->findChild<QWidget*>(tab);
        ASSERT_TRUE(button) << tab.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    AppUnderTest app;
};

TEST_F(AccessibilityTest, TheGallerysCardsAreItemsNamedByWhatTheyShow)
{
    MacGalleryView* view = gallery();
    GalleryCardGrid* grid = view->grid();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(list);
    // Read as a list, the grid's cards become its items.
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"Flights"_s);
    // Its items are the cards on screen only; its description counts the whole library.
    EXPECT_EQ(list->text(QAccessible::Description), QString::number(view->model().flights().size()) + u" flights"_s);

    // Each card on screen: its date, its drone and its duration, as the card shows them.
    const QStringList cards = childNames(grid, QAccessible::ListItem);
    // One list item per tile on screen, matching visibleTiles in count.
    ASSERT_EQ(cards.size(), grid->visibleTiles().size());
    for (const SectionedGrid::Index& tile : grid->visibleTiles()) {
        // positionAt turns a tile's index into the flight's index in the model; the card's name is
        // then taken at the tile's place among the visible tiles, so the items must come in that
        // order.
        const Flight& flight = view->model().flights()[grid->positionAt(tile)];
        const QString name = cards.value(int(grid->visibleTiles().indexOf(tile)));
        SCOPED_TRACE(name.toStdString());
        // A flight without a model must still show the fallback model name.
        EXPECT_TRUE(name.contains(flight.model.value_or(u"DJI"_s)));
        // The name ends with the duration exactly as FlightFacts writes it, after ", ".
        EXPECT_TRUE(name.endsWith(u", "_s + FlightFacts::durationText(flight)));
    }
    // The section titles are headings.
    const QStringList headings = childNames(grid, QAccessible::Heading);
    // Headings are checked only when the grid has section headers; the first must be the first
    // group's label.
    if (grid->hasHeaders()) {
        ASSERT_FALSE(headings.isEmpty());
        EXPECT_EQ(headings.first(), view->model().groups().first().label);
    }

    expectAllNamedInWords(app.window, "gallery");
    // The account control must be a menu button named Account.
    EXPECT_TRUE(findAccessible(app.window, QAccessible::ButtonMenu, u"Account"_s));
    QAccessibleInterface* search = nullptr;
    // The search field may appear after the tiles, so it is waited for.
    ASSERT_TRUE(waitUntil([&] {
        return (search = findAccessible(app.window, QAccessible::EditableText, u"Search"_s)) != nullptr;
    })) << "the search field";
    EXPECT_EQ(search->text(QAccessible::Description), u"Search date, place or model…"_s) << "its placeholder";
    QAccessibleInterface* grid_ = findAccessible(app.window, QAccessible::RadioButton, u"Grid"_s);
    ASSERT_TRUE(grid_) << "the layout's segments";
    // The Grid segment must read as checked, which holds while the stored layout is the grid.
    EXPECT_TRUE(grid_->state().checked);

    // The card's default action is what a click does: it opens the flight.
    press(childNamed(grid, [&](const QString& n) { return n == cards.first(); }));
    EXPECT_TRUE(waitUntil([&] { return shown<FlightPlayerView>(app.window) != nullptr; })) << "the player";
}

TEST_F(AccessibilityTest, ThePlayerNamesItsControls)
{
    GalleryCardGrid* grid = gallery()->grid();
    // Opens a flight whose card names that model through its default action; the wrapper stops the
    // test if press failed.
    ASSERT_NO_FATAL_FAILURE(press(childNamed(grid, [](const QString& n) { return n.contains(u"DJI"_s); })));
    FlightPlayerView* player = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (player = shown<FlightPlayerView>(app.window)) != nullptr; }));
    // The player's controls are checked only after its clips have loaded.
    ASSERT_TRUE(waitUntil([&] { return player->model().clipsLoaded(); }, 20s));

    expectAllNamedInWords(app.window, "player");
    // Which flight is open: the header's painted title and place, and its clip count.
    NavHeader* header = player->header();
    ASSERT_FALSE(header->title().isEmpty());
    // The header's painted title is found as a grouping named by it, with the subtitle as its
    // description.
    QAccessibleInterface* heading = findAccessible(app.window, QAccessible::Grouping, header->title());
    ASSERT_TRUE(heading) << "the flight's title";
    EXPECT_EQ(heading->text(QAccessible::Description), header->subtitle());
    EXPECT_TRUE(findAccessible(app.window, QAccessible::StaticText, header->pill()->countText()))
        << header->pill()->countText().toStdString();
    // The marks' readouts: In, once marked, with its time.
    EXPECT_TRUE(findAccessible(app.window, QAccessible::StaticText, u"In"_s)) << "In, not set yet";
    // Before any mark the readout reads plain "In"; pressing the In button sets the mark, and the
    // readout must then read "In " plus the mark's time as formatClockTenths writes it.
    ASSERT_NO_FATAL_FAILURE(press(findAccessible(app.window, QAccessible::Button, u"In"_s)));
    ASSERT_TRUE(waitUntil([&] { return player->model().markIn().has_value(); }));
    const QString in = u"In "_s + formatClockTenths(*player->model().markIn());
    EXPECT_TRUE(waitUntil([&] { return findAccessible(app.window, QAccessible::StaticText, in) != nullptr; }))
        << in.toStdString();
    QAccessibleInterface* position = nullptr;
    // Every slider is scanned and the last one with a value interface is kept as the position
    // slider.
    for (QAccessibleInterface* each : TestSupport::findAccessibles(app.window, QAccessible::Slider)) {
        if (each->valueInterface())
            position = each;
    }
    ASSERT_TRUE(position) << "a slider with its value";
    EXPECT_FALSE(position->text(QAccessible::Name).isEmpty());
    // The marking keys are shortcuts of the window: no invisible button stands for them.
    for (QAccessibleInterface* each : TestSupport::findAccessibles(app.window, QAccessible::Button))
        EXPECT_FALSE(each->text(QAccessible::Name).trimmed().isEmpty())
            << TestSupport::accessibleSummary(each).toStdString();
}

TEST_F(AccessibilityTest, ClipsAndTheLightbox)
{
    ASSERT_NO_FATAL_FAILURE(openSection(u"clipsTab"_s));
    ClipsBrowserView* clips = nullptr;
    // The clips view counts as ready once it is shown with at least one tile.
    ASSERT_TRUE(waitUntil(
        [&] {
            clips = shown<ClipsBrowserView>(app.window);
            return clips && !clips->grid()->visibleTiles().isEmpty();
        },
        30s));
    ClipsGrid* grid = clips->grid();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grid)->text(QAccessible::Name), u"Clips"_s);
    const QStringList items = childNames(grid, QAccessible::ListItem);
    ASSERT_EQ(items.size(), grid->visibleTiles().size());
    // The clip's name, then its flight's place and date.
    for (const SectionedGrid::Index& tile : grid->visibleTiles()) {
        // Two steps lead from tile to clip: positionAt gives the place among the shown clips, and
        // shownPositions turns that into the clip's index in the store.
        const PoolClip& clip = clips->store().all()[clips->shownPositions()[grid->positionAt(tile)]];
        const QString name = items.value(int(grid->visibleTiles().indexOf(tile)));
        EXPECT_TRUE(name.startsWith(clip.label + u", "_s)) << name.toStdString();
        // A clip without a place must read "Unknown place" in its name.
        EXPECT_TRUE(name.contains(clip.place.value_or(u"Unknown place"_s))) << name.toStdString();
    }
    expectAllNamedInWords(app.window, "clips");

    // Its default action opens the lightbox, whose hidden play button stays hidden.
    ASSERT_NO_FATAL_FAILURE(press(childNamed(grid, [&](const QString& n) { return n == items.first(); })));
    // Pressing the first item by its exact name must open the lightbox.
    auto* lightbox = RealDialogs::waitFor<ClipLightboxView>();
    ASSERT_TRUE(lightbox) << "the lightbox";
    expectAllNamedInWords(lightbox, "lightbox");
    // Every button the lightbox's tree holds must have a name.
    for (QAccessibleInterface* each : TestSupport::findAccessibles(lightbox, QAccessible::Button))
        EXPECT_FALSE(each->text(QAccessible::Name).isEmpty()) << TestSupport::accessibleSummary(each).toStdString();
    lightbox->close();
}

TEST_F(AccessibilityTest, StoriesAndTheStoryEditor)
{
    ASSERT_NO_FATAL_FAILURE(openSection(u"reelsTab"_s));
    ReelsListView* list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            list = shown<ReelsListView>(app.window);
            // The list counts as ready once it has cards and at least one is shown.
            return list && list->cards() && !list->cards()->shown().isEmpty();
        },
        30s));
    SectionedGrid* grid = list->cards()->grid();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grid)->text(QAccessible::Name), u"Stories"_s);
    // The story's card, once its video is known: the store fills in as its answers come.
    QAccessibleInterface* card = nullptr;
    // The story's card counts only once it has exactly one child, its video's play button; on
    // failure the message lists every card's name.
    ASSERT_TRUE(waitUntil([&] {
        card = childNamed(grid, [](const QString& n) { return n.startsWith(u"Summer from above, "_s); });
        return card && card->childCount() == 1;
    })) << "the story's card with its video's play button: "
        << childNames(grid, QAccessible::ListItem).join(u"; "_s).toStdString();
    EXPECT_EQ(card->role(), QAccessible::ListItem);
    EXPECT_EQ(card->child(0)->role(), QAccessible::Button);
    // The play button is named for what it plays.
    EXPECT_EQ(card->child(0)->text(QAccessible::Name), u"Play the latest video"_s);
    EXPECT_TRUE(findAccessible(app.window, QAccessible::Button, u"New story"_s));
    expectAllNamedInWords(app.window, "stories");

    ASSERT_NO_FATAL_FAILURE(press(card));
    ReelDetailView* editor = nullptr;
    // The editor counts as ready once it is shown with its content, and again once its Rename
    // story button is in the tree.
    ASSERT_TRUE(waitUntil([&] { return (editor = shown<ReelDetailView>(app.window)) && editor->content(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return findAccessible(app.window, QAccessible::Button, u"Rename story"_s); }));
    expectAllNamedInWords(app.window, "story editor");
    // Each clip of the cut list by its name, place and date, as its row shows them: the demo story holds two
    // clips of one name from two flights.
    QStringList rowNames;
    for (const CutRow* row : editor->findChildren<CutRow*>()) {
        if (row->isVisible())
            rowNames << QAccessible::queryAccessibleInterface(row->thumbnail())->text(QAccessible::Name);
    }
    ASSERT_FALSE(rowNames.isEmpty());
    // Distinct names are compared as a set against the list: any repeat makes the set smaller.
    EXPECT_EQ(QSet<QString>(rowNames.begin(), rowNames.end()).size(), rowNames.size())
        << rowNames.join(u"; "_s).toStdString();
    // Each thumbnail name must join the row's label and subtitle with ", ", so label "A" and
    // subtitle "B" read "A, B".
    for (const CutRow* row : editor->findChildren<CutRow*>()) {
        if (!row->isVisible())
            continue;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row->thumbnail())->text(QAccessible::Name),
                  row->labelText() + u", "_s + row->subtitleText());
    }

    // The render sheet: each picker is labelled by the text beside it, which is how a screen reader on Linux
    // names a combo box (its own name there is its current choice).
    auto* create = editor->findChild<QAbstractButton*>(u"create"_s);
    ASSERT_TRUE(create);
    // The render sheet opens from the editor's create button.
    create->click();
    auto* sheet = RealDialogs::waitFor<RenderPreviewView>();
    ASSERT_TRUE(sheet) << "the render sheet";
    for (const auto& [picker, label] : {std::pair{u"musicPicker"_s, u"Music"_s}, std::pair{u"syncPicker"_s, u"Sync"_s},
                                        std::pair{u"formatPicker"_s, u"Format"_s}}) {
        SCOPED_TRACE(label.toStdString());
        // Each picker must exist, and its label's text must equal the expected label.
        auto* box = sheet->findChild<QComboBox*>(picker);
        ASSERT_TRUE(box);
        EXPECT_EQ(labelOf(box).toStdString(), label.toStdString());
    }
    expectAllNamedInWords(sheet, "render sheet");
    sheet->close();
}

TEST_F(AccessibilityTest, TheImportAndSettingsWindows)
{
    // The import window is opened through the application and waited for until it is visible.
    app.app().openWindow(WindowID::ingest);
    AuxiliaryWindow* ingest = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ingest = app.app().window(WindowID::ingest)) && ingest->isVisible(); }));
    expectAllNamedInWords(ingest, "import window");
    // The window itself must have the Window role.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ingest)->role(), QAccessible::Window);

    app.app().openSettings();
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (settings = app.app().settingsWindow()) && settings->isVisible(); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(settings)->role(), QAccessible::Window);
    auto* tabs = settings->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        // Each page is made current before the check, so every tab is checked while its controls
        // are on screen; the trace names the tab of any failure.
        tabs->setCurrentIndex(i);
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        expectAllNamedInWords(settings, "Settings");
    }
}

TEST_F(AccessibilityTest, SectionTabsAndFilterChipsSayWhichIsChosen)
{
    // The section switches are page tabs, and Flights starts selected.
    QAccessibleInterface* flights = findAccessible(app.window, QAccessible::PageTab, u"Flights"_s);
    QAccessibleInterface* clipsTab = findAccessible(app.window, QAccessible::PageTab, u"Clips"_s);
    ASSERT_TRUE(flights && clipsTab) << "the sections are tabs";
    EXPECT_TRUE(flights->state().selected);
    EXPECT_FALSE(clipsTab->state().selected);
    press(clipsTab);
    ClipsBrowserView* clips = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (clips = shown<ClipsBrowserView>(app.window)) != nullptr; }));
    // Pressing Clips moves the selection: Clips selected, Flights not.
    EXPECT_TRUE(clipsTab->state().selected);
    EXPECT_FALSE(flights->state().selected);
    // A click on the open section's tab keeps it the open one.
    QTest::mouseClick(app.window->findChild<QWidget*>(u"clipsTab"_s), Qt::LeftButton);
    EXPECT_TRUE(clipsTab->state().selected);

    // Clips' filter chips: one is chosen; choosing the chosen one again goes back to All.
    auto chip = [&](const QString& name) {
        return QAccessible::queryAccessibleInterface(clips->findChild<QWidget*>(u"chip-"_s + name));
    };
    // Chips are found by object name, "chip-" plus the filter's key, so "chip-mine" is the Yours
    // chip.
    QAccessibleInterface* all = chip(u"all"_s);
    QAccessibleInterface* yours = chip(u"mine"_s);
    ASSERT_TRUE(all && yours);
    EXPECT_EQ(yours->role(), QAccessible::RadioButton);
    EXPECT_EQ(yours->text(QAccessible::Name), u"Yours"_s);
    EXPECT_TRUE(all->state().checked);
    EXPECT_FALSE(yours->state().checked);
    press(yours);
    // The wait ends only when both states hold at once: Yours checked and All not.
    EXPECT_TRUE(waitUntil([&] { return yours->state().checked && !all->state().checked; })) << "Yours chosen";
    press(yours);
    EXPECT_TRUE(waitUntil([&] { return all->state().checked && !yours->state().checked; })) << "back to All";

    // The stories' chips: a click on the chosen chip keeps it chosen.
    ASSERT_NO_FATAL_FAILURE(openSection(u"reelsTab"_s));
    ReelsListView* stories = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (stories = shown<ReelsListView>(app.window)) != nullptr; }));
    // Story chips are reached through the cards widget by key; they are push buttons that must
    // read as radio buttons.
    QPushButton* drafts = stories->cards()->chip(u"drafts"_s);
    QPushButton* allStories = stories->cards()->chip(u"all"_s);
    QAccessibleInterface* draftsChip = QAccessible::queryAccessibleInterface(drafts);
    EXPECT_EQ(draftsChip->role(), QAccessible::RadioButton);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(allStories)->state().checked);
    // Two clicks on Drafts: unlike the clips' chips, the second must leave it chosen, with All
    // still not chosen.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(drafts, Qt::LeftButton);
        EXPECT_TRUE(draftsChip->state().checked) << "click " << i + 1;
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(allStories)->state().checked);
    }
    // Leaves the stories' filter on All again.
    QTest::mouseClick(allStories, Qt::LeftButton);
}

TEST_F(AccessibilityTest, TheCutWindowNamesItsStoriesAndLabelsItsMusic)
{
    app.app().openWindow(WindowID::cut);
    AuxiliaryWindow* cut = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cut = app.app().window(WindowID::cut)) && cut->isVisible(); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(cut)->role(), QAccessible::Window);
    auto* list = cut->findChild<QListWidget*>(u"storyList"_s);
    ASSERT_TRUE(list);
    // The story list fills in after the window opens, so the wait allows 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return list->count() > 0; }, 20s)) << "the demo's story";
    // The item reads the story's title and its clip count, five in the demo.
    QAccessibleInterface* story = findAccessible(cut, QAccessible::ListItem, u"Summer from above, 5 clips"_s);
    EXPECT_TRUE(story) << "the story by its title and clip count";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), u"Stories"_s);
    expectAllNamedInWords(cut, "cut window");
    auto* music = cut->findChild<QComboBox*>(u"musicPicker"_s);
    ASSERT_TRUE(music);
    // The music picker's label must be the text "Music", found through its Label relation.
    EXPECT_EQ(labelOf(music).toStdString(), "Music");
}

// Built with its own AppUnderTest rather than the fixture, because this one starts signed out.
TEST(AccessibilitySignInTest, TheSignInScreenNamesItsFieldsAndItsPicture)
{
    TestSupport::AppOptions options;
    options.signedIn = false;
    AppUnderTest app(options);
    ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
    app.window->resize(1280, 860);
    app.window->show();
    MacLoginView* login = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (login = shown<MacLoginView>(app.window)) != nullptr; }, 20s));
    // The welcome picture is accepted as a still graphic or as an animation, by the same
    // description either way.
    EXPECT_TRUE(findAccessible(app.window, QAccessible::Graphic, u"Aerial drone footage over a coastal lagoon"_s) ||
                findAccessible(app.window, QAccessible::Animation, u"Aerial drone footage over a coastal lagoon"_s))
        << "the welcome's picture";
    expectAllNamedInWords(app.window, "sign-in");

    // The other ways in: three clicks on the welcome show them, each with its fields.
    auto* welcome = app.window->findChild<QWidget*>(u"loginWelcome"_s);
    ASSERT_TRUE(welcome);
    // Three clicks in one run on the welcome reveal the other ways to sign in.
    TestSupport::clicksInARun(welcome, 3);
    auto* picker = app.window->findChild<QWidget*>(u"signInWith"_s);
    ASSERT_TRUE(picker && waitUntil([&] { return picker->isVisible(); }));
    // Each way is chosen by pressing its segment, which must read as checked before that way's
    // fields are checked for names.
    for (const QString& way : {u"API token"_s, u"Password"_s, u"Email"_s}) {
        QAccessibleInterface* segment = findAccessible(app.window, QAccessible::RadioButton, way);
        ASSERT_TRUE(segment) << way.toStdString();
        press(segment);
        ASSERT_TRUE(waitUntil([&] { return segment->state().checked; })) << way.toStdString();
        SCOPED_TRACE(way.toStdString());
        expectAllNamedInWords(app.window, "sign-in");
    }
}

} // namespace
