#include "app/MainWindow.h"
#include "core/Defaults.h"
#include "library/AppModel.h"
#include "platform/KeychainSecretStore.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Altivarden"));
    // libmpv needs C number formatting; Qt has set the locale from the environment by now.
    std::setlocale(LC_NUMERIC, "C");

    Defaults& defaults = Defaults::shared();
    defaults.registerDefaults({{QStringLiteral("ingest.geocode"), true}});

    // The session lives for the whole run; the keyring outlives it.
    KeychainSecretStore secrets;
    AppModel session(secrets, defaults, QProcessEnvironment::systemEnvironment());

    MainWindow window;
    window.show();
    return QApplication::exec();
}
