/*
 * Drives the gallery's filter bar and its popover through the StandinGallery fixture, checking
 * what the widgets show against the GalleryModel's settings and what lands in the defaults store.
 * Each test adds flights to the library folder, calls shown() to build, show and load the view,
 * then acts by mouse, keyboard or straight on the model and reads back chips, badges, labels,
 * accessible names and stored keys. QApplication::processEvents follows model changes so the bar
 * has rebuilt from the model before it is checked. Widgets are found by object name, so these
 * names are part of what the bar must keep.
 */
#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "GalleryViewTestSupport.h"
#include "Screenshots.h"
#include "gallery/FilterControls.h"
#include "gallery/GalleryFilterBar.h"
#include "gallery/GalleryFilterPopover.h"
#include "kit/SegmentRow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace GalleryTest;
using TestSupport::runTask;

namespace {

// Helpers shared by the filter bar tests; every widget lookup goes through view, so none of them
// may be used after view has been reset.
class FilterBarTest : public StandinGallery {
protected:
    // The view owns the model and every widget the helpers reach, so it goes here, before the
    // fixture's own members are destroyed.
    void TearDown() override { view.reset(); }

    // Writes library/flights/<id>/flight.json with the given model, a Harbor place and 60 s
    // duration; an ASSERT failing in this void helper returns from the helper only, so the caller
    // carries on.
    void addFlightOf(const QString& id, const QString& model)
    {
        const QString folder = dir.filePath(u"library/flights/"_s + id);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QJsonObject meta{{"model"_L1, model}, {"place"_L1, u"Harbor"_s}, {"duration"_L1, 60}};
        ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/flight.json"_s, {{"meta"_L1, meta}}));
    }

    // Runs the client's task to completion, so the flight is already hidden when the gallery loads
    // it.
    void hideOnServer(const QString& id) { runTask(client->setHidden(id, true)); }

    // loaded() is only an EXPECT, so a failed load is reported and the test still goes on; the
    // events processed here let the bar lay itself out before the returned reference is used, and
    // that reference dies with view.
    GalleryFilterBar& shown(QSize size = {1200, 800}, GalleryScreens screens = GalleryTest::standInScreens())
    {
        show(size, std::move(screens));
        EXPECT_TRUE(loaded());
        QApplication::processEvents();
        return *view->findChild<GalleryFilterBar*>();
    }

    GalleryModel& model() const { return view->model(); }
    // findChild searches the whole tree under the view and returns the first match, or null when
    // the name is not there.
    template <typename T = QWidget> T* child(const QString& name) const { return view->findChild<T*>(name); }
    // False both for a widget never made and for one hidden, so checks that must tell these apart
    // compare child() with nullptr instead.
    bool visible(const QString& name) const
    {
        const QWidget* w = child(name);
        return w && w->isVisible();
    }

    // Labels in the bar's own chip order, which the tests compare against a fixed order.
    static QStringList chipLabels(const GalleryFilterBar& bar)
    {
        QStringList labels;
        for (const FilterChip* chip : bar.chips())
            labels.append(chip->label());
        return labels;
    }

    // Clicks the centre of one segment, in the row's own coordinates, as a pilot's tap would.
    static void tap(SegmentRow* row, int index)
    {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->segmentRect(index).center());
    }

    // Opens the panel with a real click on the Filters capsule; returns null when the bar made no
    // popover, so callers check before use.
    GalleryFilterPopover* openPopover(GalleryFilterBar& bar)
    {
        QTest::mouseClick(child(u"filtersButton"_s), Qt::LeftButton);
        EXPECT_TRUE(bar.showFilters());
        return bar.popover() ? bar.popover()->content() : nullptr;
    }

    // An absent label and one hidden inside parent both read as the empty string, so an empty
    // expectation means "not shown".
    static QString text(const QWidget* parent, const QString& name)
    {
        const auto* label = parent->findChild<QLabel*>(name);
        return label && label->isVisibleTo(parent) ? label->text() : QString();
    }
};

// Four flights so that hiding three still leaves one visible and a fourth to hide later.
TEST_F(FilterBarTest, ChipsBadgeAndHiddenButtonFollowTheFilters)
{
    for (const QString& id :
         {u"20240301_100000_a"_s, u"20240302_100000_b"_s, u"20240303_100000_c"_s, u"20240304_100000_d"_s})
        addFlight(id);
    GalleryFilterBar& bar = shown();
    const auto* filters = child<FilterCapsule>(u"filtersButton"_s);
    const Theme& theme = Theme::dark();

    // Defaults and nothing hidden: no chips row, no badge, the neutral colours.
    EXPECT_FALSE(visible(u"chipsRow"_s));
    EXPECT_EQ(filters->badge(), QString());
    EXPECT_EQ(filters->look().foreground, theme.text);
    EXPECT_EQ(filters->look().fill, theme.surface2);
    EXPECT_EQ(filters->text(), u"Filters"_s);

    // Three hidden flights: only the dashed shortcut, which turns the gallery to hidden flights.
    for (const qsizetype i : {0, 1, 2})
        model().toggleHidden(model().flights().at(i).id);
    QApplication::processEvents();
    ASSERT_TRUE(visible(u"chipsRow"_s));
    auto* hidden = child<FilterCapsule>(u"hiddenButton"_s);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->text(), u"Hidden (3)"_s);
    EXPECT_TRUE(hidden->look().dashed);
    EXPECT_FALSE(visible(u"clearAllButton"_s));
    EXPECT_TRUE(bar.chips().isEmpty());
    // Pressed from the keyboard, it hands the keyboard to the chip it turns into.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    hidden->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(hidden->hasFocus());
    // Space presses the focused capsule; it is then replaced by the chip, and the focus has to
    // follow.
    QTest::keyClick(hidden, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(model().showHidden());
    EXPECT_EQ(chipLabels(bar), QStringList{u"Hidden only (3)"_s});
    ASSERT_EQ(bar.chips().size(), 1);
    EXPECT_TRUE(bar.chips().at(0)->closeButton()->hasFocus()) << "not on to the next control";
    {
        // Made again while another window is active (Settings, say): the keyboard is still on it on coming back.
        QWidget other;
        // With this window active the bar's window is inactive, so hasFocus would be false; the
        // check reads the window's remembered focus widget instead.
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        // The fourth hide makes the count 4 and rebuilds the chip; the second toggle brings it
        // back to 3 for the checks after the block.
        model().toggleHidden(model().flights().at(3).id);
        QApplication::processEvents();
        ASSERT_EQ(chipLabels(bar), QStringList{u"Hidden only (4)"_s});
        EXPECT_EQ(bar.window()->focusWidget(), bar.chips().at(0)->closeButton());
        model().toggleHidden(model().flights().at(3).id);
        QApplication::processEvents();
    }
    // The hidden chip is now the only active filter, so the badge reads 1 and the capsule takes
    // the accent colours.
    EXPECT_EQ(child(u"hiddenButton"_s), nullptr) << "the shortcut gives way to the chip";
    EXPECT_TRUE(visible(u"clearAllButton"_s));
    EXPECT_EQ(filters->badge(), u"1"_s);
    EXPECT_EQ(filters->look().foreground, theme.filterAccent);
    EXPECT_EQ(filters->look().fill, theme.filterTint);

    // All five, in the table's order; a model that no flight has still makes its chip.
    model().setGroup(GroupMode::day);
    model().setTod(TimeOfDayFilter::golden);
    model().setClipsOnly(true);
    model().setModelFilter(u"Avata 2"_s);
    QApplication::processEvents();
    EXPECT_EQ(chipLabels(bar), (QStringList{u"Grouped: Day"_s, u"Golden hour"_s, u"★ Clips only"_s, u"Avata 2"_s,
                                            u"Hidden only (3)"_s}));
    EXPECT_EQ(filters->badge(), u"5"_s);

    // A chip's close button resets its own filter only.
    QTest::mouseClick(bar.chips().at(3)->closeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(model().settings().modelFilter, u"all"_s);
    EXPECT_EQ(model().settings().group, GroupMode::day);
    EXPECT_EQ(model().settings().tod, TimeOfDayFilter::golden);
    EXPECT_TRUE(model().settings().clipsOnly);
    EXPECT_TRUE(model().showHidden());
    EXPECT_EQ(filters->badge(), u"4"_s);

    // Daytime reads as such; grouping by place makes no chip.
    model().setTod(TimeOfDayFilter::day);
    model().setGroup(GroupMode::place);
    QApplication::processEvents();
    // The place group, being the default, drops its chip, leaving three.
    EXPECT_EQ(chipLabels(bar), (QStringList{u"Daytime"_s, u"★ Clips only"_s, u"Hidden only (3)"_s}));
}

TEST_F(FilterBarTest, ClearAllResetsTheFiveFiltersAndKeepsSearchSortAndLayout)
{
    addFlight(u"20240301_100000_a"_s);
    addFlight(u"20240302_100000_b"_s);
    // Hidden on the server before the view exists, so the loaded model starts with one hidden
    // flight.
    hideOnServer(u"20240302_100000_b"_s);
    GalleryFilterBar& bar = shown();
    model().setSearch(u"harbor"_s);
    model().setSort(SortOrder::oldest);
    model().setLayout(GalleryLayout::map);
    model().setGroup(GroupMode::flat);
    model().setTod(TimeOfDayFilter::night);
    model().setModelFilter(u"Mini 4 Pro"_s);
    model().setClipsOnly(true);
    model().setShowHidden(true);
    QApplication::processEvents();
    // Search, sort and layout make no chips, so the five settings above are the five chips.
    ASSERT_EQ(bar.chips().size(), 5);

    // Clear All must reset exactly the five chip filters and leave the other three settings as
    // they are.
    QTest::mouseClick(child(u"clearAllButton"_s), Qt::LeftButton);
    QApplication::processEvents();
    const GallerySettings& s = model().settings();
    EXPECT_EQ(s.group, GroupMode::place);
    EXPECT_EQ(s.tod, TimeOfDayFilter::all);
    EXPECT_EQ(s.modelFilter, u"all"_s);
    EXPECT_FALSE(s.clipsOnly);
    EXPECT_FALSE(model().showHidden());
    EXPECT_EQ(s.search, u"harbor"_s);
    EXPECT_EQ(s.sort, SortOrder::oldest);
    EXPECT_EQ(s.layout, GalleryLayout::map);
    EXPECT_EQ(child<QLineEdit>(u"searchEdit"_s)->text(), u"harbor"_s);
    EXPECT_EQ(child<FilterCapsule>(u"sortMenuButton"_s)->text(), u"Oldest first"_s);
    // Segment 1 of the layout switch is Map.
    EXPECT_TRUE(child<SegmentRow>(u"layoutSwitch"_s)->isSelected(1));
    // The hidden flight is still there, so only its shortcut stays.
    EXPECT_TRUE(bar.chips().isEmpty());
    EXPECT_TRUE(visible(u"hiddenButton"_s));
    EXPECT_FALSE(visible(u"clearAllButton"_s));
    // Grouping is stored at once; the search is stored only after typing pauses, hence the wait
    // below.
    EXPECT_EQ(defaults->string(u"gallery.group"_s), u"place"_s);
    // The search is saved once typing pauses.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return defaults->string(u"gallery.q"_s) == u"harbor"_s; }));
}

TEST_F(FilterBarTest, SearchSortSelectAndLayoutWriteThroughAtOnce)
{
    addFlight(u"20240301_100000_a"_s, u"Harbor"_s);
    addFlight(u"20240302_100000_b"_s, u"Lakeside"_s);
    shown();
    auto* edit = child<QLineEdit>(u"searchEdit"_s);
    EXPECT_EQ(edit->placeholderText(), u"Search date, place or model…"_s);
    EXPECT_FALSE(visible(u"searchClear"_s));

    // Every keystroke filters, with no Return.
    QTest::keyClick(edit, Qt::Key_L);
    EXPECT_EQ(model().settings().search, u"l"_s);
    EXPECT_TRUE(visible(u"searchClear"_s)) << "from the first character on";
    QTest::keyClicks(edit, u"ake"_s);
    // Of the Harbor and Lakeside flights only Lakeside matches "lake".
    EXPECT_EQ(model().visibleFlights().size(), 1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return defaults->string(u"gallery.q"_s) == u"lake"_s; }));
    // Four backspaces empty "lake", so the clear button must hide without being pressed.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(visible(u"searchClear"_s)) << "emptied by hand";
    QTest::keyClicks(edit, u"zz"_s);
    EXPECT_EQ(model().visibleFlights().size(), 0);
    // The clear button empties the search and brings both flights back.
    QTest::mouseClick(child(u"searchClear"_s), Qt::LeftButton);
    EXPECT_EQ(model().settings().search, QString());
    EXPECT_EQ(model().visibleFlights().size(), 2);
    EXPECT_FALSE(visible(u"searchClear"_s));

    // The sort menu names the current order and sets a new one.
    auto* sort = child<FilterCapsule>(u"sortMenuButton"_s);
    // Set on the model, the order still reaches the capsule's text: the bar follows the model, not
    // only its own clicks.
    model().setSort(SortOrder::longestPath);
    EXPECT_EQ(sort->text(), u"Longest path"_s);
    auto* menu = child<QMenu>(u"sortMenu"_s);
    QStringList rows;
    for (QAction* action : menu->actions())
        rows.append(action->text());
    EXPECT_EQ(rows, (QStringList{u"Newest first"_s, u"Oldest first"_s, u"Longest path"_s, u"Highest altitude"_s,
                                 u"Longest duration"_s}));
    // Action 2 is Longest path, the order just set, so the menu checks the current order.
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
    // trigger() runs the action without opening the menu; action 1 is Oldest first, stored at
    // once, unlike the search.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(model().settings().sort, SortOrder::oldest);
    EXPECT_EQ(sort->text(), u"Oldest first"_s);
    EXPECT_EQ(defaults->string(u"gallery.sort"_s), u"oldest"_s);

    // "Select" only asks the gallery; its look follows the gallery's selection mode.
    auto* select = child<FilterCapsule>(u"selectButton"_s);
    EXPECT_EQ(select->look().foreground, Theme::dark().act);
    EXPECT_EQ(select->look().fill, Theme::dark().actTint);
    QTest::mouseClick(select, Qt::LeftButton);
    EXPECT_TRUE(model().selecting());
    EXPECT_EQ(select->look().foreground, Theme::dark().onAct);
    EXPECT_EQ(select->look().fill, Theme::dark().act);
    // While selecting, the capsule's border is fully transparent.
    EXPECT_EQ(select->look().border.alpha(), 0);
    EXPECT_EQ(select->text(), u"Select"_s);

    // Grid | Map switches the gallery's layout and stores it.
    auto* layout = child<SegmentRow>(u"layoutSwitch"_s);
    EXPECT_EQ(layout->labels(), (QStringList{u"Grid"_s, u"Map"_s}));
    // Two segments in a 128-pixel switch.
    EXPECT_EQ(layout->width(), 128);
    tap(layout, 1);
    EXPECT_EQ(model().settings().layout, GalleryLayout::map);
    EXPECT_EQ(defaults->string(u"gallery.layout"_s), u"map"_s);
    EXPECT_TRUE(layout->isSelected(1));
    EXPECT_FALSE(layout->isSelected(0));
}

TEST_F(FilterBarTest, PopoverSectionsCountsAndReset)
{
    addFlight(u"20240301_100000_a"_s);
    addFlight(u"20240302_100000_b"_s);
    GalleryFilterBar& bar = shown();
    GalleryFilterPopover* popover = openPopover(bar);
    ASSERT_NE(popover, nullptr);
    // Sort lives only in the bar, so the panel has no sort picker.
    EXPECT_EQ(popover->width(), 320);
    EXPECT_EQ(popover->findChild<QComboBox*>(u"sortPicker"_s), nullptr);
    EXPECT_EQ(text(popover, u"popoverTitle"_s), u"Filters"_s);
    EXPECT_EQ(text(popover, u"activeCount"_s), QString()) << "nothing active: the title alone";
    QStringList titles;
    // Only section titles visible inside the popover count; hidden sections keep their labels as
    // children.
    for (const QLabel* label : popover->findChildren<QLabel*>(u"sectionTitle"_s))
        if (label->isVisibleTo(popover))
            titles.append(label->text());
    EXPECT_EQ(titles, (QStringList{u"GROUP BY"_s, u"TIME OF DAY"_s}))
        << "one model: no model section; nothing hidden: no hidden row";
    EXPECT_FALSE(popover->findChild<QWidget*>(u"hiddenRow"_s)->isVisibleTo(popover));
    // No filter on: both flights are left.
    EXPECT_EQ(text(popover, u"flightCounts"_s), u"2 of 2 flights"_s);

    // The segmented rows: equal segments, the bound value highlighted, a tap writes at once.
    auto* group = popover->findChild<SegmentRow*>(u"groupRow"_s);
    EXPECT_EQ(group->labels(), (QStringList{u"Day"_s, u"Month"_s, u"Place"_s, u"Flat"_s}));
    // Segment 2, Place, is the default grouping.
    EXPECT_TRUE(group->isSelected(2));
    // Segments may differ by one pixel where the row's width does not divide evenly.
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(group->segmentRect(i).width(), group->segmentRect(0).width(), 1);
    tap(group, 0);
    EXPECT_EQ(model().settings().group, GroupMode::day);
    EXPECT_TRUE(group->isSelected(0));
    EXPECT_EQ(text(popover, u"activeCount"_s), u"1 active"_s);
    auto* tod = popover->findChild<SegmentRow*>(u"todRow"_s);
    EXPECT_EQ(tod->labels(), (QStringList{u"All"_s, u"Day"_s, u"Golden"_s, u"Night"_s}));
    // Segment 3 is Night; neither flight was at night, so 0 of 2 are left.
    tap(tod, 3);
    EXPECT_EQ(model().settings().tod, TimeOfDayFilter::night);
    EXPECT_EQ(text(popover, u"flightCounts"_s), u"0 of 2 flights"_s);
    // The switch is the button inside the clips-only row, pressed as the pilot would.
    QTest::mouseClick(popover->findChild<QWidget*>(u"clipsOnlyRow"_s)->findChild<QAbstractButton*>(), Qt::LeftButton);
    EXPECT_TRUE(model().settings().clipsOnly);

    // The hidden switch turned on with nothing hidden keeps its row, reading 0, so it can be turned off.
    model().setShowHidden(true);
    model().setModelFilter(u"Avata 2"_s);
    model().setSort(SortOrder::oldest);
    EXPECT_TRUE(popover->findChild<QWidget*>(u"hiddenRow"_s)->isVisibleTo(popover));
    EXPECT_EQ(popover->findChild<QWidget*>(u"hiddenRow"_s)->findChild<QLabel*>()->text(),
              u"Show hidden flights only (0)"_s);
    EXPECT_EQ(text(popover, u"activeCount"_s), u"5 active"_s) << "the model counts with its section hidden";
    // The panel's count and the bar's chips agree.
    EXPECT_EQ(popover->activeCount(), int(bar.chips().size()));

    // Reset clears the five filters and keeps the sort, the only setting changed here that is not
    // a filter.
    QTest::mouseClick(popover->findChild<QAbstractButton*>(u"resetButton"_s), Qt::LeftButton);
    EXPECT_EQ(popover->activeCount(), 0);
    EXPECT_EQ(text(popover, u"activeCount"_s), QString());
    EXPECT_EQ(model().settings().sort, SortOrder::oldest) << "Reset keeps the sort";
    EXPECT_EQ(model().settings().modelFilter, u"all"_s);
    EXPECT_FALSE(model().showHidden());
    EXPECT_FALSE(popover->findChild<QWidget*>(u"hiddenRow"_s)->isVisibleTo(popover));
    EXPECT_TRUE(bar.showFilters()) << "nothing in the panel closes it";
}

// The popover opens with the keyboard on its first control, not left on the button that opened it, and a reader
// tells its controls apart: the grouping's "Day" is not the time of day's.
TEST_F(FilterBarTest, PopoverTakesTheFocusAndNamesItsControlsApart)
{
    addFlight(u"20240301_100000_a"_s);
    GalleryFilterBar& bar = shown();
    // With a filter on, Reset (made before the rows) can be pressed: still the keyboard starts at the top.
    model().setClipsOnly(true);
    GalleryFilterPopover* popover = openPopover(bar);
    ASSERT_NE(popover, nullptr);
    // The popover window's focus widget is the grouping row, the top control.
    EXPECT_EQ(bar.popover()->focusWidget(), popover->findChild<SegmentRow*>(u"groupRow"_s));
    // No two controls in the panel share an accessible name.
    EXPECT_EQ(TestSupport::repeatedNames(bar.popover()), QStringList());
}

// A reader hears how many flights the filters leave after each change the pilot makes, in the panel or by a chip,
// once however many settings the change writes (Reset's five), and not for a change made elsewhere; "Filters" says
// how many are active, as its badge shows.
TEST_F(FilterBarTest, WhatTheFiltersLeaveIsSaidAfterEachChange)
{
    addFlight(u"20240301_100000_a"_s);
    // The one flight given a clip count of 1, so clips-only later leaves exactly one of three.
    addFlight(u"20240302_100000_b"_s, u"Harbor"_s, 1);
    addFlight(u"20240303_100000_c"_s);
    GalleryFilterBar& bar = shown();
    // The Filters capsule's accessible name, which carries the active count as the badge does.
    const auto filtersName = [&] {
        return QAccessible::queryAccessibleInterface(child(u"filtersButton"_s))->text(QAccessible::Name);
    };
    EXPECT_EQ(filtersName(), u"Filters"_s);
    GalleryFilterPopover* popover = openPopover(bar);
    ASSERT_NE(popover, nullptr);
    TestSupport::AccessibleEvents events;
    // Processes events, then takes and empties the announcements, so each check hears only what
    // followed the previous one.
    const auto heard = [&] {
        QApplication::processEvents();
        return std::exchange(events.announced, {});
    };

    QTest::mouseClick(popover->findChild<QWidget*>(u"clipsOnlyRow"_s)->findChild<QAbstractButton*>(), Qt::LeftButton);
    EXPECT_EQ(heard(), QStringList{u"1 of 3 flights"_s});
    EXPECT_EQ(filtersName(), u"Filters, 1 active"_s);
    tap(popover->findChild<SegmentRow*>(u"todRow"_s), 3);
    EXPECT_EQ(heard(), QStringList{u"0 of 3 flights"_s});
    EXPECT_EQ(filtersName(), u"Filters, 2 active"_s);
    // Reset writes several settings but must be heard once, with all three flights left.
    QTest::mouseClick(popover->findChild<QAbstractButton*>(u"resetButton"_s), Qt::LeftButton);
    EXPECT_EQ(heard(), QStringList{u"3 of 3 flights"_s});
    EXPECT_EQ(filtersName(), u"Filters"_s);

    // With the panel closed and the change made on the model, nothing may be announced.
    bar.popover()->close();
    model().setClipsOnly(true);
    EXPECT_EQ(heard(), QStringList()) << "a change the pilot did not make here";
    ASSERT_EQ(bar.chips().size(), 1);
    // A chip's close button is the pilot's change, so it is announced like a change in the panel.
    bar.chips().front()->closeButton()->click();
    EXPECT_EQ(heard(), QStringList{u"3 of 3 flights"_s});
}

TEST_F(FilterBarTest, ModelPickerListsTwoOrMoreModelsAndNeverWritesWhenRefilled)
{
    // A trailing space, which the picker shows trimmed.
    addFlightOf(u"20240301_100000_a"_s, u"Mini 4 Pro "_s);
    addFlightOf(u"20240302_100000_b"_s, u"Air 3"_s);
    defaults->set(u"gallery.model"_s, u"Avata 2"_s); // stored, but no flight has it
    GalleryFilterBar& bar = shown();
    GalleryFilterPopover* popover = openPopover(bar);
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->findChild<QWidget*>(u"modelSection"_s)->isVisibleTo(popover));
    auto* picker = popover->findChild<QComboBox*>(u"modelPicker"_s);
    QStringList rows;
    for (int i = 0; i < picker->count(); ++i)
        rows.append(picker->itemText(i));
    // "All models" first, then each model that a flight has; the stored model is not among them.
    EXPECT_EQ(rows, (QStringList{u"All models"_s, u"Air 3"_s, u"Mini 4 Pro"_s}));
    // The stored model is not offered, so no row is current, yet it still counts as a filter and
    // has its chip.
    EXPECT_EQ(picker->currentIndex(), -1) << "a model not offered shows no row chosen";
    EXPECT_EQ(popover->activeCount(), 1);
    EXPECT_EQ(chipLabels(bar), QStringList{u"Avata 2"_s});

    // A reload refills the rows and leaves the stored choice alone.
    addFlightOf(u"20240303_100000_c"_s, u"Avata 2"_s);
    // Reloads the library, which now holds a flight with the stored model, refilling the picker.
    runTask(model().load());
    QApplication::processEvents();
    // All models plus three, and the stored model now has its row chosen.
    EXPECT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentText(), u"Avata 2"_s);
    EXPECT_EQ(defaults->string(u"gallery.model"_s), u"Avata 2"_s);

    // Qt emits activated only for a user's choice, so emitting it stands for the pilot picking row
    // 0, "All models", which writes "all".
    picker->activated(0);
    EXPECT_EQ(model().settings().modelFilter, u"all"_s);
    EXPECT_EQ(defaults->string(u"gallery.model"_s), u"all"_s);
}

TEST_F(FilterBarTest, DeveloperSwitchOpensThePopoverEachTimeTheBarShows)
{
    addFlight(u"20240301_100000_a"_s);
    // Without the switch the bar opens no popover.
    EXPECT_FALSE(shown().showFilters());
    // A new view is needed for the screens carrying openFilters.
    view.reset();

    GalleryScreens screens = GalleryTest::standInScreens();
    screens.openFilters = true;
    GalleryFilterBar& bar = shown({1200, 800}, screens);
    QApplication::processEvents();
    ASSERT_TRUE(bar.showFilters());
    bar.popover()->close(); // as when the user dismisses it
    QApplication::processEvents();
    EXPECT_FALSE(bar.showFilters()) << "a dismissed popover stays closed";
    // Hiding and showing the bar again opens the popover anew, even after a dismissal.
    bar.hide();
    bar.show();
    QApplication::processEvents();
    EXPECT_TRUE(bar.showFilters());
}

TEST_F(FilterBarTest, PopoverUnderTheWindowsEdgeStaysInsideTheWindow)
{
    addFlight(u"20240301_100000_a"_s);
    // A window narrower than the screen, its Filters button at the right edge with room to spare beyond it.
    GalleryFilterBar& bar = shown({700, 500});
    // At the screen's left, a 700-pixel window leaves room on the right where a panel clamped only
    // to the screen could stray.
    view->move(0, 0);
    QApplication::processEvents();
    const QRect window = view->geometry();
    // Makes sure that room exists; without it the window's edge and the screen's would coincide
    // and prove nothing.
    ASSERT_LT(window.right(), view->screen()->availableGeometry().right());
    openPopover(bar);
    const QRect panel = bar.popover()->geometry();
    EXPECT_LE(panel.right(), window.right());
    EXPECT_GE(panel.left(), window.left());
    const QWidget* button = child(u"filtersButton"_s);
    EXPECT_EQ(panel.top(), button->mapToGlobal(QPoint(0, button->height())).y()) << "hangs from the button";
}

TEST_F(FilterBarTest, SettingsMadeInTheBarSurviveARestart)
{
    addFlight(u"20240301_100000_a"_s);
    GalleryFilterBar& bar = shown();
    QTest::keyClicks(child<QLineEdit>(u"searchEdit"_s), u"harb"_s);
    // Action 3 is Highest altitude; layout segment 1 is Map.
    child<QMenu>(u"sortMenu"_s)->actions().at(3)->trigger();
    tap(child<SegmentRow>(u"layoutSwitch"_s), 1);
    GalleryFilterPopover* popover = openPopover(bar);
    ASSERT_NE(popover, nullptr);
    // Grouping segment 1 is Month; time-of-day segment 2 is Golden.
    tap(popover->findChild<SegmentRow*>(u"groupRow"_s), 1);
    tap(popover->findChild<SegmentRow*>(u"todRow"_s), 2);
    QTest::mouseClick(popover->findChild<QWidget*>(u"clipsOnlyRow"_s)->findChild<QAbstractButton*>(), Qt::LeftButton);
    // The view goes first, so nothing is left holding the old store when it is replaced.
    view.reset();

    // A new settings store on the same file, as after a restart.
    defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
    // The unit preference is made again over the new store.
    units = std::make_unique<UnitsPref>(*defaults);
    GalleryFilterBar& again = shown();
    const GallerySettings& s = model().settings();
    EXPECT_EQ(s.search, u"harb"_s);
    EXPECT_EQ(s.sort, SortOrder::highestAltitude);
    EXPECT_EQ(s.layout, GalleryLayout::map);
    EXPECT_EQ(s.group, GroupMode::month);
    EXPECT_EQ(s.tod, TimeOfDayFilter::golden);
    EXPECT_TRUE(s.clipsOnly);
    EXPECT_EQ(child<QLineEdit>(u"searchEdit"_s)->text(), u"harb"_s);
    // The search makes no chip, so three chips for the three filters set.
    EXPECT_EQ(chipLabels(again), (QStringList{u"Grouped: Month"_s, u"Golden hour"_s, u"★ Clips only"_s}));
}

TEST_F(FilterBarTest, Screenshots)
{
    // Flight a has one model and b and c another, so two models show the model section; c is then
    // hidden so the hidden controls appear.
    for (const QString& id : {u"20240301_100000_a"_s, u"20240302_100000_b"_s, u"20240303_100000_c"_s})
        addFlightOf(id, id.endsWith(u'a') ? u"Mini 4 Pro"_s : u"Air 3"_s);
    hideOnServer(u"20240303_100000_c"_s);
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        // Each theme gets its own view, reset at the end of the loop before the next.
        show({1200, 800}, {}, *theme);
        ASSERT_TRUE(loaded());
        model().setGroup(GroupMode::day);
        model().setTod(TimeOfDayFilter::golden);
        model().setClipsOnly(true);
        model().setSearch(u"harbor"_s);
        QApplication::processEvents();
        auto& bar = *view->findChild<GalleryFilterBar*>();
        // The bar plus 40 pixels beneath it, starting at the view's top-left corner.
        const QRect strip(QPoint(0, 0), QSize(view->width(), bar.height() + 40));
        ASSERT_TRUE(view->grab(strip).save(TestSupport::screenshotPath(u"gallery"_s, u"filter-bar"_s, *theme)));
        openPopover(bar);
        QApplication::processEvents();
        ASSERT_TRUE(bar.popover()->grab().save(TestSupport::screenshotPath(u"gallery"_s, u"filter-popover"_s, *theme)));
        view.reset();
    }
}

} // namespace
