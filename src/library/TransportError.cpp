#include "library/TransportError.h"

namespace {

// Errors Qt raises before or instead of a complete answer, even when a status line already arrived
// (a redirect to another origin, a connection cut mid-body, a body that did not decompress under a status
// that accepts it, a proxy's own refusal such as its 407). Every other error that comes with a refusing HTTP
// status is only Qt's reading of that status, which the status rule judges.
bool isTransportFailure(QNetworkReply::NetworkError error, const QVariant& status)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!status.isValid() || status.toInt() < 400)
        return true;
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError) ||
           (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

std::optional<int> TransportError::throwUnlessAnswered(const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::OperationCanceledError)
        throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply.error(), status))
        throw TransportError(reply.error(), reply.errorString());
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

TransportError TransportError::answerTooLarge(qint64 limit)
{
    constexpr qint64 MB = 1024 * 1024;
    const QString size = limit >= MB && limit % MB == 0 ? QStringLiteral("%1 MB").arg(limit / MB)
                                                        : QStringLiteral("%1 KB").arg((limit + 1023) / 1024);
    return {QNetworkReply::UnknownContentError,
            QStringLiteral(u"The server’s answer is too large (over %1).").arg(size)};
}

TransportError TransportError::notHttp()
{
    return {QNetworkReply::ProtocolFailure, QStringLiteral(u"The server’s answer is not valid HTTP.")};
}
