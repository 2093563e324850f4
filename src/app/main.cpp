#include "app/AltivardenMacApp.h"
#include "app/LaunchArguments.h"
#include "app/MacLoginView.h"
#include "app/MainWindow.h"
#include "app/ScreenFactories.h"
#include "app/StartupProbe.h"
#include "app/ThemeManager.h"
#include "core/Defaults.h"
#include "gallery/MacMainView.h"
#include "gallery/SettingsScene.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "ingest/IngestRoot.h"
#include "library/AppModel.h"
#include "output/CutRoot.h"
#include "platform/KeychainSecretStore.h"
#include "platform/SingleInstance.h"
#include "player/FlightPlayerView.h"
#include "player/MacTheaterView.h"
#include "stories/ReelsListView.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcessEnvironment>
#include <clocale>
#include <cstdio>

namespace {

// The screens of the feature folders. Each screen's own change replaces its line here. The import queue is the
// process's own: the import window and the settings share it.
ScreenFactories screenFactories(IngestQueueOwner& ingestQueues)
{
    ScreenFactories screens;
    screens.signIn = [](const ScreenContext& context) { return new MacLoginView(context.session, Defaults::shared()); };
    screens.mainView = [](const ScreenContext& context) -> QWidget* {
        WindowCommands& windows = context.windows;
        return new MacMainView(context.session, {[&windows] { windows.openWindow(WindowID::ingest); },
                                                 [&windows] { windows.openWindow(WindowID::cut); },
                                                 [&windows] { windows.openSettings(); }});
    };
    screens.settings = [&ingestQueues](const ScreenContext& c) -> QWidget* {
        return new SettingsScene(SettingsScene::Services::system(c.session, c.themes, &ingestQueues));
    };
    screens.ingest = [&ingestQueues](const ScreenContext& c) { return new IngestRoot(c, ingestQueues); };
    screens.cut = [](const ScreenContext& c) { return new CutRoot(c); };
    screens.flightPlayer = [](const ScreenContext&, const Flight& flight, std::shared_ptr<const APIClient> client) {
        return static_cast<QWidget*>(new FlightPlayerView(flight, std::move(client)));
    };
    screens.theater = [](const ScreenContext&, const QString& flightId, std::shared_ptr<const APIClient> client) {
        // The theater that the developer route opens fills the window: closing it closes the window.
        auto shown = std::make_shared<QPointer<QWidget>>();
        auto* theater = new MacTheaterView(flightId, std::move(client), [shown] {
            if (*shown)
                (*shown)->window()->close();
        });
        *shown = theater;
        return static_cast<QWidget*>(theater);
    };
    screens.storiesList = [](const ScreenContext&, std::shared_ptr<const APIClient> client) -> QWidget* {
        return new ReelsListView(std::move(client));
    };
    return screens;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Altivarden"));
    QApplication::setDesktopFileName(QStringLiteral("altivarden"));
    // libmpv needs C number formatting; Qt has set the locale from the environment by now.
    std::setlocale(LC_NUMERIC, "C");

    // Files given on the command line go to the application that already runs, if one does.
    const QList<QUrl> files = LaunchArguments::fileUrls(QApplication::arguments().mid(1), QDir::currentPath());
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.claim(files)) {
    case SingleInstance::Role::forwarded:
        // The running application raises its window; a start from a terminal still says where it went.
        std::fputs("altivarden: already running; the files were handed to it\n", stderr);
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "altivarden: %s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    Defaults& defaults = Defaults::shared();
    defaults.registerDefaults({{QStringLiteral("ingest.geocode"), true}});

    // The session lives for the whole run; the keyring outlives it.
    KeychainSecretStore secrets;
    AppModel session(secrets, defaults, QProcessEnvironment::systemEnvironment());
    ThemeManager themes(defaults);
    IngestQueueOwner ingestQueues(session, defaults);

    AltivardenMacApp altivarden(session, themes, screenFactories(ingestQueues));
    instance.setReceiver([&altivarden](const QList<QUrl>& urls) { altivarden.openFiles(urls); });
    MainWindow* window = altivarden.newMainWindow();
    StartupProbe::watchFirstPaint(window);
    if (!files.isEmpty())
        altivarden.openFiles(files);
    return QApplication::exec();
}
