#include "core/Endpoint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <mutex>

namespace {

QString systemBundle()
{
    static const QString path = [] {
        for (const char* candidate : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                      "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
            if (QFileInfo::exists(QString::fromLatin1(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QString();
    }();
    return path;
}

// One file per set of authorities, named by its contents, kept until the application ends.
QString authoritiesFile(const QList<QSslCertificate>& authorities)
{
    QByteArray pem;
    for (const QSslCertificate& authority : authorities)
        pem += authority.toPem();
    static std::mutex lock;
    static QTemporaryDir folder;
    const std::lock_guard guard(lock);
    if (!folder.isValid())
        return {};
    const QString path =
        folder.filePath(QString::fromLatin1(QCryptographicHash::hash(pem, QCryptographicHash::Sha256).toHex()) +
                        QStringLiteral(".pem"));
    if (QFileInfo::exists(path))
        return path;
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(pem) != pem.size() || !file.flush())
        return {};
    file.close();
    return file.rename(path) ? path : QString();
}

} // namespace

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
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!authorities.isEmpty())
        tls.setCaCertificates(authorities);
    if (!verifyPeer)
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

QNetworkRequest Endpoint::request(const QUrl& target) const
{
    QNetworkRequest made(target.isEmpty() ? url : target);
    for (auto it = headerFields.begin(); it != headerFields.end(); ++it)
        made.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // A plain request never uses it, and making it loads the TLS library.
    if (made.url().scheme() == u"https")
        made.setSslConfiguration(sslConfiguration());
    return made;
}

QString Endpoint::authorityFile() const
{
    return authorities.isEmpty() ? systemBundle() : authoritiesFile(authorities);
}

std::optional<QByteArray> Endpoint::avformatProxy() const
{
    switch (proxy.type()) {
    case QNetworkProxy::NoProxy:
        return QByteArray();
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        break;
    default:
        return std::nullopt;
    }
    QByteArray address = "http://";
    if (!proxy.user().isEmpty()) {
        // libavformat decodes them before it sends them; encoded, an "@" or ":" in them cannot end the part early.
        address += QUrl::toPercentEncoding(proxy.user()) + ':' + QUrl::toPercentEncoding(proxy.password()) + '@';
    }
    const QString host = proxy.hostName();
    address += host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8();
    return address + ':' + QByteArray::number(proxy.port());
}
