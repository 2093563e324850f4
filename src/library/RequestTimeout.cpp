/*
 * Aborts a reply that goes idle too long or overruns its deadline, using one single-shot timer.
 * Connecting, sending or the first progress starts both clocks once; after that, upload, header
 * and download progress restart only the idle clock. check() aborts at whichever limit has passed,
 * setting m_overran for the deadline, and otherwise re-arms for the nearer one.
 */
#include "library/RequestTimeout.h"

#include "core/NetworkReply.h"

#include <QNetworkReply>
#include <algorithm>

using namespace std::chrono;

RequestTimeout::RequestTimeout(QNetworkReply* reply, const RequestLimits& limits) : m_reply(reply), m_limits(limits)
{
    m_timer.setSingleShot(true);
    // Connected with the timer as context, so that nothing fires once either side is gone.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &m_timer, [this] { start(); });
    QObject::connect(reply, &QNetworkReply::requestSent, &m_timer, [this] { start(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_timer, [this](qint64 sent, qint64) {
        m_sent = std::max(m_sent, sent);
        progress();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, [this] { progress(); });
    // Only what came counts, never the total a server announces.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &m_timer, [this](qint64 received, qint64) {
        m_received = std::max(m_received, received);
        progress();
    });
    QObject::connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
    QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
}

void RequestTimeout::start()
{
    // Repeated start signals are ignored, so the deadline is measured from the first one.
    if (m_sinceStart.isValid())
        return;
    m_sinceStart.start();
    m_sinceProgress.start();
    m_timer.start(std::min(m_limits.idle, allowance()));
}

void RequestTimeout::progress()
{
    if (!m_sinceStart.isValid())
        start();
    else
        m_sinceProgress.start();
}

milliseconds RequestTimeout::allowance(const RequestLimits& limits, qint64 bytes)
{
    // A floor rate of zero or below is taken as one byte per second, so the division never divides
    // by zero.
    const qint64 rate = std::max<qint64>(limits.floorRate, 1);
    // Splitting into quotient and remainder keeps bytes*1000 from overflowing: a floorRate of 1000
    // and 2500 bytes add 2000 + 500 = 2500 ms to the larger of the overall and idle limits.
    return std::max(limits.overall, limits.idle) + milliseconds(bytes / rate * 1000 + bytes % rate * 1000 / rate);
}

void RequestTimeout::check()
{
    if (m_reply->isFinished())
        return;
    const milliseconds deadlineLeft = allowance() - milliseconds(m_sinceStart.elapsed());
    const milliseconds idleLeft = m_limits.idle - milliseconds(m_sinceProgress.elapsed());
    if (deadlineLeft <= 0ms) {
        m_overran = true;
        abortReply(m_reply);
    } else if (idleLeft <= 0ms) {
        abortReply(m_reply);
    } else {
        m_timer.start(std::min(deadlineLeft, idleLeft));
    }
}
