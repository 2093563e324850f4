/*
 * Implements the library upload protocol. upload checks the work folder, then sends each present
 * file in fileNames order through putWithRetries. putWithRetries wraps put in up to two more
 * attempts after transport failures, and commit runs once every file is sent. Every request goes
 * through the shared APIClient, built by the local request helper with a path under
 * api/flights/<fid>/. refuseUnless200 turns any other status into UploadError::rejected. Each
 * coroutine copies the client pointer, or the whole uploader, into its own frame before
 * suspending, so it can outlive the object it was called on.
 */
#include "ingest/FlightUploader.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "ingest/IngestLog.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "library/TransportError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kRecord = u"flight.json"_s;
const QString kProxy = u"proxy.mp4"_s;
// Idle limits for the commit and the staging delete, passed as idleLimit; file transfers use
// m_transferIdle instead.
constexpr std::chrono::milliseconds kCommitTimeout = 300s;
constexpr std::chrono::milliseconds kDiscardTimeout = 60s;
// Attempts after the first, so a file is tried at most three times in all.
constexpr int kRetries = 2;

APIClient::Request request(QByteArray method, QString path, std::chrono::milliseconds timeout)
{
    APIClient::Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.idleLimit = timeout;
    // The answers of the upload protocol are a small record or an error.
    request.answerLimit = APIClient::smallAnswerLimit;
    return request;
}

// For fid "F1" and rest "commit" this gives "api/flights/" plus the segment form of F1 plus
// "/commit". pathSegment is also how a bad identifier fails before any request is sent.
QString flightPath(const QString& fid, const QString& rest)
{
    return u"api/flights/"_s + APIClient::pathSegment(fid) + u'/' + rest;
}

// The protocol takes status 200 alone; any other answer is the server's refusal, with its detail.
void refuseUnless200(const APIClient::Response& answer)
{
    // value_or(-1) covers an answer with no HTTP status, which is the -1 that rejected documents.
    if (const std::optional<int> refused = APIClient::refusal(answer, APIClient::Success::only200))
        throw FlightUploader::UploadError::rejected(
            *refused, FlightUploader::errorDetail(answer.status.value_or(-1), answer.data));
}

// Only a failure to get any complete answer is worth another try; refusals and local errors are not.
bool retryable(const std::exception_ptr& error)
{
    // Rethrowing is the only way to test the type an exception_ptr holds. A TransportError counts
    // as retryable and anything else does not.
    try {
        std::rethrow_exception(error);
    } catch (const TransportError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The Sleep used when none is injected; its result tells whether the whole pause passed without
// the token waking it.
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

FlightUploader::FlightUploader(std::shared_ptr<const APIClient> client, Sleep sleep,
                               std::chrono::milliseconds transferIdle)
    : m_client(std::move(client)), m_sleep(sleep ? std::move(sleep) : Sleep(realSleep)), m_transferIdle(transferIdle)
{
}

const QStringList& FlightUploader::fileNames()
{
    static const QStringList names{kRecord, u"thumb.jpg"_s, u"moments.json"_s, kProxy};
    return names;
}

QString FlightUploader::errorDetail(int status, const QByteArray& body)
{
    return APIError::detail(status, body);
}

QCoro::Task<FlightUploader::ServerLibrary> FlightUploader::fetchLibrary(CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    APIClient::Request list;
    list.path = u"api/flights"_s;
    const APIClient::Response answer = co_await client->send(std::move(list), std::move(cancel));
    if (const std::optional<int> refused = APIClient::refusal(answer, APIClient::Success::only200))
        throw UploadError::rejected(*refused, u"GET /api/flights failed"_s);

    const QJsonObject object = Json::parseObject(answer.data);
    ServerLibrary library;
    const QList<QString> ids = Json::toStringList(Json::requireArray(object, "ids"_L1), "ids"_L1);
    library.ids = QSet<QString>(ids.begin(), ids.end());
    // A missing quota or usage reads as 0, which for quota means no quota.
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
    // Checked before any request, so a folder missing either file sends nothing at all.
    for (const QString& required : {kRecord, kProxy}) {
        if (!QFileInfo(folder.filePath(required)).isFile())
            throw IncompleteFolderError(
                u"The work folder “%1” has no “%2”; nothing was sent."_s.arg(QDir::toNativeSeparators(dir), required));
    }
    APIClient::pathSegment(fid); // an identifier that cannot name a flight fails before any request

    // Absent optional files are skipped. The proxy's size is checked only on its own turn, so
    // files earlier in fileNames have already been sent when proxyTooLarge is thrown.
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
    // Trace: attempt 0 fails in transport, so pause 2 s; attempt 1 fails, so pause 4 s; attempt 2
    // fails and retry reaches kRetries, so the failure is rethrown.
    for (int retry = 0;; ++retry) {
        std::exception_ptr failure;
        try {
            co_await put(fid, name, file, size, onProgress, cancel);
            co_return;
        } catch (...) {
            // The failure is kept and handled after the catch block, because a handler cannot
            // contain co_await.
            failure = std::current_exception();
        }
        if (cancel.isCancelled() || retry >= kRetries || !retryable(failure))
            std::rethrow_exception(failure);
        const std::chrono::milliseconds pause = std::chrono::seconds(2 * (retry + 1));
        const bool slept = co_await m_sleep(pause, cancel);
        // A pause cut short by the token ends the transfer as CancelledError, not as the transport
        // failure before it.
        if (!slept || cancel.isCancelled())
            throw CancelledError();
    }
}

QCoro::Task<void> FlightUploader::put(QString fid, QString name, QString file, qint64 size, ProgressCallback onFile,
                                      CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    APIClient::Request transfer =
        request("PUT", flightPath(fid, u"files/"_s + APIClient::pathSegment(name)), m_transferIdle);
    transfer.contentType = u"application/octet-stream"_s;
    transfer.bodyFile = file;
    // Clamped to at least 1 so the division below can never divide by zero.
    const qint64 rate = std::max<qint64>(client->limits().floorRate, 1);
    // Taking the rate as bytes per second, 1,000,000,000 bytes at 1,000,000 B/s gives 1000 s,
    // above the 300 s floor. A 100 MB file gives 100 s, so the floor applies. The integer division
    // truncates to whole seconds.
    transfer.answerWait = std::max(answerWaitFloor, std::chrono::milliseconds(std::max<qint64>(size, 0) / rate * 1000));
    if (onFile) {
        // last starts at 0.0, so a first report of 0 bytes sent is dropped. Once sent reaches
        // total, nullopt is reported once. An empty file never divides by zero, since 0 >= 0.
        transfer.onSent = [onFile, name, last = std::optional<double>(0.0)](qint64 sent, qint64 total) mutable {
            const std::optional<double> fraction =
                sent >= total ? std::nullopt : std::optional(std::clamp(double(sent) / double(total), 0.0, 1.0));
            if (fraction == last)
                return;
            last = fraction;
            onFile(name, fraction);
        };
    }
    const APIClient::Response answer = co_await client->send(std::move(transfer), std::move(cancel));
    refuseUnless200(answer);
    // 1.0 is reported only after the server answered 200.
    if (onFile)
        onFile(name, 1.0);
}

QCoro::Task<QString> FlightUploader::commit(QString fid, CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    APIClient::Request post = request("POST", flightPath(fid, u"commit"_s), kCommitTimeout);
    const APIClient::Response answer = co_await client->send(std::move(post), std::move(cancel));
    // Tested before refuseUnless200, so a 413 becomes quotaExceeded rather than rejected.
    if (answer.status == 413)
        throw UploadError::quotaExceeded(errorDetail(413, answer.data));
    refuseUnless200(answer);

    // A body that is not a JSON object, or has no string "analysis", yields "ok".
    const QJsonDocument document = QJsonDocument::fromJson(answer.data);
    const QJsonValue analysis = document.isObject() ? document.object().value("analysis"_L1) : QJsonValue();
    co_return analysis.isString() ? analysis.toString() : u"ok"_s;
}

QCoro::Task<void> FlightUploader::discardStaging(QString fid, CancelToken cancel) const
{
    const std::shared_ptr<const APIClient> client = m_client;
    try {
        // The request is built inside the try, so a failure from an unusable identifier is logged
        // like any other.
        APIClient::Request drop = request("DELETE", flightPath(fid, u"staging"_s), kDiscardTimeout);
        co_await client->send(std::move(drop), std::move(cancel));
    } catch (const std::exception& e) {
        qCWarning(ingestLog).noquote() << "discardStaging failed:" << describe(e);
        // Best effort: the flight has failed already, and this must not replace that failure.
    }
}
