#include "ingest/IngestQueueOwner.h"

#include "ingest/IngestQueue.h"
#include "library/APIClient.h"
#include "library/AppModel.h"

#include <algorithm>

namespace {

bool sameLibrary(const APIClient* a, const APIClient* b)
{
    return a && b && a->baseString() == b->baseString() && a->authHeader() == b->authHeader();
}

} // namespace

IngestQueueOwner::IngestQueueOwner(AppModel& app, Defaults& defaults, QObject* parent)
    : QObject(parent), m_app(app), m_defaults(defaults)
{
    connect(&m_app, &AppModel::loggedInChanged, this, &IngestQueueOwner::sessionChanged);
}

IngestQueue* IngestQueueOwner::queue()
{
    if (!m_queue && m_app.loggedIn())
        m_queue = new IngestQueue(m_app.client(), m_defaults, this);
    return m_queue;
}

void IngestQueueOwner::sessionChanged(bool loggedIn)
{
    if (!m_queue)
        return;
    if (!loggedIn) {
        m_queue->stop();
        return;
    }
    if (sameLibrary(m_queue->client().get(), m_app.client().get()))
        return;
    IngestQueue* old = m_queue;
    m_queue = nullptr;
    old->stop();
    if (old->busy())
        connect(old, &IngestQueue::idle, old, &QObject::deleteLater);
    else
        old->deleteLater();
    Q_EMIT queueChanged();
}

bool IngestQueueOwner::finish()
{
    m_finishing.clear();
    for (IngestQueue* queue : findChildren<IngestQueue*>(Qt::FindDirectChildrenOnly)) {
        queue->stop();
        if (queue->busy()) {
            m_finishing << queue;
            connect(queue, &IngestQueue::idle, this, &IngestQueueOwner::queueIdle, Qt::UniqueConnection);
        }
    }
    return !m_finishing.isEmpty();
}

void IngestQueueOwner::queueIdle()
{
    if (m_finishing.isEmpty() || std::any_of(m_finishing.cbegin(), m_finishing.cend(),
                                             [](const QPointer<IngestQueue>& q) { return q && q->busy(); }))
        return;
    m_finishing.clear();
    Q_EMIT finished();
}
