/*
 * Builds the table of screen factories that the application calls to make each window's content:
 * each entry is a lambda that takes the screen context and returns a new widget. The import window
 * and the settings both capture the one import queue owner passed in, so it must outlive the
 * returned table. The main view's commands and the theater's close action reach back to the window
 * commands and to the window the widget ends up in.
 */
#include "shell/ShellScreens.h"

#include "core/Defaults.h"
#include "ingest/IngestQueueOwner.h"
#include "ingest/IngestRoot.h"
#include "library/AppModel.h"
#include "output/CutRoot.h"
#include "player/Theater.h"
#include "settings/SettingsScene.h"
#include "shell/MacMainView.h"
#include "shell/SectionScreens.h"
#include "signin/MacLoginView.h"

#include <QPointer>

ScreenFactories shellScreenFactories(IngestQueueOwner& ingestQueues)
{
    ScreenFactories screens;
    screens.signIn = [](const ScreenContext& context) { return new MacLoginView(context.session, Defaults::shared()); };
    screens.mainView = [](const ScreenContext& context) -> QWidget* {
        WindowCommands& windows = context.windows;
        // The three commands capture the context's window commands by reference, so they are valid
        // only while those outlive the main view.
        return new MacMainView(context.session,
                               {[&windows] { windows.openWindow(WindowID::ingest); },
                                [&windows] { windows.openWindow(WindowID::cut); },
                                [&windows] { windows.openSettings(); }},
                               SectionScreens::mainViewScreens(context.switches));
    };
    screens.settings = [&ingestQueues](const ScreenContext& c) -> QWidget* {
        return new SettingsScene(SettingsScene::Services::system(c.session, c.themes, &ingestQueues));
    };
    screens.ingest = [&ingestQueues](const ScreenContext& c) { return new IngestRoot(c, ingestQueues); };
    screens.cut = [](const ScreenContext& c) { return new CutRoot(c); };
    screens.flightPlayer = [](const ScreenContext& c, const Flight& flight, std::shared_ptr<const APIClient> client) {
        return SectionScreens::mainViewScreens(c.switches).gallery.player(flight, std::move(client), {});
    };
    screens.theater = [](const ScreenContext&, const QString& flightId, std::shared_ptr<const APIClient> client) {
        // The theater that the developer route opens fills the window: closing it closes the window.
        auto shown = std::make_shared<QPointer<QWidget>>();
        QWidget* theater = makeTheaterView(flightId, std::move(client), [shown] {
            if (*shown)
                (*shown)->window()->close();
        });
        *shown = theater;
        return static_cast<QWidget*>(theater);
    };
    screens.storiesList = [](const ScreenContext& c, std::shared_ptr<const APIClient> client) -> QWidget* {
        return SectionScreens::mainViewScreens(c.switches).stories(std::move(client));
    };
    return screens;
}
