/*
 * Answers scheme questions about an endpoint and builds network-manager requests that carry its
 * header fields and, for https only, its TLS settings.
 */
#include "core/Endpoint.h"

#include <QNetworkRequest>

bool Endpoint::isRemote() const
{
    return url.scheme() == u"http" || url.scheme() == u"https";
}

bool Endpoint::isSecure() const
{
    return url.scheme() == u"https";
}

QSslConfiguration Endpoint::sslConfiguration() const
{
    // Starts from the process default, so custom authorities replace only the CA list.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!authorities.isEmpty())
        tls.setCaCertificates(authorities);
    if (!verifyPeer)
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

QNetworkRequest Endpoint::request(const QUrl& target) const
{
    // An empty target falls back to the endpoint's own URL.
    QNetworkRequest made(target.isEmpty() ? url : target);
    for (auto it = headerFields.begin(); it != headerFields.end(); ++it)
        made.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // A plain request never uses it, and making it loads the TLS library.
    if (made.url().scheme() == u"https")
        made.setSslConfiguration(sslConfiguration());
    return made;
}
