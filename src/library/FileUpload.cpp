#include "library/FileUpload.h"

#include "core/Error.h"
#include "library/CurlLibrary.h"
#include "library/TransportError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslError>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <linux/sockios.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace FileUpload {
namespace {

// The piece of the file read at once and handed to the connection: large enough that the read and the hand-over are
// few, small enough that memory stays flat.
constexpr long pieceSize = 512 * 1024;
// How often a running transfer looks at what has left: the tail of a body drains from the system's buffers without
// waking the transfer, and the idle limit must see it go.
constexpr auto lookEvery = 100ms;
// How often the caller hears of progress at most.
constexpr auto reportEvery = 100ms;
// The most an answer's head may hold (status line and fields, of interim answers too): real ones take a few hundred
// bytes, and one that does not end is not HTTP.
constexpr qint64 headLimit = 64 * 1024;
// The verification results that OpenSSL gives and the TLS errors that the network manager names for them.
constexpr std::pair<long, QSslError::SslError> certificateProblems[] = {
    {2, QSslError::UnableToGetIssuerCertificate},
    {7, QSslError::CertificateSignatureFailed},
    {9, QSslError::CertificateNotYetValid},
    {10, QSslError::CertificateExpired},
    {18, QSslError::SelfSignedCertificate},
    {19, QSslError::SelfSignedCertificateInChain},
    {20, QSslError::UnableToGetLocalIssuerCertificate},
    {21, QSslError::UnableToVerifyFirstCertificate},
    {23, QSslError::CertificateRevoked},
    {24, QSslError::InvalidCaCertificate},
    {25, QSslError::PathLengthExceeded},
    {26, QSslError::InvalidPurpose},
    {27, QSslError::CertificateUntrusted},
    {28, QSslError::CertificateRejected},
    {62, QSslError::HostNameMismatch},
};

QThreadPool& uploadThreads()
{
    static QThreadPool pool;
    return pool;
}

// What the caller and the worker share.
struct Shared {
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> sent{0};
    std::atomic<bool> reportQueued{false};
    std::mutex lock;
    CURLM* multi = nullptr; // while the transfer runs, for the wake-up

    // Any thread: ends the transfer at its next step, and wakes it for that.
    void cancel()
    {
        const std::lock_guard guard(lock);
        cancelled = true;
        if (multi)
            curlApi().multi_wakeup(multi);
    }
};

struct Outcome {
    Answer answer;
    std::exception_ptr error;
};

Error unreadable(const QString& file, const QString& reason)
{
    return Error(QStringLiteral(u"Could not read “%1”: %2").arg(QDir::toNativeSeparators(file), reason));
}

// One exchange on a connection of its own, run by the worker thread from start to end.
class Transfer {
public:
    Transfer(const Request& request, Shared& shared, std::function<void()> report)
        : m_request(request), m_shared(shared), m_report(std::move(report))
    {
    }

    ~Transfer()
    {
        {
            const std::lock_guard guard(m_shared.lock);
            m_shared.multi = nullptr;
        }
        if (m_multi && m_easy)
            curlApi().multi_remove_handle(m_multi, m_easy);
        if (m_easy)
            curlApi().easy_cleanup(m_easy);
        if (m_multi)
            curlApi().multi_cleanup(m_multi);
        if (m_headers)
            curlApi().slist_free_all(m_headers);
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Answer run()
    {
        m_file.setFileName(m_request.file);
        if (!m_file.open(QIODevice::ReadOnly))
            throw unreadable(m_request.file, m_file.errorString());
        m_size = m_file.size();
        if (!CurlLibrary::get())
            throw Error(QStringLiteral(u"The upload could not start: libcurl could not be loaded (%1).")
                            .arg(QString::fromLocal8Bit(CurlLibrary::loadError())));
        m_easy = curlApi().easy_init();
        m_multi = curlApi().multi_init();
        if (!m_easy || !m_multi)
            throw TransportError(QNetworkReply::UnknownNetworkError, QStringLiteral("The upload could not start."));
        configure();
        {
            const std::lock_guard guard(m_shared.lock);
            if (m_shared.cancelled)
                throw CancelledError();
            m_shared.multi = m_multi;
        }
        m_sinceProgress.start();
        m_sinceReport.start();
        curlApi().multi_add_handle(m_multi, m_easy);
        for (;;) {
            int running = 0;
            const CURLMcode step = curlApi().multi_perform(m_multi, &running);
            if (step != CURLM_OK)
                throw TransportError(QNetworkReply::UnknownNetworkError,
                                     QString::fromUtf8(curlApi().multi_strerror(step)));
            if (running == 0)
                break;
            curlApi().multi_poll(m_multi, nullptr, 0, int(watch().count()), nullptr);
        }
        CURLcode result = CURLE_OK;
        int left = 0;
        while (const CURLMsg* message = curlApi().multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
        m_shared.sent = m_sent;
        if (m_readError)
            std::rethrow_exception(m_readError);
        if (m_shared.cancelled)
            throw CancelledError();
        // libcurl gives up on a head line it cannot hold as if memory had run out.
        if (m_headInvalid || (result == CURLE_OUT_OF_MEMORY && !m_headEnded))
            throw TransportError::notHttp();
        if (m_tooLarge) {
            // The body of a refused status is dropped anyway: the status rule judges it.
            if (m_headEnded && (m_status < 200 || m_status > 299))
                return {m_status, std::move(m_answer.headers), {}};
            throw TransportError::answerTooLarge(m_request.limits.answerLimit);
        }
        if (result != CURLE_OK)
            throw failure(result);
        long status = 0;
        curlApi().easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        // A forwarding proxy answers in the server's place; that refusal is the way's, not the server's.
        if (status == 407 && forwarded())
            throw TransportError(QNetworkReply::ProxyAuthenticationRequiredError,
                                 QStringLiteral("Proxy requires authentication"));
        m_answer.status = int(status);
        return std::move(m_answer);
    }

private:
    bool secure() const { return m_request.endpoint.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0; }
    bool proxied() const
    {
        return m_request.endpoint.proxy.type() == QNetworkProxy::HttpProxy ||
               m_request.endpoint.proxy.type() == QNetworkProxy::HttpCachingProxy ||
               m_request.endpoint.proxy.type() == QNetworkProxy::Socks5Proxy;
    }
    bool forwarded() const
    {
        return proxied() && !secure() && m_request.endpoint.proxy.type() != QNetworkProxy::Socks5Proxy;
    }

    template <typename T> void set(CURLoption option, T value) { curlApi().easy_setopt(m_easy, option, value); }
    // A callback of this transfer's, with the transfer as its data.
    template <typename F> void callback(CURLoption function, CURLoption data, F call)
    {
        set(function, call);
        set(data, this);
    }

    void configure()
    {
        set(CURLOPT_URL, m_request.endpoint.url.toEncoded().constData());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_ERRORBUFFER, m_errorText);
        set(CURLOPT_UPLOAD, 1L);
        if (m_request.method != "PUT")
            set(CURLOPT_CUSTOMREQUEST, m_request.method.constData());
        set(CURLOPT_INFILESIZE_LARGE, curl_off_t(m_size));
        set(CURLOPT_UPLOAD_BUFFERSIZE, pieceSize);
        callback(CURLOPT_READFUNCTION, CURLOPT_READDATA, &Transfer::readBody);
        callback(CURLOPT_SEEKFUNCTION, CURLOPT_SEEKDATA, &Transfer::seekBody);
        callback(CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA, &Transfer::takeHeader);
        callback(CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA, &Transfer::takeBody);
        set(CURLOPT_NOPROGRESS, 0L);
        callback(CURLOPT_XFERINFOFUNCTION, CURLOPT_XFERINFODATA, &Transfer::transferInfo);
        callback(CURLOPT_OPENSOCKETFUNCTION, CURLOPT_OPENSOCKETDATA, &Transfer::openSocket);
        callback(CURLOPT_CLOSESOCKETFUNCTION, CURLOPT_CLOSESOCKETDATA, &Transfer::closeSocket);
        // A tunnel's answer is the proxy's, not the beginning of the server's.
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

        const QMap<QString, QString>& fields = m_request.endpoint.headerFields;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            m_headers =
                curlApi().slist_append(m_headers, (it.key() + QStringLiteral(": ") + it.value()).toUtf8().constData());
        for (const auto& [name, value] : m_request.headers)
            m_headers = curlApi().slist_append(m_headers, (name + ": " + value).constData());
        // "Accept:" leaves out the header libcurl would add; the network manager sends none with a body either.
        // "Expect" is libcurl's own: only then does it send the body again without it after a 417.
        m_headers = curlApi().slist_append(m_headers, "Accept:");
        set(CURLOPT_HTTPHEADER, m_headers);

        configureProxy();
        configureTls();
    }

    // The proxy the caller resolved, and nothing of the environment: libcurl would read http_proxy and no_proxy.
    void configureProxy()
    {
        const QNetworkProxy& proxy = m_request.endpoint.proxy;
        QByteArray address;
        if (proxied()) {
            QUrl url;
            url.setScheme(proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5h")
                                                                     : QStringLiteral("http"));
            url.setHost(proxy.hostName());
            url.setPort(proxy.port());
            address = url.toEncoded();
        }
        set(CURLOPT_PROXY, address.constData());
        set(CURLOPT_NOPROXY, "");
        if (proxied() && !proxy.user().isEmpty()) {
            set(CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            set(CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
            set(CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    }

    // As the network manager verifies: the endpoint's certificate authorities when it names any (they are then the
    // whole trust), else the system's store; the host name against the certificate; TLS 1.2 at least.
    void configureTls()
    {
        const Endpoint& way = m_request.endpoint;
        set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        set(CURLOPT_SSL_VERIFYPEER, way.verifyPeer ? 1L : 0L);
        set(CURLOPT_SSL_VERIFYHOST, way.verifyPeer ? 2L : 0L);
        const QList<QSslCertificate>& authorities = way.authorities;
        if (authorities.isEmpty())
            return;
        QByteArray pem;
        for (const QSslCertificate& authority : authorities)
            pem += authority.toPem();
        curl_blob blob{pem.data(), size_t(pem.size()), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }

    static size_t readBody(char* buffer, size_t size, size_t count, void* self)
    {
        auto& t = *static_cast<Transfer*>(self);
        if (t.m_headEnded) {
            // The body goes again after an answer (a 417, a proxy's request for credentials): that answer was not the
            // last.
            t.m_answerBegan.invalidate();
            t.m_bodyLeft.invalidate();
            t.m_headEnded = false;
        }
        const qint64 want = std::min<qint64>(qint64(size * count), t.m_size - t.m_file.pos());
        const qint64 got = want > 0 ? t.m_file.read(buffer, want) : 0;
        if (got < 0 || (got == 0 && want > 0)) {
            const QString reason =
                got < 0 ? t.m_file.errorString() : QStringLiteral("It became shorter while it was sent.");
            t.m_readError = std::make_exception_ptr(unreadable(t.m_request.file, reason));
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    // libcurl goes back to the start when it must send the body again (a proxy that asked for credentials).
    static int seekBody(void* self, curl_off_t offset, int origin)
    {
        auto& t = *static_cast<Transfer*>(self);
        if (origin != SEEK_SET || !t.m_file.seek(offset))
            return CURL_SEEKFUNC_FAIL;
        t.m_sent = std::min<qint64>(t.m_sent, offset);
        return CURL_SEEKFUNC_OK;
    }

    // Returning less than it was given ends the transfer.
    static size_t takeHeader(char* data, size_t size, size_t count, void* self)
    {
        auto& t = *static_cast<Transfer*>(self);
        t.m_headBytes += qint64(size * count);
        if (t.m_headBytes > headLimit) {
            t.m_headInvalid = true;
            return 0;
        }
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new answer (after an interim one): only the final one's fields count, and what had left when it came
            // is what the server had when it answered.
            t.m_answer.headers.clear();
            t.measure();
            t.m_status = line.split(' ').value(1).toInt();
            if (t.m_status >= 200 && !t.m_answerBegan.isValid())
                t.m_answerBegan.start();
        } else if (line.isEmpty()) {
            t.m_headEnded = t.m_status >= 200;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // An announced body too large to keep is refused before any of it comes.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && t.m_status >= 200 &&
                value.toLongLong() > t.m_request.limits.answerLimit) {
                t.m_tooLarge = true;
                t.m_headEnded = true;
                return 0;
            }
            t.m_answer.headers.append({name, value});
        }
        return size * count;
    }

    static size_t takeBody(char* data, size_t size, size_t count, void* self)
    {
        auto& t = *static_cast<Transfer*>(self);
        if (t.m_answer.body.size() + qint64(size * count) > t.m_request.limits.answerLimit) {
            t.m_tooLarge = true;
            return 0;
        }
        t.m_answer.body.append(data, qsizetype(size * count));
        return size * count;
    }

    static int transferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(self)->m_shared.cancelled ? 1 : 0;
    }

    // The connection's socket is ours to ask how much of what was handed to it is still unacknowledged. libcurl
    // names it only once the transfer is over, so the transfer keeps the sockets it opens: one stays open once a
    // connection is made (those of addresses tried beside it are closed).
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        const curl_socket_t opened = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (opened != CURL_SOCKET_BAD)
            static_cast<Transfer*>(self)->m_sockets.push_back(opened);
        return opened;
    }

    static int closeSocket(void* self, curl_socket_t socket)
    {
        std::erase(static_cast<Transfer*>(self)->m_sockets, socket);
        return ::close(socket);
    }

    // The bytes of the body that the other end acknowledged: those handed to the connection less those still in the
    // system's send queue. Never less than before.
    qint64 measure()
    {
        curl_off_t handed = 0;
        curlApi().easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &handed);
        int queued = 0;
        if (m_sockets.size() != 1 || ::ioctl(m_sockets.front(), SIOCOUTQ, &queued) != 0)
            return m_sent; // no one connection to ask: nothing more is known to have left
        m_sent = std::clamp<qint64>(qint64(handed) - queued, m_sent, m_size);
        return m_sent;
    }

    // Between steps: cancellation, the time limits and progress. Returns how long the transfer may wait for its
    // connection before it must look again.
    std::chrono::milliseconds watch()
    {
        using std::chrono::milliseconds;
        if (m_shared.cancelled)
            throw CancelledError();
        const qint64 sent = measure();
        curl_off_t received = 0;
        curlApi().easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (sent + received + m_headBytes != m_moved) {
            m_moved = sent + received + m_headBytes;
            m_sinceProgress.start();
        }
        m_shared.sent = sent;
        if (sent != m_reported && m_sinceReport.elapsed() >= reportEvery.count() &&
            !m_shared.reportQueued.exchange(true)) {
            m_reported = sent;
            m_sinceReport.start();
            m_report();
        }
        const milliseconds idle = m_request.limits.idle - milliseconds(m_sinceProgress.elapsed());
        milliseconds left;
        if (m_answerBegan.isValid()) {
            // The answer is coming: a stall ends it, and so does a trickle past its deadline.
            left = RequestTimeout::allowance(m_request.limits, received) - milliseconds(m_answerBegan.elapsed());
            if (left < 0ms)
                throw TransportError(QNetworkReply::TimeoutError, RequestTimeout::overranText());
            left = std::min(left, idle);
        } else if (sent < m_size) {
            // While bytes keep leaving, the upload is not overdue, however slow the link.
            left = idle;
        } else {
            // All of it has left: the server, or a proxy that took it at once and still sends it on, has it.
            if (!m_bodyLeft.isValid())
                m_bodyLeft.start();
            left = m_request.answerWait.value_or(m_request.limits.idle) - milliseconds(m_bodyLeft.elapsed());
            if (left < 0ms)
                throw TransportError(QNetworkReply::TimeoutError, RequestTimeout::overranText());
        }
        if (left < 0ms)
            throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
        // Once the whole body has left and been told of, only the answer moves the transfer, and its bytes wake it.
        const milliseconds wait = std::min(left, milliseconds(60s)) + 1ms;
        return sent < m_size || sent != m_reported ? std::min<milliseconds>(wait, lookEvery) : wait;
    }

    // The failure as the network manager words it.
    TransportError failure(CURLcode code) const
    {
        using E = QNetworkReply;
        long tunnel = 0;
        curlApi().easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return {E::HostNotFoundError, QStringLiteral("Host %1 not found").arg(m_request.endpoint.url.host())};
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {E::ProxyNotFoundError,
                    QStringLiteral("Host %1 not found").arg(m_request.endpoint.proxy.hostName())};
        case CURLE_COULDNT_CONNECT:
            if (proxied())
                return {E::ProxyConnectionRefusedError,
                        secure() ? QStringLiteral("Proxy connection refused") : QStringLiteral("Connection refused")};
            return {E::ConnectionRefusedError, QStringLiteral("Connection refused")};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {E::SslHandshakeFailedError, QStringLiteral("SSL handshake failed: ") + certificateProblem(code)};
        case CURLE_PARTIAL_FILE: {
            curl_off_t received = 0;
            curl_off_t announced = 0;
            curlApi().easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
            curlApi().easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            return {E::RemoteHostClosedError,
                    QStringLiteral("The connection closed before the whole answer arrived (%1 of %2 bytes).")
                        .arg(received)
                        .arg(std::max<curl_off_t>(announced, 0))};
        }
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return TransportError::notHttp();
        case CURLE_OPERATION_TIMEDOUT:
            return {E::TimeoutError, QStringLiteral("The request timed out.")};
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            if (tunnel == 407)
                return {E::ProxyAuthenticationRequiredError, QStringLiteral("Proxy requires authentication")};
            if (tunnel >= 300)
                return {E::ProxyConnectionRefusedError, QStringLiteral("Proxy denied connection")};
            return {E::RemoteHostClosedError, QStringLiteral("The remote host closed the connection")};
        default:
            return {E::UnknownNetworkError,
                    QString::fromUtf8(m_errorText[0] != '\0' ? m_errorText : curlApi().easy_strerror(code))};
        }
    }

    QString certificateProblem(CURLcode code) const
    {
        long result = 0;
        curlApi().easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &result);
        // libcurl checks the host name itself, after a chain that verified, and notes no result of OpenSSL's for it
        // (or "unspecified").
        if ((result == 0 || result == 1) && code == CURLE_PEER_FAILED_VERIFICATION)
            result = 62;
        for (const auto& [openssl, qt] : certificateProblems) {
            if (openssl == result)
                return QSslError(qt).errorString();
        }
        return QString::fromUtf8(m_errorText[0] != '\0' ? m_errorText : curlApi().easy_strerror(code));
    }

    const Request& m_request;
    Shared& m_shared;
    std::function<void()> m_report;
    QFile m_file;
    qint64 m_size = 0;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headers = nullptr;
    std::vector<curl_socket_t> m_sockets;
    char m_errorText[CURL_ERROR_SIZE] = {};
    std::exception_ptr m_readError;
    Answer m_answer;
    int m_status = 0;         // of the last status line
    qint64 m_headBytes = 0;   // of every answer's head
    bool m_headEnded = false; // the final answer's head
    bool m_headInvalid = false;
    bool m_tooLarge = false;
    qint64 m_sent = 0;     // acknowledged bytes of the body
    qint64 m_moved = 0;    // those and the answer's bytes, for the idle limit
    qint64 m_reported = 0; // what the caller was last told
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceReport;
    QElapsedTimer m_bodyLeft;    // since the whole body had left, while no answer came
    QElapsedTimer m_answerBegan; // since the final answer's status line
};

} // namespace

QCoro::Task<Answer> send(Request request, std::function<void(qint64 sent, qint64 total)> onSent, CancelToken token)
{
    token.throwIfCancelled();
    const qint64 total = QFileInfo(request.file).size();
    const auto shared = std::make_shared<Shared>();
    const CancelScope cancel(token, [shared] { shared->cancel(); });

    // The worker tells of progress by a queued call to this thread; the listener goes with this frame, and with it
    // any call still queued.
    qint64 heard = 0;
    const auto hear = [&heard, &onSent, shared, total] {
        shared->reportQueued = false;
        const qint64 sent = shared->sent;
        if (onSent && sent != heard)
            onSent(heard = sent, total);
    };
    QObject listener;
    auto report = [&listener, hear] { QMetaObject::invokeMethod(&listener, hear, Qt::QueuedConnection); };

    QFuture<Outcome> running = QtConcurrent::run(&uploadThreads(), [request = std::move(request), shared, report] {
        Outcome outcome;
        try {
            outcome.answer = Transfer(request, *shared, report).run();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    token.throwIfCancelled();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // The whole body counts as sent only when all of it had left by the time the answer came.
    if (onSent && shared->sent == total && heard != total)
        onSent(total, total);
    co_return std::move(outcome.answer);
}

} // namespace FileUpload
