#include "core/TaskSet.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

struct TaskSet::Latest::Slots {
    struct Slot {
        std::string key;
        quint64 generation = 0;
        CancelToken token;
    };
    bool alive = true;
    std::vector<Slot> slots;
};

bool TaskSet::Latest::current() const
{
    return m_slots && m_slots->alive && m_slots->slots[m_index].generation == m_generation;
}

TaskSet::Latest TaskSet::overtake(std::string_view key)
{
    if (!m_slots)
        m_slots = std::make_shared<Latest::Slots>();
    auto found = std::find_if(m_slots->slots.begin(), m_slots->slots.end(),
                              [key](const Latest::Slots::Slot& slot) { return slot.key == key; });
    if (found == m_slots->slots.end())
        found = m_slots->slots.insert(m_slots->slots.end(), {std::string(key), 0, CancelToken()});
    const CancelToken overtaken = found->token;
    ++found->generation;
    found->token = CancelToken();
    Latest ticket;
    ticket.m_slots = m_slots;
    ticket.m_index = std::size_t(found - m_slots->slots.begin());
    ticket.m_generation = found->generation;
    ticket.m_token = found->token;
    // Only now: the cancel may resume the overtaken task at once, and it must find itself stale.
    overtaken.cancel();
    return ticket;
}

TaskSet::~TaskSet()
{
    // At once, not posted with the cancels below: a task resumed later must find its owner gone.
    if (m_slots)
        m_slots->alive = false;
    std::vector<CancelToken> tokens{m_token};
    for (const Entry& entry : m_entries)
        if (entry.cancel && !entry.task.isReady())
            tokens.push_back(*entry.cancel);
    if (m_slots)
        for (const Latest::Slots::Slot& slot : m_slots->slots)
            tokens.push_back(slot.token);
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
