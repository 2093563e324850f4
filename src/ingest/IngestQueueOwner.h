#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class AppModel;
class Defaults;
class IngestQueue;

// Keeps the process's one import queue for the application, so that closing the import window leaves the run
// going. Signing out stops the run and keeps the queue. Signing in again to the same library gives it back, on the
// new session's client: the same library is the same server address and the same account, which the server names
// in the account's details (a new sign-in brings new credentials, so they cannot tell). Until those details have
// come the queue is held back (checking()); for another server or account, or when the account cannot be
// told, the queue is retired (deleted once its cancelled tasks have ended) and the next queue() makes a new one
// on the new client, so no one sees or sends another pilot's flights.
class IngestQueueOwner : public QObject {
    Q_OBJECT
public:
    // `app` and `defaults` must outlive the owner.
    IngestQueueOwner(AppModel& app, Defaults& defaults, QObject* parent = nullptr);

    // The queue, made on first use with the session's client; none while signed out and none made yet, and none
    // while checking().
    IngestQueue* queue();
    // The queue if one exists, without making one.
    IngestQueue* current() const { return m_queue; }
    // Signed in anew to the queue's server: whether it is the queue's account is not known yet.
    bool checking() const { return m_checking; }

    // For the end of the process: stops every queue, the retired ones too, as Stop does: once their tasks have
    // ended, the tools they ran have been terminated and the work folders they were making deleted. Whether any
    // task still runs; finished() comes when the last has ended.
    bool finish();

Q_SIGNALS:
    // The queue was retired, held back or given back; readers ask queue() again.
    void queueChanged();
    // Every queue that finish() stopped has ended its tasks.
    void finished();

private:
    void sessionChanged(bool loggedIn);
    void accountChanged();
    void giveBack();
    void retire();
    void queueIdle();

    AppModel& m_app;
    Defaults& m_defaults;
    QPointer<IngestQueue> m_queue;
    // The account of the session the queue works for, once that session's details named it.
    std::optional<qint64> m_account;
    bool m_checking = false;
    QList<QPointer<IngestQueue>> m_finishing; // the queues that finish() waits for
};
