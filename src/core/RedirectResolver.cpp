/*
 * Follows an address's redirects one hop at a time, without leaving its origin, to learn where it
 * finally answers. Each hop is a probe: a one-byte ranged GET with manual redirects, whose reply
 * is aborted once its status arrives. resolveWithinOrigin stops at the first answer that is not a
 * redirect, at a redirect to another origin, at a transport failure, or after too many hops.
 * tlsFailure uses it to pick out the text of a TLS handshake failure.
 */
#include "core/RedirectResolver.h"

#include "core/Error.h"
#include "core/NetworkReply.h"
#include "core/SameOrigin.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// At most eleven probes: up to ten redirects are followed, and an eleventh fails the resolve.
constexpr int maxRedirects = 10;
constexpr int probeTimeoutMs = 30'000;

struct Probe {
    std::optional<int> status;
    QByteArray location;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QCoro::Task<Probe> probe(QNetworkAccessManager* manager, Endpoint endpoint, QUrl url, CancelToken token)
{
    QNetworkRequest request = endpoint.request(url);
    // Manual redirects let each Location be checked for origin before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(probeTimeoutMs);
    // Asks for one byte; only the status line and headers matter.
    request.setRawHeader("Range", "bytes=0-0");

    const DeleteLaterPtr<QNetworkReply> reply(manager->get(request));
    QNetworkReply* sent = reply.get();
    // A server that ignores the range would send the whole video: the status line is all that is needed.
    sent->setReadBufferSize(64 * 1024);
    auto found = std::make_shared<Probe>();
    QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [sent, found] {
        const QVariant status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Only the first metaDataChanged that carries a status is recorded; later ones are
        // ignored.
        if (!status.isValid() || found->status)
            return;
        found->status = status.toInt();
        found->location = sent->rawHeader("Location");
        // Queued, so the abort runs after this handler has returned; the reply then finishes as
        // cancelled, but the status has already been captured.
        QMetaObject::invokeMethod(sent, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await awaitReply(sent, token);
    token.throwIfCancelled();

    // The reply finished without reporting headers: its status is read once more, and if there is
    // still none, its transport error is kept.
    if (!found->status) {
        const QVariant status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            found->status = status.toInt();
            found->location = sent->rawHeader("Location");
        } else {
            found->error = sent->error();
            // The token was checked above, so a cancel here comes from the transfer timeout, which
            // Qt reports as an aborted operation.
            found->errorText = sent->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("The request timed out.")
                                   : sent->errorString();
        }
    }
    co_return *found;
}

} // namespace

QCoro::Task<ResolvedAddress> resolveWithinOrigin(Endpoint endpoint, CancelToken token)
{
    token.throwIfCancelled();
    const DeleteLaterPtr<QNetworkAccessManager> manager(new QNetworkAccessManager);
    manager->setProxy(endpoint.proxy);
    QUrl url = endpoint.url;
    ResolvedAddress result;
    for (int hop = 0; hop <= maxRedirects; ++hop) {
        const Probe found = co_await probe(manager.get(), endpoint, url, token);
        if (!found.status) {
            result.error = found.error;
            result.errorText = found.errorText;
            co_return result;
        }
        // A relative Location is resolved against the current address.
        const QUrl next = url.resolved(QUrl::fromEncoded(found.location));
        // Any status other than a redirect (200, 206, 404 …) is the answer, and so is a redirect
        // without a usable Location.
        if (!isRedirect(*found.status) || found.location.isEmpty() || !next.isValid()) {
            result.outcome = ResolvedAddress::Outcome::answered;
            result.url = url;
            result.status = *found.status;
            co_return result;
        }
        // The address in another origin is returned but never requested.
        if (!isSameOrigin(url, next)) {
            result.outcome = ResolvedAddress::Outcome::leftOrigin;
            result.url = next;
            co_return result;
        }
        url = next;
    }
    result.error = QNetworkReply::TooManyRedirectsError;
    result.errorText = QStringLiteral("Too many redirects.");
    co_return result;
}

QCoro::Task<std::optional<QString>> tlsFailure(Endpoint endpoint, CancelToken token)
{
    // A plain address makes no TLS handshake, so there is nothing to report.
    if (!endpoint.isSecure())
        co_return std::nullopt;
    const ResolvedAddress found = co_await resolveWithinOrigin(std::move(endpoint), std::move(token));
    if (found.outcome == ResolvedAddress::Outcome::noAnswer && found.error == QNetworkReply::SslHandshakeFailedError)
        co_return found.errorText;
    co_return std::nullopt;
}
