/*
 * The suite fills a demo library once in a temporary folder. Each test serves that library over a
 * local ScriptedServer, whose fallback passes every unscripted request to a StandinLibrary, and
 * signs an AppModel in against that server. Screenshots come from TestSupport::saveScreenshots,
 * which calls a factory once per theme, and the tests here expect two saved paths. loadedMain
 * builds a MacMainView on the gallery, waits for the model to load, applies an optional
 * preparation, then waits until each visible tile's thumbnail is cached, so no picture is missing
 * from a shot.
 */
#include "DemoLibrary.h"
#include "GalleryViewTestSupport.h"
#include "MemorySecretStore.h"
#include "Screenshots.h"
#include "gallery/CardThumbnails.h"
#include "gallery/GalleryCardGrid.h"
#include "library/AppModel.h"
#include "shell/MacMainView.h"
#include "shell/SectionTabBar.h"
#include "kit/BusyIndicator.h"

#include <algorithm>
#include <utility>

using namespace GalleryTest;

namespace {

// The demo library of scripts/run, with its recordings shortened, made once for the screenshots.
class GalleryScreenshotTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so the library is written a single time and each test's
    // SetUp only reads it.
    static void SetUpTestSuite()
    {
        demo = new QTemporaryDir;
        DemoLibrary::Options quick;
        // Shorter recordings keep this one-time fill quick.
        quick.timeScale = 0.03;
        // fill answers an empty message on success; any other text is the failure reason, which
        // the assertion shows.
        ASSERT_EQ(DemoLibrary::fill(demo->filePath(u"library"_s), quick), QString());
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder and the library in it.
        delete demo;
        demo = nullptr;
    }

    void SetUp() override
    {
        library = std::make_unique<StandinLibrary>(demo->filePath(u"library"_s), StandinLibrary::Options{});
        // Requests with no scripted answer go to the library. The server member is destroyed
        // before library, so the fallback never reaches a freed library.
        server.setFallback([this](const ScriptedServer::Request& r) { return library->handle(r); });
        ASSERT_TRUE(server.start());
        // Static: one settings folder serves the whole run and stays alive until the program ends.
        static QTemporaryDir shared;
        Defaults::setSharedPath(shared.filePath(u"Altivarden.conf"_s));
        DevSwitches switches;
        switches.signIn = DevSwitches::SignIn{.base = server.baseUrl()};
        session = std::make_unique<AppModel>(secrets, Defaults::shared(), switches);
        // Sign-in runs asynchronously after the AppModel is built, so the test waits for loggedIn.
        ASSERT_TRUE(waitUntil([this] { return session->loggedIn(); }));
    }

    // The main view on the gallery, loaded with every thumbnail on screen in hand.
    MacMainView* loadedMain(const Theme& theme, const std::function<void(GalleryModel&)>& prepare = {})
    {
        auto* main = new MacMainView(*session, {});
        ThemedRoot::apply(main, theme);
        main->resize(1280, 820);
        main->show();
        auto* gallery = qobject_cast<MacGalleryView*>(main->sectionContent());
        // prepare runs only on loaded flights, since it may read first() and last().
        EXPECT_TRUE(waitUntil([&] { return !gallery->model().loading(); }));
        if (prepare)
            prepare(gallery->model());
        // Lets the grid lay out after prepare, before its visible tiles are read.
        QApplication::processEvents();
        GalleryCardGrid* grid = gallery->grid();
        EXPECT_TRUE(waitUntil([&] {
            for (const SectionedGrid::Index& index : grid->visibleTiles()) {
                // positionAt maps a tile to its index in flights(); a null cached image means that
                // thumbnail has not arrived yet.
                const QString id = gallery->model().flights()[grid->positionAt(index)].id;
                if (grid->thumbnails().image(gallery->model().thumbnailUrl(id)).isNull())
                    return false;
            }
            return true;
        }));
        main->hide();
        return main;
    }

    static QTemporaryDir* demo;
    std::unique_ptr<StandinLibrary> library;
    ScriptedServer server;
    MemorySecretStore secrets;
    std::unique_ptr<AppModel> session;
};

QTemporaryDir* GalleryScreenshotTest::demo = nullptr;

TEST_F(GalleryScreenshotTest, TheDemoLibraryInBothPalettes)
{
    const QStringList paths = TestSupport::saveScreenshots(u"gallery"_s, u"main-gallery"_s, QSize(1280, 820),
                                                           [this](const Theme& theme) { return loadedMain(theme); });
    EXPECT_EQ(paths.size(), 2);
}

TEST_F(GalleryScreenshotTest, SelectionModeByDayInBothPalettes)
{
    const auto prepare = [](GalleryModel& model) {
        model.setGroup(GroupMode::day);
        model.toggleSelecting();
        model.toggleSelection(model.flights().first().id);
        model.toggleSelection(model.flights().last().id);
    };
    const QStringList paths =
        TestSupport::saveScreenshots(u"gallery"_s, u"selection-by-day"_s, QSize(1280, 820),
                                     [&](const Theme& theme) { return loadedMain(theme, prepare); });
    EXPECT_EQ(paths.size(), 2);
}

// The shell's own parts around each section: the bar with its tabs, the import and cut buttons, the plan badge
// and the account button, over the Clips and the Stories sections of the demo library, at the window's default
// size.
TEST_F(GalleryScreenshotTest, TheSectionsInTheShellInBothPalettes)
{
    for (const auto& [section, name] :
         {std::pair{AppSection::clips, u"main-clips"_s}, std::pair{AppSection::reels, u"main-stories"_s}}) {
        const QStringList paths = TestSupport::saveScreenshots(
            u"shell"_s, name, QSize(1200, 800),
            [&](const Theme& theme) {
                auto* main = new MacMainView(*session, {});
                ThemedRoot::apply(main, theme);
                main->resize(1200, 800);
                main->show();
                main->setSection(section);
                // The section has loaded once no BusyIndicator under the view is visible.
                EXPECT_TRUE(waitUntil([&] {
                    const QList<BusyIndicator*> spinners = main->findChildren<BusyIndicator*>();
                    return std::none_of(spinners.begin(), spinners.end(),
                                        [](const BusyIndicator* b) { return b->isVisible(); });
                }));
                EXPECT_TRUE(TestSupport::picturesArrived(*main));
                main->hide();
                return main;
            },
            [&](MacMainView& main, const Theme&, const QImage&) {
                // Checked on the saved shot: the section is still the one set, and its tab is
                // shown whole.
                EXPECT_EQ(main.section(), section);
                EXPECT_TRUE(TestSupport::shownWhole(main, main.sectionBar()->tab(section)));
            });
        EXPECT_EQ(paths.size(), 2);
    }
}

} // namespace
