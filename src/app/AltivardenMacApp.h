#pragma once

#include "app/ScreenFactories.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class AppModel;
class AuxiliaryWindow;
class BlockedCloseRequests;
class DesktopAppearance;
class ThemeManager;
class MainWindow;
class QAction;

// The application: its windows and commands around the session that lives for the whole run. The main window
// "Vistrane" opens at start (File ▸ New Window makes more); "Import Flights" and "Cut Story Clips" are single
// windows, made on first use and brought forward when opened again; so is the Settings window. The commands
// and their shortcuts work from every one of these windows.
class AltivardenMacApp : public QObject, public WindowCommands {
    Q_OBJECT
public:
    // `session`, `themes` and `switches` must outlive the application object. The main, import and cut windows
    // follow the theme preference and, for "system", `device` (by default the desktop's appearance).
    AltivardenMacApp(AppModel& session, ThemeManager& themes, ScreenFactories factories,
                     DesktopAppearance* device = nullptr, const DevSwitches& switches = DevSwitches::none(),
                     QObject* parent = nullptr);
    ~AltivardenMacApp() override;

    // Makes and shows another main window: where the pilot last left one, unless another main window is open.
    MainWindow* newMainWindow();
    void openWindow(WindowID window) override;
    void openSettings() override;
    // Files the desktop asks the application to open: a main window comes forward and the router queues them.
    void openFiles(const QList<QUrl>& urls);

    const ScreenContext& context() const { return m_context; }
    // The single windows, once made.
    AuxiliaryWindow* window(WindowID window) const;
    QWidget* settingsWindow() const { return m_settings; }
    QList<MainWindow*> mainWindows() const;

    QAction* importAction() const { return m_importAction; }
    QAction* cutAction() const { return m_cutAction; }
    QAction* settingsAction() const { return m_settingsAction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeActions();
    QList<QAction*> fileMenu() const;
    // Every window carries the commands, so their shortcuts act wherever the pilot is.
    void carryCommands(QWidget* window) const;
    // Where an auxiliary window opens: see WindowPlacement. Its place is kept under `key` in the settings.
    void keepPlace(QWidget* window, const QString& key);
    static void bringForward(QWidget* window);
    // The window manager's close button on a window that sheets cover: the sheets close as their own close would
    // close them, then the window; a sheet that stays open keeps the window.
    static void closeUnderSheets(QWidget* window);
    // The session has ended: every sheet over the main windows and the Settings window shows or acts on its library,
    // and closes now (the import and cut windows show their notice, and what runs there stays).
    void closeSessionSheets();
    void theme(QWidget* window);

    AppModel& m_session;
    ThemeManager& m_themes;
    DesktopAppearance* m_device;
    ScreenFactories m_factories;
    ScreenContext m_context;

    QAction* m_newWindowAction = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_quitAction = nullptr;

    QList<QPointer<MainWindow>> m_mainWindows;
    QPointer<AuxiliaryWindow> m_ingest;
    QPointer<AuxiliaryWindow> m_cut;
    QPointer<QWidget> m_settings;
    std::unique_ptr<BlockedCloseRequests> m_closeRequests;
};
