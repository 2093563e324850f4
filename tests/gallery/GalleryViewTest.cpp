/*
 * Drives the gallery view through the StandinGallery fixture and checks what a pilot sees and
 * does. Its ScriptedServer answers the client, while addFlight, show(), loaded() and waitUntil set
 * up a view and wait on it. Most tests add flights, show the view, wait for the load, then act
 * through the model, the mouse and the keyboard. They read state back from widgets found by object
 * name. An answer marked hold keeps a request open until releaseAll, so a test can look at the
 * view partway through a load or request. A second namespace adds a check on dimmed card paint and
 * a test of CardThumbnails on its own.
 */
#include "AccessibleEvents.h"
#include "GalleryViewTestSupport.h"
#include "LoopbackPeers.h"
#include "RealDialogs.h"
#include "RealMenus.h"
#include "Screenshots.h"
#include "TabWalk.h"
#include "ToolTips.h"
#include "WholeTexts.h"
#include "gallery/CardThumbnails.h"
#include "gallery/FilterControls.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryFilterBar.h"
#include "gallery/GalleryFilterPopover.h"
#include "gallery/GalleryWidgets.h"
#include "kit/Destructive.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

using namespace GalleryTest;

namespace {

// Sorted, so a comparison holds whatever order the box lays its buttons out in.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* b : box->buttons())
        texts.append(b->text());
    texts.sort();
    return texts;
}

// Returns the first button whose text matches exactly, or nullptr when none does.
QAbstractButton* buttonNamed(const QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Unlike buttonTexts, this keeps the menu's own order, so the tests also check which action comes
// first.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts.append(a->text());
    return texts;
}

class GalleryViewTest : public StandinGallery {
protected:
    // The loading, error and grid pages are pages of one QStackedWidget, reached through
    // loadingView's parent; this returns the name of whichever page is current.
    QString contentName() const
    {
        const QWidget* loading = view->findChild<QWidget*>(u"loadingView"_s);
        return qobject_cast<QStackedWidget*>(loading->parentWidget())->currentWidget()->objectName();
    }
    // Parts of the gallery not made yet are not visible either.
    bool visible(const QString& name) const
    {
        // A missing widget counts as not visible, so a check on it needs no separate null test.
        const QWidget* widget = view->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }
    // The row's item texts in order, for example "2 flights", "0h 4m airtime", "1 mi", "Mar 2024"
    // for two March flights.
    QStringList stats() const { return view->findChild<GalleryStatsRow*>()->itemTexts(); }

    // Clicks the middle of a tile.
    void clickTile(SectionedGrid::Index index)
    {
        // tileRect is in the grid's content coordinates on the viewport, so the click is sent to
        // the viewport, not the grid widget.
        GalleryCardGrid* grid = view->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(index).center().toPoint());
    }

    // Returns nullptr until the view has made a box with that object name, so tests can wait on
    // it.
    QMessageBox* box(const QString& name) const { return view->findChild<QMessageBox*>(name); }
};

TEST_F(GalleryViewTest, FirstLoadShowsOnlyLoadingThenTheCardsUnderTheStatisticsRow)
{
    // Two flights in different places; the second uses the default place, so grouping by place
    // gives the two sections checked below.
    addFlight(u"20240301_100000_a"_s, u"Lakeside"_s, 2);
    addFlight(u"20240302_100000_b"_s);
    // Holding the manifest answer keeps the first load from finishing, so the test can look at the
    // view while the load is still running.
    server.on(u"GET"_s, u"/manifest.json"_s, [this](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = true;
        return answer;
    });
    show();
    // One held request proves the load has reached the server before the view's state is read.
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    EXPECT_EQ(contentName(), u"loadingView"_s);
    EXPECT_EQ(view->findChild<QLabel*>(u"loadingText"_s)->text(), u"Loading…"_s);
    EXPECT_FALSE(visible(u"filterBarSlot"_s));
    EXPECT_FALSE(visible(u"statsRow"_s));
    EXPECT_EQ(view->window()->windowTitle(), u"Flights"_s);

    // Releasing the held answer lets the load finish; loaded() then waits for the view to settle.
    server.releaseAll();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(contentName(), u"galleryGrid"_s);
    EXPECT_TRUE(visible(u"statsRow"_s));
    EXPECT_TRUE(visible(u"filterBarSlot"_s));
    // Two flights give four stats items, the month span among them; the empty library further down
    // shows only three.
    EXPECT_EQ(stats(), (QStringList{u"2 flights"_s, u"0h 4m airtime"_s, u"1 mi"_s, u"Mar 2024"_s}));
    EXPECT_EQ(view->grid()->sectionCount(), 2) << "one section per place";
    EXPECT_TRUE(view->grid()->hasHeaders());
}

TEST_F(GalleryViewTest, FailedFirstLoadShowsTheErrorWithRetryAndLogOut)
{
    addFlight(u"20240301_100000_a"_s);
    // A 500 on the manifest fails the first load, and the view shows the server's status in its
    // message.
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::withStatus(500));
    show();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(contentName(), u"errorView"_s);
    EXPECT_EQ(view->findChild<QLabel*>(u"errorMessage"_s)->text(), u"Server returned 500."_s);
    EXPECT_TRUE(visible(u"statsRow"_s)) << "the filter bar and header show with zero counts";
    EXPECT_EQ(stats().first(), u"0 flights"_s);

    // Retry brings "Loading…" back while it runs, then the cards.
    server.on(u"GET"_s, u"/manifest.json"_s, [this](const ScriptedServer::Request& r) {
        ScriptedServer::Answer answer = library->handle(r);
        answer.hold = true;
        return answer;
    });
    // The click brings back the loading page at once, before the held request has even reached the
    // server.
    QTest::mouseClick(view->findChild<QPushButton*>(u"retry"_s), Qt::LeftButton);
    EXPECT_EQ(contentName(), u"loadingView"_s);
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    server.releaseAll();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(contentName(), u"galleryGrid"_s);

    EXPECT_EQ(signOuts, 0);
    // The reload below runs with hidden flights filtered out again.
    view->model().setShowHidden(false);
    // A 401 on a reload, after flights have loaded once, leaves the grid page in place instead of
    // the error page.
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::withStatus(401));
    view->model().reload();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(contentName(), u"galleryGrid"_s) << "a failed reload keeps the flights shown";
}

// A first load that fails is said as its failure, and again when a Retry fails: a token the library refuses signs in
// to this view, and a screen reader heard only the section's tab.
TEST_F(GalleryViewTest, AFailedFirstLoadIsSaid)
{
    // The text expected for a 401, both as the message and as the announcement.
    const QString refused = u"You’re not signed in — your session may have expired. Please sign in again."_s;
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::withStatus(401));
    // Collects what the view announces to assistive technology from this point on.
    TestSupport::AccessibleEvents events;
    show();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(contentName(), u"errorView"_s);
    EXPECT_EQ(events.announced, QStringList{refused});
    // Retry meets the same 401, so the same sentence must be announced a second time rather than
    // dropped as a repeat.
    QTest::mouseClick(view->findChild<QPushButton*>(u"retry"_s), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(events.announced, (QStringList{refused, refused}));
}

TEST_F(GalleryViewTest, TheErrorTextIsWholeAndWrapsInTheWidthItHas)
{
    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::withStatus(401));
    // A wide and a narrow window: in both, the label spans the error page's width less at most 40
    // pixels and wraps instead of cutting words off.
    for (const QSize size : {QSize(1200, 800), QSize(700, 500)}) {
        SCOPED_TRACE(size.width());
        // show(size) is called again for each size.
        show(size);
        ASSERT_TRUE(loaded());
        auto* message = view->findChild<QLabel*>(u"errorMessage"_s);
        EXPECT_EQ(message->text(), u"You’re not signed in — your session may have expired. Please sign in again."_s);
        EXPECT_GE(message->width(), view->findChild<QWidget*>(u"errorView"_s)->width() - 40);
        // cutTexts lists the texts under the error page that are drawn clipped; none may be.
        EXPECT_EQ(TestSupport::cutTexts(*view->findChild<QWidget*>(u"errorView"_s)), QStringList());
    }
}

// A library the client cannot talk to fails the first load in the pilot's words, never in Qt's ("SSL handshake
// failed: The certificate is self-signed, and untrusted"): a certificate of its own, and no server at all.
TEST_F(GalleryViewTest, ALibraryThatCannotBeReachedAtStartIsSaidInThePilotsWords)
{
    // TestAuthority issues a self-signed certificate for localhost, which the peer process serves
    // a file with over TLS.
    TestSupport::TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.error().toStdString();
    const QString selfSigned = authority.issue(u"localhost"_s, true);
    ASSERT_FALSE(selfSigned.isEmpty()) << authority.error().toStdString();
    QTemporaryDir files;
    const QString served = files.filePath(u"served"_s);
    ASSERT_TRUE(LibraryFolder::writeFile(served, "{}"));
    // The key file is the certificate path with its last four characters replaced by ".key".
    TestSupport::PeerProcess tls(u"video-peer.py"_s, {u"--file"_s, served, u"--cert"_s, selfSigned, u"--key"_s,
                                                      selfSigned.chopped(4) + u".key"_s});
    ASSERT_TRUE(tls.started());
    quint16 closed = 0;
    {
        // Listening without a port takes a free one. The probe closes at the end of this block, so
        // the port is left with nobody listening for the unreachable case.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    const struct {
        const char* name;
        QString base;
        QString message;
    } cases[] = {
        {"self-signed", u"https://localhost:%1"_s.arg(tls.port()),
         u"The library’s certificate could not be trusted."_s},
        {"nobody there", u"http://127.0.0.1:%1"_s.arg(closed), u"The library could not be reached."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the fixture's client with one for that base URL before showing the
        // view again.
        client = APIClient::make(c.base, std::nullopt);
        show();
        ASSERT_TRUE(loaded());
        EXPECT_EQ(contentName(), u"errorView"_s);
        // A certificate failure and a refused connection each map to their own sentence, not to
        // Qt's network error text.
        EXPECT_EQ(view->findChild<QLabel*>(u"errorMessage"_s)->text(), c.message);
    }
}

TEST_F(GalleryViewTest, LogOutSignsOutAndAnEmptyLibraryShowsAnEmptyGrid)
{
    show();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(contentName(), u"galleryGrid"_s);
    EXPECT_EQ(view->grid()->sectionCount(), 0);
    // An empty library still shows the stats row, with three items and no month span.
    EXPECT_EQ(stats(), (QStringList{u"0 flights"_s, u"0h 0m airtime"_s, u"0 mi"_s}));

    server.on(u"GET"_s, u"/manifest.json"_s, ScriptedServer::Answer::withStatus(401));
    // A new model and view replace the fixture's. Their first load meets the 401, and the sign-out
    // callback passed here counts into signOuts.
    auto fresh = std::make_unique<GalleryModel>([c = client] { return c; }, *defaults, *units);
    view = std::make_unique<MacGalleryView>(std::move(fresh), [this] { ++signOuts; });
    // WA_DontShowOnScreen lets show() run layout and events without a window appearing on screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(view->findChild<QLabel*>(u"errorMessage"_s)->text(),
              u"You’re not signed in — your session may have expired. Please sign in again."_s);
    auto* logOut = view->findChild<QPushButton*>(u"logOut"_s);
    EXPECT_EQ(logOut->palette().color(QPalette::ButtonText), Theme::of(view.get()).destructive)
        << "in the destructive role";
    QTest::mouseClick(logOut, Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);
}

// A pilot without a mouse: Tab reaches the grid/map switch and the cards, the arrows choose, Return opens.
TEST_F(GalleryViewTest, TheKeyboardReachesTheLayoutSwitchAndOpensACard)
{
    addFlights(3);
    show();
    ASSERT_TRUE(loaded());
    // Flat grouping removes section headers, so arrow keys move through one run of tiles.
    view->model().setGroup(GroupMode::flat);
    QWidget* layoutSwitch = view->findChild<QWidget*>(u"layoutSwitch"_s);
    GalleryCardGrid* grid = view->grid();
    QWidget* search = view->findChild<QWidget*>(u"searchEdit"_s);
    // The filter bar is made when the first flights come in and, as every widget added to a layout on screen, shows
    // at the next turn of the event loop: the load may end within the same turn, and Tab skips what is not shown.
    ASSERT_TRUE(waitUntil([layoutSwitch] { return layoutSwitch->isVisible(); }));
    search->setFocus();
    // The walk starts from the field: a Tab sent before the focus has arrived would start elsewhere.
    ASSERT_TRUE(waitUntil([search] { return QApplication::focusWidget() == search; }));
    QSet<QWidget*> reached;
    QList<QWidget*> order;
    // At most 30 Tabs, stopping once the grid takes the focus; order keeps every stop so a failure
    // prints the whole walk.
    for (int i = 0; i < 30 && !reached.contains(grid); ++i) {
        // Sends the Tab to the view itself when no widget has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
        order << QApplication::focusWidget();
    }
    QStringList walk;
    for (const QWidget* w : std::as_const(order))
        walk << (w ? w->objectName() + u"/"_s + QString::fromLatin1(w->metaObject()->className()) : u"none"_s);
    EXPECT_TRUE(reached.contains(layoutSwitch)) << walk.join(u" → "_s).toStdString();
    ASSERT_TRUE(reached.contains(grid));

    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_TRUE(grid->currentTile());
    // The current tile is a section and item index; positionAt turns it into the position in the
    // model's flight list.
    const QString id = view->model().flights()[grid->positionAt(*grid->currentTile())].id;
    // Return on the current tile opens that flight in the model.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(view->model().opened());
    EXPECT_EQ(view->model().opened()->id, id);
    view->model().closeFlight();

    // The switch takes the arrows as a radio group does.
    layoutSwitch->setFocus();
    QTest::keyClick(layoutSwitch, Qt::Key_Right);
    EXPECT_EQ(view->model().settings().layout, GalleryLayout::map);
    QTest::keyClick(layoutSwitch, Qt::Key_Left);
    EXPECT_EQ(view->model().settings().layout, GalleryLayout::grid);
}

// Every control of the gallery, its filter chips and the filter popover takes the focus from Tab and shows its
// ring in both palettes; what the ring is on answers Return as it answers a click.
TEST_F(GalleryViewTest, TabReachesEveryControlWithItsRingAndReturnPressesIt)
{
    addFlights(3);
    show();
    ASSERT_TRUE(loaded());
    GalleryModel& model = view->model();
    model.setGroup(GroupMode::flat);
    model.setModelFilter(u"Mini 4 Pro"_s); // a second chip that keeps the cards
    // Lets the filter bar make its chips before the walk starts.
    QApplication::processEvents();
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        // The walk runs once per palette, since the ring must show against both light and dark
        // backgrounds.
        ThemedRoot::apply(view.get(), *theme);
        const TestSupport::TabWalk walk = TestSupport::walkWithTab(view.get());
        // closed means Tab came back round to where it started.
        EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
        for (const QString& name : {u"selectButton"_s, u"searchEdit"_s, u"sortMenuButton"_s, u"layoutSwitch"_s,
                                    u"filtersButton"_s, u"chipClose"_s, u"clearAllButton"_s, u"galleryGrid"_s})
            EXPECT_TRUE(walk.names().contains(name)) << name.toStdString();
        // Two chips carry a close button: one for the flat grouping and one for the model filter.
        EXPECT_EQ(walk.names().count(u"chipClose"_s), 2);
        EXPECT_TRUE(walk.unringed().isEmpty()) << walk.unringed().join(u", "_s).toStdString();
        // In reading order: the chips right under the bar's controls, before the cards.
        QStringList order = walk.names();
        const qsizetype first = order.indexOf(u"selectButton"_s);
        ASSERT_GE(first, 0);
        // Rotates the walk to start at selectButton, since the walk starts wherever the focus
        // happened to be, and reading order is checked from there.
        order = order.mid(first) + order.first(first);
        EXPECT_LT(order.indexOf(u"filtersButton"_s), order.indexOf(u"chipClose"_s))
            << order.join(u", "_s).toStdString();
        // lastIndexOf allows for clearAllButton appearing more than once; every stop of it must
        // still come before the cards.
        EXPECT_LT(order.lastIndexOf(u"clearAllButton"_s), order.indexOf(u"galleryGrid"_s))
            << order.join(u", "_s).toStdString();
    }

    // Return on a chip's ringed close button drops that filter, and the ring moves to the chip now in its place.
    auto* bar = view->findChild<GalleryFilterBar*>();
    // TabFocusReason, as a Tab would give, so the button draws its ring.
    bar->chips().first()->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    // The first chip was the grouping, so dropping it puts grouping back to place while the model
    // filter stays.
    EXPECT_EQ(model.settings().group, GroupMode::place);
    EXPECT_EQ(model.settings().modelFilter, u"Mini 4 Pro"_s);
    ASSERT_EQ(bar->chips().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), bar->chips().first()->closeButton());
    // The focus that moved to the remaining chip must show a ring of at least 12 pixels as
    // ringPixels counts them.
    EXPECT_GE(TestSupport::ringPixels(QApplication::focusWidget()), 12);

    // Return on "Filters" opens the popover, whose own controls Tab walks, Reset among them.
    auto* filters = view->findChild<QWidget*>(u"filtersButton"_s);
    filters->setFocus(Qt::TabFocusReason);
    QTest::keyClick(filters, Qt::Key_Return);
    // The popover is made on demand, so the wait covers both its creation and its showing.
    ASSERT_TRUE(waitUntil([&] { return bar->popover() && bar->popover()->isVisible(); }));
    QWidget* popover = bar->popover();
    const TestSupport::TabWalk inside = TestSupport::walkWithTab(popover);
    EXPECT_TRUE(inside.names().contains(u"resetButton"_s)) << inside.names().join(u", "_s).toStdString();
    EXPECT_TRUE(inside.unringed().isEmpty()) << inside.unringed().join(u", "_s).toStdString();
    popover->close();
}

// The keyboard's card takes the Menu key and Shift+F10 for its menu, and Space as a click: in selection mode
// it toggles the card as Return does.
TEST_F(GalleryViewTest, TheKeyboardsCardTakesTheMenuKeyAndSpace)
{
    addFlights(3);
    show();
    ASSERT_TRUE(loaded());
    GalleryModel& model = view->model();
    model.setGroup(GroupMode::flat);
    GalleryCardGrid* grid = view->grid();
    // The grid takes the focus as from a Tab; Right then makes the first step of the keyboard's
    // current tile.
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_TRUE(grid->currentTile());
    const QString id = model.flights()[grid->positionAt(*grid->currentTile())].id;

    // A keyboard-reason event at the grid's middle; the hidden id checked below proves the menu
    // was for the current tile.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, grid->rect().center(),
                              grid->mapToGlobal(grid->rect().center()));
    QCoreApplication::sendEvent(grid, &menuKey); // what the Menu key delivers
    QMenu* menu = TestSupport::openPopupMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTexts(menu), (QStringList{u"Hide Flight"_s, u"Delete Flight…"_s}));
    // The first action is Hide Flight, so triggering it hides the current tile's flight.
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_TRUE(model.hiddenIDs().contains(id)) << "the menu was the keyboard's card's";
    // Key events go to the popup while one is open, so the test waits for it to close before
    // sending Shift+F10.
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    menu = TestSupport::openPopupMenu();
    ASSERT_TRUE(menu) << "Shift+F10 opens it too";
    menu->close();
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));

    model.toggleSelecting();
    grid->setFocus(Qt::TabFocusReason);
    // Home makes the first tile current, whose flight is then toggled by Space and Return.
    QTest::keyClick(grid, Qt::Key_Home);
    const QString first = model.flights()[grid->positionAt(*grid->currentTile())].id;
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(model.selected().contains(first));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(model.selected().contains(first));
    // In selection mode Return selects the card again instead of opening its flight.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(model.selected().contains(first));
    EXPECT_FALSE(model.opened()) << "selecting never opens";
}

TEST_F(GalleryViewTest, ACardOpensThePlayerAndBackKeepsScrollFiltersAndSelectionWithoutReload)
{
    // Sixty flights, enough for the grid to scroll by 700 pixels.
    addFlights(60);
    QString playing;
    GalleryScreens screens = standInScreens();
    // The player factory records which flight it was built for; the screen it returns has a back
    // button wired to reports.close.
    screens.player = [&playing](const Flight& flight, std::shared_ptr<const APIClient>, PlayerReports reports) {
        playing = flight.id;
        return standInScreen(u"FlightPlayerView"_s, std::move(reports.close));
    };
    show({1200, 800}, screens);
    ASSERT_TRUE(loaded());
    view->model().setGroup(GroupMode::flat);
    view->model().setSearch(u"2024"_s);
    GalleryCardGrid* grid = view->grid();
    EXPECT_FALSE(grid->hasHeaders());
    // A scroll position of 700 that the round trip through the player must keep.
    grid->setScrollPosition(700);
    // The number of manifest requests so far, to show that coming back starts no new load.
    const int manifests = requestsTo(u"/manifest.json"_s);

    SectionedGrid::Index first;
    // The first visible tile whose top is on screen, so a click at its centre lands on that tile.
    for (const SectionedGrid::Index& index : grid->visibleTiles())
        if (grid->tileRect(index).top() >= 0) {
            first = index;
            break;
        }
    const QString id = view->model().flights()[grid->positionAt(first)].id;
    view->model().toggleSelecting();
    // In selection mode the click only selects; the player is opened by the second click below,
    // after endSelecting.
    clickTile(first);
    EXPECT_EQ(view->model().selected(), QSet<QString>{id});
    EXPECT_EQ(view->destination(), nullptr) << "in selection mode a click never opens the flight";
    view->model().endSelecting();

    clickTile(first);
    ASSERT_NE(view->destination(), nullptr);
    EXPECT_EQ(view->destination()->objectName(), u"FlightPlayerView"_s);
    EXPECT_EQ(playing, id);
    EXPECT_FALSE(grid->isVisible());

    // Back closes the player and returns to the same grid widget, not a new one.
    QTest::mouseClick(view->destination()->findChild<QPushButton*>(u"back"_s), Qt::LeftButton);
    EXPECT_EQ(view->destination(), nullptr);
    EXPECT_FALSE(view->model().opened());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->scrollPosition(), 700);
    EXPECT_EQ(view->model().settings().search, u"2024"_s);
    QApplication::processEvents();
    EXPECT_EQ(requestsTo(u"/manifest.json"_s), manifests) << "coming back does not load again";
}

TEST_F(GalleryViewTest, SelectionModeAndItsBar)
{
    addFlights(3);
    show();
    ASSERT_TRUE(loaded());
    GalleryModel& model = view->model();
    const QString hiddenId = model.flights().first().id;
    // The first flight is hidden and hidden flights shown, which also changes the window title.
    model.toggleHidden(hiddenId);
    model.setShowHidden(true);
    EXPECT_EQ(view->window()->windowTitle(), u"Hidden Flights"_s);
    EXPECT_TRUE(model.dimmed(0)) << "a hidden flight is dimmed outside selection mode";

    EXPECT_FALSE(visible(u"selectionBar"_s));
    model.toggleSelecting();
    EXPECT_TRUE(visible(u"selectionBar"_s));
    EXPECT_FALSE(model.dimmed(0));
    auto* count = view->findChild<QLabel*>(u"selectionCount"_s);
    auto* autoStory = view->findChild<AutoStoryButton*>();
    auto* clear = view->findChild<QPushButton*>(u"clearSelection"_s);
    EXPECT_EQ(count->text(), u"0 selected"_s);
    EXPECT_EQ(autoStory->text(), u"Create auto-story"_s);
    EXPECT_FALSE(autoStory->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    // While selecting, contextMenuFor gives no menu at all.
    EXPECT_EQ(view->grid()->contextMenuFor(0, view.get()), nullptr) << "no context menu in selection mode";

    // The first tile of the first section.
    clickTile({0, 0});
    EXPECT_EQ(count->text(), u"1 selected"_s);
    EXPECT_EQ(autoStory->text(), u"Create auto-story (1)"_s);
    EXPECT_TRUE(autoStory->isEnabled());
    EXPECT_TRUE(clear->isEnabled());

    // Filtered out, still counted.
    model.setShowHidden(false);
    EXPECT_EQ(count->text(), u"1 selected"_s);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(count->text(), u"0 selected"_s);
    EXPECT_TRUE(model.selecting());

    // A flight is selected again, so Escape must clear the selection as well as end the mode.
    model.toggleSelection(hiddenId);
    QTest::keyClick(view->grid(), Qt::Key_Escape);
    // The shortcut presses the button for a moment before it clicks.
    EXPECT_TRUE(waitUntil([&] { return !model.selecting(); }));
    EXPECT_TRUE(model.selected().isEmpty());
    EXPECT_FALSE(visible(u"selectionBar"_s));
}

TEST_F(GalleryViewTest, ContextMenuAndTheDeleteConfirmation)
{
    addFlight(u"20240301_100000_a"_s);
    addFlight(u"20240302_100000_b"_s);
    show();
    ASSERT_TRUE(loaded());
    GalleryModel& model = view->model();
    // positionsOf gives the flight's positions in the index; the first is the one its menu is
    // asked for.
    const qsizetype a = model.index().positionsOf(u"20240301_100000_a"_s).first();
    const qsizetype b = model.index().positionsOf(u"20240302_100000_b"_s).first();
    // b is hidden, so its menu offers Unhide where a's offers Hide.
    model.toggleHidden(u"20240302_100000_b"_s);

    // contextMenuFor returns a menu with no parent here, which the unique_ptr deletes.
    std::unique_ptr<QMenu> shown(view->grid()->contextMenuFor(a, nullptr));
    EXPECT_EQ(actionTexts(shown.get()), (QStringList{u"Hide Flight"_s, u"Delete Flight…"_s}));
    std::unique_ptr<QMenu> hidden(view->grid()->contextMenuFor(b, nullptr));
    EXPECT_EQ(actionTexts(hidden.get()), (QStringList{u"Unhide Flight"_s, u"Delete Flight…"_s}));

    // Cancel keeps the flight; "Delete Flight" removes it.
    shown->actions().at(1)->trigger();
    QMessageBox* confirm = box(u"deleteConfirmation"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), u"Delete this flight?"_s);
    // The informative text starts with the flight's date text as the index entry holds it.
    EXPECT_EQ(confirm->informativeText(),
              model.index().entries()[std::size_t(a)].dateText +
                  u". Its video and any marked clips are permanently removed. This can't be undone."_s);
    EXPECT_EQ(buttonTexts(confirm), (QStringList{u"Cancel"_s, u"Delete Flight"_s}));
    buttonNamed(confirm, u"Cancel"_s)->click();
    EXPECT_FALSE(model.deletingFlight());
    EXPECT_EQ(model.flights().size(), 2);

    // Return is Cancel's key: a pilot pressing it by habit keeps the flight.
    std::unique_ptr<QMenu> byKey(view->grid()->contextMenuFor(a, nullptr));
    EXPECT_TRUE(Destructive::isMarked(byKey->actions().at(1))) << "Delete Flight… in the destructive role";
    byKey->actions().at(1)->trigger();
    // This box is found through RealDialogs instead of by object name, so Return is handled as
    // Qt's own dialog handles it.
    QMessageBox* keyed = RealDialogs::waitForMessageBox();
    ASSERT_TRUE(keyed);
    EXPECT_EQ(RealDialogs::defaultButtonText(keyed), u"Cancel"_s);
    RealDialogs::pressReturn(keyed);
    ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    // Answering Cancel starts no deletion at all.
    EXPECT_FALSE(model.deletingFlight()) << "a deletion starts with the answer";
    EXPECT_EQ(model.flights().size(), 2);

    std::unique_ptr<QMenu> again(view->grid()->contextMenuFor(a, nullptr));
    again->actions().at(1)->trigger();
    buttonNamed(box(u"deleteConfirmation"_s), u"Delete Flight"_s)->click();
    // The delete goes through the server, so the flight list shrinks only after its answer
    // arrives.
    ASSERT_TRUE(waitUntil([&] { return model.flights().size() == 1; }));

    // A refused delete shows its alert; OK closes it and the flight stays.
    server.on(u"DELETE"_s, u"/api/flights/20240302_100000_b"_s, ScriptedServer::Answer::withStatus(404));
    // requestDelete opens the same confirmation as the menu action, without a menu.
    model.requestDelete(model.flights().first());
    buttonNamed(box(u"deleteConfirmation"_s), u"Delete Flight"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return box(u"deleteFailedAlert"_s) != nullptr; }));
    QMessageBox* failed = box(u"deleteFailedAlert"_s);
    EXPECT_EQ(failed->text(), u"Delete Flight"_s);
    EXPECT_EQ(failed->informativeText(), u"Couldn't delete that flight — check your connection and try again."_s);
    EXPECT_EQ(buttonTexts(failed), QStringList{u"OK"_s});
    buttonNamed(failed, u"OK"_s)->click();
    // OK also clears the model's delete error.
    EXPECT_FALSE(model.deleteError());
    EXPECT_EQ(model.flights().size(), 1);
}

TEST_F(GalleryViewTest, AutoStoryAsksTheLengthAndOpensTheStoryEditor)
{
    addFlights(2);
    show();
    ASSERT_TRUE(loaded());
    GalleryModel& model = view->model();
    model.toggleSelecting();
    clickTile({0, 0});
    auto* autoStory = view->findChild<AutoStoryButton*>();
    QTest::mouseClick(autoStory, Qt::LeftButton);
    // The length question is a message box whose buttons are the story lengths.
    QMessageBox* ask = box(u"reelLengthDialog"_s);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(), u"Auto-story from 1 flight"_s);
    EXPECT_EQ(ask->informativeText(), u"Your marked clips lead; the best detected moments fill in around them."_s);
    // The button texts are sorted by buttonTexts, so Cancel is listed first.
    EXPECT_EQ(buttonTexts(ask), (QStringList{u"Cancel"_s, u"Long · about 2 minutes"_s, u"Medium · about 1 minute"_s,
                                             u"Short · about 30 seconds"_s}));

    // A refusal: the alert, selection unchanged.
    server.on(u"POST"_s, u"/api/autoreel"_s, ScriptedServer::Answer::withStatus(409));
    buttonNamed(ask, u"Short · about 30 seconds"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return box(u"autoDirectorAlert"_s) != nullptr; }));
    EXPECT_EQ(
        box(u"autoDirectorAlert"_s)->informativeText(),
        u"No story this time — those flights don’t have standout moments or marked clips yet. Try a different pick."_s);
    box(u"autoDirectorAlert"_s)->buttons().first()->click();
    // After a refusal, the one selected flight stays selected and the button stays enabled.
    EXPECT_EQ(model.selected().size(), 1);
    EXPECT_TRUE(autoStory->isEnabled());

    // While a request runs the button keeps the keyboard and a press starts nothing; success opens the editor in the
    // gallery.
    server.on(u"POST"_s, u"/api/autoreel"_s, [](const ScriptedServer::Request&) {
        ScriptedServer::Answer answer = ScriptedServer::Answer::json(R"({"id":"p1","title":"Harbor","items":[]})");
        answer.hold = true;
        return answer;
    });
    // The button has the focus as from a Tab, so the test can check it keeps it while directing.
    autoStory->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(autoStory, Qt::LeftButton);
    buttonNamed(box(u"reelLengthDialog"_s), u"Medium · about 1 minute"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    EXPECT_TRUE(autoStory->directing());
    EXPECT_EQ(autoStory->window()->focusWidget(), autoStory) << "not handed on to \"Clear\"";
    // A second press while the request is held asks nothing: askReelLength stays false.
    QTest::mouseClick(autoStory, Qt::LeftButton);
    EXPECT_FALSE(model.askReelLength()) << "no second question while one runs";
    server.releaseAll();
    // The released answer opens the story editor inside the gallery and ends selection mode.
    ASSERT_TRUE(waitUntil([this] { return view->destination() != nullptr; }));
    EXPECT_EQ(view->destination()->objectName(), u"ReelDetailView"_s);
    EXPECT_FALSE(model.selecting());
    QTest::mouseClick(view->destination()->findChild<QPushButton*>(u"back"_s), Qt::LeftButton);
    EXPECT_EQ(view->destination(), nullptr);
    // Coming back from the editor clears the model's autoOpen, so it does not open again.
    EXPECT_FALSE(model.autoOpen());
}

TEST_F(GalleryViewTest, OnlyTheCardsOnScreenAskForThumbnails)
{
    addFlights(300);
    show({1200, 800});
    ASSERT_TRUE(loaded());
    view->model().setGroup(GroupMode::flat);
    GalleryCardGrid* grid = view->grid();
    // The thumbnail paths the tiles on screen right now should ask for.
    const auto idsOnScreen = [&] {
        QSet<QString> paths;
        for (const SectionedGrid::Index& index : grid->visibleTiles())
            paths.insert(u"/flights/"_s + view->model().flights()[grid->positionAt(index)].id + u"/thumb.jpg"_s);
        return paths;
    };
    const QSet<QString> first = idsOnScreen();
    // Between 4 and 29 of the 300 tiles: the screen holds part of the grid, so the check means
    // something.
    ASSERT_GT(first.size(), 3);
    ASSERT_LT(first.size(), 30);
    const auto asked = [this] {
        const QStringList paths = thumbnailRequests();
        return QSet<QString>(paths.begin(), paths.end());
    };
    ASSERT_TRUE(waitUntil([&] { return asked() == first; }));

    // Scrolling to the end shows tiles none of which were on the first screen; the count check
    // below relies on that.
    grid->setScrollPosition(int(grid->contentHeight()));
    const QSet<QString> last = idsOnScreen();
    // Waits until enough requests came for both screens, then 50 ms more so any repeat request
    // would show in the counts.
    ASSERT_TRUE(waitUntil([&] { return thumbnailRequests().size() >= first.size() + last.size(); }));
    QTest::qWait(50); // second requests that must not come: no event to wait for
    EXPECT_EQ(asked(), first + last);
    EXPECT_EQ(thumbnailRequests().size(), first.size() + last.size()) << "each asked once";
}

TEST_F(GalleryViewTest, RefreshReloadsOnlyWhileTheGalleryShows)
{
    addFlights(1);
    show();
    ASSERT_TRUE(loaded());
    QAction* refresh = view->refreshAction();
    EXPECT_EQ(refresh->text(), u"Refresh"_s);
    EXPECT_EQ(refresh->shortcut(), QKeySequence(u"Ctrl+R"_s));
    const int before = requestsTo(u"/manifest.json"_s);
    // The stats row's tool button is the refresh control; a click must load the manifest once
    // more.
    QTest::mouseClick(view->findChild<GalleryStatsRow*>()->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/manifest.json"_s) == before + 1; }));

    // The shortcut needs an active window to reach the action.
    view->activateWindow();
    QTest::keyClick(view->grid(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/manifest.json"_s) == before + 2; }));
    ASSERT_TRUE(loaded());

    // With a flight open, the gallery is no longer showing, so Ctrl+R there must not reload.
    view->model().open(view->model().flights().first());
    QTest::keyClick(view->destination(), Qt::Key_R, Qt::ControlModifier);
    QTest::qWait(50); // a reload that must not come: no event to wait for
    EXPECT_EQ(requestsTo(u"/manifest.json"_s), before + 2) << "not under the player";
}

// A card whose picture the library will not give shows the warning sign with words in place of a spinner, and says
// why in its tooltip and to screen readers.
TEST_F(GalleryViewTest, ACardWhosePictureCannotBeLoadedSaysWhy)
{
    addFlight(u"20240301_100000_a"_s);
    addFlight(u"20240302_100000_b"_s);
    // A 403 and a 503 give the two wordings: the library refused, and the library had a problem of
    // its own.
    server.on(u"GET"_s, u"/flights/20240301_100000_a/thumb.jpg"_s, ScriptedServer::Answer::withStatus(403));
    server.on(u"GET"_s, u"/flights/20240302_100000_b/thumb.jpg"_s, ScriptedServer::Answer::withStatus(503));
    const QString refused = u"This picture could not be loaded. The library refused to send it."_s;
    const QString broken = u"This picture could not be loaded. The library ran into a problem of its own."_s;
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        // show() is called once per palette, so each pass starts from a new load.
        show({1200, 800}, standInScreens(), *theme);
        ASSERT_TRUE(loaded());
        GalleryCardGrid* grid = view->grid();
        ASSERT_EQ(grid->visibleTiles().size(), 2);
        QSet<QString> said;
        for (const SectionedGrid::Index& index : grid->visibleTiles()) {
            QString tip;
            // The tooltip is empty until the failed load is known, so the test polls it.
            ASSERT_TRUE(waitUntil([&] {
                tip = TestSupport::toolTipAt(grid->viewport(), grid->tileRect(index).center().toPoint());
                return !tip.isEmpty();
            }));
            // The accessible description ends with the same sentence as the tooltip, after ". ".
            EXPECT_TRUE(grid->describeTile(index).description.endsWith(u". "_s + tip))
                << grid->describeTile(index).description.toStdString();
            said.insert(tip);
        }
        EXPECT_EQ(said, (QSet<QString>{refused, broken}));
        // Saves a picture of each palette for a visual check.
        TestSupport::saveScreenshot(u"gallery"_s, u"card-picture-failed"_s, *view, *theme, {1200, 800});
    }
}

// Cards are kept as pictures between paints: whatever a card shows changing paints it anew, and changing back
// paints what was there before.
TEST_F(GalleryViewTest, CardPicturesFollowWhatTheCardsShow)
{
    addFlights(3);
    show();
    ASSERT_TRUE(loaded());
    GalleryCardGrid* grid = view->grid();
    ASSERT_EQ(grid->visibleTiles().size(), 3);
    // The first card's rectangle rounded outwards, so the crop covers it whole.
    const QRect card = grid->tileRect({0, 0}).toAlignedRect();
    // Grabs the viewport and crops it to the card, so only that card's paint is compared.
    const auto picture = [grid, card] { return grid->viewport()->grab().toImage().copy(card); };
    const QImage first = picture();
    // Toggling metric changes the distance text on the card, so its picture must change.
    units->setMetric(!units->metric()); // the distances' units
    EXPECT_NE(picture(), first);
    units->setMetric(!units->metric());
    // Toggled back, the card must match the first picture pixel for pixel.
    EXPECT_EQ(picture(), first);
    // The first picture was taken in the dark palette, so light must look different and dark must
    // bring it back.
    ThemedRoot::apply(view.get(), Theme::light());
    EXPECT_NE(picture(), first);
    ThemedRoot::apply(view.get(), Theme::dark());
    EXPECT_EQ(picture(), first);
}

} // namespace
namespace {

// A hidden flight's card fades as one piece: its text block shows no lighter rectangle of its own.
TEST_F(GalleryViewTest, ADimmedCardFadesEvenly)
{
    addFlights(2);
    show({900, 600}, {}, Theme::light());
    ASSERT_TRUE(loaded());
    GalleryModel& model = view->model();
    model.setGroup(GroupMode::flat);
    // The first flight is hidden and shown, so the first tile of the flat grid is dimmed.
    model.toggleHidden(model.flights().first().id);
    model.setShowHidden(true);
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        ThemedRoot::apply(view.get(), *theme);
        // Lets the new palette reach the cards before the grab.
        QApplication::processEvents();
        GalleryCardGrid* grid = view->grid();
        ASSERT_TRUE(model.dimmed(grid->positionAt({0, 0})));
        const QRect card = grid->tileRect({0, 0}).toRect();
        const QImage shot = grid->viewport()->grab().toImage();
        // grab() returns an image in device pixels, so widget coordinates are scaled by its ratio
        // before reading.
        const qreal dpr = shot.devicePixelRatio();
        const auto at = [&](int x, int y) { return shot.pixelColor(QPoint(int(x * dpr), int(y * dpr))); };
        // Beside the text, away from it and from the rounded corners: where nothing but the surface is drawn.
        for (const int y : {card.bottom() - 15, card.bottom() - 40}) {
            SCOPED_TRACE(y);
            // right - 40 is beside the text block and right - 6 is beyond it; equal colours mean
            // the block adds no lighter rectangle.
            EXPECT_EQ(at(card.right() - 40, y), at(card.right() - 6, y)) << (theme->isDark ? "dark" : "light");
        }
    }
}

// A card whose thumbnail the library will not give stops waiting for it, and the grid is told so to paint it again.
TEST(CardThumbnailsTest, AThumbnailThatCannotBeLoadedIsFailedNotPending)
{
    ScriptedServer server;
    ASSERT_TRUE(server.start());
    // Every request to this server is answered 404.
    server.setFallback([](const ScriptedServer::Request&) { return ScriptedServer::Answer::withStatus(404); });
    QWidget host;
    // A host widget that is shown but kept off screen, as the parent for CardThumbnails.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    CardThumbnails thumbnails(&host);
    QSignalSpy ready(&thumbnails, &CardThumbnails::imageReady);
    const QUrl url(server.baseUrl() + u"/flights/F1/thumb.jpg"_s);
    // want starts the requests for the given URLs through the client.
    thumbnails.want({url}, APIClient::make(server.baseUrl(), std::nullopt));
    // Just after want, the request is pending, so the URL does not count as failed yet.
    EXPECT_FALSE(thumbnails.failed(url));
    ASSERT_TRUE(waitUntil([&] { return thumbnails.failed(url); }));
    EXPECT_TRUE(thumbnails.image(url).isNull());
    // imageReady fires once, for the failure, which is what tells the grid to repaint that card.
    EXPECT_EQ(ready.size(), 1);
}

} // namespace
