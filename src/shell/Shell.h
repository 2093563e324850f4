#pragma once

#include "app/AltivardenMacApp.h"
#include "core/DevSwitches.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"

#include <QString>
#include <optional>

class Defaults;
class QWidget;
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

    // The first window of the run has been shown: what can wait until it is on screen follows its first paint.
    void firstWindowShown(QWidget* window);

    // Runs the application's event loop, which ends only after what must not outlive the application has: an
    // import's tools are terminated and its half-made work folders deleted. main() returns what this returns.
    int exec();

private:
    bool isRemembered(const QString& base) const;
    void rememberAddress(const QString& base);
    void saveStartAddress();

    const DevSwitches m_switches;
    Defaults& m_defaults;
    std::optional<QString> m_startAddress;
    AppModel m_session;
    ThemeManager m_themes;
    IngestQueueOwner m_ingestQueues;
    AltivardenMacApp m_app;
};
