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
        // An address's newest request is the one that matters to whoever sent it: it takes the place of one still
        // waiting, which is counted instead.
        if (from.waiting)
            ++counts.hidden;
        from.waiting = line;
        from.order = ++m_order;
        from.carried = false;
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
        Address* best = nullptr;
        for (Address& address : caller.addresses) {
            if (!address.waiting)
                continue;
            const qint64 asked = address.asked + address.askedBefore;
            if (!best || asked < best->asked + best->askedBefore ||
                (asked == best->asked + best->askedBefore && address.order < best->order))
                best = &address;
        }
        if (!best)
            return;
        ++caller.shown;
        if (m_waiting.size() >= maxWaiting)
            ++m_dropped;
        else
            m_waiting.push_back(*best->waiting);
        best->waiting.reset();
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
            if (address->waiting && address->carried) {
                address->waiting.reset();
                ++caller.hidden;
            }
            address->askedBefore = std::exchange(address->asked, 0);
            if (address->askedBefore == 0 && !address->waiting)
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
                address.carried = address.waiting.has_value();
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
