#include "shell/Shell.h"

#include "shell/ShellScreens.h"

Shell::Shell(SecretStore& secrets, Defaults& defaults, const QProcessEnvironment& environment)
    : m_session(secrets, defaults, environment), m_themes(defaults), m_ingestQueues(m_session, defaults),
      m_app(m_session, m_themes, shellScreenFactories(m_ingestQueues))
{
}
