#include "app/LaunchArguments.h"
#include "app/MainWindow.h"
#include "app/StartupProbe.h"
#include "core/Defaults.h"
#include "kit/ThemedStyle.h"
#include "platform/HeapSettings.h"
#include "platform/KeychainSecretStore.h"
#include "platform/SingleInstance.h"
#include "shell/Shell.h"
#include "shell/ShellLog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QImageReader>
#include <QProcessEnvironment>
#include <clocale>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <thread>

int main(int argc, char** argv)
{
    // Before any thread starts: a thread that has taken a heap of its own keeps it.
    HeapSettings::apply();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Altivarden"));
    QApplication::setDesktopFileName(QStringLiteral("altivarden"));
    // Before any widget: a style set later polishes every widget again.
    ThemedStyle::install();
    // libmpv needs C number formatting; Qt has set the locale from the environment by now.
    std::setlocale(LC_NUMERIC, "C");

    // Two readings that the first window needs and nothing before it, each several milliseconds, are done on
    // second threads while the shell and the window are built: the system's font configuration and Qt's font
    // list made from it, and the two image format plugins that the first screens read with (the sign-in
    // picture's JPEG and the icons' SVG, which brings the SVG library). Only those two: opening every plugin
    // holds Qt's plugin lock for longer than the window takes to reach its own first plugin. Only now: the
    // locale does not change under them. The font list is Qt's one, shared by all threads behind its lock: the
    // window's first text waits there for it, after whatever the window builds before.
    std::jthread fontList([] {
        FcInit();
        QFontDatabase::families();
    });
    std::jthread imageFormats([] {
        QByteArray bytes(16, '\0');
        for (const char* format : {"jpeg", "svg"}) {
            QBuffer none(&bytes);
            none.open(QIODevice::ReadOnly);
            QImageReader(&none, format).canRead();
        }
    });

    // Files given on the command line go to the application that already runs, if one does.
    const QList<QUrl> files = LaunchArguments::fileUrls(QApplication::arguments().mid(1), QDir::currentPath());
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.claim(files)) {
    case SingleInstance::Role::forwarded:
        // The running application raises its window; a start from a terminal still says where it went.
        std::fputs(files.isEmpty() ? "altivarden: already running\n"
                                   : "altivarden: already running; the files were handed to it\n",
                   stderr);
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "altivarden: %s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    Defaults& defaults = Defaults::shared();
    defaults.registerDefaults({{QStringLiteral("ingest.geocode"), true}});

    // The shell lives for the whole run; the keyring outlives it. The developer switches are read here, once.
    KeychainSecretStore secrets;
    Shell shell(secrets, defaults, DevSwitches::fromEnvironment(QProcessEnvironment::systemEnvironment()));
    AltivardenMacApp& altivarden = shell.app();
    instance.setReceiver([&altivarden](const QList<QUrl>& urls) {
        qCInfo(shellLog) << "a second start handed over" << urls.size() << "files";
        altivarden.openFiles(urls);
    });
    imageFormats.join();
    MainWindow* window = altivarden.newMainWindow();
    shell.firstWindowShown(window);
    if (shell.switches().startupProbe)
        StartupProbe::watchFirstPaint(window);
    if (!files.isEmpty())
        altivarden.openFiles(files);
    return shell.exec();
}
