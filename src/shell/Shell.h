#pragma once

#include "app/AltivardenMacApp.h"
#include "app/ThemeManager.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "library/AppModel.h"

#include <QProcessEnvironment>

class Defaults;
class SecretStore;

// The objects that live for the whole run, made in the order they depend on each other: the session, the themes,
// the import queues and the application with the feature folders' screens. The keyring and the settings outlive it.
class Shell {
public:
    Shell(SecretStore& secrets, Defaults& defaults, const QProcessEnvironment& environment);

    AppModel& session() { return m_session; }
    ThemeManager& themes() { return m_themes; }
    IngestQueueOwner& ingestQueues() { return m_ingestQueues; }
    AltivardenMacApp& app() { return m_app; }

private:
    AppModel m_session;
    ThemeManager m_themes;
    IngestQueueOwner m_ingestQueues;
    AltivardenMacApp m_app;
};
