#include "app/MainWindowContent.h"

#include "app/FileOpenRouter.h"
#include "app/MacDebugPlayerEntry.h"
#include "app/MainWindow.h"
#include "app/MainWindowCapture.h"
#include "library/AppModel.h"

#include <QStackedLayout>
#include <utility>

using namespace Qt::Literals::StringLiterals;

MainWindowContent::MainWindowContent(const ScreenContext& context, const ScreenFactories& factories, QWidget* parent)
    : QWidget(parent), m_context(context), m_factories(factories)
{
    setObjectName(u"mainWindowContent"_s);
    m_stack = new QStackedLayout(this);
    // A session that ends takes its screen with it, also when another sign-in keeps the route.
    connect(&m_context.session, &AppModel::sessionEnded, this, [this] { m_sessionEnded = true; });
    connect(&m_context.session, &AppModel::loggedInChanged, this, [this] { evaluate(); });
    connect(&m_context.session, &AppModel::restoringChanged, this, [this] { evaluate(); });
    connect(&FileOpenRouter::shared(), &FileOpenRouter::pendingChanged, this, [this] {
        if (!evaluate())
            openWaitingFiles();
    });
    evaluate();
}

bool MainWindowContent::evaluate()
{
    const MainRoute route =
        MainRoute::decide(m_context.session.loggedIn(), m_context.session.restoring(), m_context.switches);
    if (m_screen && route == m_route && !std::exchange(m_sessionEnded, false))
        return false;
    m_sessionEnded = false;
    m_route = route;
    QWidget* host = window() != this ? window() : nullptr;
    // A screen that titles the window (the gallery's "Flights") goes with the old route: the new one starts under
    // the window's own title, before it shows, since it may set its own as it shows.
    if (host)
        host->setWindowTitle(MainWindow::title());
    QWidget* old = m_screen;
    m_screen = makeScreen(route);
    m_stack->addWidget(m_screen);
    m_stack->setCurrentWidget(m_screen);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    if (host)
        MainWindowCapture::windowUpdated(host);
    // New content looks at the waiting files as it starts, so that signing in opens the import window.
    openWaitingFiles();
    return true;
}

QWidget* MainWindowContent::makeScreen(const MainRoute& route)
{
    QWidget* screen = nullptr;
    switch (route.kind) {
    case MainRoute::Kind::waiting:
        // Quiet: a saved session comes back in a moment, and the sign-in screen must not flash meanwhile.
        screen = new QWidget;
        screen->setObjectName(u"restoringSession"_s);
        return screen;
    case MainRoute::Kind::signIn:
        return m_factories.signIn(m_context);
    case MainRoute::Kind::debugPlayer:
        return new MacDebugPlayerEntry(m_context, m_factories.flightPlayer, route.flightId);
    case MainRoute::Kind::theater:
        return m_factories.theater(m_context, route.flightId, m_context.session.client());
    case MainRoute::Kind::storiesList:
        return m_factories.storiesList(m_context, m_context.session.client());
    case MainRoute::Kind::mainView:
        return m_factories.mainView(m_context);
    }
    Q_UNREACHABLE();
}

void MainWindowContent::openWaitingFiles()
{
    if (!FileOpenRouter::shared().pending().isEmpty() && m_context.session.loggedIn())
        m_context.windows.openWindow(WindowID::ingest);
}
