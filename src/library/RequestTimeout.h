#pragma once

#include <QNetworkRequest>
#include <QTimer>
#include <chrono>
#include <limits>

class QNetworkReply;

// Ends a request that makes no progress for `limit`, counting from when the network manager takes it out of its
// queue (its connection starts, or the request goes out on a kept one), not from when it was queued: a request that
// waits behind slow answers for a free connection is not late. The reply is aborted, which
// TransportError::throwUnlessAnswered reports as a time-out. Lives beside the reply, on its thread.
class RequestTimeout {
public:
    // Qt's own transfer timeout counts from queuing: a request timed here sets it out of reach (the manager's
    // default stays for requests that others make on it).
    static void replaceQtTimeout(QNetworkRequest& request)
    {
        request.setTransferTimeout(std::numeric_limits<int>::max());
    }

    RequestTimeout(QNetworkReply* reply, std::chrono::milliseconds limit);
    RequestTimeout(const RequestTimeout&) = delete;
    RequestTimeout& operator=(const RequestTimeout&) = delete;

private:
    QTimer m_timer;
};
