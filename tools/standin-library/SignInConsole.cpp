#include "SignInConsole.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <tuple>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Past this many clients, addresses of one client, or askers of one address, the rest count together.
constexpr qsizetype maxCallers = 1024;
constexpr qsizetype maxAddresses = 1024;
constexpr qsizetype maxAskers = 16;
// What is asked counts for half as much after this many intervals: long enough to tell an address that asks every
// interval from one that asks every other.
constexpr int halfLifeIntervals = 4;
// A load below this is as good as none: an address or asker with nothing waiting is forgotten.
constexpr double forgotten = 0.01;

// The entry of `key`, or of the empty key once the hash holds `bound` others.
template <typename T> T& boundedEntry(QHash<QString, T>& hash, const QString& key, qsizetype bound)
{
    return hash[hash.contains(key) || hash.size() < bound ? key : QString()];
}

} // namespace

double SignInConsole::Load::now(Clock::time_point when, std::chrono::milliseconds halfLife) const
{
    const double age = std::chrono::duration<double>(when - at).count();
    return value * std::exp2(-std::max(0.0, age) / std::chrono::duration<double>(halfLife).count());
}

SignInConsole::SignInConsole(int fd, std::chrono::milliseconds interval)
    : m_fd(fd), m_interval(interval), m_halfLife(interval * halfLifeIntervals), m_intervalStart(Clock::now())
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

void SignInConsole::announce(const QString& caller, const QString& address, const QString& asker, const QString& line)
{
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        const bool known = m_callers.contains(caller);
        Caller& counts = m_callers[known || m_callers.size() < maxCallers ? caller : u"other addresses"_s];
        Address& from = boundedEntry(counts.addresses, address, maxAddresses);
        Asker& who = boundedEntry(from.askers, asker, maxAskers);
        for (Load* load : {&from.load, &who.load})
            *load = {load->now(now, m_halfLife) + 1, now};
        // An asker's newest requests are the ones that matter to it: they take the place of older ones still
        // waiting, which are counted instead.
        if (who.waiting.size() >= size_t(linesPerCaller)) {
            who.waiting.pop_front();
            ++counts.hidden;
        }
        who.waiting.push_back({line, ++m_order, false});
        const size_t before = m_waiting.size();
        share(counts, now);
        if (m_waiting.size() == before)
            return;
    }
    m_wake.notify_one();
}

void SignInConsole::share(Caller& caller, Clock::time_point now)
{
    while (caller.shown < linesPerCaller) {
        // The asker that asked least; of two alike, the one whose address asked less, then the one that asked last.
        Asker* best = nullptr;
        std::tuple<double, double, qint64> bestKey;
        for (Address& address : caller.addresses) {
            const double addressLoad = address.load.now(now, m_halfLife);
            for (Asker& asker : address.askers) {
                if (asker.waiting.empty())
                    continue;
                const std::tuple key{asker.load.now(now, m_halfLife), addressLoad, -asker.waiting.back().order};
                if (!best || key < bestKey) {
                    best = &asker;
                    bestKey = key;
                }
            }
        }
        if (!best)
            return;
        ++caller.shown;
        if (m_waiting.size() >= maxWaiting)
            ++m_dropped;
        else
            m_waiting.push_back(best->waiting.back().line);
        best->waiting.pop_back();
    }
}

std::vector<QString> SignInConsole::rollOver(Clock::time_point now)
{
    std::vector<QString> lines;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_interval).count();
    for (auto it = m_callers.begin(); it != m_callers.end();) {
        Caller& caller = *it;
        // A request that found no line at the last start of an interval either is counted instead.
        for (auto address = caller.addresses.begin(); address != caller.addresses.end();) {
            for (auto asker = address->askers.begin(); asker != address->askers.end();) {
                while (!asker->waiting.empty() && asker->waiting.front().carried) {
                    asker->waiting.pop_front();
                    ++caller.hidden;
                }
                if (asker->waiting.empty() && asker->load.now(now, m_halfLife) < forgotten)
                    asker = address->askers.erase(asker);
                else
                    ++asker;
            }
            if (address->askers.isEmpty())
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
            share(caller, now);
            for (Address& address : caller.addresses)
                for (Asker& asker : address.askers)
                    for (Waiting& waiting : asker.waiting)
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
        m_wake.wait_until(lock, m_intervalStart + m_interval, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        std::vector<QString> lines(m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
        const auto now = Clock::now();
        if (now >= m_intervalStart + m_interval) {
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
