#include "SignInConsole.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Past this many clients, or addresses of one client, the rest count together.
constexpr qsizetype maxCallers = 1024;
constexpr qsizetype maxAddresses = 1024;

} // namespace

SignInConsole::SignInConsole(int fd) : m_fd(fd), m_intervalStart(Clock::now())
{
    m_writer = std::thread([this] { run(); });
}

SignInConsole::~SignInConsole()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

void SignInConsole::announce(const QString& caller, const QString& address, const QString& line)
{
    {
        std::lock_guard lock(m_mutex);
        const bool known = m_callers.contains(caller);
        Caller& counts = m_callers[known || m_callers.size() < maxCallers ? caller : u"other addresses"_s];
        const bool seen = counts.addresses.contains(address);
        Address& from = counts.addresses[seen || counts.addresses.size() < maxAddresses ? address : QString()];
        ++from.asked;
        // An address's newest requests are the ones that matter to whoever sent them: they take the place of older
        // ones still waiting, which are counted instead.
        if (from.waiting.size() >= size_t(linesPerCaller)) {
            from.waiting.pop_front();
            ++counts.hidden;
        }
        from.waiting.push_back({line, ++m_order, false});
        const size_t before = m_waiting.size();
        share(counts);
        if (m_waiting.size() == before)
            return;
    }
    m_wake.notify_one();
}

void SignInConsole::share(Caller& caller)
{
    while (caller.shown < linesPerCaller) {
        // The address that asked least, counting the lines it was given; of two alike, the one waiting longer.
        Address* best = nullptr;
        const auto weight = [](const Address& address) {
            return address.asked + address.askedBefore + address.given;
        };
        for (Address& address : caller.addresses) {
            if (address.waiting.empty())
                continue;
            if (!best || weight(address) < weight(*best) ||
                (weight(address) == weight(*best) && address.waiting.front().order < best->waiting.front().order))
                best = &address;
        }
        if (!best)
            return;
        ++caller.shown;
        ++best->given;
        if (m_waiting.size() >= maxWaiting)
            ++m_dropped;
        else
            m_waiting.push_back(best->waiting.front().line);
        best->waiting.pop_front();
    }
}

std::vector<QString> SignInConsole::rollOver(Clock::time_point now)
{
    std::vector<QString> lines;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval).count();
    for (auto it = m_callers.begin(); it != m_callers.end();) {
        Caller& caller = *it;
        // A request that found no line at the last start of an interval either is counted instead.
        for (auto address = caller.addresses.begin(); address != caller.addresses.end();) {
            while (!address->waiting.empty() && address->waiting.front().carried) {
                address->waiting.pop_front();
                ++caller.hidden;
            }
            address->askedBefore = std::exchange(address->asked, 0);
            address->given = 0;
            if (address->askedBefore == 0 && address->waiting.empty())
                address = caller.addresses.erase(address);
            else
                ++address;
        }
        if (caller.hidden == 1)
            lines.push_back(
                u"1 more sign-in request from %1 in the last %2 s was not shown."_s.arg(it.key()).arg(seconds));
        else if (caller.hidden > 1)
            lines.push_back(u"%1 more sign-in requests from %2 in the last %3 s were not shown."_s.arg(caller.hidden)
                                .arg(it.key())
                                .arg(seconds));
        caller.hidden = 0;
        caller.shown = 0;
        if (caller.addresses.isEmpty()) {
            it = m_callers.erase(it);
        } else {
            share(caller);
            for (Address& address : caller.addresses)
                for (Waiting& waiting : address.waiting)
                    waiting.carried = true;
            ++it;
        }
    }
    m_intervalStart = now;
    return lines;
}

void SignInConsole::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_until(lock, m_intervalStart + interval, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        std::vector<QString> lines(m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
        const auto now = Clock::now();
        if (now >= m_intervalStart + interval) {
            const std::vector<QString> counts = rollOver(now);
            // The lines the new interval gave out go first, then the counts of the last.
            lines.insert(lines.end(), m_waiting.begin(), m_waiting.end());
            m_waiting.clear();
            lines.insert(lines.end(), counts.begin(), counts.end());
        }
        if (m_dropped > 0) {
            lines.push_back(u"%1 sign-in requests were not shown while the console was not read."_s.arg(m_dropped));
            m_dropped = 0;
        }
        lock.unlock();
        // Only this thread waits when the console does not read.
        for (const QString& line : lines)
            write(line);
        lock.lock();
    }
}

void SignInConsole::write(const QString& line) const
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n > 0) {
            data += n;
            left -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else {
            return;
        }
    }
}
