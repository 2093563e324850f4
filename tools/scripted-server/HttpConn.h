#pragma once

#include "HttpHead.h"
#include "HttpWire.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// What the wire's loops and its exchanges share: a client's connection, and waiting on its socket.
namespace ScriptedHttp {

using Clock = std::chrono::steady_clock;

struct WireLoop;

struct HttpWire::Conn {
    int fd = -1;
    uint64_t id = 0;
    std::string peer; // the client's address
    std::string in;   // read and not yet taken: the start of the next request, or of a body
    HttpText::Progress progress;
    std::optional<Head> pending; // a whole head whose small body is still being gathered
    uint64_t bodyWanted = 0;     // ... that many bytes
    bool continued = false;      // "100 Continue" was sent for the pending head
    int served = 0;
    Clock::time_point deadline;
    Clock::time_point heard; // when it last sent something, or was parked
    bool started = false;    // some bytes of the next head are in
    bool lingering = false;  // answered and closing: what still arrives is read and dropped
    size_t drained = 0;
    // Where it stands among those that may be dropped for room: a request under way, idle between requests or
    // closing, or just come with nothing sent yet; and since when it has been silent.
    enum class Standing { head, quiet, fresh };
    std::optional<std::pair<Standing, Clock::time_point>> silence;
    size_t held = 0;                       // bytes of `in` counted in its loop's held
    std::chrono::milliseconds bodyWait{0}; // the longest pause in the small body of the pending head
    WireLoop* loop = nullptr;              // the loop that reads its heads

    ~Conn()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace Io {

inline bool waitFor(int fd, short events, std::chrono::milliseconds timeout)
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

inline bool writeAll(int fd, const char* data, size_t size, std::chrono::milliseconds timeout)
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

// Reads what is there, waiting up to the timeout for something: bytes read, 0 at the end, -1 on failure; a wait
// that ran out sets `timedOut`.
inline ssize_t readSome(int fd, char* out, size_t max, std::chrono::milliseconds timeout, bool* timedOut)
{
    for (;;) {
        const ssize_t n = ::recv(fd, out, max, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (!waitFor(fd, POLLIN, timeout)) {
            *timedOut = true;
            return -1;
        }
    }
}

} // namespace Io

} // namespace ScriptedHttp
