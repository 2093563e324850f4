#include "AccessibleEvents.h"
#include "FakePlayer.h"
#include "GalleryViewTestSupport.h"
#include "MemorySecretStore.h"
#include "Screenshots.h"
#include "TabWalk.h"
#include "WholeTexts.h"
#include "app/MainWindow.h"
#include "clips/ClipsBrowserView.h"
#include "kit/Destructive.h"
#include "kit/ProBadge.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"
#include "player/FlightPlayerView.h"
#include "player/MarkControls.h"
#include "player/NavHeader.h"
#include "player/PlayerMarks.h"
#include "shell/MacMainView.h"
#include "shell/Shell.h"
#include "signin/MacLoginView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/ReelsStore.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace GalleryTest;

namespace {

const QByteArray noStories = R"({"projects":[]})";
const QByteArray oneStory = R"({"projects":[{"id":"p1","title":"Harbor","count":2}]})";

QByteArray me(const std::optional<QString>& plan)
{
    QJsonObject o{{"id"_L1, 1}, {"email"_L1, u"pilot@example.com"_s}, {"admin"_L1, false}};
    if (plan)
        o.insert("plan"_L1, *plan);
    return QJsonDocument(o).toJson();
}

class MainViewTest : public StandinGallery {
protected:
    void SetUp() override
    {
        StandinGallery::SetUp();
        // The gallery reads the shared settings: kept in a folder of this run.
        static QTemporaryDir shared;
        Defaults::setSharedPath(shared.filePath(u"Altivarden.conf"_s));
        sessionSettings = std::make_unique<Defaults>(dir.filePath(u"session.conf"_s));
        server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::json(noStories));
    }

    void signIn()
    {
        DevSwitches switches;
        switches.signIn = DevSwitches::SignIn{.base = server.baseUrl()};
        session = std::make_unique<AppModel>(secrets, *sessionSettings, switches);
        ASSERT_TRUE(waitUntil([this] { return session->loggedIn(); }));
    }

    MacMainView& showMain(MainViewScreens screens = {})
    {
        MainViewCommands commands{[this] { opened << u"ingest"_s; }, [this] { opened << u"cut"_s; },
                                  [this] { opened << u"settings"_s; }};
        main = std::make_unique<MacMainView>(*session, commands, std::move(screens));
        ThemedRoot::apply(main.get(), Theme::dark());
        main->resize(1200, 800);
        main->show();
        return *main;
    }

    int projectFetches() const { return requestsTo(u"/api/projects"_s); }
    QString content() const { return main->sectionContent()->objectName(); }
    void click(AppSection section) { QTest::mouseClick(main->sectionBar()->tab(section), Qt::LeftButton); }

    MemorySecretStore secrets;
    std::unique_ptr<Defaults> sessionSettings;
    std::unique_ptr<AppModel> session;
    std::unique_ptr<MacMainView> main;
    QStringList opened;
};

TEST_F(MainViewTest, OnlyTheSelectedSectionExistsAndEveryChangeFetchesTheStoryCount)
{
    signIn();
    showMain();
    EXPECT_EQ(main->section(), AppSection::flights);
    EXPECT_EQ(content(), u"MacGalleryView"_s);
    // The window's title is the section's own, or the window's where the section has none.
    const auto title = [this] { return main->window()->windowTitle(); };
    EXPECT_EQ(title(), u"Flights"_s);
    ASSERT_TRUE(waitUntil([this] { return projectFetches() == 1; }));
    QTest::qWait(20); // a badge that must not appear: no event to wait for
    EXPECT_EQ(main->sectionBar()->tab(AppSection::reels)->badge(), 0) << "no stories, no badge";

    QPointer<QWidget> gallery = main->sectionContent();
    click(AppSection::clips);
    EXPECT_EQ(content(), u"ClipsBrowserView"_s);
    EXPECT_EQ(title(), u"Vistrane"_s);
    ASSERT_TRUE(waitUntil([&] { return gallery.isNull(); })) << "the gallery goes with its section";
    ASSERT_TRUE(waitUntil([this] { return projectFetches() == 2; }));

    click(AppSection::clips);
    QTest::qWait(50); // a fetch that must not come: no event to wait for
    EXPECT_EQ(projectFetches(), 2) << "the selected tab again changes nothing";

    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::json(oneStory));
    click(AppSection::reels);
    EXPECT_EQ(content(), u"ReelsListView"_s);
    EXPECT_EQ(title(), u"Stories"_s);
    ASSERT_TRUE(waitUntil([this] { return main->reelCount() == 1; }));
    EXPECT_EQ(main->sectionBar()->tab(AppSection::reels)->badge(), 1);
    // The change's count and the list's own load; the list's may still be on its way when the count has come.
    ASSERT_TRUE(waitUntil([this] { return projectFetches() == 4; }));

    // A failed fetch keeps the count.
    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::withStatus(500));
    click(AppSection::flights);
    EXPECT_EQ(content(), u"MacGalleryView"_s);
    EXPECT_EQ(title(), u"Flights"_s);
    ASSERT_TRUE(waitUntil([this] { return projectFetches() == 5; }));
    QTest::qWait(50); // a change that must not come: no event to wait for
    EXPECT_EQ(main->reelCount(), 1);
}

// While the stories are shown, the badge follows what their list holds, not only the count of the last section
// change.
TEST_F(MainViewTest, TheStoriesBadgeFollowsTheStoriesList)
{
    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::json(oneStory));
    signIn();
    showMain();
    click(AppSection::reels);
    auto* list = qobject_cast<ReelsListView*>(main->sectionContent());
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([this] { return main->reelCount() == 1; }));

    server.on(u"GET"_s, u"/api/projects"_s,
              ScriptedServer::Answer::json(
                  R"({"projects":[{"id":"p1","title":"Harbor","count":2},{"id":"p2","title":"Ridge","count":0}]})"));
    QCoro::Task<void> reload = list->store()->load(); // as the list does after a story was made in it
    ASSERT_TRUE(waitUntil([this] { return main->reelCount() == 2; }));
    EXPECT_EQ(main->sectionBar()->tab(AppSection::reels)->badge(), 2);
}

// Space on a focused tab is the tab's, as on a button, and goes nowhere else: on the chosen tab it leaves a playing
// flight alone; on another it switches, as Return does, once let go on the tab.
TEST_F(MainViewTest, SpaceOnATabChoosesItAndLeavesAPlayingFlightAlone)
{
    addFlights(1);
    signIn();
    TestSupport::FakePlayer* playing = nullptr;
    MainViewScreens screens;
    screens.gallery.player = [&](const Flight& flight, std::shared_ptr<const APIClient> c, PlayerReports reports) {
        FlightPlayerOptions options;
        options.makePlayer = [&] {
            auto made = std::make_unique<TestSupport::FakePlayer>();
            playing = made.get();
            return made;
        };
        options.rendering = VideoView::Rendering::Software;
        return SectionScreens::makeGalleryPlayer(flight, std::move(c), std::move(reports), std::move(options));
    };
    showMain(screens);
    auto* gallery = qobject_cast<MacGalleryView*>(main->sectionContent());
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !gallery->model().loading() && gallery->model().flights().size() == 1; }));
    gallery->model().open(gallery->model().flights().first());
    ASSERT_TRUE(qobject_cast<FlightPlayerView*>(gallery->destination()));
    ASSERT_TRUE(TestSupport::activate(main.get()));
    ASSERT_TRUE(waitUntil([&] { return playing && playing->isPlaying(); }));

    // Through the window, as the window system delivers them: shortcuts first, then the focused tab.
    SectionTab* flights = main->sectionBar()->tab(AppSection::flights);
    SectionTab* clips = main->sectionBar()->tab(AppSection::clips);
    EXPECT_NE(clips->focusPolicy() & Qt::TabFocus, 0);
    flights->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(playing->isPlaying()) << "Space on the chosen tab does not toggle playback";
    EXPECT_EQ(main->section(), AppSection::flights);
    EXPECT_TRUE(qobject_cast<FlightPlayerView*>(gallery->destination()));

    clips->setFocus(Qt::TabFocusReason);
    QTest::keyRelease(main->windowHandle(), Qt::Key_Space); // pressed on another control before
    EXPECT_EQ(main->section(), AppSection::flights) << "a Space let go here but pressed elsewhere chooses nothing";
    QTest::keyClick(main->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(main->section(), AppSection::clips);
    main->sectionBar()->tab(AppSection::reels)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(main->section(), AppSection::reels);
}

// The arrows on a focused tab go to the tab beside it and choose it, so that its page shows as a reader says it; at
// either end they stay. Space on a tab not chosen chooses it in place, and that is said.
TEST_F(MainViewTest, TheArrowsOnASectionTabChooseTheTabBesideItAndSpaceSaysTheTabItChose)
{
    signIn();
    showMain();
    ASSERT_TRUE(TestSupport::activate(main.get()));
    SectionTabBar* bar = main->sectionBar();
    TestSupport::AccessibleEvents events;
    bar->tab(AppSection::flights)->setFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        AppSection chosen;
    } steps[] = {{Qt::Key_Left, AppSection::flights},
                 {Qt::Key_Right, AppSection::clips},
                 {Qt::Key_Down, AppSection::reels},
                 {Qt::Key_Right, AppSection::reels},
                 {Qt::Key_Up, AppSection::clips}};
    for (const auto& step : steps) {
        SCOPED_TRACE(int(step.chosen));
        QTest::keyClick(main->windowHandle(), step.key);
        EXPECT_EQ(main->section(), step.chosen);
        EXPECT_EQ(QApplication::focusWidget(), bar->tab(step.chosen)) << "the keyboard stays on the chosen tab";
        EXPECT_TRUE(bar->tab(step.chosen)->selected());
    }
    EXPECT_TRUE(qobject_cast<ClipsBrowserView*>(main->sectionContent())) << "its page shows";
    EXPECT_EQ(events.announced, QStringList()) << "the focus on the tab says it";

    bar->tab(AppSection::flights)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(main->section(), AppSection::flights);
    EXPECT_EQ(events.announced, QStringList{u"Flights selected"_s});
}

// Every text of the bar, the filter bar and the statistics whole at the window's default size and at its
// smallest (less the menu bar), in the grid and on the map, with chips showing; screenshots of each.
TEST_F(MainViewTest, EveryTextIsWholeAtTheDefaultAndTheSmallestWindow)
{
    for (int i = 0; i < 40; ++i)
        addFlight(u"202403%1_1%2_x"_s.arg(1 + i % 28, 2, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0')),
                  i % 2 ? u"Harbor"_s : u"Lakeside"_s, i % 3);
    signIn();
    showMain();
    auto* gallery = qobject_cast<MacGalleryView*>(main->sectionContent());
    ASSERT_TRUE(gallery);
    ASSERT_TRUE(waitUntil([&] { return !gallery->model().loading(); }));
    gallery->model().toggleHidden(gallery->model().flights().first().id);
    gallery->model().setClipsOnly(true);
    const QSize menuBar(0, 25);
    for (const GalleryLayout layout : {GalleryLayout::grid, GalleryLayout::map}) {
        gallery->model().setLayout(layout);
        for (const QSize window : {QSize(1200, 800), MainWindow::smallestSize()}) {
            SCOPED_TRACE(window.width());
            main->resize(window - menuBar);
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_EQ(main->size(), window - menuBar) << "the content fits the window's smallest size";
            EXPECT_EQ(TestSupport::cutTexts(*main), QStringList());
            for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
                ThemedRoot::apply(main.get(), *theme);
                QApplication::processEvents();
                TestSupport::waitForSlides(*main);
                const QString name =
                    u"main-%1-%2"_s.arg(layout == GalleryLayout::grid ? u"grid"_s : u"map"_s).arg(window.width());
                EXPECT_TRUE(main->grab().save(TestSupport::screenshotPath(u"gallery"_s, name, *theme)));
            }
        }
    }
}

TEST_F(MainViewTest, AFirstFailedFetchHidesTheBadgeAndAStoryFromClipsSwitchesToStories)
{
    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::withStatus(401));
    signIn();
    std::function<void()> storyCreated;
    MainViewScreens screens;
    screens.clips = [&](std::shared_ptr<const APIClient>, std::function<void()> onStoryCreated) {
        storyCreated = onStoryCreated;
        return GalleryTest::standInScreen(u"ClipsBrowserView"_s);
    };
    // The stories list fetches the stories itself; only the main view's own fetches are counted here.
    screens.stories = [](std::shared_ptr<const APIClient>) { return GalleryTest::standInScreen(u"ReelsListView"_s); };
    showMain(screens);
    ASSERT_TRUE(waitUntil([this] { return projectFetches() == 1; }));
    QTest::qWait(20); // a badge that must not appear: no event to wait for
    EXPECT_EQ(main->sectionBar()->tab(AppSection::reels)->badge(), 0);

    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::json(oneStory));
    click(AppSection::clips);
    ASSERT_TRUE(storyCreated);
    // Made from the keyboard: the button pressed goes with the section, and the keyboard to the tab chosen.
    auto* makeStory = new QPushButton(u"Make a story"_s, main->sectionContent());
    makeStory->show();
    ASSERT_TRUE(TestSupport::activate(main.get()));
    makeStory->setFocus(Qt::TabFocusReason);
    TestSupport::AccessibleEvents heard;
    storyCreated();
    EXPECT_EQ(main->section(), AppSection::reels);
    EXPECT_EQ(content(), u"ReelsListView"_s);
    EXPECT_EQ(QApplication::focusWidget(), main->sectionBar()->tab(AppSection::reels));
    EXPECT_EQ(heard.focused, QStringList{u"Stories"_s});
    ASSERT_TRUE(waitUntil([this] { return main->reelCount() == 1; }));
    // The count may come from the fetch of the change to Clips, before the one of Stories has reached the server.
    EXPECT_TRUE(waitUntil([this] { return projectFetches() == 3; }));
}

TEST_F(MainViewTest, ProBadgeOnlyForThePlanExactlyPro)
{
    const struct {
        std::optional<QString> plan;
        bool shown;
    } cases[] = {{u"pro"_s, true}, {u"Pro"_s, false}, {u""_s, false}, {u"pro "_s, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan.value_or(u"(none)"_s).toStdString());
        server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(me(c.plan)));
        signIn();
        showMain();
        ASSERT_TRUE(waitUntil([this] { return session->email().has_value(); }));
        EXPECT_EQ(main->findChild<ProBadge*>()->isVisible(), c.shown);
    }
}

TEST_F(MainViewTest, TheBarsButtonsAndTheAccountMenu)
{
    signIn();
    showMain();
    ASSERT_TRUE(waitUntil([this] { return session->email().has_value(); }));
    auto* import = main->findChild<QToolButton*>(u"importButton"_s);
    auto* cut = main->findChild<QToolButton*>(u"cutButton"_s);
    EXPECT_EQ(import->text(), u"Import…"_s);
    EXPECT_EQ(import->toolTip(), u"Import flights from an SD card"_s);
    EXPECT_EQ(cut->text(), u"Cut Clips…"_s);
    EXPECT_EQ(cut->toolTip(), u"Batch-cut story clips from the full-res originals"_s);
    QTest::mouseClick(import, Qt::LeftButton);
    QTest::mouseClick(cut, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{u"ingest"_s, u"cut"_s}));
    EXPECT_EQ(main->findChild<QToolButton*>(u"accountMenu"_s)->toolTip(), u"Account"_s);

    const auto texts = [](const QMenu* menu) {
        QStringList list;
        for (const QAction* a : menu->actions())
            list << (a->isSeparator() ? u"—"_s : a->text());
        return list;
    };
    std::unique_ptr<QMenu> menu(main->makeAccountMenu(nullptr));
    EXPECT_EQ(texts(menu.get()),
              (QStringList{u"pilot@example.com"_s, u"—"_s, u"Account Settings…"_s, u"—"_s, u"Sign Out"_s}));
    EXPECT_TRUE(Destructive::isMarked(menu->actions().last())) << "Sign Out in the destructive role";
    menu->actions().at(2)->trigger();
    EXPECT_EQ(opened.last(), u"settings"_s);

    // Without a known address the menu begins with the settings.
    server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::withStatus(500));
    signIn();
    showMain();
    ASSERT_TRUE(waitUntil([this] { return !session->refreshing(); }));
    std::unique_ptr<QMenu> bare(main->makeAccountMenu(nullptr));
    EXPECT_EQ(texts(bare.get()), (QStringList{u"Account Settings…"_s, u"—"_s, u"Sign Out"_s}));
    bare->actions().last()->trigger();
    EXPECT_FALSE(session->loggedIn()) << "signed out at once, without a question";
}

// The shell puts the real player and story editor into the gallery, and their back buttons return to it.
TEST_F(MainViewTest, TheGalleryOpensThePlayerAndTheStoryEditorOfTheirFolders)
{
    addFlights(2);
    signIn();
    showMain();
    auto* gallery = qobject_cast<MacGalleryView*>(main->sectionContent());
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !gallery->model().loading() && gallery->model().flights().size() == 2; }));
    const Flight flight = gallery->model().flights().last();
    gallery->model().open(flight);
    auto* player = qobject_cast<FlightPlayerView*>(gallery->destination());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->model().flight().id, flight.id);
    QTest::mouseClick(player->header()->backButton(), Qt::LeftButton);
    EXPECT_EQ(gallery->destination(), nullptr);
    EXPECT_FALSE(gallery->model().opened());

    bool closed = false;
    ProjectSummary story;
    story.id = u"p1"_s;
    story.title = u"Harbor"_s;
    const std::unique_ptr<QWidget> editor(
        MainViewScreens{}.gallery.storyEditor(story, session->client(), [&closed] { closed = true; }));
    EXPECT_NE(qobject_cast<ReelDetailView*>(editor.get()), nullptr);
    QTest::mouseClick(editor->findChild<QPushButton*>(u"back"_s), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

// The player needs more room than the window's own smallest size: while it shows, the main window's minimum is
// the player's, so the marks row keeps its times whole; back in the gallery the window may shrink again.
TEST_F(MainViewTest, TheMainWindowMakesRoomForThePlayerWhileItShows)
{
    class NoWindows : public WindowCommands {
    public:
        void openWindow(WindowID) override {}
        void openSettings() override {}
    } windows;
    addFlights(1);
    signIn();
    ThemeManager themes(*sessionSettings);
    ScreenFactories screens;
    screens.mainView = [](const ScreenContext& c) { return new MacMainView(c.session, {}); };
    const auto window =
        std::make_unique<MainWindow>(ScreenContext{*session, themes, windows}, screens, QList<QAction*>());
    window->resize(MainWindow::smallestSize());
    window->show();
    auto* gallery = window->findChild<MacGalleryView*>();
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !gallery->model().loading() && gallery->model().flights().size() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(window->minimumSize(), MainWindow::smallestSize()) << "the gallery fits the smallest window";

    gallery->model().open(gallery->model().flights().first());
    auto* player = qobject_cast<FlightPlayerView*>(gallery->destination());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const QSize need = player->minimumSizeHint();
        return player->width() >= need.width() && player->height() >= need.height();
    })) << "the window grows to the player's minimum";
    // The player, stacked below its two-column width, fits the smallest window's width; its height may ask for more.
    const QSize least = window->minimumSize();
    window->resize(MainWindow::smallestSize());
    QApplication::processEvents();
    EXPECT_EQ(window->size(), least) << "no smaller than the player needs";
    const MarksRow* marks = player->marksRow();
    for (const TimerChip* chip : {marks->chips()->in(), marks->chips()->clip(), marks->chips()->out()}) {
        SCOPED_TRACE(chip->caption().toStdString());
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << "the chip shows its time whole";
    }

    QTest::mouseClick(player->header()->backButton(), Qt::LeftButton);
    ASSERT_EQ(gallery->destination(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->minimumSize() == MainWindow::smallestSize(); }));
}

// Signing out forgets the saved address, but the sign-in screen that follows offers the one just left, in sight.
TEST_F(MainViewTest, AfterSigningOutTheSignInScreenKeepsTheAddressLastSignedInTo)
{
    Defaults& shared = Defaults::shared();
    shared.remove(MacLoginView::lastBaseKey);
    DevSwitches switches;
    switches.signIn = DevSwitches::SignIn{.base = server.baseUrl()};
    Shell shell(secrets, shared, switches);
    ASSERT_TRUE(waitUntil([&] { return shell.session().loggedIn(); }));
    shell.session().signOut();
    EXPECT_FALSE(shared.contains(u"base"_s));
    MacLoginView screen(shell.session(), shared);
    screen.show();
    auto* base = screen.findChild<QLineEdit*>(u"base"_s);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->text(), server.baseUrl());
    EXPECT_TRUE(base->isVisible());
    shared.remove(MacLoginView::lastBaseKey);
}

} // namespace
