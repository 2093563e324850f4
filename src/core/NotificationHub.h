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

Q_SIGNALS:
    // "PhotosImportController.flightImported": posted by the import queue after a committed upload, with the
    // flight's identifier.
    void flightImported(const QString& flightId);
    // "APIClient.samplesChanged": posted after the library's sample flights were removed or restored.
    void samplesChanged();

private:
    NotificationHub() = default;
};
