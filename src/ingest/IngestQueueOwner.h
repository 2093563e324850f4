#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class AppModel;
class Defaults;
class IngestQueue;

// Keeps the application's import queue, so that closing the import window leaves the run going. Signing out
// leaves the queue and its run as they are, on the client the queue was made with. Signing in again to the same
// library shows it again, on the new session's client from then on: the same library is the same server address
// and the same account, which the server names in the account's details (a new sign-in brings new credentials, so
// they cannot tell). Until those details have come the queue is held back (checking()); for another server or
// account, or when the account cannot be told, the queue is retired and the next queue() makes a new one on the
// new client, so no one sees or sends another pilot's flights. A retired queue's run goes on out of sight with
// its own client, and the queue is deleted once it has ended.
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

    // Whether any queue, a retired one too, still runs or has tasks that have not ended.
    bool busy() const;

    // For the end of the process: stops every queue, the retired ones too, as Stop does: once their tasks have
    // ended, the tools they ran have been terminated and the work folders they were making deleted. Whether any
    // task still runs; finished() comes when the last has ended.
    bool finish();

Q_SIGNALS:
    // The queue was retired, held back or given back; readers ask queue() again.
    void queueChanged();
    // Every queue that finish() stopped has ended its tasks.
    void finished();
    // A queue, the current one or a retired one running out of sight, has ended its last task: what it left in
    // the Pending folder may have changed.
    void queueIdle();

private:
    void sessionChanged(bool loggedIn);
    void accountChanged();
    void giveBack();
    void retire();
    static void retiredIdle(IngestQueue* queue);
    void finishingIdle();

    AppModel& m_app;
    Defaults& m_defaults;
    QPointer<IngestQueue> m_queue;
    // The account of the session the queue works for, once that session's details named it.
    std::optional<qint64> m_account;
    bool m_checking = false;
    QList<QPointer<IngestQueue>> m_finishing; // the queues that finish() waits for
};
