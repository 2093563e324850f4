#include "shell/Shell.h"

#include "shell/ShellScreens.h"

Shell::Shell(SecretStore& secrets, Defaults& defaults, DevSwitches switches)
    : m_switches(std::move(switches)), m_session(secrets, defaults, m_switches), m_themes(defaults),
      m_ingestQueues(m_session, defaults),
      m_app(m_session, m_themes, shellScreenFactories(m_ingestQueues), nullptr, m_switches)
{
}
