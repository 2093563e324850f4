#include "app/MainWindow.h"

#include "app/MainWindowCapture.h"
#include "app/MainWindowContent.h"

#include <QEvent>
#include <QMenuBar>

using namespace Qt::Literals::StringLiterals;

MainWindow::MainWindow(const ScreenContext& context, const ScreenFactories& factories, const QList<QAction*>& fileMenu,
                       QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(u"Vistrane"_s);
    setObjectName(u"mainWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1200, 800);
    setMinimumSize(smallestSize());

    QMenu* file = menuBar()->addMenu(u"&File"_s);
    file->setObjectName(u"fileMenu"_s);
    for (QAction* action : fileMenu) {
        if (action)
            file->addAction(action);
        else
            file->addSeparator();
    }

    m_content = new MainWindowContent(context, factories);
    setCentralWidget(m_content);
    MainWindowCapture::windowMade(this);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        MainWindowCapture::windowUpdated(this);
}
