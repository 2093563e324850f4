#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace ScriptedHttp {

// Workers are started as requests need them, up to a bound, and stay for the next while requests keep coming; one
// that has had nothing to do for a while ends, so that a burst's thousand threads and their stacks do not stay.
class WorkerPool {
public:
    // A worker that has had nothing to do for this long ends, unless it is one of the few kept.
    static constexpr std::chrono::seconds workerRest{5};
    static constexpr size_t keptWorkers = 8;

    // `retired` is called by each worker that ends for want of work.
    WorkerPool(size_t limit, std::function<void()> retired)
        : m_limit(std::max<size_t>(1, limit)), m_retired(std::move(retired))
    {
    }

    void enqueue(std::function<void()> job)
    {
        std::list<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            ended.swap(m_ended);
            m_jobs.push_back(std::move(job));
            if (m_idle < m_jobs.size() && m_threads.size() < m_limit) {
                m_threads.emplace_back();
                const auto self = std::prev(m_threads.end());
                *self = std::thread([this, self] { work(self); });
            } else {
                m_wake.notify_one();
            }
        }
        for (std::thread& thread : ended)
            thread.join();
    }

    void shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (;;) {
            std::list<std::thread> all;
            {
                std::lock_guard lock(m_mutex);
                all.splice(all.end(), m_threads);
                all.splice(all.end(), m_ended);
            }
            if (all.empty())
                return;
            for (std::thread& thread : all)
                thread.join();
        }
    }

private:
    void work(std::list<std::thread>::iterator self)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool woken = m_wake.wait_for(lock, workerRest, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (!woken && m_threads.size() > keptWorkers) {
                // Joined by the next enqueue, or at the shutdown.
                m_ended.splice(m_ended.end(), m_threads, self);
                lock.unlock();
                if (m_retired)
                    m_retired();
                return;
            }
            if (m_jobs.empty()) {
                if (m_stopping)
                    return;
                continue;
            }
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t m_limit;
    const std::function<void()> m_retired;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::list<std::thread> m_threads;
    std::list<std::thread> m_ended; // threads that have ended their work, not joined yet
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace ScriptedHttp
