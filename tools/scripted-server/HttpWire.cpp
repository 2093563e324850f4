#include "HttpWire.h"

#include "HttpConn.h"
#include "WorkerPool.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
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
#include <unistd.h>

namespace ScriptedHttp {

using namespace HttpText;
using namespace Io;

namespace {

// Slowly lingering peers are cut off after this much, so closing never turns into reading an upload.
constexpr size_t lingerBytes = 1 << 20;
constexpr std::chrono::milliseconds lingerTime{2000};
// How long a worker waits for a kept-alive client's next request before handing the connection back.
constexpr std::chrono::milliseconds nextRequestWait{10};
// Bodies up to this size are gathered with their head, within the head's deadline, before a worker takes the
// request: a client sending one slowly holds a few bytes and no worker.
constexpr uint64_t gatheredBody = 16 << 10;
// The longest wait for a client to take a refusal of its request head: whoever it is, it is not waited for long.
constexpr std::chrono::milliseconds refusalWrite{1000};
// Of the connections that might be dropped for room, this many are looked at for bytes not yet read.
constexpr int dropLooks = 8;
// A connection silent for less than this is still talking, or has just come and its request is on its way: it
// goes for room only when every other has been heard from as lately.
constexpr std::chrono::milliseconds stillTalking{1000};
// The bytes of unfinished requests that the server holds at most, over all its loops; past them the request that
// has been silent longest goes, so that many clients that send most of a head and stop hold no more.
constexpr size_t heldBudget = 64 << 20;
// Freed memory is given back to the system once requests have stopped coming for this long, and at most this often
// while they keep coming: a burst of large answers leaves the heap as it found it.
constexpr std::chrono::milliseconds trimQuiet{500};
constexpr std::chrono::seconds trimAtLeastEvery{30};
// Connections the system keeps for the loops to take. A deeper queue only makes a newcomer wait longer behind
// clients that connect faster than they can be taken; this many ride out a burst, as nginx's do.
constexpr int listenBacklog = 511;
// New connections taken at a time before the loop turns to those it has: a stream of newcomers never keeps the
// requests of connections already open from being read.
constexpr int acceptBatch = 32;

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

// One thread that takes new connections and gathers request heads, with the connections it watches. Several
// share the listening socket, each woken for a new connection by itself, so that a stream of newcomers is taken
// as fast as a few threads can, as a server of several processes would.
struct WireLoop {
    int epoll = -1;
    int wake = -1;
    std::thread thread;
    std::vector<std::shared_ptr<HttpWire::Conn>> returned; // from workers, back to the loop; under Impl::mutex
    // The loop's own waiting connections by when they were last heard from: those with part of a request in, the
    // idle or closing ones, and those that have just come and sent nothing yet.
    std::set<std::pair<Clock::time_point, int>> heads;
    std::set<std::pair<Clock::time_point, int>> quiet;
    std::set<std::pair<Clock::time_point, int>> fresh;
    size_t held = 0; // bytes of unfinished requests in its waiting connections

    std::set<std::pair<Clock::time_point, int>>& setOf(HttpWire::Conn::Standing standing);
};

struct HttpWire::Impl {
    Serve serve;
    Limits limits;
    int listener = -1;
    std::vector<std::unique_ptr<WireLoop>> loops;
    std::unique_ptr<WorkerPool> pool;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> accepted{0};
    std::atomic<uint64_t> activity{0}; // requests taken and connections let go
    // The first loop's own: what it saw of the activity, and when it last gave memory back.
    uint64_t trimmedAt = 0;
    uint64_t lastSeen = 0;
    Clock::time_point quietSince;
    Clock::time_point lastTrim;

    std::mutex mutex;                             // guards what follows, and each loop's returned
    std::set<std::shared_ptr<Conn>> busy;         // with a worker
    std::map<int, std::shared_ptr<Conn>> waiting; // with their loops, by descriptor

    void run(WireLoop& loop);
    void accept(WireLoop& loop);
    void readFrom(const std::shared_ptr<Conn>& conn, bool ended = false);
    bool isWaiting(const std::shared_ptr<Conn>& conn);
    bool hasEnded(const std::shared_ptr<Conn>& conn) const;
    size_t openCount();
    void examine(const std::shared_ptr<Conn>& conn);
    void dispatch(const std::shared_ptr<Conn>& conn);
    void park(const std::shared_ptr<Conn>& conn);
    void drop(const std::shared_ptr<Conn>& conn);
    void linger(const std::shared_ptr<Conn>& conn);
    void rerank(const std::shared_ptr<Conn>& conn, bool keep = true);
    void sweep(WireLoop& loop);
    bool makeRoom(WireLoop& loop, bool forBytes = false);
    void trimWhenQuiet();
    std::chrono::milliseconds bodyWaitOf(const std::shared_ptr<Conn>& conn) const;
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
    // Accepted connections take it over: small answers go out at once.
    ::setsockopt(d->listener, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(d->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d->listener, listenBacklog) != 0 ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(d->listener);
        d->listener = -1;
        return -1;
    }
    const int loops = std::max(1, d->limits.loops);
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<WireLoop>();
        loop->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        loop->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN | (loops > 1 ? uint32_t(EPOLLEXCLUSIVE) : 0u); // one loop woken for each newcomer
        event.data.fd = d->listener;
        ::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, d->listener, &event);
        event.events = EPOLLIN;
        event.data.fd = loop->wake;
        ::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, loop->wake, &event);
        d->loops.push_back(std::move(loop));
    }
    d->lastTrim = d->quietSince = Clock::now();
    // A worker's end frees its memory: it counts as activity, so that the heap is trimmed after it.
    d->pool = std::make_unique<WorkerPool>(static_cast<size_t>(std::max(1, d->limits.workers)),
                                           [impl = d.get()] { ++impl->activity; });
    for (const auto& loop : d->loops)
        loop->thread = std::thread([this, loop = loop.get()] { d->run(*loop); });
    return ntohs(address.sin_port);
}

void HttpWire::stop()
{
    if (d->loops.empty() || !d->loops.front()->thread.joinable())
        return;
    d->stopping = true;
    for (const auto& loop : d->loops) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(loop->wake, &one, sizeof one);
    }
    for (const auto& loop : d->loops)
        loop->thread.join();
    {
        // Workers waiting on a client see the end at once.
        std::lock_guard lock(d->mutex);
        for (const auto& conn : d->busy)
            ::shutdown(conn->fd, SHUT_RDWR);
    }
    d->pool->shutdown();
    std::lock_guard lock(d->mutex);
    d->waiting.clear();
    d->busy.clear();
    ::close(d->listener);
    for (const auto& loop : d->loops) {
        loop->returned.clear();
        ::close(loop->epoll);
        ::close(loop->wake);
    }
}

void HttpWire::Impl::run(WireLoop& loop)
{
    epoll_event events[256];
    auto swept = Clock::now();
    while (!stopping) {
        const int n = ::epoll_wait(loop.epoll, events, 256, 100);
        for (int i = 0; i < n && !stopping; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener) {
                accept(loop);
            } else if (fd == loop.wake) {
                uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(loop.wake, &count, sizeof count);
                std::vector<std::shared_ptr<Conn>> back;
                {
                    std::lock_guard lock(mutex);
                    back.swap(loop.returned);
                }
                for (const auto& conn : back)
                    conn->lingering ? linger(conn) : park(conn);
            } else {
                std::shared_ptr<Conn> conn;
                {
                    std::lock_guard lock(mutex);
                    const auto it = waiting.find(fd);
                    // An event of a connection closed meanwhile may name its descriptor, which another loop's
                    // newcomer may have by now: each loop touches its own connections only.
                    if (it != waiting.end() && it->second->loop == &loop)
                        conn = it->second;
                }
                if (conn)
                    readFrom(conn, events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR));
            }
        }
        if (Clock::now() - swept > std::chrono::milliseconds(100)) {
            sweep(loop);
            if (&loop == loops.front().get())
                trimWhenQuiet();
            swept = Clock::now();
        }
    }
}

void HttpWire::Impl::accept(WireLoop& loop)
{
    for (int taken = 0; taken < acceptBatch; ++taken) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: a connection that has sent nothing for long makes room.
            if (errno == EMFILE || errno == ENFILE)
                makeRoom(loop);
            return;
        }
        auto conn = std::make_shared<Conn>();
        conn->fd = fd;
        conn->id = ++accepted;
        conn->loop = &loop;
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
        else if (address.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
        conn->peer = text;
        // What came with the connection is read at once: one whose client has sent part of a head and gone, as
        // churning clients do, is let go here without ever being watched.
        char buffer[16 << 10];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            continue;
        if (n > 0)
            conn->in.append(buffer, static_cast<size_t>(n));
        // Past the bound one goes for each that comes; the newcomer itself when no other can.
        if (openCount() >= static_cast<size_t>(std::max(1, limits.maxOpen)) && !makeRoom(loop))
            continue;
        park(conn);
        if (n > 0 && hasEnded(conn) && isWaiting(conn))
            drop(conn);
    }
}

size_t HttpWire::Impl::openCount()
{
    std::lock_guard lock(mutex);
    return waiting.size() + busy.size();
}

bool HttpWire::Impl::isWaiting(const std::shared_ptr<Conn>& conn)
{
    std::lock_guard lock(mutex);
    const auto it = waiting.find(conn->fd);
    return it != waiting.end() && it->second == conn && !conn->lingering;
}

// The client closed its side and nothing of it is left to read.
bool HttpWire::Impl::hasEnded(const std::shared_ptr<Conn>& conn) const
{
    char byte = 0;
    return ::recv(conn->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void HttpWire::Impl::park(const std::shared_ptr<Conn>& conn)
{
    const auto now = Clock::now();
    conn->heard = now;
    conn->started = !conn->in.empty() || conn->pending;
    if (conn->in.empty() && conn->in.capacity() > 4096)
        conn->in.shrink_to_fit(); // the last head's room is not kept for an idle connection
    conn->deadline = now + (conn->pending   ? conn->bodyWait
                            : conn->started ? limits.headTimeout
                                            : limits.keepAliveTimeout);
    {
        std::lock_guard lock(mutex);
        waiting[conn->fd] = conn;
    }
    rerank(conn);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = conn->fd;
    ::epoll_ctl(conn->loop->epoll, EPOLL_CTL_ADD, conn->fd, &event);
    if ((!conn->in.empty() || conn->pending) && !conn->lingering)
        examine(conn);
}

std::set<std::pair<Clock::time_point, int>>& WireLoop::setOf(HttpWire::Conn::Standing standing)
{
    switch (standing) {
    case HttpWire::Conn::Standing::head:
        return heads;
    case HttpWire::Conn::Standing::quiet:
        return quiet;
    case HttpWire::Conn::Standing::fresh:
        break;
    }
    return fresh;
}

void HttpWire::Impl::rerank(const std::shared_ptr<Conn>& conn, bool keep)
{
    WireLoop& loop = *conn->loop;
    if (conn->silence)
        loop.setOf(conn->silence->first).erase({conn->silence->second, conn->fd});
    conn->silence.reset();
    loop.held -= conn->held;
    conn->held = 0;
    if (!keep)
        return;
    using Standing = Conn::Standing;
    const Standing standing = conn->lingering                  ? Standing::quiet
                              : conn->started || conn->pending ? Standing::head
                              : conn->served > 0               ? Standing::quiet
                                                               : Standing::fresh;
    // A closing connection has nothing more to send: it goes first.
    conn->silence = {standing, conn->lingering ? Clock::time_point::min() : conn->heard};
    loop.setOf(standing).insert({conn->silence->second, conn->fd});
    if (standing == Standing::head) {
        conn->held = conn->in.capacity();
        loop.held += conn->held;
    }
}

void HttpWire::Impl::drop(const std::shared_ptr<Conn>& conn)
{
    ++activity;
    rerank(conn, false);
    ::epoll_ctl(conn->loop->epoll, EPOLL_CTL_DEL, conn->fd, nullptr);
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

// `ended`: the client has closed its side; a request it has not sent whole by then never comes.
void HttpWire::Impl::readFrom(const std::shared_ptr<Conn>& conn, bool ended)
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
    if (conn->pending)
        conn->deadline = conn->heard + conn->bodyWait; // a body's bytes may pause, as a worker's read allows
    rerank(conn);
    examine(conn);
    if (ended && isWaiting(conn) && hasEnded(conn))
        drop(conn);
    WireLoop& loop = *conn->loop;
    const size_t budget = heldBudget / loops.size();
    while (loop.held > budget && makeRoom(loop, true)) {
    }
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
        conn->bodyWait = bodyWaitOf(conn);
        conn->deadline = Clock::now() + conn->bodyWait;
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
    ::epoll_ctl(conn->loop->epoll, EPOLL_CTL_DEL, conn->fd, nullptr);
    {
        std::lock_guard lock(mutex);
        waiting.erase(conn->fd);
        busy.insert(conn);
    }
    Head head = std::move(*conn->pending);
    conn->pending.reset();
    conn->bodyWanted = 0;
    ++activity;
    pool->enqueue([this, conn, head = std::move(head)]() mutable { work(conn, std::move(head)); });
}

void HttpWire::Impl::sweep(WireLoop& loop)
{
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Conn>> late;
    {
        std::lock_guard lock(mutex);
        for (const auto& [fd, conn] : waiting)
            if (conn->loop == &loop && conn->deadline <= now)
                late.push_back(conn);
    }
    for (const auto& conn : late) {
        char byte = 0;
        if (!conn->lingering && !conn->started && !conn->pending &&
            ::recv(conn->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            // Its next request came as its time ran out, and is not yet read: it is no idler.
            readFrom(conn);
        } else if (conn->pending && !conn->lingering) {
            // A body that stopped coming: told so, as a worker's read would tell it.
            const std::string answer = refusal(408);
            ::send(conn->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT); // small: it fits at once
            linger(conn);
        } else {
            drop(conn);
        }
    }
}

// Of the loop's own connections, one that has been silent for a while goes: a closing one first, then the
// unfinished request heard from longest ago (a client that sent part of a request and stopped), then the longest
// quiet one. When all are still talking, or have just come, an idle connection between requests goes, then the
// request under way heard from longest ago, and a connection that has just come only when there is no other: its
// request may be on its way. One whose bytes have arrived but were not read yet is read first, since it is no idler,
// unless it turns out to have gone. One goes in any case, so the bound holds however many clients are still
// talking; false when the loop has none to let go. `forBytes`: room for bytes, not for a connection; only an
// unfinished request goes, however lately it was heard from.
bool HttpWire::Impl::makeRoom(WireLoop& loop, bool forBytes)
{
    const size_t before = openCount();
    const auto silentSince = Clock::now() - stillTalking;
    for (int look = 0;;) {
        // The candidate's descriptor, and the set it was found in.
        std::optional<int> fd;
        std::function<void()> forget;
        const auto from = [&](auto& set, auto key) {
            fd = key;
            forget = [&set, it = set.begin()] { set.erase(it); };
        };
        const auto oldest = [](const auto& set) { return set.empty() ? Clock::time_point::max() : set.begin()->first; };
        if (oldest(loop.quiet) == Clock::time_point::min())
            from(loop.quiet, loop.quiet.begin()->second);
        else if (!loop.heads.empty() && (forBytes || oldest(loop.heads) < silentSince))
            from(loop.heads, loop.heads.begin()->second);
        else if (forBytes)
            return false;
        else if (std::min(oldest(loop.quiet), oldest(loop.fresh)) < silentSince)
            oldest(loop.quiet) <= oldest(loop.fresh) ? from(loop.quiet, loop.quiet.begin()->second)
                                                     : from(loop.fresh, loop.fresh.begin()->second);
        else if (!loop.quiet.empty())
            from(loop.quiet, loop.quiet.begin()->second);
        else if (!loop.heads.empty())
            from(loop.heads, loop.heads.begin()->second);
        else if (!loop.fresh.empty())
            from(loop.fresh, loop.fresh.begin()->second);
        if (!fd)
            return false;
        std::shared_ptr<Conn> conn;
        {
            std::lock_guard lock(mutex);
            const auto it = waiting.find(*fd);
            if (it != waiting.end() && it->second->loop == &loop)
                conn = it->second;
        }
        if (!conn) {
            forget();
            continue;
        }
        char byte = 0;
        if (!forBytes && look < dropLooks && !conn->lingering &&
            ::recv(conn->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            ++look;
            readFrom(conn, true);
            if (openCount() < before)
                return true;
            continue;
        }
        drop(conn);
        return true;
    }
}

void HttpWire::Impl::trimWhenQuiet()
{
    const uint64_t seen = activity.load();
    const auto now = Clock::now();
    if (seen == trimmedAt)
        return;
    if (seen != lastSeen) {
        lastSeen = seen;
        quietSince = now;
        if (now - lastTrim < trimAtLeastEvery)
            return;
    } else if (now - quietSince < trimQuiet) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        if (!busy.empty() && now - lastTrim < trimAtLeastEvery)
            return;
    }
    ::malloc_trim(0);
    trimmedAt = seen;
    lastTrim = now;
}

std::chrono::milliseconds HttpWire::Impl::bodyWaitOf(const std::shared_ptr<Conn>& conn) const
{
    if (limits.shortWait && conn->pending && limits.shortWait(*conn->pending, conn->peer))
        return std::min(limits.readTimeout, limits.shortReadTimeout);
    return limits.readTimeout;
}

void HttpWire::Impl::giveBack(const std::shared_ptr<Conn>& conn)
{
    {
        std::lock_guard lock(mutex);
        busy.erase(conn);
        if (stopping)
            return;
        conn->loop->returned.push_back(conn);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(conn->loop->wake, &one, sizeof one);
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
                conn->bodyWait = bodyWaitOf(conn);
                giveBack(conn);
                return;
            }
            head = std::move(scan.head);
            continue;
        }
        if (scan.result == Scan::refused) {
            const std::string answer = refusal(scan.status);
            writeAll(conn->fd, answer.data(), answer.size(), std::min(limits.writeTimeout, refusalWrite));
            conn->lingering = true;
        }
        giveBack(conn);
        return;
    }
}

} // namespace ScriptedHttp
