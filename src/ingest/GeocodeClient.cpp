#include "ingest/GeocodeClient.h"

#include "core/Json.h"
#include "core/NetworkReply.h"
#include "library/TransportError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <array>
#include <charconv>

namespace {

// The address keys that name a place, most specific settlement first, then the wider landscape.
constexpr std::array placeKeys = {
    "city",    "town",    "village", "municipality", "national_park", "protected_area", "nature_reserve", "leisure",
    "natural", "tourism", "beach",   "bay",          "island",        "hamlet",         "county",         "region",
};

} // namespace

GeocodeClient::GeocodeClient() : GeocodeClient(Options{}) {}

GeocodeClient::GeocodeClient(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    m_base = m_options.baseUrl;
    if (m_base.isEmpty())
        m_base = qEnvironmentVariable("ALTIVARDEN_GEOCODER");
    if (m_base.isEmpty())
        m_base = QString::fromLatin1(defaultBaseUrl);
    while (m_base.endsWith(u'/'))
        m_base.chop(1);
    if (m_options.cacheFolder.isEmpty())
        m_options.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!m_options.now)
        m_options.now = [] { return Clock::now(); };
    if (!m_options.sleep)
        m_options.sleep = [](std::chrono::milliseconds duration, CancelToken token) {
            return sleepFor(duration, std::move(token));
        };
}

GeocodeClient::~GeocodeClient()
{
    // Aborting resumes the lookup in flight at once, while the client is still being destroyed; it sees the
    // client gone and returns without touching it. Lookups waiting for their turn see it after.
    *m_alive = false;
    const auto replies = m_network->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        abortReply(reply);
}

GeocodeClient& GeocodeClient::shared()
{
    // Kept until the process ends, like the application it serves.
    static auto* instance = new GeocodeClient();
    return *instance;
}

QString GeocodeClient::cacheURL() const
{
    QDir().mkpath(m_options.cacheFolder);
    return QDir(m_options.cacheFolder).filePath(QStringLiteral("geocache.json"));
}

QString GeocodeClient::cacheKey(double lat, double lon)
{
    // Rounded from the exact binary value, as printf's "%.2f" does, whatever the process's locale.
    const auto fixed2 = [](double value) {
        std::array<char, 400> buffer{};
        const auto end =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
        return QString::fromLatin1(buffer.data(), end.ptr - buffer.data());
    };
    return fixed2(lat) + u',' + fixed2(lon);
}

QString GeocodeClient::userAgent()
{
    return QStringLiteral("Altivarden-Linux/0.1 (DJI flight library; ") + QString::fromLatin1(contactAddress) + u')';
}

std::optional<QString> GeocodeClient::placeFromAnswer(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue addressValue = doc.object().value(QLatin1StringView("address"));
    if (!addressValue.isObject())
        return std::nullopt;
    const QJsonObject address = addressValue.toObject();

    QString place;
    for (const char* key : placeKeys) {
        const QJsonValue value = address.value(QLatin1StringView(key));
        if (value.isString() && !value.toString().isEmpty()) {
            place = value.toString();
            break;
        }
    }
    const QString state = address.value(QLatin1StringView("state")).toString();

    QStringList parts;
    if (!place.isEmpty())
        parts.append(place);
    if (!state.isEmpty())
        parts.append(state);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

void GeocodeClient::loadCache()
{
    m_loaded = true;
    QFile file(cacheURL());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return;
    QHash<QString, std::optional<QString>> decoded;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            decoded.insert(it.key(), it.value().toString());
        else if (it.value().isNull())
            decoded.insert(it.key(), std::nullopt);
        else
            return; // not a map of texts and nulls: ignore the whole file
    }
    m_cache = std::move(decoded);
}

void GeocodeClient::saveCache() const
{
    QJsonObject object;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        object.insert(it.key(), it.value() ? QJsonValue(*it.value()) : QJsonValue(QJsonValue::Null));
    QSaveFile file(cacheURL());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit();
}

QCoro::Task<GeocodeClient::Lookup> GeocodeClient::request(double lat, double lon, CancelToken token)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lat"), QString::number(lat, 'g', QLocale::FloatingPointShortest));
    query.addQueryItem(QStringLiteral("lon"), QString::number(lon, 'g', QLocale::FloatingPointShortest));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("16"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    QUrl url(m_base + QStringLiteral("/reverse"));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(static_cast<int>(m_options.timeout.count()));

    const std::shared_ptr<const bool> alive = m_alive;
    // The manager owns the reply and deletes it when the client goes away first.
    const QPointer<QNetworkReply> reply = m_network->get(request);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    co_await awaitReply(reply.data(), token);
    if (!*alive || !reply || token.isCancelled())
        co_return Lookup{};

    std::optional<int> status;
    try {
        status = TransportError::throwUnlessAnswered(*reply);
    } catch (const TransportError&) {
        co_return Lookup{}; // offline, timed out or cut off: ask again next time
    }
    if (!status || *status == 429 || *status >= 500)
        co_return Lookup{}; // not an HTTP answer, or the service is busy or broken now; it may well answer later

    const QByteArray body = reply->readAll();
    // Qt now and then finishes a reply whose connection was cut mid-body as if it were whole; only the length the
    // server announced tells it was cut off. (When Qt inflates a compressed body, it drops that length.)
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != body.size())
        co_return Lookup{};
    Lookup lookup;
    lookup.place = placeFromAnswer(body);
    // A well-formed answer without a usable address is a lasting fact about the place; a page from a
    // proxy or an error status is not.
    lookup.cacheable = status == 200 && QJsonDocument::fromJson(body).isObject();
    co_return lookup;
}

QCoro::Task<std::optional<QString>> GeocodeClient::place(double lat, double lon, CancelToken token)
{
    if (!m_loaded)
        loadCache();
    const QString key = cacheKey(lat, lon);
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        co_return *it;

    const std::shared_ptr<const bool> alive = m_alive;
    SerialLane::Turn turn;
    try {
        turn = co_await m_lane.next(token);
    } catch (const CancelledError&) {
        co_return std::nullopt;
    }
    if (!*alive)
        co_return std::nullopt;
    // The lookup before ours may have answered this very cell.
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        co_return *it;

    if (m_lastRequest) {
        const auto elapsed = m_options.now() - *m_lastRequest;
        const auto pause = std::chrono::ceil<std::chrono::milliseconds>(m_options.spacing - elapsed);
        if (pause.count() > 0) {
            co_await m_options.sleep(pause, token);
            if (!*alive)
                co_return std::nullopt;
        }
    }
    if (token.isCancelled())
        co_return std::nullopt;

    const Lookup lookup = co_await request(lat, lon, token);
    if (!*alive)
        co_return std::nullopt;
    m_lastRequest = m_options.now();
    if (lookup.cacheable) {
        m_cache.insert(key, lookup.place);
        saveCache();
    }
    co_return lookup.place;
}
