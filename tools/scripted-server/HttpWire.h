#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ScriptedHttp {

// HTTP/1.1 on a loopback socket. A thread (or a few, Limits::loops) gathers the request heads of its connections
// without ever waiting on one peer, so slow or idle clients hold a few bytes each and no worker; a connection goes
// to a worker only once its whole head is in, and comes back to its thread after the answer. Heads are bounded before
// anything is buffered, and unknown methods are refused before a body is read.
class HttpWire {
    struct Impl;

public:
    struct Head;

    struct Limits {
        std::chrono::milliseconds readTimeout{5000};      // the longest wait for the next bytes of a body
        std::chrono::milliseconds writeTimeout{5000};     // ... for a client to take the next bytes of an answer
        std::chrono::milliseconds keepAliveTimeout{5000}; // an idle connection is closed after this
        std::chrono::milliseconds headTimeout{10000};     // a request head must be in within this of its start
        int workers = 8;                                  // requests served at once
        int loops = 1;                                    // threads that take new connections and gather their heads
        int requestsPerConnection = 100;
        // Connections held at once; past it one that has been silent longest goes, an unfinished request before an
        // idle connection, and a connection that has just come last.
        int maxOpen = 2000;
        // Requests for which `shortWait` holds (guests) wait this long at most for the next bytes of a small body.
        std::chrono::milliseconds shortReadTimeout{5000};
        std::function<bool(const Head& head, const std::string& peer)> shortWait;
    };

    static constexpr size_t maxRequestLine = 8 << 10; // longer: 414
    static constexpr size_t maxFieldLine = 8 << 10;   // longer, or more fields, or a longer head: 431
    static constexpr size_t maxFields = 100;
    static constexpr size_t maxHead = 32 << 10;

    struct Head {
        std::string method;
        std::string target;
        int minor = 1;                                           // HTTP/1.x
        std::vector<std::pair<std::string, std::string>> fields; // names in lower case, in order
        // The field's values, several joined by ", " as HTTP lists are.
        std::optional<std::string> field(std::string_view name) const;
    };

    struct Conn; // one client's socket and the bytes read from it but not yet taken

    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers; // Content-Length and Connection are added
        std::string body;
        // A body made as it is sent, `length` bytes in all: `source` fills `out` from `offset`, <= 0 on failure.
        int64_t length = -1;
        std::function<int64_t(int64_t offset, char* out, int64_t max)> source;
        int64_t cutAfter = -1;                 // sends this many bytes of the body, then closes the connection
        std::chrono::milliseconds cutPause{0}; // ... this long after those bytes
        bool close = false;
    };

    class Exchange {
    public:
        const Head& head() const { return m_head; }
        const std::string& peer() const; // the client's address
        uint64_t connection() const;     // a number for the connection, unique while the server runs
        bool hasBody() const { return m_chunked || m_remaining > 0; }
        std::optional<uint64_t> length() const;
        // Hands the body over in pieces as it arrives; the sink returns false to stop. False when the body was
        // not read to its end.
        bool read(const std::function<bool(const char* data, size_t size)>& sink);
        // Whether the body stopped coming for longer than the read limit.
        bool timedOut() const { return m_timedOut; }
        // Waits for this client's bytes, and for it to take the answer's, no longer than this from now on.
        void shortenWaits(std::chrono::milliseconds limit);
        // Whether the client has closed its connection, or reset it, with nothing of it left to read: what it asked
        // for is no longer wanted.
        bool clientGone() const;
        void send(const Reply& reply);

    private:
        friend struct HttpWire::Impl;
        Exchange(std::shared_ptr<Conn> conn, Head head, const Limits& limits);
        bool readChunked(const std::function<bool(const char*, size_t)>& sink);
        bool readLine(std::string* line, size_t bound);
        bool fill();

        std::shared_ptr<Conn> m_conn;
        Head m_head;
        std::chrono::milliseconds m_readTimeout;
        std::chrono::milliseconds m_writeTimeout;
        int m_requestsPerConnection;
        uint64_t m_remaining = 0;
        bool m_chunked = false;
        bool m_bodyDone = true;
        bool m_continued = false;
        bool m_sent = false;
        bool m_keep = false;
        bool m_broken = false;
        bool m_timedOut = false;
    };

    using Serve = std::function<void(Exchange&)>;

    explicit HttpWire(Serve serve);
    ~HttpWire();
    HttpWire(const HttpWire&) = delete;
    HttpWire& operator=(const HttpWire&) = delete;

    void setLimits(const Limits& limits); // before listen()
    // Listens on 127.0.0.1 at `port` (0: any free one); the port, or -1.
    int listen(uint16_t port);
    void stop();

private:
    std::unique_ptr<Impl> d;
};

} // namespace ScriptedHttp
