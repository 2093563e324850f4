#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

// A one-shot cancellation signal shared by an operation and its children. Copies share one state.
// Callbacks run on the thread that calls cancel(), or at once when the token is already cancelled.
class CancelToken {
public:
    using Callback = std::function<void()>;

    CancelToken();

    void cancel() const;
    // Cancels from the application's event loop, not at once: for a destructor or a destroyed() handler, where work
    // that the cancel resumed at once would run inside the object being destroyed, whose QPointer still holds. At
    // once when there is no application.
    void cancelLater() const;
    bool isCancelled() const;

    // Returns an id for removeCallback(); 0 when the callback already ran because the token was cancelled.
    quint64 onCancel(Callback callback) const;
    void removeCallback(quint64 id) const;

    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Removes its callback from the token when it goes out of scope.
class CancelScope {
public:
    CancelScope(const CancelToken& token, CancelToken::Callback callback);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CancelToken m_token;
    quint64 m_id;
};

// Suspends for the given time on the calling thread's event loop. Returns false when the token woke it early.
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token = {});
