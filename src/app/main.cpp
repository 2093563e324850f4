#include "app/MainWindow.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Altivarden"));
    // libmpv needs C number formatting; Qt has set the locale from the environment by now.
    std::setlocale(LC_NUMERIC, "C");

    MainWindow window;
    window.show();
    return QApplication::exec();
}
