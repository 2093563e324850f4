/*
 * Implements a shared, one-shot cancellation flag. The flag and the registered callbacks sit in
 * one state guarded by a mutex. cancel() flips the flag once and runs the callbacks it took,
 * outside the lock. onCancel() either registers a callback or runs it at once, and CancelScope
 * pairs that registration with its removal. sleepFor() waits on a timer that a cancel restarts
 * with no delay.
 */
#include "core/CancelToken.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <map>
#include <mutex>

// Ids start at 1, so that 0 can mean no callback is held.
struct CancelToken::State {
    std::mutex mutex;
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, Callback> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    // Callbacks are swapped out under the lock and run after it is released, so a callback may
    // call onCancel() or removeCallback() without deadlocking. A second cancel returns early, so
    // each callback runs at most once, in order of registration.
    std::map<quint64, Callback> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        callbacks.swap(m_state->callbacks);
    }
    for (auto& [id, callback] : callbacks)
        callback();
}

void CancelToken::cancelLater() const
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        cancel();
        return;
    }
    // The copied token keeps the shared state alive until the queued cancel runs.
    QTimer::singleShot(0, app, [token = *this] { token.cancel(); });
}

bool CancelToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

quint64 CancelToken::onCancel(Callback callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const quint64 id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    // Already cancelled: the callback runs now, outside the lock, and 0 marks that nothing was
    // stored.
    callback();
    return 0;
}

void CancelToken::removeCallback(quint64 id) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

CancelScope::CancelScope(const CancelToken& token, CancelToken::Callback callback)
    : m_token(token), m_id(token.onCancel(std::move(callback)))
{
}

CancelScope::~CancelScope()
{
    // An id of 0 means the callback already ran, so there is nothing to remove.
    if (m_id)
        m_token.removeCallback(m_id);
}

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    QPointer<QTimer> guard(&timer);
    // cancel() may come from another thread: wake the timer on its own thread.
    CancelScope scope(token, [guard] {
        QMetaObject::invokeMethod(
            guard.data(), [guard] { if (guard) guard->start(0); }, Qt::QueuedConnection);
    });
    // A cancel restarts the timer with zero delay, so the wait below ends early, and the return
    // value tells which case woke it.
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
    co_return !token.isCancelled();
}
