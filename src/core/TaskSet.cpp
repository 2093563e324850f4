#include "core/TaskSet.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

TaskSet::~TaskSet()
{
    std::vector<CancelToken> tokens{m_token};
    for (const Entry& entry : m_entries)
        if (entry.cancel && !entry.task.isReady())
            tokens.push_back(*entry.cancel);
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
