#pragma once

#include "app/AltivardenMacApp.h"
#include "core/DevSwitches.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"

class Defaults;
class SecretStore;

// The objects that live for the whole run, made in the order they depend on each other: the developer switches,
// the session, the themes, the import queues and the application with the feature folders' screens. The keyring
// and the settings outlive it.
class Shell {
public:
    Shell(SecretStore& secrets, Defaults& defaults, DevSwitches switches);

    const DevSwitches& switches() const { return m_switches; }
    AppModel& session() { return m_session; }
    ThemeManager& themes() { return m_themes; }
    IngestQueueOwner& ingestQueues() { return m_ingestQueues; }
    AltivardenMacApp& app() { return m_app; }

    // Runs the application's event loop, which ends only after what must not outlive the application has: an
    // import's tools are terminated and its half-made work folders deleted. main() returns what this returns.
    int exec();

private:
    const DevSwitches m_switches;
    AppModel m_session;
    ThemeManager m_themes;
    IngestQueueOwner m_ingestQueues;
    AltivardenMacApp m_app;
};
