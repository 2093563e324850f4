#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A lock taken shared by many or whole by one, in which one waiting to take it whole stops further shared
// takers: a steady stream of shared holders (saves back to back) can no longer keep it waiting. The system's
// reader-writer lock lets readers in ahead of a waiting writer.
class TurnLock {
public:
    void lock()
    {
        std::unique_lock hold(m_mutex);
        ++m_waitingWhole;
        m_turn.wait(hold, [this] { return !m_whole && m_shared == 0; });
        --m_waitingWhole;
        m_whole = true;
    }

    // lock(), giving up after `limit`; false then, and shared takers go on.
    template <typename Rep, typename Period> bool try_lock_for(std::chrono::duration<Rep, Period> limit)
    {
        std::unique_lock hold(m_mutex);
        ++m_waitingWhole;
        const bool taken = m_turn.wait_for(hold, limit, [this] { return !m_whole && m_shared == 0; });
        --m_waitingWhole;
        if (taken)
            m_whole = true;
        else
            m_turn.notify_all();
        return taken;
    }

    void unlock()
    {
        {
            std::lock_guard hold(m_mutex);
            m_whole = false;
        }
        m_turn.notify_all();
    }

    void lock_shared()
    {
        std::unique_lock hold(m_mutex);
        m_turn.wait(hold, [this] { return !m_whole && m_waitingWhole == 0; });
        ++m_shared;
    }

    void unlock_shared()
    {
        bool last = false;
        {
            std::lock_guard hold(m_mutex);
            last = --m_shared == 0;
        }
        if (last)
            m_turn.notify_all();
    }

    // How many wait to take it whole.
    int waitingWhole() const
    {
        std::lock_guard hold(m_mutex);
        return m_waitingWhole;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    int m_shared = 0;
    int m_waitingWhole = 0;
    bool m_whole = false;
};
