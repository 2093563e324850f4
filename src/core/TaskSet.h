#pragma once

#include "core/CancelToken.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The coroutines one object has started and not yet seen finish. A task runs on after add() returns; when the
// set goes away, every task still running is cancelled through its token and left to end on its own, so a task
// checks its owner (a QPointer) after each co_await. The cancel is posted to the event loop: a task that it
// resumes at once would otherwise run inside its owner's destructor, where the QPointer still holds. Used on the
// thread of the application's event loop.
class TaskSet {
    struct Shared;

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
    // Whether a task started under `key` (by latest(), or holding a ticket of overtake()) has not ended yet, be it
    // the newest under its key or one it overtook.
    bool running(std::string_view key) const;
    // How many keys have such a task. A key is forgotten once none has, so that a set keyed by addresses or
    // names does not grow with every one ever used.
    std::size_t keys() const;

    // "Latest wins" under a key: a task started under a key overtakes the one running under it, which is cancelled,
    // and a result reaches the set's owner only while its task is still the newest under its key.
    class Latest {
    public:
        // Cancelled when the task is overtaken or the set goes away, whether or not latest() started it.
        const CancelToken& token() const { return m_token; }
        // Whether the task is still the newest under its key and the set is still there. A task checks it after
        // every co_await before it touches its owner, in place of a guard on the owner itself.
        bool current() const;

    private:
        friend class TaskSet;
        struct Slot;
        std::shared_ptr<const Slot> m_slot;
        quint64 m_generation = 0;
        CancelToken m_token;
    };

    // Overtakes the task under `key` (cancelling it) and gives the ticket of the task that replaces it. The ticket
    // may also guard a callback (a seek's completion): it runs on only while current().
    Latest overtake(std::string_view key);
    // Starts `start(ticket)` under `key` and keeps it; `start` returns a QCoro::Task<void>.
    template <typename Start> void latest(std::string_view key, Start start)
    {
        Latest ticket = overtake(key);
        const CancelToken cancel = ticket.token();
        add(endPromptly(start(std::move(ticket))), cancel);
    }

private:
    template <typename T> static QCoro::Task<void> dropValue(QCoro::Task<T> task) { co_await std::move(task); }
    // Frees the task's frame, and the ticket in it, as soon as it ends, not at the set's next add().
    static QCoro::Task<void> endPromptly(QCoro::Task<void> task);
    Shared& shared();

    struct Entry {
        QCoro::Task<void> task;
        std::optional<CancelToken> cancel;
    };
    void keep(Entry entry);

    CancelToken m_token;
    std::vector<Entry> m_entries;
    std::shared_ptr<Shared> m_shared;
};
