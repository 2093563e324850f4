#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

namespace TestSupport {

// Starts the desktop's accessibility bus on the session bus, as a desktop session does at login; Qt's bridge
// waits for it to appear before it turns on. False when the session has no accessibility bus to start.
inline bool startAccessibilityBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const QString service = QStringLiteral("org.a11y.Bus");
    if (bus->isServiceRegistered(service))
        return true;
    return bus->startService(service).isValid() && bus->isServiceRegistered(service);
}

} // namespace TestSupport
