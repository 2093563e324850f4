// What a screen reader reads of the screens beyond the grids, on the demo library: combo boxes by their labels,
// the chosen tab, the filter popover under its button, the map's markers, the player's telemetry, buttons that
// say what they act on, and the fields of the sheets and alerts.
#include "AccessibleTree.h"
#include "AppUnderTest.h"
#include "RealDialogs.h"
#include "RunTask.h"
#include "app/AuxiliaryWindow.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryMapView.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "output/RenderPreviewView.h"
#include "platform/TileMapView.h"
#include "player/FlightPlayerView.h"
#include "player/PlayerModel.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/StoryCardsGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::AppUnderTest;
using TestSupport::findAccessible;
using TestSupport::namelessControls;
using TestSupport::waitUntil;

namespace {

// Returns the first visible T among all descendants of in, in findChildren order, or nullptr;
// isVisible is false under a hidden ancestor, so a view in a hidden page is passed over.
template <typename T> T* shown(QWidget* in)
{
    for (T* each : in->findChildren<T*>()) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

// Sheets, alerts and popups are top-level windows rather than children of the main window, so they
// are looked up among all top-level widgets by object name; a hidden one of the same name is
// passed over.
QWidget* shownTopLevel(const QString& name)
{
    for (QWidget* each : QApplication::topLevelWidgets()) {
        if (each->isVisible() && each->objectName() == name)
            return each;
    }
    return nullptr;
}

// Uses EXPECT, not ASSERT, so one run lists every nameless control of the screen and the test goes
// on to its other checks.
void expectAllNamed(QWidget* root, const char* screen)
{
    const QStringList nameless = namelessControls(root);
    EXPECT_TRUE(nameless.isEmpty()) << screen << ": nameless controls:\n" << nameless.join(u"\n"_s).toStdString();
}

// The name read here is the one the accessibility bridge would announce, taken from the widget's
// accessible interface rather than its text.
QString nameOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The names of the visible buttons with this object name; each must differ from the others.
QStringList buttonNames(QWidget* root, const QString& objectName)
{
    QStringList names;
    // findChildren with an object name matches every descendant of that name, so one name gathers
    // the same button from every card or row.
    for (QAbstractButton* each : root->findChildren<QAbstractButton*>(objectName)) {
        if (each->isVisible())
            names << nameOf(each);
    }
    return names;
}

// Collapsing to a set drops duplicates, so the sizes differ exactly when a name repeats: for "A",
// "A", "B" the set holds 2 against 3 names.
void expectDistinct(const QStringList& names, const char* what)
{
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
        << what << ": " << names.join(u"; "_s).toStdString();
}

// Fails unless press is the first action, the one a screen reader runs by default; an ASSERT here
// ends only this helper, not the calling test.
void press(QAccessibleInterface* item)
{
    ASSERT_TRUE(item && item->actionInterface());
    ASSERT_EQ(item->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// A combo box reads by its label; its choice is its value and its description.
void expectLabelled(QComboBox* box, const QString& label)
{
    // A null box fails here with the label it was looked up for; SCOPED_TRACE then tags every
    // later failure with that label.
    ASSERT_TRUE(box) << label.toStdString();
    SCOPED_TRACE(label.toStdString());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), label.toStdString());
    EXPECT_EQ(read->text(QAccessible::Value), box->currentText());
    EXPECT_EQ(read->text(QAccessible::Description), box->currentText());
}

class AccessibilityNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
        // A fixed size keeps how many cards, markers and rows fit on screen the same from run to
        // run.
        app.window->resize(1280, 860);
        app.window->show();
        // The gallery counts as ready once its grid is visible with at least one tile laid out;
        // the wait allows the demo library up to a minute.
        ASSERT_TRUE(waitUntil(
            [&] {
                return gallery() && gallery()->grid() && gallery()->grid()->isVisible() &&
                       !gallery()->grid()->visibleTiles().isEmpty();
            },
            60s))
            << "the demo's gallery";
        // Its search, layout and filters come once the library has loaded.
        ASSERT_TRUE(waitUntil([&] { return findAccessible(app.window, QAccessible::RadioButton, u"Map"_s); }, 20s));
    }

    // Looked up on each call, because the visible view changes as sections and screens are opened.
    MacGalleryView* gallery() const { return shown<MacGalleryView>(app.window); }

    void openSection(const QString& tab)
    {
        // A section is found by its tab button's object name and opened with a real mouse click.
        auto* button = app.window->findChild<QWidget*>(tab);
        ASSERT_TRUE(button) << tab.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    FlightPlayerView* openPlayer()
    {
        // Opens the first flight through the model rather than by a click on its card.
        gallery()->model().openFlight(gallery()->model().flights().first().id);
        FlightPlayerView* player = nullptr;
        // On a timeout the failure is recorded and nullptr returned, so callers ASSERT on the
        // result.
        EXPECT_TRUE(waitUntil([&] { return (player = shown<FlightPlayerView>(app.window)) != nullptr; }, 20s));
        return player;
    }

    ReelDetailView* openStoryEditor()
    {
        openSection(u"reelsTab"_s);
        ReelsListView* list = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] { return (list = shown<ReelsListView>(app.window)) && !list->cards()->shown().isEmpty(); }, 30s));
        // No list means the wait above has already failed; returning nullptr lets the caller's
        // ASSERT stop the test.
        if (!list)
            return nullptr;
        QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(list->cards()->grid());
        QAccessibleInterface* card = nullptr;
        // The cards are read through the accessible tree, as a screen reader sees them, and the
        // loop stops at the first name that starts with the demo story's title.
        EXPECT_TRUE(waitUntil([&] {
            for (int i = 0; i < cards->childCount() && !card; ++i) {
                if (cards->child(i)->text(QAccessible::Name).startsWith(u"Summer from above, "_s))
                    card = cards->child(i);
            }
            return card != nullptr;
        }));
        // Pressing, not clicking, checks that the card's default action opens the story; a null
        // card fails inside press.
        press(card);
        ReelDetailView* editor = nullptr;
        // The editor counts as open only once it is shown and has its content.
        EXPECT_TRUE(waitUntil([&] { return (editor = shown<ReelDetailView>(app.window)) && editor->content(); }, 20s));
        return editor;
    }

    // A fresh application for each test, built with the fixture.
    AppUnderTest app;
};

TEST_F(AccessibilityNamesTest, ComboBoxesReadByTheirLabelsAndTheFilterPopoverHangsUnderItsButton)
{
    // The gallery's filter popover: a popup, which Qt leaves out of the application's windows, reached from the
    // button that opened it.
    auto* filters = gallery()->findChild<QAbstractButton*>(u"filtersButton"_s);
    ASSERT_TRUE(filters);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(filters);
    // The children the button has of its own before the popup opens; the popover's panel is
    // expected as one more, at index own.
    const int own = button->childCount();
    filters->click();
    QWidget* popover = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (popover = shownTopLevel(u"filterPopoverWindow"_s)) != nullptr; }));
    button = QAccessible::queryAccessibleInterface(filters); // the popup's button reads as one now
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(popover);
    // Parent and child are checked both ways, since a screen reader may walk the tree up from the
    // panel or down from the button.
    EXPECT_EQ(panel->parent(), button);
    ASSERT_EQ(button->childCount(), own + 1);
    EXPECT_EQ(button->indexOfChild(panel), own);
    EXPECT_EQ(button->child(own), panel);
    EXPECT_EQ(panel->text(QAccessible::Name), u"Filters"_s);
    EXPECT_TRUE(button->state().expanded);
    auto* models = popover->findChild<QComboBox*>(u"modelPicker"_s);
    ASSERT_TRUE(models);
    QAccessibleInterface* found = findAccessible(app.window, QAccessible::ComboBox, u"Drone model"_s);
    // Found from the main window, the picker shows that the popup is reachable through the button
    // even though it is a window of its own.
    EXPECT_EQ(found, QAccessible::queryAccessibleInterface(models)) << "in the main window's tree";
    expectLabelled(models, u"Drone model"_s);
    expectAllNamed(popover, "filter popover");
    popover->close();
    // Closing must undo both: the button is no longer expanded, and the panel is gone from its
    // children.
    EXPECT_TRUE(waitUntil([&] { return !button->state().expanded && button->childCount() == own; }));

    // The cut window's music.
    app.app().openWindow(WindowID::cut);
    AuxiliaryWindow* cut = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cut = app.app().window(WindowID::cut)) && cut->isVisible(); }));
    auto* music = cut->findChild<QComboBox*>(u"musicPicker"_s);
    // The picker is looked up once; a null one just fails the wait, which also covers choices that
    // arrive later.
    ASSERT_TRUE(waitUntil([&] { return music && music->count() > 0; }, 20s));
    expectLabelled(music, u"Music"_s);
    cut->close();

    // The render sheet's three pickers; its first focus is on a control, not on the page around them.
    ReelDetailView* editor = openStoryEditor();
    ASSERT_TRUE(editor);
    auto* create = editor->findChild<QAbstractButton*>(u"create"_s);
    ASSERT_TRUE(create);
    create->click();
    auto* sheet = RealDialogs::waitFor<RenderPreviewView>();
    ASSERT_TRUE(sheet);
    for (const auto& [picker, label] : {std::pair{u"musicPicker"_s, u"Music"_s}, std::pair{u"syncPicker"_s, u"Sync"_s},
                                        std::pair{u"formatPicker"_s, u"Format"_s}})
        expectLabelled(sheet->findChild<QComboBox*>(picker), label);
    // The check waits for the sheet to have a focus widget before reading what took first focus.
    ASSERT_TRUE(waitUntil([&] { return sheet->focusWidget() != nullptr; }));
    // On failure, the class of the widget that took first focus is printed.
    EXPECT_FALSE(qobject_cast<QScrollArea*>(sheet->focusWidget())) << sheet->focusWidget()->metaObject()->className();
    expectAllNamed(sheet, "render sheet");
    sheet->close();
}

TEST_F(AccessibilityNamesTest, SettingsTabsSayWhichIsChosen)
{
    app.app().openSettings();
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (settings = app.app().settingsWindow()) && settings->isVisible(); }));
    auto* tabs = settings->findChild<QTabWidget*>();
    // More than one tab is needed for the selected state to tell them apart.
    ASSERT_TRUE(tabs && tabs->count() > 1);
    QList<QAccessibleInterface*> pages;
    for (int i = 0; i < tabs->count(); ++i) {
        // Each tab is found in the accessible tree by its visible text, the way a screen reader
        // reaches it.
        pages << findAccessible(settings, QAccessible::PageTab, tabs->tabText(i));
        ASSERT_TRUE(pages.last()) << tabs->tabText(i).toStdString();
    }
    // Going from the last tab to the first, every press after the first moves the choice to a
    // different tab, and after each press only the pressed tab may read as selected.
    for (int chosen = tabs->count() - 1; chosen >= 0; --chosen) {
        press(pages[chosen]);
        ASSERT_TRUE(waitUntil([&] { return tabs->currentIndex() == chosen; })) << "pressing the tab chooses it";
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i]->state().selected, i == chosen) << tabs->tabText(i).toStdString();
    }
}

TEST_F(AccessibilityNamesTest, TheMapHoldsItsMarkersAsButtons)
{
    QAccessibleInterface* layout = findAccessible(app.window, QAccessible::RadioButton, u"Map"_s);
    ASSERT_TRUE(layout);
    // Switches the gallery to the map layout through its segment, as a screen reader would.
    press(layout);
    GalleryMapView* view = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (view = shown<GalleryMapView>(app.window)) && !view->map()->markers().isEmpty(); }));
    TileMapView* map = view->map();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(map);
    EXPECT_EQ(read->text(QAccessible::Name), u"Map of flights"_s);
    QList<QAccessibleInterface*> markers;
    ASSERT_TRUE(waitUntil([&] {
        markers.clear();
        for (int i = 0; i < read->childCount(); ++i) {
            // Markers are painted, so their accessible children have no object of their own;
            // children that are widgets are left out by that test.
            if (!read->child(i)->object() && read->child(i)->role() == QAccessible::Button)
                markers << read->child(i);
        }
        // Retried until there is one button per marker or cluster shown, so the list is read after
        // the map has laid them out.
        return !markers.isEmpty() && int(markers.size()) == int(map->shownMarkers().size());
    })) << "a button per marker or cluster on screen";
    // A flight by its place and date, a cluster by its place and count.
    const QList<TileMapView::ShownMarkers> shownMarkers = map->shownMarkers();
    // Button i is paired with shown marker i, so both lists must come in the same order.
    for (qsizetype i = 0; i < shownMarkers.size(); ++i) {
        const QList<int>& members = shownMarkers[i].members;
        const QString name = markers[i]->text(QAccessible::Name);
        SCOPED_TRACE(name.toStdString());
        // One member is a single flight, named by its place and then its tooltip date; more
        // members make a cluster, whose name ends with its count, so three members give ", 3
        // flights".
        if (members.size() == 1) {
            EXPECT_TRUE(name.endsWith(map->markers()[members.first()].toolTip)) << "its date";
            EXPECT_GT(name.size(), map->markers()[members.first()].toolTip.size()) << "and its place";
        } else {
            EXPECT_TRUE(name.endsWith(u", %1 flights"_s.arg(members.size())));
        }
        // The marker's point is in the map's own coordinates while accessible rects are in screen
        // coordinates, hence mapToGlobal.
        const QPoint centre = map->mapToGlobal(shownMarkers[i].at.toPoint());
        EXPECT_TRUE(markers[i]->rect().contains(centre));
    }
    expectDistinct(
        [&] {
            QStringList names;
            for (QAccessibleInterface* each : markers)
                names << each->text(QAccessible::Name);
            return names;
        }(),
        "markers");

    // Pressing one does what a click does: a flight opens, a cluster zooms in.
    const QList<int> first = shownMarkers.first().members;
    // The first marker's members and the current zoom are kept before the press, because pressing
    // may change what the map shows.
    const double zoom = map->zoom();
    press(markers.first());
    // A single flight must open the player; a cluster must instead raise the zoom above the value
    // kept before the press.
    if (first.size() == 1)
        EXPECT_TRUE(waitUntil([&] { return shown<FlightPlayerView>(app.window) != nullptr; }, 20s)) << "the flight";
    else
        EXPECT_TRUE(waitUntil([&] { return map->zoom() > zoom; })) << "zoomed in";
    // The layout is a setting that the next start would open on.
    app.window->findChild<MacGalleryView*>()->model().setLayout(GalleryLayout::grid);
}

TEST_F(AccessibilityNamesTest, ThePlayerReadsItsTelemetryAndNamesEachClipMenu)
{
    FlightPlayerView* player = openPlayer();
    ASSERT_TRUE(player);
    // The telemetry readouts need both the clips and the altitude points to have loaded.
    ASSERT_TRUE(
        waitUntil([&] { return player->model().clipsLoaded() && !player->model().altPoints().isEmpty(); }, 20s));
    // The figures over the video and the timeline's statistics, as text with their labels.
    for (const QString& label : {u"Altitude, "_s, u"Speed, "_s, u"Time, "_s, u"Flight statistics, PEAK "_s}) {
        bool found = false;
        // Any static text whose name starts with the label counts; once one is found, the || skips
        // reading the rest.
        for (QAccessibleInterface* each : TestSupport::findAccessibles(app.window, QAccessible::StaticText))
            found = found || each->text(QAccessible::Name).startsWith(label);
        EXPECT_TRUE(found) << label.toStdString();
    }
    // The timeline's position and the jog bar: read-only sliders with their values.
    QAccessibleInterface* position = findAccessible(app.window, QAccessible::Slider, u"Timeline position"_s);
    ASSERT_TRUE(position && position->valueInterface());
    // The position must lie between 0 and a maximum above 0.
    const double at = position->valueInterface()->currentValue().toDouble();
    EXPECT_GT(position->valueInterface()->maximumValue().toDouble(), 0);
    EXPECT_GE(at, 0);
    EXPECT_LE(at, position->valueInterface()->maximumValue().toDouble());
    EXPECT_TRUE(position->state().readOnly);
    // The description must hold two values with " / " between them.
    EXPECT_TRUE(position->text(QAccessible::Description).contains(u" / "_s));
    QAccessibleInterface* jog = findAccessible(app.window, QAccessible::Slider, u"Jog"_s);
    ASSERT_TRUE(jog && jog->valueInterface());
    EXPECT_EQ(jog->valueInterface()->minimumValue().toDouble(), -4) << "the shuttle's speed, 4× backwards";
    // Just after the player opens, the jog bar reads 0.
    EXPECT_EQ(jog->valueInterface()->currentValue().toDouble(), 0);

    // Each card's menu by its clip.
    const QStringList menus = buttonNames(player, u"clipMenuButton"_s);
    // At least two menus, so that the distinctness check below can fail.
    ASSERT_GE(menus.size(), 2) << "the demo flight's clips";
    for (const QString& name : menus)
        EXPECT_TRUE(name.startsWith(u"Clip menu, "_s)) << name.toStdString();
    expectDistinct(menus, "clip menus");
    expectAllNamed(app.window, "player");
}

TEST_F(AccessibilityNamesTest, TheStoryEditorsButtonsSheetsAndAlertsSayWhatTheyActOn)
{
    ReelDetailView* editor = openStoryEditor();
    ASSERT_TRUE(editor);
    // Each clip's remove button by the clip, as its row shows it.
    QStringList removes;
    // Only visible rows count; each remove button is named from the thumbnail's own accessible
    // name, so a thumbnail read as "X" gives "Remove X from story".
    for (const CutRow* row : editor->findChildren<CutRow*>()) {
        if (!row->isVisible())
            continue;
        removes << nameOf(row->removeButton());
        EXPECT_EQ(removes.last(), u"Remove "_s + nameOf(row->thumbnail()) + u" from story"_s);
    }
    // Two rows at least, or distinct names would prove nothing.
    ASSERT_GE(removes.size(), 2);
    expectDistinct(removes, "remove buttons");

    // Each video's buttons by the video.
    ASSERT_TRUE(waitUntil([&] { return !buttonNames(editor, u"link"_s).isEmpty(); }, 30s)) << "the demo's video";
    for (const auto& [button, verb] :
         {std::pair{u"link"_s, u"Share link of "_s}, std::pair{u"download"_s, u"Download "_s},
          std::pair{u"delete"_s, u"Delete "_s}}) {
        const QStringList names = buttonNames(editor, button);
        // Each name must start with its verb and have more after it, the video it acts on.
        for (const QString& name : names)
            EXPECT_TRUE(name.startsWith(verb) && name.size() > verb.size()) << name.toStdString();
        expectDistinct(names, "video buttons");
    }

    // The share sheet's link, title and description.
    editor->findChild<QAbstractButton*>(u"link"_s)->click();
    QWidget* share = nullptr;
    // The share sheet opened from the first link button counts as ready only with a visible
    // plain-text field and a visible link box.
    ASSERT_TRUE(waitUntil(
        [&] {
            share = shownTopLevel(u"ShareReelSheet"_s);
            return share && shown<QPlainTextEdit>(share) && share->findChild<QWidget*>(u"linkBox"_s)->isVisible();
        },
        30s))
        << "the share sheet with its link";
    EXPECT_EQ(nameOf(share->findChild<QWidget*>(u"linkBox"_s)), u"Link"_s);
    EXPECT_EQ(nameOf(share->findChild<QWidget*>(u"shareTitle"_s)), u"Title"_s);
    EXPECT_EQ(nameOf(share->findChild<QWidget*>(u"shareDescription"_s)), u"Description"_s);
    expectAllNamed(share, "share sheet");
    share->close();

    // The rename alert's field, by what it asks for.
    QAccessibleInterface* rename = findAccessible(app.window, QAccessible::Button, u"Rename story"_s);
    ASSERT_TRUE(rename);
    // The rename button is found and pressed through the accessible tree, not clicked.
    press(rename);
    QWidget* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownTopLevel(u"renameDialog"_s)) != nullptr; }));
    EXPECT_EQ(nameOf(alert->findChild<QLineEdit*>(u"field"_s)), u"Story name"_s);
    expectAllNamed(alert, "rename alert");
    alert->close();
}

TEST_F(AccessibilityNamesTest, TheNewStoryAlertNamesItsField)
{
    openSection(u"reelsTab"_s);
    QAccessibleInterface* add = nullptr;
    // The New story button is waited for, since it shows only once the stories section is open.
    ASSERT_TRUE(waitUntil([&] { return (add = findAccessible(app.window, QAccessible::Button, u"New story"_s)); }));
    press(add);
    QWidget* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownTopLevel(u"newStoryDialog"_s)) != nullptr; }));
    // The new story field has a name of its own, apart from the rename alert's.
    EXPECT_EQ(nameOf(alert->findChild<QLineEdit*>(u"field"_s)), u"Name this story"_s);
    expectAllNamed(alert, "new story alert");
    alert->close();
}

} // namespace
