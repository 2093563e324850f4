#include "library/RequestTimeout.h"

#include <QNetworkReply>

RequestTimeout::RequestTimeout(QNetworkReply* reply, std::chrono::milliseconds limit)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(limit);
    // Connected with the timer as context, so that nothing fires once either side is gone.
    const auto progress = [this] { m_timer.start(); };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &m_timer, progress);
    QObject::connect(reply, &QNetworkReply::requestSent, &m_timer, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_timer, progress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &m_timer, progress);
    QObject::connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
    QObject::connect(&m_timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
}
