#include "ingest/IngestQueueOwner.h"

#include "ingest/IngestQueue.h"
#include "library/APIClient.h"
#include "library/AppModel.h"

#include <QEventLoop>
#include <QTimer>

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

bool IngestQueueOwner::finish(std::chrono::milliseconds limit)
{
    QList<QPointer<IngestQueue>> queues;
    for (IngestQueue* queue : findChildren<IngestQueue*>(Qt::FindDirectChildrenOnly)) {
        queue->stop();
        queues << queue;
    }
    auto busy = [&queues] {
        return std::any_of(queues.cbegin(), queues.cend(),
                           [](const QPointer<IngestQueue>& q) { return q && q->busy(); });
    };
    if (!busy())
        return true;
    QEventLoop loop;
    for (const QPointer<IngestQueue>& queue : std::as_const(queues)) {
        if (queue)
            connect(queue, &IngestQueue::idle, &loop, [&loop, &busy] {
                if (!busy())
                    loop.quit();
            });
    }
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return !busy();
}
