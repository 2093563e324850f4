#include "library/APIClient.h"

#include "core/Json.h"
#include "core/NetworkReply.h"
#include "core/SameOrigin.h"
#include "core/WireRecord.h"
#include "library/APIError.h"
#include "library/FileUpload.h"
#include "library/LibraryReader.h"
#include "library/ReplyBody.h"
#include "library/RequestTimeout.h"
#include "library/TransportError.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <mutex>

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

// The readers' manager on a thread of its own, started on first use. Stopped by the client's end or its session's,
// the application's quit or, failing these, the application's end: the manager (with its replies and the readers'
// drivers) is deleted on its thread, which then ends, so that no thread outlives the application. The client owns
// the line; the application's hooks hold it weakly, so a hook that runs while the client ends keeps it until done.
class APIClient::ReaderLine : public std::enable_shared_from_this<ReaderLine> {
public:
    explicit ReaderLine(RequestLimits limits) : m_limits(limits) {}
    ~ReaderLine() { stop(); }
    ReaderLine(const ReaderLine&) = delete;
    ReaderLine& operator=(const ReaderLine&) = delete;

    // Under the lock, so that stop() waits until `use` has posted what it posts to the manager's thread.
    void use(const std::function<void(QNetworkAccessManager*)>& use)
    {
        const std::lock_guard lock(m_mutex);
        use(startedManager());
    }

    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        QObject::disconnect(m_quit);
        QObject::disconnect(m_appEnd);
        if (!m_thread)
            return;
        QNetworkAccessManager* manager = std::exchange(m_manager, nullptr);
        // At once: the readers start no request from now on, also those whose turn comes before the manager's end.
        m_thread->requestInterruption();
        if (QThread::currentThread() == m_thread.get()) {
            // Never expected: nothing on the thread holds the client. Ends without waiting for itself.
            delete manager;
            m_thread->quit();
            (void)m_thread.release();
            return;
        }
        QMetaObject::invokeMethod(
            manager, [manager] { delete manager; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
    }

private:
    QNetworkAccessManager* startedManager()
    {
        if (m_thread || m_stopped)
            return m_manager;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown())
            return nullptr;
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(u"Library reads"_s);
        auto* made = new QNetworkAccessManager;
        configureReads(*made, m_limits);
        made->moveToThread(thread.get());
        m_manager = made;
        const auto stopLine = [line = weak_from_this()] {
            if (const std::shared_ptr<ReaderLine> held = line.lock())
                held->stop();
        };
        m_quit = QObject::connect(app, &QCoreApplication::aboutToQuit, stopLine);
        // An application that ends without quitting (a test's, a tool's) ends its clients' threads as it goes.
        m_appEnd = QObject::connect(app, &QObject::destroyed, stopLine);
        thread->start();
        m_thread = std::move(thread);
        return m_manager;
    }

    RequestLimits m_limits;
    std::mutex m_mutex;
    std::unique_ptr<QThread> m_thread;
    QNetworkAccessManager* m_manager = nullptr;
    QMetaObject::Connection m_quit;
    QMetaObject::Connection m_appEnd;
    bool m_stopped = false;
};

void APIClient::configureReads(QNetworkAccessManager& manager, const RequestLimits& limits)
{
    manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // For the requests others make on this manager; this client's own are timed by RequestTimeout.
    manager.setTransferTimeout(int(limits.idle.count()));
}

APIClient::APIClient(const QString& base, std::optional<QString> authHeader, RequestLimits limits)
    : m_baseString(base.endsWith(u'/') ? base.chopped(1) : base), m_authHeader(std::move(authHeader)), m_limits(limits),
      m_manager(new QNetworkAccessManager), m_writeManager(new QNetworkAccessManager),
      m_readerLine(std::make_shared<ReaderLine>(limits))
{
    configureReads(*m_manager, limits);
    m_writeManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // One cookie jar for both, as for one manager; it stays the reads manager's to delete.
    QNetworkCookieJar* cookies = m_manager->cookieJar();
    m_writeManager->setCookieJar(cookies);
    cookies->setParent(m_manager.get());
}

APIClient::~APIClient()
{
    // Here, even while an application hook still holds the line for a moment.
    m_readerLine->stop();
}

void APIClient::withReaderManager(const std::function<void(QNetworkAccessManager*)>& use) const
{
    m_readerLine->use(use);
}

void APIClient::endSession() const
{
    m_sessionEnded = true;
    m_readerLine->stop();
}

std::shared_ptr<const APIClient> APIClient::make(const QString& base, std::optional<QString> authHeader,
                                                 RequestLimits limits)
{
    return std::make_shared<const APIClient>(base, std::move(authHeader), limits);
}

QUrl APIClient::url(const QString& path) const
{
    const QString joined = m_baseString + u'/' + path;
    const QUrl address(joined);
    if (!address.isValid())
        throw RequestAddressError(QStringLiteral(u"“%1” is not a valid server address.").arg(joined));
    return address;
}

Endpoint APIClient::endpointWithoutProxy(const QUrl& address) const
{
    Endpoint made;
    made.url = address;
    if (m_authHeader && isSameOrigin(address, QUrl(m_baseString)))
        made.headerFields.insert(QStringLiteral("Authorization"), *m_authHeader);
    // Only https needs the trust: reading it loads the TLS library and looks through the system's authorities,
    // tens of milliseconds that a plain address (whose redirects keep its scheme) would pay before its first read.
    if (made.isSecure()) {
        const QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        made.authorities = tls.caCertificates();
        made.verifyPeer =
            tls.peerVerifyMode() != QSslSocket::VerifyNone && tls.peerVerifyMode() != QSslSocket::QueryPeer;
    }
    return made;
}

Endpoint APIClient::endpoint(const QUrl& address) const
{
    Endpoint made = endpointWithoutProxy(address);
    // As the manager takes it for its own requests (both managers take the same).
    const QNetworkProxyQuery query(address);
    if (QNetworkProxyFactory* proxies = m_manager->proxyFactory())
        made.proxy = proxies->queryProxy(query).value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    else if (m_manager->proxy().type() != QNetworkProxy::DefaultProxy)
        made.proxy = m_manager->proxy();
    else
        made.proxy = QNetworkProxyFactory::proxyForQuery(query).value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    if (made.isRemote()) {
        made.reader = [client = weak_from_this(), address](const ByteReader::Window& window) {
            return std::unique_ptr<ByteReader>(std::make_unique<LibraryReader>(client, address, window));
        };
    }
    return made;
}

QNetworkRequest APIClient::authorizedRequest(const QUrl& address, QByteArrayView method) const
{
    // The manager finds the proxy for its requests itself.
    QNetworkRequest request = endpointWithoutProxy(address).request();
    // Qt would send a write again after a redirect, as a GET without its body (301, 302) or as it was
    // (307, 308); a write is never sent twice, so its 3xx answer is a refusal for the status rule.
    const bool read = method == "GET" || method == "HEAD";
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         read ? QNetworkRequest::SameOriginRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    // Named here rather than left to the network manager, so that a file body, which libcurl sends, names the same.
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Altivarden-Linux/0.1"));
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

std::optional<int> APIClient::refusal(const Response& response, Success success)
{
    if (!response.status)
        return success == Success::any2xx ? std::nullopt : std::optional<int>(-1);
    const int code = *response.status;
    const bool taken = success == Success::any2xx ? code >= 200 && code <= 299 : code == 200;
    return taken ? std::nullopt : std::optional<int>(code);
}

void APIClient::checkStatus(const Response& response)
{
    const std::optional<int> refused = refusal(response);
    if (refused == 401)
        throw APIError::unauthorized();
    if (refused)
        throw APIError::status(*refused);
}

QCoro::Task<APIClient::Response> APIClient::send(Kind kind, QString path, QByteArray body, CancelToken token) const
{
    static constexpr const char* methods[] = {"GET", "POST", "PATCH", "POST", "DELETE"};
    Request request;
    request.method = methods[int(kind)];
    request.path = std::move(path);
    request.body = std::move(body);
    if (kind == Kind::jsonPost || kind == Kind::jsonPatch)
        request.contentType = QStringLiteral("application/json");
    return send(std::move(request), std::move(token));
}

QCoro::Task<APIClient::Response> APIClient::send(Request request, CancelToken token) const
{
    // The manager must outlive the reply even when every other holder lets go of this client.
    const std::shared_ptr<const APIClient> keepAlive = weak_from_this().lock();
    token.throwIfCancelled();

    const QByteArray& method = request.method;
    const bool read = method == "GET" || method == "HEAD";
    const bool write = !read || request.partOfWrite;
    QNetworkRequest sent = authorizedRequest(url(request.path), method);
    if (!request.contentType.isEmpty())
        sent.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    RequestTimeout::replaceQtTimeout(sent);
    if (write)
        sent.setPriority(QNetworkRequest::HighPriority);
    if (read) // every read of the library reaches the server
        sent.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    RequestLimits limits = m_limits;
    limits.idle = request.idleLimit.value_or(m_limits.idle);
    limits.answerLimit = request.answerLimit.value_or(m_limits.answerLimit);
    if (!request.bodyFile.isEmpty()) {
        Response uploaded = co_await sendFile(std::move(request), std::move(sent), limits, std::move(token));
        co_return uploaded;
    }

    // Named here, Qt leaves a compressed body as it came, and ReplyBody inflates it under its own bounds.
    sent.setRawHeader("Accept-Encoding", "gzip, deflate");
    QNetworkAccessManager* manager = write ? m_writeManager.get() : m_manager.get();
    QNetworkReply* started = nullptr;
    if (method == "GET")
        started = manager->get(sent);
    else if (method == "DELETE")
        started = manager->deleteResource(sent);
    else if (method == "PUT")
        started = manager->put(sent, request.body);
    else if (method == "POST" && !request.contentType.isEmpty())
        started = manager->post(sent, request.body);
    else // a custom verb adds no form content type; an empty body still says "Content-Length: 0"
        started = manager->sendCustomRequest(sent, method, request.body);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(started);
    if (request.onSent)
        QObject::connect(started, &QNetworkReply::uploadProgress, started, request.onSent);
    const RequestTimeout timeout(started, limits);
    ReplyBody answer(started, limits, std::move(request.onPiece));

    co_await awaitReply(started, token);
    token.throwIfCancelled();
    if (timeout.overran())
        throw TransportError(QNetworkReply::TimeoutError, RequestTimeout::overranText());

    Response response;
    if (answer.failed()) {
        // The body of a refused status is dropped anyway: the status rule judges it.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299))
            answer.throwIfFailed();
        response.status = status.toInt();
        co_return response;
    }
    response.status = TransportError::throwUnlessAnswered(*reply);
    co_await answer.finish(token);
    response.data = answer.take();
    co_return response;
}

QCoro::Task<APIClient::Response> APIClient::sendFile(Request request, QNetworkRequest sent, RequestLimits limits,
                                                     CancelToken token) const
{
    const std::shared_ptr<const APIClient> keepAlive = weak_from_this().lock();
    // The request as the write manager would send it: its headers, and the cookies of the jar both managers share.
    QNetworkCookieJar* cookies = m_writeManager->cookieJar();
    const QUrl address = sent.url();
    FileUpload::Request upload;
    upload.method = request.method;
    // The way the manager would take, and the request's own fields besides the endpoint's.
    upload.endpoint = endpoint(address);
    for (const QByteArray& name : sent.rawHeaderList()) {
        if (!upload.endpoint.headerFields.contains(QString::fromLatin1(name)))
            upload.headers.append({name, sent.rawHeader(name)});
    }
    QByteArrayList pairs;
    for (const QNetworkCookie& cookie : cookies->cookiesForUrl(address))
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    if (!pairs.isEmpty())
        upload.headers.append({"Cookie", pairs.join("; ")});
    upload.file = request.bodyFile;
    upload.limits = limits;
    upload.answerWait = request.answerWait;

    FileUpload::Answer answer = co_await FileUpload::send(std::move(upload), request.onSent, token);
    for (const auto& [name, value] : std::as_const(answer.headers)) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(value), address);
    }
    Response response;
    response.status = answer.status;
    if (!request.onPiece)
        response.data = std::move(answer.body);
    else if (!answer.body.isEmpty())
        request.onPiece(answer.body);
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
