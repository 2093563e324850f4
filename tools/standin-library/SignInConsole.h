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
class SignInConsole {
public:
    static constexpr int linesPerCaller = 3;
    static constexpr auto interval = std::chrono::seconds(5);
    static constexpr size_t maxWaiting = 256; // lines not yet written; past them lines are counted, not kept

    explicit SignInConsole(int fd); // writes to this descriptor, which it does not own
    ~SignInConsole();
    SignInConsole(const SignInConsole&) = delete;
    SignInConsole& operator=(const SignInConsole&) = delete;

    // Announces one request of the client at `caller`; returns at once.
    void announce(const QString& caller, const QString& line);

private:
    struct Caller {
        int shown = 0;
        qint64 hidden = 0;
    };
    void run();
    void write(const QString& line) const;

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_waiting;
    QHash<QString, Caller> m_callers; // of this interval
    qint64 m_dropped = 0;             // lines that found no room while the console did not read
    std::chrono::steady_clock::time_point m_intervalStart;
    bool m_stopping = false;
    std::thread m_writer;
};
