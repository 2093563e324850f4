#include "shell/Shell.h"

#include "app/FirstFrame.h"
#include "core/Defaults.h"
#include "shell/ShellScreens.h"
#include "signin/MacLoginView.h"

#include "media/ProcessRunner.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <utility>

Shell::Shell(SecretStore& secrets, Defaults& defaults, DevSwitches switches)
    : m_switches(std::move(switches)), m_defaults(defaults), m_session(secrets, defaults, m_switches),
      m_themes(defaults), m_ingestQueues(m_session, defaults),
      m_app(m_session, m_themes, shellScreenFactories(m_ingestQueues), nullptr, m_switches)
{
    // Signing out forgets the saved address; the sign-in screen that follows still offers the one just left.
    QObject::connect(&m_session, &AppModel::loggedInChanged, &m_session, [this] {
        if (m_session.loggedIn())
            rememberAddress(m_session.client()->baseString());
        else
            saveStartAddress();
    });
    // The address signed in to at start is most often the one saved already. A new one is written once the first
    // window is on screen (or at sign-out, before the sign-in screen reads it): the write waits for the disk.
    if (m_session.loggedIn() && !isRemembered(m_session.client()->baseString()))
        m_startAddress = m_session.client()->baseString();
}

void Shell::firstWindowShown(QWidget* window)
{
    FirstFrame::after(window, &m_session, [this] { saveStartAddress(); });
}

bool Shell::isRemembered(const QString& base) const
{
    return m_defaults.contains(MacLoginView::lastBaseKey) && m_defaults.string(MacLoginView::lastBaseKey) == base;
}

void Shell::rememberAddress(const QString& base)
{
    m_startAddress.reset();
    if (!isRemembered(base))
        m_defaults.set(MacLoginView::lastBaseKey, base);
}

void Shell::saveStartAddress()
{
    if (const std::optional<QString> base = std::exchange(m_startAddress, std::nullopt))
        rememberAddress(*base);
}

int Shell::exec()
{
    const int status = QApplication::exec();
    saveStartAddress();
    // However the application ends (Quit, the last window closed), its windows go at once; an import still
    // running is stopped as Stop does, and the application's loop runs on until its tasks report that they have
    // ended, so that its tools end before the process does, or until the limit.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    if (m_ingestQueues.finish()) {
        QObject ending;
        QObject::connect(&m_ingestQueues, &IngestQueueOwner::finished, &ending, [] { QCoreApplication::exit(0); });
        QTimer::singleShot(ProcessRunner::killGrace + std::chrono::seconds(3), &ending,
                           [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    return status;
}
