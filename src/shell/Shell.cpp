#include "shell/Shell.h"

#include "app/FirstFrame.h"
#include "core/Defaults.h"
#include "shell/ShellScreens.h"
#include "signin/MacLoginView.h"

#include "media/ProcessRunner.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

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
    QuitGate gate(m_ingestQueues);
    qApp->installEventFilter(&gate);
    const int status = QApplication::exec();
    saveStartAddress();
    return status;
}
