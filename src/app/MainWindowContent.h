#pragma once

#include "app/MainRoute.h"
#include "app/ScreenFactories.h"

#include <QProcessEnvironment>
#include <QWidget>
#include <functional>

class QStackedLayout;

// The main window's content: the sign-in screen while signed out, else the main view or a developer route; it
// is decided again whenever the session or the waiting files change. While files wait for import and the
// session is signed in, it opens the import window, which takes them.
class MainWindowContent : public QWidget {
    Q_OBJECT
public:
    using EnvironmentSource = std::function<QProcessEnvironment()>;

    // `factories` must outlive the content. The environment is read at each decision; by default the process's.
    MainWindowContent(const ScreenContext& context, const ScreenFactories& factories,
                      EnvironmentSource environment = &QProcessEnvironment::systemEnvironment,
                      QWidget* parent = nullptr);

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
    EnvironmentSource m_environment;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_screen = nullptr;
    MainRoute m_route;
};
