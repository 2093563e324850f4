#include "app/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vistrane"));
    setObjectName(QStringLiteral("mainWindow"));
    resize(1200, 800);
}
