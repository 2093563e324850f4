#include "core/TaskSet.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

// What the set's tickets share with it: whether it is still there, and its keys. A key's slot lives as long as a
// ticket of it does, so that it goes once the last task under the key has ended; the table only points at it.
struct TaskSet::Shared {
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    bool alive = true;
    std::unordered_map<std::string_view, Latest::Slot*, KeyHash, std::equal_to<>> slots;
};

struct TaskSet::Latest::Slot : std::enable_shared_from_this<Slot> {
    Slot(std::shared_ptr<Shared> owner, std::string_view name) : shared(std::move(owner)), key(name) {}
    ~Slot() { shared->slots.erase(key); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    const std::shared_ptr<Shared> shared;
    const std::string key; // the table's key views this string
    quint64 generation = 0;
    CancelToken token; // the newest task's
};

bool TaskSet::Latest::current() const
{
    return m_slot && m_slot->shared->alive && m_slot->generation == m_generation;
}

TaskSet::Shared& TaskSet::shared()
{
    if (!m_shared)
        m_shared = std::make_shared<Shared>();
    return *m_shared;
}

TaskSet::Latest TaskSet::overtake(std::string_view key)
{
    Shared& table = shared();
    std::shared_ptr<Latest::Slot> slot;
    if (const auto found = table.slots.find(key); found != table.slots.end()) {
        slot = found->second->shared_from_this();
    } else {
        slot = std::make_shared<Latest::Slot>(m_shared, key);
        table.slots.emplace(slot->key, slot.get());
    }
    const CancelToken overtaken = std::exchange(slot->token, CancelToken());
    Latest ticket;
    ticket.m_generation = ++slot->generation;
    ticket.m_token = slot->token;
    ticket.m_slot = std::move(slot);
    // Only now: the cancel may resume the overtaken task at once, and it must find itself stale.
    overtaken.cancel();
    return ticket;
}

QCoro::Task<void> TaskSet::endPromptly(QCoro::Task<void> task)
{
    QCoro::Task<void> running = std::move(task);
    co_await running;
}

bool TaskSet::running(std::string_view key) const
{
    return m_shared && m_shared->slots.contains(key);
}

std::size_t TaskSet::keys() const
{
    return m_shared ? m_shared->slots.size() : 0;
}

TaskSet::~TaskSet()
{
    // At once, not posted with the cancels below: a task resumed later must find its owner gone.
    if (m_shared)
        m_shared->alive = false;
    std::vector<CancelToken> tokens{m_token};
    for (const Entry& entry : m_entries)
        if (entry.cancel && !entry.task.isReady())
            tokens.push_back(*entry.cancel);
    if (m_shared)
        for (const auto& [key, slot] : m_shared->slots)
            tokens.push_back(slot->token);
    auto cancelAll = [tokens = std::move(tokens)] {
        for (const CancelToken& token : tokens)
            token.cancel();
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, std::move(cancelAll));
    else
        cancelAll();
}

void TaskSet::add(QCoro::Task<void> task)
{
    keep({std::move(task), std::nullopt});
}

void TaskSet::add(QCoro::Task<void> task, CancelToken cancel)
{
    keep({std::move(task), std::move(cancel)});
}

void TaskSet::keep(Entry entry)
{
    std::erase_if(m_entries, [](const Entry& each) { return each.task.isReady(); });
    if (!entry.task.isReady())
        m_entries.push_back(std::move(entry));
}

bool TaskSet::running() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& each) { return !each.task.isReady(); });
}
