#pragma once

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QTimer>
#include <chrono>
#include <limits>

class QNetworkReply;

// How long a request of a client may take once it is sent, and how large its answer may be.
struct RequestLimits {
    // No progress for this long ends it.
    std::chrono::milliseconds idle{60'000};
    // Nor may the whole take longer than this (or than its idle limit, when that is longer), plus the time the bytes
    // that went and came so far take at `floorRate`: an answer that trickles would otherwise hold its operation, and
    // the connection under it, for ever. What a server announces counts for nothing, so that announcing gigabytes
    // buys a trickle no time.
    std::chrono::milliseconds overall{120'000};
    qint64 floorRate = 16 * 1024; // bytes per second
    // A compressed answer may inflate to this much, and beyond it only in proportion to the bytes that came, so that
    // a few megabytes that inflate to gigabytes are refused on the way (see ReplyBody).
    qint64 inflatedFloor = 64LL * 1024 * 1024;
    // The most an answer that is kept in memory may hold, inflated: what the largest of the library's answers needs
    // (the index of half a million flights) unless a request names its own. Answers taken piece by piece (downloads)
    // are not bounded here.
    qint64 answerLimit = 256LL * 1024 * 1024;
    // A video read (LibraryReader) that has waited this long, with fewer bytes coming over it than `readFloorRate` a
    // second, fails as stalled; the view shows it waiting meanwhile. A rate, not the time since the last byte, so that
    // a byte every few seconds holds the read no longer than silence would. The floor lies far below the slowest
    // mobile data link, so that only a link that brings next to nothing fails.
    std::chrono::milliseconds readStall{20'000};
    qint64 readFloorRate = 1024; // bytes per second

    RequestLimits() = default;
    // The default limits with another idle limit.
    RequestLimits(std::chrono::milliseconds idleLimit) : idle(idleLimit) {} // NOLINT: implicit on purpose
    RequestLimits(std::chrono::milliseconds idleLimit, std::chrono::milliseconds overallLimit, qint64 bytesPerSecond)
        : idle(idleLimit), overall(overallLimit), floorRate(bytesPerSecond)
    {
    }
};

// Ends a request that makes no progress for its idle limit, or that runs past its overall deadline, counting from
// when the network manager takes it out of its queue (its connection starts, or the request goes out on a kept one),
// not from when it was queued: a request that waits behind slow answers for a free connection is not late. The
// reply is aborted, which TransportError::throwUnlessAnswered reports as a time-out; overran() tells a deadline
// apart. Lives beside the reply, on its thread.
class RequestTimeout {
public:
    // Qt's own transfer timeout counts from queuing: a request timed here sets it out of reach (the manager's
    // default stays for requests that others make on it).
    static void replaceQtTimeout(QNetworkRequest& request)
    {
        request.setTransferTimeout(std::numeric_limits<int>::max());
    }

    // `limits.idle` is this request's own idle limit.
    RequestTimeout(QNetworkReply* reply, const RequestLimits& limits);
    RequestTimeout(const RequestTimeout&) = delete;
    RequestTimeout& operator=(const RequestTimeout&) = delete;

    // True when the request was ended for running past its overall deadline.
    bool overran() const { return m_overran; }

    // How long a request that has sent and received `bytes` so far may take in all.
    static std::chrono::milliseconds allowance(const RequestLimits& limits, qint64 bytes);
    // What a request that ran past its overall deadline fails with.
    static QString overranText() { return QStringLiteral("The library server took too long to answer."); }

private:
    void start();
    void progress();
    // Runs when the nearer of the two limits may have come: ends the request, or waits for what is left.
    void check();
    std::chrono::milliseconds allowance() const { return allowance(m_limits, m_sent + m_received); }

    QNetworkReply* m_reply;
    RequestLimits m_limits;
    qint64 m_sent = 0;
    qint64 m_received = 0; // as it came over the connection, before any inflating
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceProgress;
    // Progress only notes the time; the timer wakes at the nearest limit and looks, so that a transfer's thousands
    // of progress signals never re-arm it.
    QTimer m_timer;
    bool m_overran = false;
};
