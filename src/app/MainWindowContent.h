#pragma once

#include "app/MainRoute.h"
#include "app/ScreenFactories.h"

#include <QWidget>

class QStackedLayout;

// The main window's content: the sign-in screen while signed out, else the main view or a developer route; it
// is decided again whenever the session or the waiting files change. While files wait for import and the
// session is signed in, it opens the import window, which takes them.
class MainWindowContent : public QWidget {
    Q_OBJECT
public:
    // `factories` must outlive the content. The developer routes follow the context's switches.
    MainWindowContent(const ScreenContext& context, const ScreenFactories& factories, QWidget* parent = nullptr);

    const MainRoute& route() const { return m_route; }
    // The screen shown for the route.
    QWidget* screen() const { return m_screen; }

private:
    // Shows the route's screen; true when it replaced the screen.
    bool evaluate();
    QWidget* makeScreen(const MainRoute& route);
    void openWaitingFiles();

    ScreenContext m_context;
    const ScreenFactories& m_factories;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_screen = nullptr;
    MainRoute m_route;
    bool m_sessionEnded = false;
};
