#include "ingest/FlightUploader.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "core/NetworkReply.h"
#include "ingest/IngestLog.h"
#include "library/APIClient.h"
#include "library/TransportError.h"
#include "media/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kRecord = u"flight.json"_s;
const QString kProxy = u"proxy.mp4"_s;
constexpr std::chrono::milliseconds kCommitTimeout = 300s;
constexpr std::chrono::milliseconds kDiscardTimeout = 60s;
constexpr int kRetries = 2;

struct Answer {
    int status = -1; // -1: not an HTTP answer
    QByteArray body;
};

// A request that never follows a redirect: a commit replayed as a GET elsewhere would read as success.
QNetworkRequest writeRequest(const APIClient& client, const QString& path, std::chrono::milliseconds timeout)
{
    QNetworkRequest request = client.authorizedRequest(client.url(path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(std::min<qint64>(timeout.count(), std::numeric_limits<int>::max())));
    return request;
}

// Waits for the whole answer. A cancelled token wins over whatever Qt reports for the aborted reply.
QCoro::Task<Answer> finish(QNetworkReply* sent, CancelToken cancel)
{
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    co_await awaitReply(sent, cancel);
    cancel.throwIfCancelled();
    const std::optional<int> status = TransportError::throwUnlessAnswered(*reply);
    co_return Answer{status.value_or(-1), reply->readAll()};
}

QString flightPath(const QString& fid, const QString& rest)
{
    return u"api/flights/"_s + APIClient::pathSegment(fid) + u'/' + rest;
}

// Only a failure to get any complete answer is worth another try; refusals and local errors are not.
bool retryable(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> realSleep(std::chrono::milliseconds pause, CancelToken cancel)
{
    co_return co_await sleepFor(pause, std::move(cancel));
}

} // namespace

FlightUploader::UploadError::UploadError(Kind kind, QString message, int status, QString detail, qint64 bytes)
    : Error(std::move(message)), m_kind(kind), m_status(status), m_detail(std::move(detail)), m_bytes(bytes)
{
}

FlightUploader::UploadError FlightUploader::UploadError::quotaExceeded(const QString& detail)
{
    return UploadError(Kind::quotaExceeded, u"Storage quota exceeded — "_s + detail, 0, detail, 0);
}

FlightUploader::UploadError FlightUploader::UploadError::rejected(int status, const QString& detail)
{
    return UploadError(Kind::rejected, u"Server rejected the flight (%1): %2"_s.arg(status).arg(detail), status, detail,
                       0);
}

FlightUploader::UploadError FlightUploader::UploadError::proxyTooLarge(qint64 bytes)
{
    return UploadError(Kind::proxyTooLarge,
                       u"proxy.mp4 is %1 MB — over the 2 GB per-file limit"_s.arg(bytes / 1'000'000), 0, {}, bytes);
}

FlightUploader::FlightUploader(std::shared_ptr<const APIClient> client, Sleep sleep)
    : m_client(std::move(client)), m_sleep(sleep ? std::move(sleep) : Sleep(realSleep))
{
}

const QStringList& FlightUploader::fileNames()
{
    static const QStringList names{kRecord, u"thumb.jpg"_s, u"moments.json"_s, kProxy};
    return names;
}

std::chrono::milliseconds FlightUploader::putTimeout(qint64 size)
{
    const double seconds = std::max(double(size) / 100'000.0, 300.0);
    return std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0)));
}

QString FlightUploader::errorDetail(const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue detail = document.object().value("detail"_L1);
        if (detail.isString())
            return detail.toString();
    }
    // A character cut at the 200th byte makes the whole start unreadable, and then there is no detail.
    return ProcessRunner::strictUtf8(body.left(200)).value_or(QString());
}

QCoro::Task<FlightUploader::ServerLibrary> FlightUploader::fetchLibrary(CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    cancel.throwIfCancelled();
    QNetworkRequest request = client->authorizedRequest(client->url(u"api/flights"_s));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const Answer answer = co_await finish(client->networkManager()->get(request), cancel);
    if (answer.status != 200)
        throw UploadError::rejected(answer.status, u"GET /api/flights failed"_s);

    const QJsonObject object = Json::parseObject(answer.body);
    ServerLibrary library;
    const QList<QString> ids = Json::toStringList(Json::requireArray(object, "ids"_L1), "ids"_L1);
    library.ids = QSet<QString>(ids.begin(), ids.end());
    library.quota = Json::optInt(object, "quota"_L1).value_or(0);
    library.used = Json::optInt(object, "used"_L1).value_or(0);
    co_return library;
}

QCoro::Task<QString> FlightUploader::upload(QString dir, QString fid, ProgressCallback onProgress,
                                            CancelToken cancel) const
{
    // The frame keeps its own copy: the caller's uploader may go away while a transfer runs.
    const FlightUploader self = *this;
    const QDir folder(dir);
    for (const QString& required : {kRecord, kProxy}) {
        if (!QFileInfo(folder.filePath(required)).isFile())
            throw IncompleteFolderError(
                u"The work folder “%1” has no “%2”; nothing was sent."_s.arg(QDir::toNativeSeparators(dir), required));
    }
    APIClient::pathSegment(fid); // an identifier that cannot name a flight fails before any request

    for (const QString& name : fileNames()) {
        const QFileInfo file(folder.filePath(name));
        if (!file.isFile())
            continue;
        const qint64 size = file.size();
        if (name == kProxy && size > proxyLimit)
            throw UploadError::proxyTooLarge(size);
        co_await self.putWithRetries(fid, name, file.filePath(), size, onProgress, cancel);
    }
    co_return co_await self.commit(fid, cancel);
}

QCoro::Task<void> FlightUploader::putWithRetries(QString fid, QString name, QString file, qint64 size,
                                                 ProgressCallback onProgress, CancelToken cancel) const
{
    for (int retry = 0;; ++retry) {
        std::exception_ptr failure;
        try {
            co_await put(fid, name, file, size, onProgress, cancel);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (cancel.isCancelled() || retry >= kRetries || !retryable(failure))
            std::rethrow_exception(failure);
        const std::chrono::milliseconds pause = std::chrono::seconds(2 * (retry + 1));
        const bool slept = co_await m_sleep(pause, cancel);
        if (!slept || cancel.isCancelled())
            throw CancelledError();
    }
}

QCoro::Task<void> FlightUploader::put(QString fid, QString name, QString file, qint64 size, ProgressCallback onFile,
                                      CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    cancel.throwIfCancelled();
    QNetworkRequest request =
        writeRequest(*client, flightPath(fid, u"files/"_s + APIClient::pathSegment(name)), putTimeout(size));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
    // Read from the file as the transfer goes, never as a whole.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    auto body = std::make_unique<QFile>(file);
    if (!body->open(QIODevice::ReadOnly))
        throw Error(u"Could not read “%1”: %2"_s.arg(QDir::toNativeSeparators(file), body->errorString()));
    QNetworkReply* reply = client->networkManager()->put(request, body.get());
    body.release()->setParent(reply);

    auto last = std::make_shared<double>(0.0);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [onFile, name, last](qint64 sent, qint64 total) {
        if (total <= 0 || !onFile)
            return;
        const double fraction = std::clamp(double(sent) / double(total), 0.0, 1.0);
        if (fraction == *last)
            return;
        *last = fraction;
        onFile(name, fraction);
    });

    const Answer answer = co_await finish(reply, cancel);
    if (answer.status != 200)
        throw UploadError::rejected(answer.status, errorDetail(answer.body));
    if (onFile)
        onFile(name, 1.0);
}

QCoro::Task<QString> FlightUploader::commit(QString fid, CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    cancel.throwIfCancelled();
    const QNetworkRequest request = writeRequest(*client, flightPath(fid, u"commit"_s), kCommitTimeout);
    // A custom verb, so Qt adds no form content type; the empty body still goes with "Content-Length: 0".
    QNetworkReply* reply = client->networkManager()->sendCustomRequest(request, "POST", QByteArray());
    const Answer answer = co_await finish(reply, cancel);
    if (answer.status == 413)
        throw UploadError::quotaExceeded(errorDetail(answer.body));
    if (answer.status != 200)
        throw UploadError::rejected(answer.status, errorDetail(answer.body));

    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    const QJsonValue analysis = document.isObject() ? document.object().value("analysis"_L1) : QJsonValue();
    co_return analysis.isString() ? analysis.toString() : u"ok"_s;
}

QCoro::Task<void> FlightUploader::discardStaging(QString fid, CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    try {
        cancel.throwIfCancelled();
        const QNetworkRequest request = writeRequest(*client, flightPath(fid, u"staging"_s), kDiscardTimeout);
        co_await finish(client->networkManager()->deleteResource(request), cancel);
    } catch (const std::exception& e) {
        qCWarning(ingestLog).noquote() << "discardStaging failed:" << describe(e);
        // Best effort: the flight has failed already, and this must not replace that failure.
    }
}
