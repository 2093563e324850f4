#include "shell/Shell.h"

#include "core/Defaults.h"
#include "shell/ShellScreens.h"
#include "signin/MacLoginView.h"

#include "media/ProcessRunner.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// However the application is asked to end (Quit, the last window closed, the session's end: each a Quit event to
// the application), its windows go at once; an import still running is stopped as Stop does, and the quit is held
// back until its tasks report that they have ended, so that its tools end before the process does, or until the
// limit. One loop, one aboutToQuit.
class QuitGate : public QObject {
public:
    explicit QuitGate(IngestQueueOwner& queues) : m_queues(queues) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit)
            return false;
        // Closing the last window asks again; the loop ends on the tasks' end or the limit.
        if (m_ending)
            return true;
        QApplication::closeAllWindows();
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
        if (!m_queues.finish())
            return false;
        m_ending = true;
        connect(&m_queues, &IngestQueueOwner::finished, this, [] { QCoreApplication::exit(0); });
        QTimer::singleShot(ProcessRunner::killGrace + std::chrono::seconds(3), this, [] { QCoreApplication::exit(0); });
        return true;
    }

private:
    IngestQueueOwner& m_queues;
    bool m_ending = false;
};

} // namespace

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
    QuitGate gate(m_ingestQueues);
    qApp->installEventFilter(&gate);
    return QApplication::exec();
}
