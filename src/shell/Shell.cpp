#include "shell/Shell.h"

#include "core/Defaults.h"
#include "shell/ShellScreens.h"
#include "signin/MacLoginView.h"

#include "media/ProcessRunner.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

Shell::Shell(SecretStore& secrets, Defaults& defaults, DevSwitches switches)
    : m_switches(std::move(switches)), m_session(secrets, defaults, m_switches), m_themes(defaults),
      m_ingestQueues(m_session, defaults),
      m_app(m_session, m_themes, shellScreenFactories(m_ingestQueues), nullptr, m_switches)
{
    // Signing out forgets the saved address; the sign-in screen that follows still offers the one just left.
    const auto rememberAddress = [this, &defaults] {
        if (m_session.loggedIn())
            defaults.set(MacLoginView::lastBaseKey, m_session.client()->baseString());
    };
    QObject::connect(&m_session, &AppModel::loggedInChanged, &m_session, rememberAddress);
    rememberAddress();
}

int Shell::exec()
{
    const int status = QApplication::exec();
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
