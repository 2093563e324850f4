#include "SignInConsole.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Past this many client addresses in one interval, the rest count together.
constexpr qsizetype maxCallers = 1024;

} // namespace

SignInConsole::SignInConsole(int fd) : m_fd(fd), m_intervalStart(std::chrono::steady_clock::now())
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

void SignInConsole::announce(const QString& caller, const QString& line)
{
    {
        std::lock_guard lock(m_mutex);
        const bool known = m_callers.contains(caller);
        Caller& counts = m_callers[known || m_callers.size() < maxCallers ? caller : u"other addresses"_s];
        if (counts.shown >= linesPerCaller) {
            ++counts.hidden;
            return;
        }
        ++counts.shown;
        if (m_waiting.size() >= maxWaiting) {
            ++m_dropped;
            return;
        }
        m_waiting.push_back(line);
    }
    m_wake.notify_one();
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
        if (m_dropped > 0) {
            lines.push_back(u"%1 sign-in requests were not shown while the console was not read."_s.arg(m_dropped));
            m_dropped = 0;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_intervalStart + interval) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval).count();
            for (auto it = m_callers.cbegin(); it != m_callers.cend(); ++it) {
                if (it->hidden == 1)
                    lines.push_back(
                        u"1 more sign-in request from %1 in the last %2 s was not shown."_s.arg(it.key()).arg(seconds));
                else if (it->hidden > 1)
                    lines.push_back(
                        u"%1 more sign-in requests from %2 in the last %3 s were not shown."_s.arg(it->hidden)
                            .arg(it.key())
                            .arg(seconds));
            }
            m_callers.clear();
            m_intervalStart = now;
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
