#include "RenderQueue.h"

#include "LibraryFolder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace Qt::StringLiterals;

RenderQueue::RenderQueue(std::chrono::milliseconds pace) : m_pace(pace) {}

RenderQueue::~RenderQueue()
{
    stop();
}

void RenderQueue::stop()
{
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_abort = true;
        worker = std::move(m_worker); // the worker takes the lock on its way out
    }
    m_wake.notify_all();
    if (worker.joinable())
        worker.join();
}

bool RenderQueue::start(const QString& projectId, QList<Output> outputs)
{
    std::lock_guard lock(m_mutex);
    if (m_running || m_stop)
        return false;
    if (m_worker.joinable())
        m_worker.join(); // finished: m_running is cleared only at its very end
    m_running = projectId;
    m_cancelled = false;
    m_abort = false;
    m_started = std::chrono::steady_clock::now();
    m_failures.remove(projectId);
    m_worker =
        std::thread([this, projectId, outputs = std::move(outputs)]() mutable { work(projectId, std::move(outputs)); });
    return true;
}

RenderQueue::Status RenderQueue::status(const QString& projectId) const
{
    std::lock_guard lock(m_mutex);
    Status status;
    if (m_running == projectId) {
        status.running = true;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        const double pace = std::chrono::duration<double>(m_pace).count();
        status.progress = pace > 0 ? std::min(0.95, elapsed / pace) : 0.95;
    }
    if (const auto failure = m_failures.constFind(projectId); failure != m_failures.cend())
        status.error = *failure;
    return status;
}

bool RenderQueue::fail(const QString& projectId, const QString& error)
{
    std::lock_guard lock(m_mutex);
    if (m_running || m_stop)
        return false;
    m_failures.insert(projectId, error);
    return true;
}

void RenderQueue::forget(const QString& projectId)
{
    std::lock_guard lock(m_mutex);
    m_failures.remove(projectId);
}

void RenderQueue::cancel(const QString& projectId)
{
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        if (m_running != projectId)
            return;
        m_cancelled = true;
        m_abort = true;
        worker = std::move(m_worker); // the worker takes the lock on its way out
    }
    m_wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void RenderQueue::finish(const Output& output)
{
    QJsonObject record = output.record;
    record.insert(u"rendered"_s, LibraryFolder::timestamp());
    record.insert(u"size"_s, QFileInfo(output.spec.output).size());
    LibraryFolder::writeObject(output.recordPath, record);
}

void RenderQueue::work(QString projectId, QList<Output> outputs)
{
    QString error;
    for (const Output& output : outputs) {
        error = StoryVideo::make(output.spec, &m_abort);
        if (!error.isEmpty())
            break;
    }
    if (error.isEmpty()) {
        // Whatever the machine's speed, the render runs for at least the pace; a failure is told at once.
        std::unique_lock lock(m_mutex);
        m_wake.wait_until(lock, m_started + m_pace, [this] { return m_abort.load(); });
    }
    // A story deleted meanwhile keeps nothing: its videos were made for no one. Its cancel waits for this, so the
    // records written here are there for the deletion to find.
    const bool cancelled = m_cancelled;
    if (error.isEmpty() && !cancelled) {
        for (const Output& output : outputs)
            finish(output);
    } else {
        for (const Output& output : outputs)
            QFile::remove(output.spec.output);
    }
    std::lock_guard lock(m_mutex);
    if (!error.isEmpty() && !cancelled)
        m_failures.insert(projectId, error);
    m_running.reset();
}
