#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The lines that announce sign-in requests on the server's console. Announcing never waits for the console: a
// thread of its own writes the lines, so a terminal that stops reading (Ctrl+S, a pager) holds up nothing but it.
// Anyone may ask for a sign-in, so what a client can print is bounded: a few lines per client and interval,
// then one line with the count of those not shown. Lines waiting for a console that does not read are bounded too.
//
// Every loopback address is one client, so a program that floods sign-in requests shares the pilot's few lines.
// Which requests get them is decided by how much each asker (an e-mail address and device at one address) has asked
// of late: every request counts, and counts for half as much after `halfLife`. A free line goes to the asker that
// asked least (of two alike, the one whose address asked less, then the one that asked last) and shows its newest
// request, the one its application waits on. An address holds a few askers of its own; the rest of its requests count
// together as one. Requests that come more often than the pilot's (a flood from one address or from many, from the
// pilot's own under another name, or addresses that each ask a little more often) take the lines of an interval only
// until the pilot's request comes; the pilot's is shown at the start of the next interval at the latest. A request
// not shown by the start of the interval after that is counted.
class SignInConsole {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int linesPerCaller = 3;
    static constexpr std::chrono::milliseconds defaultInterval{5000};
    static constexpr size_t maxWaiting = 256; // lines not yet written; past them lines are counted, not kept

    // Writes to this descriptor, which it does not own.
    explicit SignInConsole(int fd, std::chrono::milliseconds interval = defaultInterval);
    ~SignInConsole();
    SignInConsole(const SignInConsole&) = delete;
    SignInConsole& operator=(const SignInConsole&) = delete;

    // Announces one request of the client `caller`, sent from `address` by `asker`; returns at once.
    void announce(const QString& caller, const QString& address, const QString& asker, const QString& line);

private:
    // How much was asked of late.
    struct Load {
        double value = 0;
        Clock::time_point at;
        double now(Clock::time_point when, std::chrono::milliseconds halfLife) const;
    };
    struct Waiting {
        QString line;
        qint64 order = 0;     // when it came, among all
        bool carried = false; // it waited through the start of an interval without a line
    };
    struct Asker {
        Load load;
        std::deque<Waiting> waiting; // its newest requests not shown yet, at most linesPerCaller
    };
    struct Address {
        Load load;
        QHash<QString, Asker> askers;
    };
    struct Caller {
        int shown = 0;
        qint64 hidden = 0;
        QHash<QString, Address> addresses;
    };
    // Gives the caller's free lines of this interval, as the class's comment says.
    void share(Caller& caller, Clock::time_point now);
    // Starts a new interval: the counts of requests not shown become lines; returns them.
    std::vector<QString> rollOver(Clock::time_point now);
    void run();
    void write(const QString& line) const;

    const int m_fd;
    const std::chrono::milliseconds m_interval;
    const std::chrono::milliseconds m_halfLife;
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
