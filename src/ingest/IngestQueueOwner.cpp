#include "ingest/IngestQueueOwner.h"

#include "ingest/IngestQueue.h"
#include "library/APIClient.h"
#include "library/AppModel.h"

#include <algorithm>
#include <utility>

IngestQueueOwner::IngestQueueOwner(AppModel& app, Defaults& defaults, QObject* parent)
    : QObject(parent), m_app(app), m_defaults(defaults)
{
    connect(&m_app, &AppModel::loggedInChanged, this, &IngestQueueOwner::sessionChanged);
    connect(&m_app, &AppModel::accountChanged, this, &IngestQueueOwner::accountChanged);
}

IngestQueue* IngestQueueOwner::queue()
{
    if (m_checking)
        return nullptr;
    if (!m_queue && m_app.loggedIn()) {
        m_queue = new IngestQueue(m_app.client(), m_defaults, this);
        m_account = m_app.accountId();
        connect(m_queue, &IngestQueue::idle, this, &IngestQueueOwner::queueIdle);
    }
    return m_queue;
}

void IngestQueueOwner::sessionChanged(bool loggedIn)
{
    if (!m_queue)
        return;
    // Each sign-in and sign-out decides anew.
    const bool wasChecking = std::exchange(m_checking, false);
    // The run goes on while signed out, with the client it began with.
    if (!loggedIn)
        return;
    const APIClient& queued = *m_queue->client();
    const APIClient& session = *m_app.client();
    if (queued.baseString() != session.baseString())
        return retire();
    // The same credentials are the same account.
    if (queued.authHeader() == session.authHeader()) {
        giveBack();
        if (wasChecking)
            Q_EMIT queueChanged();
        return;
    }
    if (!m_account)
        return retire();
    m_checking = true;
    Q_EMIT queueChanged();
}

void IngestQueueOwner::accountChanged()
{
    if (!m_queue || !m_app.loggedIn())
        return;
    if (!m_checking) {
        // The queue's own session named its account.
        if (m_queue->client() == m_app.client() && m_app.accountId())
            m_account = m_app.accountId();
        return;
    }
    m_checking = false;
    if (!m_app.accountId() || m_app.accountId() != m_account)
        return retire();
    giveBack();
    Q_EMIT queueChanged();
}

void IngestQueueOwner::giveBack()
{
    m_queue->useClient(m_app.client());
}

void IngestQueueOwner::retire()
{
    IngestQueue* old = m_queue;
    m_queue = nullptr;
    m_account.reset();
    // Its run ends out of sight, as it would have in view; what it did not start goes with it.
    if (old->busy() || old->running())
        connect(old, &IngestQueue::idle, old, [old] { retiredIdle(old); });
    else
        old->deleteLater();
    Q_EMIT queueChanged();
}

void IngestQueueOwner::retiredIdle(IngestQueue* queue)
{
    // A run that starts again once a stopped one drained leaves the queue busy after this report.
    if (!queue->busy() && !queue->running())
        queue->deleteLater();
}

bool IngestQueueOwner::busy() const
{
    const QList<IngestQueue*> queues = findChildren<IngestQueue*>(Qt::FindDirectChildrenOnly);
    return std::any_of(queues.cbegin(), queues.cend(),
                       [](const IngestQueue* queue) { return queue->busy() || queue->running(); });
}

bool IngestQueueOwner::finish()
{
    m_finishing.clear();
    for (IngestQueue* queue : findChildren<IngestQueue*>(Qt::FindDirectChildrenOnly)) {
        queue->stop();
        if (queue->busy()) {
            m_finishing << queue;
            connect(queue, &IngestQueue::idle, this, &IngestQueueOwner::finishingIdle, Qt::UniqueConnection);
        }
    }
    return !m_finishing.isEmpty();
}

void IngestQueueOwner::finishingIdle()
{
    if (m_finishing.isEmpty() || std::any_of(m_finishing.cbegin(), m_finishing.cend(),
                                             [](const QPointer<IngestQueue>& q) { return q && q->busy(); }))
        return;
    m_finishing.clear();
    Q_EMIT finished();
}
