#include "TileLoader.h"

#include "core/NetworkFailure.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The proxy for a tile is the one for its server, found as for the library's reads. Asked with the whole address,
// the system's resolver took the "@" of "…@2x.png" for the end of a user name and the rest for the host, so that
// no_proxy never matched a tile server's name.
class ServerProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        QNetworkProxyQuery server(query);
        if (query.queryType() == QNetworkProxyQuery::UrlRequest) {
            QUrl address;
            address.setScheme(query.url().scheme());
            address.setHost(query.url().host());
            address.setPort(query.url().port());
            address.setPath(u"/"_s);
            server.setUrl(address);
        }
        return QNetworkProxyFactory::proxyForQuery(server);
    }
};

} // namespace

TileSource TileSource::fromEnvironment()
{
    const QString configured = qEnvironmentVariable("ALTIVARDEN_TILES").trimmed();
    if (!configured.isEmpty())
        return {normalisedBase(configured), {}};
    return {u"https://basemaps.cartocdn.com/"_s, u"© OpenStreetMap contributors © CARTO"_s};
}

QString TileSource::normalisedBase(QString base)
{
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

QUrl TileSource::url(const QString& style, int z, int x, int y) const
{
    return QUrl(base + u"%1/%2/%3/%4@2x.png"_s.arg(style).arg(z).arg(x).arg(y));
}

TileLoader::TileLoader(const QString& cacheDir, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->setProxyFactory(new ServerProxies);
    if (!cacheDir.isEmpty()) {
        auto* cache = new QNetworkDiskCache(m_network);
        cache->setCacheDirectory(cacheDir);
        cache->setMaximumCacheSize(200LL * 1024 * 1024);
        m_network->setCache(cache);
    }
}

TileLoader::~TileLoader()
{
    // The replies go with their manager, which ends their requests quietly (see release()).
    for (const Pending& pending : std::as_const(m_pending))
        pending.reply->disconnect(this);
}

TileLoader& TileLoader::shared()
{
    static auto* loader = new TileLoader(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tiles"_s,
                                         QCoreApplication::instance());
    return *loader;
}

void TileLoader::request(const QUrl& url)
{
    auto it = m_pending.find(url);
    if (it != m_pending.end()) {
        ++it->askers;
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"Altivarden (Linux)"_s);
    QNetworkReply* reply = m_network->get(request);
    m_pending.insert(url, Pending{reply, 1});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void TileLoader::release(const QUrl& url)
{
    auto it = m_pending.find(url);
    if (it == m_pending.end() || --it->askers > 0)
        return;
    QNetworkReply* reply = it->reply;
    m_pending.erase(it);
    reply->disconnect(this);
    // Deleting a running reply ends its request without reporting an error. Aborting it would report one, and a
    // failure that the network thread has already sent on its way (a refused connection) would then arrive as a
    // second error, which Qt logs as an internal problem.
    reply->deleteLater();
}

void TileLoader::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QUrl url = reply->request().url();
    m_pending.remove(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        ByteReader::Failure why = NetworkFailure::of(*reply);
        if (why.kind == ByteReader::Failure::Kind::None) // answered, but with no tile (a 204, a 3xx not followed)
            why = ByteReader::Failure::of(ByteReader::Failure::Kind::BadAnswer, status, url.host());
        Q_EMIT failed(url, why);
        return;
    }
    Q_EMIT loaded(url, reply->readAll());
}
