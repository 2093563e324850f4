#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

// Every test executable runs inside a QApplication so that coroutines, timers and widgets have an event loop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Map tiles and place names come from public services unless these say otherwise: a test that does not serve
    // them itself asks a closed loopback port, so that nothing leaves the machine.
    for (const char* service : {"ALTIVARDEN_TILES", "ALTIVARDEN_GEOCODER"}) {
        if (qEnvironmentVariableIsEmpty(service))
            qputenv(service, "http://127.0.0.1:9/");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Altivarden"));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
