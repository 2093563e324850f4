/*
 * Sorts a finished QNetworkReply into a ByteReader::Failure. An HTTP status of 400 or more wins
 * and becomes Kind::Status carrying that status. Otherwise kind() sorts the transport error, and a
 * reply without one gives the default failure. The host and Qt's error text are carried in each
 * failure built here.
 */
#include "core/NetworkFailure.h"

namespace NetworkFailure {

ByteReader::Failure::Kind kind(QNetworkReply::NetworkError error)
{
    using Kind = ByteReader::Failure::Kind;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Kind::Unreachable;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Kind::Proxy;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::Certificate;
    case QNetworkReply::InsecureRedirectError:
        return Kind::OffOrigin;
    case QNetworkReply::TimeoutError:
    // Qt reports an abort, including one caused by a transfer timeout, as OperationCanceledError,
    // so it is grouped with TimeoutError.
    case QNetworkReply::OperationCanceledError:
        return Kind::Stalled;
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
        return Kind::BadAnswer;
    default:
        return Kind::Unknown;
    }
}

ByteReader::Failure of(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is checked first: a 404 also sets a transport error such as ContentNotFoundError,
    // which would otherwise fall to Unknown.
    if (status.isValid() && status.toInt() >= 400)
        return ByteReader::Failure::of(ByteReader::Failure::Kind::Status, status.toInt(), reply.url().host(),
                                       reply.errorString());
    // A default-constructed failure, which means nothing went wrong.
    if (reply.error() == QNetworkReply::NoError)
        return {};
    return ByteReader::Failure::of(kind(reply.error()), 0, reply.url().host(), reply.errorString());
}

} // namespace NetworkFailure
