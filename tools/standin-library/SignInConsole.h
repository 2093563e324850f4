#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The lines that announce sign-in requests on the server's console. Announcing never waits for the console: a
// thread of its own writes the lines, so a terminal that stops reading (Ctrl+S, a pager) holds up nothing but it.
// Anyone may ask for a sign-in, so what a client can print is bounded: a few lines per client and interval,
// then one line with the count of those not shown. Lines waiting for a console that does not read are bounded too.
//
// Every loopback address is one client, so a program that floods sign-in requests shares the pilot's few lines.
// Which requests get them is decided by address: each address keeps its newest few requests not yet shown, and a
// free line goes to the address that has asked least in this interval and the last. A flood, from one address or from
// many that each ask often, takes the lines of an interval only until the pilot's request comes; the pilot's is
// shown at the start of the next interval at the latest. A request not shown by then is counted.
class SignInConsole {
public:
    static constexpr int linesPerCaller = 3;
    static constexpr auto interval = std::chrono::seconds(5);
    static constexpr size_t maxWaiting = 256; // lines not yet written; past them lines are counted, not kept

    explicit SignInConsole(int fd); // writes to this descriptor, which it does not own
    ~SignInConsole();
    SignInConsole(const SignInConsole&) = delete;
    SignInConsole& operator=(const SignInConsole&) = delete;

    // Announces one request of the client `caller`, sent from `address`; returns at once.
    void announce(const QString& caller, const QString& address, const QString& line);

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        QString line;
        qint64 order = 0;     // when it came, among all
        bool carried = false; // it waited through the start of an interval without a line
    };
    struct Address {
        qint64 asked = 0;       // requests in this interval
        qint64 askedBefore = 0; // ... and in the last
        qint64 given = 0;       // lines it was given in this interval
        std::deque<Waiting> waiting; // its newest requests not shown yet, at most linesPerCaller
    };
    struct Caller {
        int shown = 0;
        qint64 hidden = 0;
        QHash<QString, Address> addresses;
    };
    // Gives the caller's free lines of this interval to its addresses that asked least.
    void share(Caller& caller);
    // Starts a new interval: the counts of requests not shown become lines; returns them.
    std::vector<QString> rollOver(Clock::time_point now);
    void run();
    void write(const QString& line) const;

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_waiting;
    QHash<QString, Caller> m_callers;
    qint64 m_order = 0;
    qint64 m_dropped = 0; // lines that found no room while the console did not read
    Clock::time_point m_intervalStart;
    bool m_stopping = false;
    std::thread m_writer;
};
