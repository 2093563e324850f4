/*
 * Builds the application's commands once, as application-wide shortcut actions, and hands those
 * same action objects to every window it makes, so any of them answers the shortcuts. Main windows
 * sit in a list of guarded pointers. The import, cut and Settings windows each sit in a single
 * guarded slot, are built on first open and afterwards only brought forward. Every window made
 * here gets a theme root, and each gets a WindowPlacement kept in the shared defaults.
 * bringForward uses that child to place a hidden window before showing it. An application-wide
 * event filter and the blocked-close hook deal with modal sheets.
 */
#include "app/AltivardenMacApp.h"

#include "app/AuxiliaryWindow.h"
#include "app/FileOpenRouter.h"
#include "app/MainWindow.h"
#include "app/MainWindowCapture.h"
#include "app/WindowPlacement.h"
#include "core/Defaults.h"
#include "kit/Accessibility.h"
#include "kit/AccessibleNames.h"
#include "kit/ClickGuard.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/AppModel.h"
#include "platform/BlockedCloseRequests.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

AltivardenMacApp::AltivardenMacApp(AppModel& session, ThemeManager& themes, ScreenFactories factories,
                                   DesktopAppearance* device, const DevSwitches& switches, QObject* parent)
    : QObject(parent), m_session(session), m_themes(themes), m_device(device),
      m_factories(std::move(factories)), m_context{m_session, m_themes, *this, switches}
{
    // Combo boxes, tab bars and popovers read on Linux as they read elsewhere.
    AccessibleNames::install();
    // This runs before the filter below is installed, because eventFilter adds m_quitAction to
    // modal windows and needs the action to exist by then.
    makeActions();
    // A sheet blocks its window's shortcuts with the rest of its input: each one carries Quit itself.
    qApp->installEventFilter(this);
    // The hook is given a static function, so it holds no pointer to this object; the unique_ptr
    // ends it together with the application object.
    m_closeRequests = std::make_unique<BlockedCloseRequests>(&AltivardenMacApp::closeUnderSheets);
    connect(&m_session, &AppModel::sessionEnded, this, &AltivardenMacApp::closeSessionSheets);
}

AltivardenMacApp::~AltivardenMacApp()
{
    // The windows hold the context, which refers to this object.
    for (const QPointer<MainWindow>& window : std::as_const(m_mainWindows))
        delete window.data();
    // The single windows have no parent, so they are deleted here. A guard cleared by an already
    // deleted window yields null, and delete on null does nothing.
    delete m_ingest.data();
    delete m_cut.data();
    delete m_settings.data();
}

void AltivardenMacApp::makeActions()
{
    // Each action is an ApplicationShortcut, so its keys fire from whichever of the application's
    // windows is active, once some window carries the action.
    auto make = [this](const QString& text, const QString& name, const QKeySequence& keys) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
        return action;
    };
    m_newWindowAction = make(u"New Window"_s, u"newWindowAction"_s, QKeySequence(Qt::CTRL | Qt::Key_N));
    m_importAction = make(u"Import Flights from SD Card…"_s, u"importFlightsAction"_s,
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    m_cutAction = make(u"Cut Story Clips…"_s, u"cutStoryClipsAction"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_settingsAction = make(u"Settings…"_s, u"settingsAction"_s, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_closeAction = make(u"Close Window"_s, u"closeWindowAction"_s, QKeySequence(Qt::CTRL | Qt::Key_W));
    m_quitAction = make(u"Quit"_s, u"quitAction"_s, QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(m_newWindowAction, &QAction::triggered, this, [this] { newMainWindow(); });
    connect(m_importAction, &QAction::triggered, this, [this] { openWindow(WindowID::ingest); });
    connect(m_cutAction, &QAction::triggered, this, [this] { openWindow(WindowID::cut); });
    connect(m_settingsAction, &QAction::triggered, this, &AltivardenMacApp::openSettings);
    // This closes whatever top-level window is active when it fires, a sheet included, not the
    // window that carries the action.
    connect(m_closeAction, &QAction::triggered, this, [] {
        if (QWidget* active = QApplication::activeWindow())
            active->close();
    });
    // Queued, so the quit happens back in the event loop, after the shortcut's own event handling
    // has returned.
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

QList<QAction*> AltivardenMacApp::fileMenu() const
{
    // Null entries mark breaks between groups of commands; carryCommands skips them.
    return {m_newWindowAction, nullptr, m_importAction, m_cutAction, nullptr,
            m_settingsAction,  nullptr, m_closeAction,  m_quitAction};
}

void AltivardenMacApp::carryCommands(QWidget* window) const
{
    for (QAction* action : fileMenu()) {
        if (action)
            window->addAction(action);
    }
}

bool AltivardenMacApp::eventFilter(QObject* watched, QEvent* event)
{
    // Every object's events pass through here. Only a top-level widget that is window- or
    // application-modal gets Quit, and only once: the contains check stops a second show from
    // adding it again. The return of false lets each event go on to its target.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->windowModality() != Qt::NonModal && !widget->actions().contains(m_quitAction))
            widget->addAction(m_quitAction);
    }
    return false;
}

void AltivardenMacApp::closeUnderSheets(QWidget* window)
{
    const QPointer<QWidget> guard(window);
    // A sheet that refuses to close and is still visible stops the walk and leaves the window
    // open. A sheet that refused but was deleted or hidden counts as closed. The guard ends the
    // walk if a close destroyed the window itself, so window->close() never runs on a freed
    // widget.
    for (QWidget* sheet : BlockedCloseRequests::sheetsOver(window)) {
        const QPointer<QWidget> closing(sheet);
        if (!sheet->close() && closing && closing->isVisible())
            return;
        if (!guard)
            return;
    }
    window->close();
}

void AltivardenMacApp::closeSessionSheets()
{
    QList<QWidget*> windows;
    for (MainWindow* window : mainWindows())
        windows.append(window);
    if (m_settings)
        windows.append(m_settings);
    // Every sheet is gathered before any of them closes, and each is held by a guarded pointer,
    // because closing one sheet may delete others.
    QList<QPointer<QWidget>> sheets;
    for (QWidget* window : std::as_const(windows)) {
        for (QWidget* sheet : BlockedCloseRequests::sheetsOver(window))
            sheets.append(sheet);
    }
    // The innermost first, as their own close buttons would; a sheet's close may take others with it.
    for (const QPointer<QWidget>& sheet : std::as_const(sheets)) {
        // The second null check covers a sheet that deleted itself while it closed. A sheet that
        // refuses to close is hidden instead, so none stays on screen.
        if (sheet && !sheet->close() && sheet)
            sheet->hide();
    }
}

MainWindow* AltivardenMacApp::newMainWindow()
{
    const QList<MainWindow*> others = mainWindows();
    // This is taken before the new window exists. For example, with one visible main window alone
    // is false, so place() is skipped and only the placement object is made.
    const bool alone = std::none_of(others.cbegin(), others.cend(), [](const MainWindow* w) { return w->isVisible(); });
    // Each main window gets the same fileMenu action objects, so triggering one from any window
    // acts on this application object.
    auto* window = new MainWindow(m_context, m_factories, fileMenu());
    theme(window);
    m_mainWindows.append(window);
    // A main window opens where the pilot last left one, in this run or the one before. One opened beside
    // another would cover it there: the window manager places that one.
    auto* placement = new WindowPlacement(window, u"window.main"_s, Defaults::shared(), {});
    if (alone)
        placement->place();
    window->show();
    return window;
}

QList<MainWindow*> AltivardenMacApp::mainWindows() const
{
    QList<MainWindow*> windows;
    // An entry whose window has been deleted reads as null and is skipped, so callers only get
    // live windows.
    for (const QPointer<MainWindow>& window : m_mainWindows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

AuxiliaryWindow* AltivardenMacApp::window(WindowID window) const
{
    // Any id other than ingest answers with the cut window. Either one is null until it is first
    // opened.
    return window == WindowID::ingest ? m_ingest.data() : m_cut.data();
}

void AltivardenMacApp::openWindow(WindowID id)
{
    // A reference to the member, so the assignment below fills m_ingest or m_cut itself.
    QPointer<AuxiliaryWindow>& slot = id == WindowID::ingest ? m_ingest : m_cut;
    if (!slot) {
        // Closing only hides it: a running import or cut goes on, and opening it again finds it as it was.
        slot = new AuxiliaryWindow(m_context, id, id == WindowID::ingest ? m_factories.ingest : m_factories.cut);
        theme(slot);
        carryCommands(slot);
        keepPlace(slot, id == WindowID::ingest ? u"window.ingest"_s : u"window.cut"_s);
    }
    bringForward(slot);
}

void AltivardenMacApp::openSettings()
{
    if (!m_settings) {
        // Built once with no parent, and deleted in the destructor; later calls only bring it
        // forward.
        m_settings = new QWidget(nullptr, Qt::Window);
        m_settings->setObjectName(u"settingsWindow"_s);
        Accessibility::setRole(m_settings, QAccessible::Window);
        m_settings->setWindowTitle(u"Settings"_s);
        // Not themed by the preference: its views read the dark palette, so its standard widgets take the dark
        // palette too and never put light text on a light window.
        ThemedRoot::apply(m_settings, Theme::dark());
        auto* layout = new QVBoxLayout(m_settings);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_factories.settings(m_context));
        m_settings->resize(640, 480);
        // Where every tab's texts are still whole.
        m_settings->setMinimumSize(480, 400);
        carryCommands(m_settings);
        keepPlace(m_settings, u"window.settings"_s);
    }
    bringForward(m_settings);
}

void AltivardenMacApp::openFiles(const QList<QUrl>& urls)
{
    // The captured main window comes forward if there is one; otherwise the first live main
    // window, or a new one when none is left. The router gets the URLs in every case.
    if (!MainWindowCapture::bringForward()) {
        const QList<MainWindow*> windows = mainWindows();
        if (windows.isEmpty())
            newMainWindow();
        else
            bringForward(windows.constFirst());
    }
    FileOpenRouter::shared().open(urls);
}

void AltivardenMacApp::theme(QWidget* window)
{
    if (m_device)
        new ThemedRoot(window, m_themes, *m_device);
    else
        new ThemedRoot(window, m_themes);
}

void AltivardenMacApp::keepPlace(QWidget* window, const QString& key)
{
    // The callback runs when the placement asks for it, so it sees the windows open at that
    // moment. It prefers the captured window, then the first live main window, else none.
    new WindowPlacement(window, key, Defaults::shared(), [this]() -> QWidget* {
        if (QWidget* captured = MainWindowCapture::window())
            return captured;
        const QList<MainWindow*> windows = mainWindows();
        return windows.isEmpty() ? nullptr : windows.constFirst();
    });
}

void AltivardenMacApp::bringForward(QWidget* window)
{
    // Only a hidden window is placed, so a visible one keeps its current spot. A minimized window
    // is restored with showNormal, since show alone would leave it minimized.
    if (auto* placement = window->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly);
        placement && !window->isVisible())
        placement->place();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    // ClickGuard is told only after the window is shown, raised and active.
    ClickGuard::opened(window);
}
