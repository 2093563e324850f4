#include "app/MainWindow.h"

#include "app/MainWindowCapture.h"
#include "app/MainWindowContent.h"

#include <QEvent>
#include <QLayout>
#include <QMenuBar>

using namespace Qt::Literals::StringLiterals;

MainWindow::MainWindow(const ScreenContext& context, const ScreenFactories& factories, const QList<QAction*>& fileMenu,
                       QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(title());
    setObjectName(u"mainWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1200, 800);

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
    followContentMinimum();
    MainWindowCapture::windowMade(this);
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // A screen's minimum changes with the screen shown (and with what it loads); the layout has just taken it in.
    if (event->type() == QEvent::LayoutRequest)
        followContentMinimum();
    return handled;
}

// The window's own minimum is set explicitly, which keeps the layout from applying the content's: combine both
// here, so that no screen is squeezed below what it needs. Setting a larger minimum also grows the window.
void MainWindow::followContentMinimum()
{
    setMinimumSize(smallestSize().expandedTo(layout()->totalMinimumSize()));
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        MainWindowCapture::windowUpdated(this);
}
