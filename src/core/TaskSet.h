#pragma once

#include "core/CancelToken.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

// The coroutines one object has started and not yet seen finish. A task runs on after add() returns; when the
// set goes away, every task still running is cancelled through its token and left to end on its own, so a task
// checks its owner (a QPointer) after each co_await. The cancel is posted to the event loop: a task that it
// resumes at once would otherwise run inside its owner's destructor, where the QPointer still holds. Used on the
// thread of the application's event loop.
class TaskSet {
public:
    TaskSet() = default;
    ~TaskSet();
    TaskSet(const TaskSet&) = delete;
    TaskSet& operator=(const TaskSet&) = delete;

    // The set's own token: cancelled when the set goes away. Hand it to the work the set's owner starts.
    const CancelToken& token() const { return m_token; }

    // Keeps the task until it has finished. Without a token of its own, the task runs to its end even when the
    // set goes away first (unless it took token()).
    void add(QCoro::Task<void> task);
    void add(QCoro::Task<void> task, CancelToken cancel);
    // A task whose value nobody waits for.
    template <typename T> void add(QCoro::Task<T> task) { add(dropValue(std::move(task))); }

    // Whether any task added is still running.
    bool running() const;

private:
    template <typename T> static QCoro::Task<void> dropValue(QCoro::Task<T> task) { co_await std::move(task); }

    struct Entry {
        QCoro::Task<void> task;
        std::optional<CancelToken> cancel;
    };
    void keep(Entry entry);

    CancelToken m_token;
    std::vector<Entry> m_entries;
};
