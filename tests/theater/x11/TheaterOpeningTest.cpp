#include "FakePlayer.h"
#include "TheaterFixture.h"
#include "WindowSystemInput.h"
#include "core/Defaults.h"
#include "kit/ThemedRoot.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "player/FlightPlayerView.h"
#include "player/NavHeader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <dlfcn.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

using TheaterTest::flightId;

// The theater as the pilot opens it: the 3D button of the player screen, clicked and typed at through the X server
// while the theater's library, its web engine and its page load.
class TheaterFromThePlayer : public TheaterTest::TokenLibrary {
protected:
    void SetUp() override
    {
        TokenLibrary::SetUp();
        defaults = std::make_unique<Defaults>(scratch() + u"/Altivarden.conf"_s);
        units = std::make_unique<UnitsPref>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
        ASSERT_TRUE(input.isOpen());
    }

    std::unique_ptr<FlightPlayerView> openPlayer()
    {
        Flight flight;
        for (const Flight& f : runTask(client()->fetchManifest()).flights)
            if (f.id == flightId)
                flight = f;
        FlightPlayerOptions options;
        options.close = [this] { ++backs; };
        options.makePlayer = [] { return std::make_unique<TestSupport::FakePlayer>(); };
        options.context.units = units.get();
        options.context.quality = quality.get();
        options.rendering = VideoView::Rendering::Software;
        options.tileSource = TileSource{u"http://127.0.0.1:9/"_s, {}};
        auto view = std::make_unique<FlightPlayerView>(flight, client(), options);
        ThemedRoot::apply(view.get(), Theme::dark());
        QSignalSpy loaded(&view->model(), &PlayerModel::loadFinished);
        view->resize(1300, 860);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EXPECT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
        EXPECT_TRUE(view->header()->theaterButton()->isVisible());
        return view;
    }

    // The theater's close button that is on screen: the loading state's, or the theater's own once it is there.
    static QAbstractButton* shownCloseButton(QDialog& sheet)
    {
        for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>()) {
            const QString name = button->objectName();
            if ((name == u"theaterLoadingClose"_s || name == u"theaterClose"_s) && button->isVisible())
                return button;
        }
        return nullptr;
    }

    static bool theaterLibraryOpen()
    {
        void* opened = dlopen(ALTIVARDEN_THEATER_TEST_FILE, RTLD_NOW | RTLD_NOLOAD);
        if (opened)
            dlclose(opened);
        return opened != nullptr;
    }

    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<PlaybackQuality> quality;
    WindowSystemInput input;
    int backs = 0;
};

// From the first frame of the sheet, before its page has come (the session held back, and the first time while the
// theater's library opens), and once the page shows: the sheet has the keyboard without a click into it, Esc and
// the close button close it, and Back then leaves the player.
TEST_F(TheaterFromThePlayer, EscapeTheCloseButtonAndBackWorkFromTheFirstFrame)
{
    const auto view = openPlayer();
    struct Case {
        const char* name;
        bool pageShown;
        bool byKey;
    };
    const Case cases[] = {
        {"Esc while loading", false, true},
        {"close button while loading", false, false},
        {"Esc on the page", true, true},
        {"close button on the page", true, false},
    };
    // The library's own session answer, held back while the theater is to stay loading.
    auto holdSession = std::make_shared<bool>(false);
    server->on(u"POST"_s, u"/api/auth/session"_s, [this, holdSession](const ScriptedServer::Request& request) {
        ScriptedServer::Answer answer = library->handle(request);
        answer.hold = *holdSession;
        return answer;
    });
    // The first theater opens the theater's library, which takes a while; the main thread takes keys meanwhile.
    ASSERT_FALSE(theaterLibraryOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backs = 0;
        *holdSession = !c.pageShown;
        const qsizetype pagesBefore = pageRequests().size();

        input.click(view->header()->theaterButton());
        QPointer<QDialog> sheet;
        ASSERT_TRUE(waitUntil([&] { return (sheet = view->theaterSheet()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet)) << "the sheet has the keyboard without a click into it";
        if (c.pageShown) {
            // The web view shows once its page has loaded.
            ASSERT_TRUE(waitUntil(
                [&] {
                    const auto* page = sheet->findChild<QWidget*>(u"theaterWebView"_s);
                    return page && page->isVisible();
                },
                std::chrono::seconds(60)));
            EXPECT_GT(pageRequests().size(), pagesBefore);
        } else {
            EXPECT_TRUE(shownCloseButton(*sheet));
        }

        if (c.byKey) {
            input.key(WindowSystemInput::escape);
        } else {
            QAbstractButton* close = shownCloseButton(*sheet);
            ASSERT_TRUE(close);
            input.click(close);
        }
        ASSERT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); })) << "the sheet closes";

        if (!c.pageShown) {
            EXPECT_EQ(pageRequests().size(), pagesBefore) << "closed before its page was asked for";
        }

        input.click(view->header()->backButton());
        EXPECT_TRUE(waitUntil([&] { return backs == 1; })) << "Back leaves the player";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server->releaseAll();
    }
    EXPECT_TRUE(theaterLibraryOpen());
}

} // namespace
