#include "library/APIClient.h"

#include "core/Json.h"
#include "core/NetworkReply.h"
#include "library/APIError.h"
#include "library/ReplyBody.h"
#include "library/RequestTimeout.h"
#include "library/TransportError.h"
#include "library/WireRecord.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

template <> struct Wire::Fields<APIClient::Me> {
    using R = APIClient::Me;
    static constexpr auto all = std::tuple{field("id", &R::id), field("email", &R::email), field("admin", &R::admin),
                                           field("plan", &R::plan), field("ai", &R::ai)};
};

APIClient::Me APIClient::Me::fromJson(const QJsonObject& o)
{
    return Wire::read<Me>(o);
}

void APIClient::ManagerDeleter::operator()(QNetworkAccessManager* manager) const
{
    if (QThread::currentThread() == manager->thread())
        delete manager;
    else
        manager->deleteLater();
}

APIClient::APIClient(const QString& base, std::optional<QString> authHeader, std::chrono::milliseconds idleLimit)
    : m_baseString(base.endsWith(u'/') ? base.chopped(1) : base), m_authHeader(std::move(authHeader)),
      m_idleLimit(idleLimit), m_manager(new QNetworkAccessManager), m_writeManager(new QNetworkAccessManager)
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // For the requests others make on this manager; this client's own are timed by RequestTimeout.
    m_manager->setTransferTimeout(int(idleLimit.count()));
    m_writeManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // One cookie jar for both, as for one manager; it stays the reads manager's to delete.
    QNetworkCookieJar* cookies = m_manager->cookieJar();
    m_writeManager->setCookieJar(cookies);
    cookies->setParent(m_manager.get());
}

APIClient::~APIClient() = default;

std::shared_ptr<const APIClient> APIClient::make(const QString& base, std::optional<QString> authHeader,
                                                 std::chrono::milliseconds idleLimit)
{
    return std::make_shared<const APIClient>(base, std::move(authHeader), idleLimit);
}

QUrl APIClient::url(const QString& path) const
{
    const QString joined = m_baseString + u'/' + path;
    const QUrl address(joined);
    if (!address.isValid())
        throw RequestAddressError(QStringLiteral(u"“%1” is not a valid server address.").arg(joined));
    return address;
}

QNetworkRequest APIClient::authorizedRequest(const QUrl& address, QByteArrayView method) const
{
    QNetworkRequest request(address);
    // Qt would send a write again after a redirect, as a GET without its body (301, 302) or as it was
    // (307, 308); a write is never sent twice, so its 3xx answer is a refusal for the status rule.
    const bool read = method == "GET" || method == "HEAD";
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         read ? QNetworkRequest::SameOriginRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    if (m_authHeader)
        request.setRawHeader("Authorization", m_authHeader->toUtf8());
    return request;
}

QString APIClient::pathSegment(const QString& identifier)
{
    if (identifier.isEmpty() || identifier == u"." || identifier == u"..")
        throw RequestAddressError(
            QStringLiteral(u"“%1” cannot name a library item; nothing was sent.").arg(identifier));
    // Sub-delimiters, ":" and "@" are allowed inside a segment and stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier, "!$&'()*+,;=:@"));
}

QString APIClient::pathSegments(const QString& path)
{
    QStringList encoded;
    try {
        for (const QString& segment : path.split(u'/'))
            encoded.append(pathSegment(segment));
    } catch (const RequestAddressError&) {
        throw RequestAddressError(
            QStringLiteral(u"“%1” cannot name a file on the server; nothing was sent.").arg(path));
    }
    return encoded.join(u'/');
}

QString APIClient::flightFilePath(const QString& flightId, QStringView file)
{
    return u"flights/"_s + pathSegment(flightId) + u'/' + file.toString();
}

QString APIClient::thumbPath(const QString& flightId)
{
    try {
        return flightFilePath(flightId, u"thumb.jpg");
    } catch (const RequestAddressError&) {
        return {};
    }
}

QUrl APIClient::thumbURL(const QString& flightId) const
{
    const QString path = thumbPath(flightId);
    if (path.isEmpty())
        return {};
    try {
        return url(path);
    } catch (const RequestAddressError&) {
        return {};
    }
}

void APIClient::checkStatus(const Response& response)
{
    if (!response.status)
        return;
    const int code = *response.status;
    if (code == 401)
        throw APIError::unauthorized();
    if (code < 200 || code > 299)
        throw APIError::status(code);
}

QMap<QString, QString> APIClient::assetOptions() const
{
    QMap<QString, QString> fields;
    if (m_authHeader)
        fields.insert(QStringLiteral("Authorization"), *m_authHeader);
    return fields;
}

QCoro::Task<APIClient::Response> APIClient::send(Kind kind, QString path, QByteArray body, CancelToken token) const
{
    // The manager must outlive the reply even when every other holder lets go of this client.
    const std::shared_ptr<const APIClient> keepAlive = weak_from_this().lock();
    token.throwIfCancelled();

    const bool write = kind != Kind::get;
    QNetworkRequest request = authorizedRequest(url(path), write ? "POST" : "GET");
    if (kind == Kind::jsonPost || kind == Kind::jsonPatch)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    RequestTimeout::replaceQtTimeout(request);
    if (write)
        request.setPriority(QNetworkRequest::HighPriority);

    QNetworkAccessManager* manager = write ? m_writeManager.get() : m_manager.get();
    QNetworkReply* sent = nullptr;
    switch (kind) {
    case Kind::get:
        // Every read of the library reaches the server.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        sent = manager->get(request);
        break;
    case Kind::jsonPost:
        sent = manager->post(request, body);
        break;
    case Kind::jsonPatch:
        sent = manager->sendCustomRequest(request, "PATCH", body);
        break;
    case Kind::emptyPost:
        // A custom verb, so that Qt adds no form content type; an empty body still says "Content-Length: 0",
        // which servers require of a POST.
        sent = manager->sendCustomRequest(request, "POST", QByteArray());
        break;
    case Kind::deleteResource:
        sent = manager->deleteResource(request);
        break;
    }
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    const RequestTimeout timeout(sent, m_idleLimit);
    ReplyBody answer(sent);

    co_await awaitReply(sent, token);
    token.throwIfCancelled();

    Response response;
    response.status = TransportError::throwUnlessAnswered(*reply);
    co_await answer.finish(token);
    response.data = answer.take();
    co_return response;
}

QCoro::Task<QByteArray> APIClient::getChecked(QString path, CancelToken token) const
{
    Response response = co_await send(Kind::get, std::move(path), {}, std::move(token));
    checkStatus(response);
    co_return std::move(response.data);
}

QCoro::Task<void> APIClient::deleteChecked(QString path, CancelToken token) const
{
    checkStatus(co_await send(Kind::deleteResource, std::move(path), {}, std::move(token)));
}

QCoro::Task<void> APIClient::emptyPostChecked(QString path, CancelToken token) const
{
    checkStatus(co_await send(Kind::emptyPost, std::move(path), {}, std::move(token)));
}

QCoro::Task<APIClient::Response> APIClient::postJSON(const QString& path, const QJsonObject& body,
                                                     CancelToken token) const
{
    QByteArray bytes = Json::encode(body); // a NaN fails here, before anything is sent
    co_return co_await send(Kind::jsonPost, path, std::move(bytes), std::move(token));
}

QCoro::Task<QByteArray> APIClient::postChecked(QString path, QJsonObject body, CancelToken token) const
{
    Response response = co_await postJSON(path, body, std::move(token));
    checkStatus(response);
    co_return std::move(response.data);
}
