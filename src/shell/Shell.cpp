#include "shell/Shell.h"

#include "app/MacLoginView.h"
#include "core/Defaults.h"
#include "shell/ShellScreens.h"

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
