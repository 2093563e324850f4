#include "HttpWire.h"

#include "HttpHead.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace ScriptedHttp {

using namespace HttpText;
using Clock = std::chrono::steady_clock;

struct HttpWire::Conn {
    int fd = -1;
    uint64_t id = 0;
    std::string peer; // the client's address
    std::string in;   // read and not yet taken: the start of the next request, or of a body
    Progress progress;
    std::optional<Head> pending; // a whole head whose small body is still being gathered
    uint64_t bodyWanted = 0;     // ... that many bytes
    bool continued = false;      // "100 Continue" was sent for the pending head
    int served = 0;
    Clock::time_point deadline;
    Clock::time_point heard; // when it last sent something, or was parked
    bool started = false;    // some bytes of the next head are in
    bool lingering = false;  // answered and closing: what still arrives is read and dropped
    size_t drained = 0;
    std::optional<std::pair<size_t, Clock::time_point>> rank; // its place among those that may be dropped

    ~Conn()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// Slowly lingering peers are cut off after this much, so closing never turns into reading an upload.
constexpr size_t lingerBytes = 1 << 20;
constexpr std::chrono::milliseconds lingerTime{2000};
// How long a worker waits for a kept-alive client's next request before handing the connection back.
constexpr std::chrono::milliseconds nextRequestWait{10};
// Bodies up to this size are gathered with their head, within the head's deadline, before a worker takes the
// request: a client sending one slowly holds a few bytes and no worker.
constexpr uint64_t gatheredBody = 16 << 10;
// Of the connections that might be dropped for room, this many are looked at for bytes not yet read.
constexpr int dropLooks = 8;

bool waitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const char* data, size_t size, std::chrono::milliseconds timeout)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, timeout))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads what is there, waiting up to the timeout for something: bytes read, 0 at the end, -1 on failure.
ssize_t readSome(int fd, char* out, size_t max, std::chrono::milliseconds timeout)
{
    for (;;) {
        const ssize_t n = ::recv(fd, out, max, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLIN, timeout))
            return -1;
    }
}

// Workers are started as requests need them, up to a bound, and stay for the next.
class Pool {
public:
    explicit Pool(size_t limit) : m_limit(std::max<size_t>(1, limit)) {}

    void enqueue(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_idle < m_jobs.size() && m_threads.size() < m_limit)
            m_threads.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
    }

    void shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stopping
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace

std::optional<std::string> HttpWire::Head::field(std::string_view name) const
{
    std::optional<std::string> out;
    for (const auto& [n, value] : fields) {
        if (n != name)
            continue;
        out = out ? *out + ", " + value : value;
    }
    return out;
}

struct HttpWire::Impl {
    Serve serve;
    Limits limits;
    int listener = -1;
    int epoll = -1;
    int wake = -1;
    std::thread loop;
    std::unique_ptr<Pool> pool;
    std::atomic<bool> stopping{false};

    std::mutex mutex;                             // guards what follows
    std::vector<std::shared_ptr<Conn>> returned;  // from workers, back to the loop
    std::set<std::shared_ptr<Conn>> busy;         // with a worker
    std::map<int, std::shared_ptr<Conn>> waiting; // the loop's own, by descriptor

    // The loop's own: waiting connections by how much of a request they have sent, then by how long ago they
    // last sent something; the first is the one dropped when room is needed.
    std::set<std::tuple<size_t, Clock::time_point, int>> ranks;
    uint64_t accepted = 0;

    void run();
    void accept();
    void readFrom(const std::shared_ptr<Conn>& conn);
    void examine(const std::shared_ptr<Conn>& conn);
    void dispatch(const std::shared_ptr<Conn>& conn);
    void park(const std::shared_ptr<Conn>& conn);
    void drop(const std::shared_ptr<Conn>& conn);
    void linger(const std::shared_ptr<Conn>& conn);
    void rerank(const std::shared_ptr<Conn>& conn, bool keep = true);
    void sweep();
    void makeRoom();
    void work(std::shared_ptr<Conn> conn, Head head);
    void giveBack(const std::shared_ptr<Conn>& conn);
};

HttpWire::HttpWire(Serve serve) : d(std::make_unique<Impl>())
{
    d->serve = std::move(serve);
}

HttpWire::~HttpWire()
{
    stop();
}

void HttpWire::setLimits(const Limits& limits)
{
    d->limits = limits;
}

int HttpWire::listen(uint16_t port)
{
    // Many clients each hold a descriptor; the soft bound is raised as far as the system allows.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d->listener < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(d->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(d->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d->listener, SOMAXCONN) != 0 ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(d->listener);
        d->listener = -1;
        return -1;
    }
    d->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    d->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = d->listener;
    ::epoll_ctl(d->epoll, EPOLL_CTL_ADD, d->listener, &event);
    event.data.fd = d->wake;
    ::epoll_ctl(d->epoll, EPOLL_CTL_ADD, d->wake, &event);
    d->pool = std::make_unique<Pool>(static_cast<size_t>(std::max(1, d->limits.workers)));
    d->loop = std::thread([this] { d->run(); });
    return ntohs(address.sin_port);
}

void HttpWire::stop()
{
    if (!d->loop.joinable())
        return;
    d->stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(d->wake, &one, sizeof one);
    d->loop.join();
    {
        // Workers waiting on a client see the end at once.
        std::lock_guard lock(d->mutex);
        for (const auto& conn : d->busy)
            ::shutdown(conn->fd, SHUT_RDWR);
    }
    d->pool->shutdown();
    std::lock_guard lock(d->mutex);
    d->waiting.clear();
    d->returned.clear();
    d->busy.clear();
    ::close(d->listener);
    ::close(d->epoll);
    ::close(d->wake);
}

void HttpWire::Impl::run()
{
    epoll_event events[256];
    auto swept = Clock::now();
    while (!stopping) {
        const int n = ::epoll_wait(epoll, events, 256, 100);
        for (int i = 0; i < n && !stopping; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener) {
                accept();
            } else if (fd == wake) {
                uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(wake, &count, sizeof count);
                std::vector<std::shared_ptr<Conn>> back;
                {
                    std::lock_guard lock(mutex);
                    back.swap(returned);
                }
                for (const auto& conn : back)
                    conn->lingering ? linger(conn) : park(conn);
            } else {
                std::shared_ptr<Conn> conn;
                {
                    std::lock_guard lock(mutex);
                    const auto it = waiting.find(fd);
                    if (it != waiting.end())
                        conn = it->second;
                }
                if (conn)
                    readFrom(conn);
            }
        }
        if (Clock::now() - swept > std::chrono::milliseconds(100)) {
            sweep();
            swept = Clock::now();
        }
    }
    std::lock_guard lock(mutex);
    waiting.clear();
}

void HttpWire::Impl::accept()
{
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: a connection that has sent nothing for long makes room.
            if (errno == EMFILE || errno == ENFILE)
                makeRoom();
            return;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes); // small answers go out at once
        auto conn = std::make_shared<Conn>();
        conn->fd = fd;
        conn->id = ++accepted;
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
        else if (address.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
        conn->peer = text;
        size_t open = 0;
        {
            std::lock_guard lock(mutex);
            open = waiting.size() + busy.size();
        }
        if (open >= static_cast<size_t>(std::max(1, limits.maxOpen)))
            makeRoom();
        park(conn);
    }
}

void HttpWire::Impl::park(const std::shared_ptr<Conn>& conn)
{
    const auto now = Clock::now();
    conn->heard = now;
    conn->started = !conn->in.empty() || conn->pending;
    conn->deadline = now + (conn->started ? limits.headTimeout : limits.keepAliveTimeout);
    {
        std::lock_guard lock(mutex);
        waiting[conn->fd] = conn;
    }
    rerank(conn);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = conn->fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, conn->fd, &event);
    if ((!conn->in.empty() || conn->pending) && !conn->lingering)
        examine(conn);
}

void HttpWire::Impl::rerank(const std::shared_ptr<Conn>& conn, bool keep)
{
    if (conn->rank)
        ranks.erase({conn->rank->first, conn->rank->second, conn->fd});
    conn->rank.reset();
    if (!keep)
        return;
    // A closing connection has nothing more to send: it goes first.
    const size_t sent = conn->lingering ? 0 : conn->in.size() + (conn->pending ? maxHead : 0);
    conn->rank = {sent, conn->heard};
    ranks.insert({sent, conn->heard, conn->fd});
}

void HttpWire::Impl::drop(const std::shared_ptr<Conn>& conn)
{
    rerank(conn, false);
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, conn->fd, nullptr);
    std::lock_guard lock(mutex);
    waiting.erase(conn->fd);
}

// The answer is out; the client's side may still be sending. Reading on for a moment lets the answer reach it
// instead of a reset that would throw the answer away.
void HttpWire::Impl::linger(const std::shared_ptr<Conn>& conn)
{
    ::shutdown(conn->fd, SHUT_WR);
    conn->lingering = true;
    conn->in.clear();
    conn->in.shrink_to_fit();
    conn->progress = {};
    conn->pending.reset();
    const bool known = [&] {
        std::lock_guard lock(mutex);
        return waiting.count(conn->fd) > 0;
    }();
    if (known)
        rerank(conn);
    else
        park(conn);
    conn->deadline = Clock::now() + lingerTime;
}

void HttpWire::Impl::readFrom(const std::shared_ptr<Conn>& conn)
{
    char buffer[16 << 10];
    if (conn->lingering) {
        const ssize_t n = ::recv(conn->fd, buffer, sizeof buffer, 0);
        if (n > 0)
            conn->drained += static_cast<size_t>(n);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || conn->drained > lingerBytes)
            drop(conn);
        return;
    }
    // Never more than the largest head allows, plus one byte to tell that it is too long; never past a gathered
    // body, since what follows it is the next request.
    const size_t room = conn->pending ? conn->bodyWanted - std::min<uint64_t>(conn->in.size(), conn->bodyWanted)
                                      : maxHead + 1 - std::min(conn->in.size(), maxHead);
    const ssize_t n = ::recv(conn->fd, buffer, std::min(room, sizeof buffer), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        drop(conn);
        return;
    }
    if (n < 0)
        return;
    if (!conn->started) {
        conn->started = true;
        conn->deadline = Clock::now() + limits.headTimeout;
    }
    conn->in.append(buffer, static_cast<size_t>(n));
    conn->heard = Clock::now();
    rerank(conn);
    examine(conn);
}

void HttpWire::Impl::examine(const std::shared_ptr<Conn>& conn)
{
    if (!conn->pending) {
        Scan scan = scanHead(conn->in, conn->progress);
        if (scan.result == Scan::incomplete)
            return;
        if (scan.result == Scan::refused) {
            const std::string answer = refusal(scan.status);
            ::send(conn->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT); // small: it fits at once
            linger(conn);
            return;
        }
        const uint64_t length = scan.head.field("transfer-encoding") ? 0 : contentLength(scan.head);
        conn->bodyWanted = length <= gatheredBody ? length : 0;
        conn->pending = std::move(scan.head);
        rerank(conn);
    }
    if (conn->in.size() < conn->bodyWanted) {
        const auto expect = conn->pending->field("expect");
        if (expect && conn->pending->minor == 1 && !conn->continued) {
            static const char line[] = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(conn->fd, line, sizeof line - 1, MSG_NOSIGNAL | MSG_DONTWAIT); // small: it fits at once
            conn->continued = true;
        }
        return;
    }
    dispatch(conn);
}

void HttpWire::Impl::dispatch(const std::shared_ptr<Conn>& conn)
{
    rerank(conn, false);
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, conn->fd, nullptr);
    {
        std::lock_guard lock(mutex);
        waiting.erase(conn->fd);
        busy.insert(conn);
    }
    Head head = std::move(*conn->pending);
    conn->pending.reset();
    conn->bodyWanted = 0;
    pool->enqueue([this, conn, head = std::move(head)]() mutable { work(conn, std::move(head)); });
}

void HttpWire::Impl::sweep()
{
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Conn>> late;
    {
        std::lock_guard lock(mutex);
        for (const auto& [fd, conn] : waiting)
            if (conn->deadline <= now)
                late.push_back(conn);
    }
    for (const auto& conn : late)
        drop(conn);
}

// The connection that has sent the least of a request for the longest goes; one whose bytes have arrived but
// were not read yet is read instead, since it is no idler.
void HttpWire::Impl::makeRoom()
{
    for (int look = 0; look < dropLooks && !ranks.empty(); ++look) {
        std::shared_ptr<Conn> conn;
        {
            std::lock_guard lock(mutex);
            const auto it = waiting.find(std::get<2>(*ranks.begin()));
            if (it != waiting.end())
                conn = it->second;
        }
        if (!conn) {
            ranks.erase(ranks.begin());
            continue;
        }
        char byte = 0;
        if (!conn->lingering && ::recv(conn->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            readFrom(conn);
            continue;
        }
        drop(conn);
        return;
    }
}

void HttpWire::Impl::giveBack(const std::shared_ptr<Conn>& conn)
{
    {
        std::lock_guard lock(mutex);
        busy.erase(conn);
        if (stopping)
            return;
        returned.push_back(conn);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
}

void HttpWire::Impl::work(std::shared_ptr<Conn> conn, Head head)
{
    for (;;) {
        Exchange exchange(conn, std::move(head), limits);
        serve(exchange);
        if (!exchange.m_sent) {
            Reply reply;
            reply.status = 500;
            reply.close = true;
            exchange.send(reply);
        }
        ++conn->served;
        if (exchange.m_broken || stopping) {
            std::lock_guard lock(mutex);
            busy.erase(conn); // the last owner closes it
            return;
        }
        if (!exchange.m_keep) {
            conn->lingering = true;
            giveBack(conn);
            return;
        }
        // A request sent right behind the last one in the same packets is served here, not waited for; so is
        // one that a busy client sends the moment it has its answer, which spares the hand-over to the loop.
        Scan scan = scanHead(conn->in, conn->progress);
        if (scan.result == Scan::incomplete && waitFor(conn->fd, POLLIN, nextRequestWait)) {
            char buffer[16 << 10];
            const size_t room = maxHead + 1 - std::min(conn->in.size(), maxHead);
            const ssize_t n = ::recv(conn->fd, buffer, std::min(room, sizeof buffer), 0);
            if (n == 0) {
                std::lock_guard lock(mutex);
                busy.erase(conn);
                return;
            }
            if (n > 0) {
                conn->in.append(buffer, static_cast<size_t>(n));
                scan = scanHead(conn->in, conn->progress);
            }
        }
        if (scan.result == Scan::complete) {
            // A small body still on its way is gathered by the loop, as any other.
            const uint64_t length = scan.head.field("transfer-encoding") ? 0 : contentLength(scan.head);
            if (length <= gatheredBody && conn->in.size() < length) {
                conn->bodyWanted = length;
                conn->pending = std::move(scan.head);
                giveBack(conn);
                return;
            }
            head = std::move(scan.head);
            continue;
        }
        if (scan.result == Scan::refused) {
            const std::string answer = refusal(scan.status);
            writeAll(conn->fd, answer.data(), answer.size(), limits.writeTimeout);
            conn->lingering = true;
        }
        giveBack(conn);
        return;
    }
}

HttpWire::Exchange::Exchange(std::shared_ptr<Conn> conn, Head head, const Limits& limits)
    : m_conn(std::move(conn)), m_head(std::move(head)), m_limits(limits)
{
    m_continued = std::exchange(m_conn->continued, false);
    if (const auto coding = m_head.field("transfer-encoding")) {
        m_chunked = true;
    } else if (const auto length = m_head.field("content-length")) {
        m_remaining = std::stoull(length->substr(0, length->find(',')));
    }
    m_bodyDone = !hasBody();
}

const std::string& HttpWire::Exchange::peer() const
{
    return m_conn->peer;
}

uint64_t HttpWire::Exchange::connection() const
{
    return m_conn->id;
}

std::optional<uint64_t> HttpWire::Exchange::length() const
{
    if (m_chunked)
        return std::nullopt;
    return m_remaining;
}

bool HttpWire::Exchange::fill()
{
    char buffer[16 << 10];
    const ssize_t n = readSome(m_conn->fd, buffer, sizeof buffer, m_limits.readTimeout);
    if (n <= 0)
        return false;
    m_conn->in.append(buffer, static_cast<size_t>(n));
    return true;
}

bool HttpWire::Exchange::readLine(std::string* line, size_t bound)
{
    for (;;) {
        const size_t end = m_conn->in.find("\r\n");
        if (end != std::string::npos) {
            if (end > bound)
                return false;
            *line = m_conn->in.substr(0, end);
            m_conn->in.erase(0, end + 2);
            return true;
        }
        if (m_conn->in.size() > bound || !fill())
            return false;
    }
}

bool HttpWire::Exchange::read(const std::function<bool(const char*, size_t)>& sink)
{
    if (m_bodyDone)
        return true;
    if (!m_continued && m_head.minor == 1 && (m_chunked || m_conn->in.size() < m_remaining)) {
        m_continued = true;
        const auto expect = m_head.field("expect");
        if (expect && lower(*expect) == "100-continue") {
            static const char line[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!writeAll(m_conn->fd, line, sizeof line - 1, m_limits.writeTimeout))
                return false;
        }
    }
    if (m_chunked)
        return m_bodyDone = readChunked(sink);
    std::string& in = m_conn->in;
    if (!in.empty()) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(in.size(), m_remaining));
        const bool more = sink(in.data(), take);
        in.erase(0, take);
        m_remaining -= take;
        if (!more)
            return m_remaining == 0 && (m_bodyDone = true);
    }
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(64 << 10, m_remaining)));
    while (m_remaining > 0) {
        // Never past this body: what follows is the next request.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), m_remaining));
        const ssize_t n = readSome(m_conn->fd, buffer.data(), want, m_limits.readTimeout);
        if (n <= 0)
            return false;
        m_remaining -= static_cast<uint64_t>(n);
        if (!sink(buffer.data(), static_cast<size_t>(n)))
            return m_remaining == 0 && (m_bodyDone = true);
    }
    return m_bodyDone = true;
}

bool HttpWire::Exchange::readChunked(const std::function<bool(const char*, size_t)>& sink)
{
    std::string& in = m_conn->in;
    std::string line;
    for (;;) {
        if (!readLine(&line, 1024))
            return false;
        const std::string size = line.substr(0, line.find(';'));
        const std::string_view digits = trimmed(size);
        if (digits.empty() || digits.size() > 15 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        uint64_t left = std::stoull(std::string(digits), nullptr, 16);
        if (left == 0)
            break;
        while (left > 0) {
            if (in.empty() && !fill())
                return false;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(in.size(), left));
            if (!sink(in.data(), take))
                return false;
            in.erase(0, take);
            left -= take;
        }
        if (!readLine(&line, 2) || !line.empty())
            return false;
    }
    // Trailer fields, bounded like the head's, are read and dropped.
    for (size_t count = 0;; ++count) {
        if (count > maxFields || !readLine(&line, maxFieldLine))
            return false;
        if (line.empty())
            return true;
    }
}

void HttpWire::Exchange::send(const Reply& reply)
{
    if (m_sent)
        return;
    m_sent = true;
    const bool headOnly = m_head.method == "HEAD";
    const bool bodiless = reply.status == 204 || reply.status == 304 || reply.status < 200;
    const auto connection = m_head.field("connection");
    const std::string tokens = connection ? lower(*connection) : std::string();
    const bool wantsClose = tokens.find("close") != std::string::npos ||
                            (m_head.minor == 0 && tokens.find("keep-alive") == std::string::npos);
    m_keep = !reply.close && reply.cutAfter < 0 && m_bodyDone && !wantsClose &&
             m_conn->served + 1 < std::max(1, m_limits.requestsPerConnection);
    const int64_t length = reply.source ? reply.length : static_cast<int64_t>(reply.body.size());

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (!bodiless)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += m_keep ? (m_head.minor == 0 ? "Connection: keep-alive\r\n" : "") : "Connection: close\r\n";
    head += "\r\n";
    const int fd = m_conn->fd;
    const auto timeout = m_limits.writeTimeout;
    if (bodiless || headOnly || length == 0) {
        m_broken = !writeAll(fd, head.data(), head.size(), timeout);
        return;
    }
    const int64_t limit = reply.cutAfter >= 0 ? std::min(reply.cutAfter, length) : length;
    if (!reply.source) {
        head.append(reply.body, 0, static_cast<size_t>(limit));
        m_broken = !writeAll(fd, head.data(), head.size(), timeout) || reply.cutAfter >= 0;
        return;
    }
    if (!writeAll(fd, head.data(), head.size(), timeout)) {
        m_broken = true;
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(64 << 10, limit)));
    for (int64_t offset = 0; offset < limit;) {
        const int64_t got =
            reply.source(offset, buffer.data(), std::min<int64_t>(static_cast<int64_t>(buffer.size()), limit - offset));
        if (got <= 0 || !writeAll(fd, buffer.data(), static_cast<size_t>(got), timeout)) {
            m_broken = true;
            return;
        }
        offset += got;
    }
    m_broken = reply.cutAfter >= 0;
}

} // namespace ScriptedHttp
