/*
 * Carries one request on a client's connection: reading its body and writing its single reply. The
 * constructor picks the body's framing from the head. `read` (with `readChunked`, `readLine` and
 * `fill`) first takes bytes already buffered in the connection's `in`, then reads the socket, and
 * never goes past this body, so what follows stays in `in` for the next request. `send` decides
 * whether the connection stays open, which it allows only once the body has been read to its end.
 */
#include "HttpConn.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace ScriptedHttp {

using namespace HttpText;
using namespace Io;

HttpWire::Exchange::Exchange(std::shared_ptr<Conn> conn, Head head, const Limits& limits)
    : m_conn(std::move(conn)), m_head(std::move(head)), m_readTimeout(limits.readTimeout),
      m_writeTimeout(limits.writeTimeout), m_requestsPerConnection(limits.requestsPerConnection)
{
    // Taken and cleared, so the next request on this connection starts without it.
    m_continued = std::exchange(m_conn->continued, false);
    // Any Transfer-Encoding value means chunked; a repeated Content-Length such as "10, 10" is
    // read up to its first comma, giving 10.
    if (const auto coding = m_head.field("transfer-encoding")) {
        m_chunked = true;
    } else if (const auto length = m_head.field("content-length")) {
        m_remaining = std::stoull(length->substr(0, length->find(',')));
    }
    // A request without a body counts as already read, so `read` returns at once and `send` may
    // keep the connection.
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

void HttpWire::Exchange::shortenWaits(std::chrono::milliseconds limit)
{
    m_readTimeout = std::min(m_readTimeout, limit);
    m_writeTimeout = std::min(m_writeTimeout, limit);
}

bool HttpWire::Exchange::clientGone() const
{
    pollfd p{m_conn->fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLERR | POLLHUP))
        return true;
    char byte = 0;
    // A half-closed peer counts as gone only when nothing is left buffered and a peek reads end of
    // file.
    return (p.revents & POLLRDHUP) && m_conn->in.empty() && ::recv(m_conn->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

std::optional<uint64_t> HttpWire::Exchange::length() const
{
    // No total for a chunked body; otherwise the bytes still unread, which shrink as `read` goes
    // on.
    if (m_chunked)
        return std::nullopt;
    return m_remaining;
}

bool HttpWire::Exchange::fill()
{
    char buffer[16 << 10];
    // A wait that runs out of the read timeout sets `m_timedOut`, which tells it apart from a
    // closed or failed socket.
    const ssize_t n = readSome(m_conn->fd, buffer, sizeof buffer, m_readTimeout, &m_timedOut);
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
            // A whole line longer than `bound` fails too; with a bound of 2, only an empty line
            // passes.
            if (end > bound)
                return false;
            *line = m_conn->in.substr(0, end);
            m_conn->in.erase(0, end + 2);
            return true;
        }
        // Gives up once more than `bound` bytes are buffered with no CRLF among them.
        if (m_conn->in.size() > bound || !fill())
            return false;
    }
}

bool HttpWire::Exchange::read(const std::function<bool(const char*, size_t)>& sink)
{
    if (m_bodyDone)
        return true;
    // Looked at once per request, only for HTTP/1.1, and only while more body must still come from
    // the socket; the flag is set even without an Expect field, so the check is not repeated.
    if (!m_continued && m_head.minor == 1 && (m_chunked || m_conn->in.size() < m_remaining)) {
        m_continued = true;
        const auto expect = m_head.field("expect");
        if (expect && lower(*expect) == "100-continue") {
            static const char line[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!writeAll(m_conn->fd, line, sizeof line - 1, m_writeTimeout))
                return false;
        }
    }
    if (m_chunked)
        return m_bodyDone = readChunked(sink);
    std::string& in = m_conn->in;
    if (!in.empty()) {
        // Buffered bytes past this body are left in `in`: they begin the next request.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(in.size(), m_remaining));
        const bool more = sink(in.data(), take);
        in.erase(0, take);
        m_remaining -= take;
        // The sink may stop early; the body counts as done only if nothing of it remains.
        if (!more)
            return m_remaining == 0 && (m_bodyDone = true);
    }
    // At most 64 KiB, and smaller when less remains.
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(64 << 10, m_remaining)));
    while (m_remaining > 0) {
        // Never past this body: what follows is the next request.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), m_remaining));
        const ssize_t n = readSome(m_conn->fd, buffer.data(), want, m_readTimeout, &m_timedOut);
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
        // Extensions after ';' are dropped; at most 15 hex digits, so the size fits in 60 bits.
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
        // The chunk's data must be followed by a bare CRLF.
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
    // 1xx, 204 and 304 replies carry no Content-Length.
    const bool bodiless = reply.status == 204 || reply.status == 304 || reply.status < 200;
    const auto connection = m_head.field("connection");
    const std::string tokens = connection ? lower(*connection) : std::string();
    // HTTP/1.0 closes unless it asked for keep-alive.
    const bool wantsClose = tokens.find("close") != std::string::npos ||
                            (m_head.minor == 0 && tokens.find("keep-alive") == std::string::npos);
    // A body left partly unread would be taken for the next request, so it forces a close. A limit
    // of 0 or less counts as 1. With a limit of 3, the third reply (served 2) gives 3 < 3, so it
    // closes.
    m_keep = !reply.close && reply.cutAfter < 0 && m_bodyDone && !wantsClose &&
             m_conn->served + 1 < std::max(1, m_requestsPerConnection);
    const int64_t length = reply.source ? reply.length : static_cast<int64_t>(reply.body.size());

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + ' ' + reason(reply.status) + "\r\n";
    if (std::none_of(reply.headers.begin(), reply.headers.end(),
                     [](const auto& field) { return lower(field.first) == "date"; }))
        head += "Date: " + date() + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (!bodiless)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    // HTTP/1.1 keeps the connection by default; HTTP/1.0 must be told.
    head += m_keep ? (m_head.minor == 0 ? "Connection: keep-alive\r\n" : "") : "Connection: close\r\n";
    head += "\r\n";
    const int fd = m_conn->fd;
    const auto timeout = m_writeTimeout;
    // Here the head alone is written, although Content-Length may still state the body's size.
    if (bodiless || headOnly || length == 0) {
        m_broken = !writeAll(fd, head.data(), head.size(), timeout);
        return;
    }
    // A cut reply stops after `cutAfter` bytes even though its Content-Length promised more.
    const int64_t limit = reply.cutAfter >= 0 ? std::min(reply.cutAfter, length) : length;
    // The connection closes once the worker lets go of it; a cut answer's close may be held back a moment.
    const auto cut = [&reply] {
        if (reply.cutAfter >= 0 && reply.cutPause.count() > 0)
            std::this_thread::sleep_for(reply.cutPause);
        return reply.cutAfter >= 0;
    };
    if (!reply.source) {
        head.append(reply.body, 0, static_cast<size_t>(limit));
        // `cut` returns true for a cut reply, so `m_broken` marks the connection to be closed.
        m_broken = !writeAll(fd, head.data(), head.size(), timeout) || cut();
        return;
    }
    if (!writeAll(fd, head.data(), head.size(), timeout)) {
        m_broken = true;
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(64 << 10, limit)));
    // `source` is asked for the bytes at each offset; a result of zero or less ends the reply as
    // broken.
    for (int64_t offset = 0; offset < limit;) {
        const int64_t got =
            reply.source(offset, buffer.data(), std::min<int64_t>(static_cast<int64_t>(buffer.size()), limit - offset));
        if (got <= 0 || !writeAll(fd, buffer.data(), static_cast<size_t>(got), timeout)) {
            m_broken = true;
            return;
        }
        offset += got;
    }
    m_broken = cut();
}

} // namespace ScriptedHttp
