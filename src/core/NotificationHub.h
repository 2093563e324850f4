#pragma once

#include <QObject>
#include <QString>

// The process-wide in-process notifications, one signal each.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    static NotificationHub& shared();

    void postFlightImported(const QString& flightId) { Q_EMIT flightImported(flightId); }
    void postSamplesChanged() { Q_EMIT samplesChanged(); }
    void postFlightDeleted(const QString& flightId) { Q_EMIT flightDeleted(flightId); }

Q_SIGNALS:
    // "PhotosImportController.flightImported": posted by the import queue after a committed upload, with the
    // flight's identifier.
    void flightImported(const QString& flightId);
    // "APIClient.samplesChanged": posted after the library's sample flights were removed or restored.
    void samplesChanged();
    // A flight that is no longer in the library: deleted in one of the application's windows, or found gone by the
    // server's answer. Every window lets it go.
    void flightDeleted(const QString& flightId);

private:
    NotificationHub() = default;
};
