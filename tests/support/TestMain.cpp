#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

// Every test executable runs inside a QApplication so that coroutines, timers and widgets have an event loop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Altivarden"));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
