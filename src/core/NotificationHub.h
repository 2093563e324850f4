#pragma once

#include <QObject>

// The process-wide in-process notifications, one signal each.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    static NotificationHub& shared();

    void postFlightImported() { Q_EMIT flightImported(); }
    void postSamplesChanged() { Q_EMIT samplesChanged(); }

Q_SIGNALS:
    // "PhotosImportController.flightImported": posted by the import queue after a committed upload.
    void flightImported();
    // "APIClient.samplesChanged": posted after the library's sample flights were removed or restored.
    void samplesChanged();

private:
    NotificationHub() = default;
};
