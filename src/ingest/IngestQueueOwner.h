#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class AppModel;
class Defaults;
class IngestQueue;

// Keeps the process's one import queue for the application, so that closing the import window leaves the run
// going. Signing out stops the run; signing in to another account or server retires the queue (it is deleted
// once its cancelled tasks have ended) and the next queue() makes a new one on the new client, so no flight
// goes to the previous library with the previous credentials.
class IngestQueueOwner : public QObject {
    Q_OBJECT
public:
    // `app` and `defaults` must outlive the owner.
    IngestQueueOwner(AppModel& app, Defaults& defaults, QObject* parent = nullptr);

    // The queue, made on first use with the session's client; none while signed out and none made yet.
    IngestQueue* queue();
    // The queue if one exists, without making one.
    IngestQueue* current() const { return m_queue; }

    // For the end of the process: stops every queue, the retired ones too, as Stop does: once their tasks have
    // ended, the tools they ran have been terminated and the work folders they were making deleted. Whether any
    // task still runs; finished() comes when the last has ended.
    bool finish();

Q_SIGNALS:
    // The queue was retired; readers ask queue() again.
    void queueChanged();
    // Every queue that finish() stopped has ended its tasks.
    void finished();

private:
    void sessionChanged(bool loggedIn);
    void queueIdle();

    AppModel& m_app;
    Defaults& m_defaults;
    QPointer<IngestQueue> m_queue;
    QList<QPointer<IngestQueue>> m_finishing; // the queues that finish() waits for
};
