#pragma once

#include "core/CancelToken.h"
#include "core/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class APIClient;

// Speaks the library's upload protocol: each file of a work folder goes by its own PUT into the flight's staging
// area, then the commit makes the flight part of the library. Also reads the library's identifiers with its quota
// and usage, and drops a staging area after a failed upload. A small value around the signed-in client; copies
// are interchangeable and share nothing mutable.
//
// Every operation runs on the calling thread's event loop, which must be the client's thread. Cancelling the
// token aborts the request in flight; the operation then throws CancelledError and nothing is retried.
class FlightUploader {
public:
    struct ServerLibrary {
        QSet<QString> ids;
        qint64 quota = 0; // bytes; 0 means no quota
        qint64 used = 0;  // bytes

        bool operator==(const ServerLibrary&) const = default;
    };

    class UploadError : public Error {
    public:
        enum class Kind { quotaExceeded, rejected, proxyTooLarge };

        static UploadError quotaExceeded(const QString& detail);
        // `status` is -1 for an answer that is not HTTP.
        static UploadError rejected(int status, const QString& detail);
        static UploadError proxyTooLarge(qint64 bytes);

        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        const QString& detail() const { return m_detail; }
        qint64 bytes() const { return m_bytes; }

    private:
        UploadError(Kind kind, QString message, int status, QString detail, qint64 bytes);

        Kind m_kind;
        int m_status = 0;
        QString m_detail;
        qint64 m_bytes = 0;
    };

    // A work folder without "flight.json" or "proxy.mp4": refused before any request.
    class IncompleteFolderError : public Error {
    public:
        using Error::Error;
    };

    // A file name and the fraction of it sent, 0…1; none once all of it has left and the server's answer is awaited
    // (1.0 comes when the server took it).
    using ProgressCallback = std::function<void(const QString& name, std::optional<double> fraction)>;
    // Waits between attempts of a file transfer; false when the token woke it.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancelToken)>;

    static constexpr qint64 proxyLimit = 2'000'000'000;

    // A file transfer whose bytes stop leaving for this long has stalled, whatever the file's size: bytes count once
    // the server's side has them, so a slow link is no stall.
    static constexpr std::chrono::milliseconds defaultTransferIdle{30'000};
    // How long the server may take to answer once the whole file has left, at least: a proxy may have taken it at
    // once and still be sending it on. A larger file may take as long as it takes at the client's least rate
    // (RequestLimits::floorRate).
    static constexpr std::chrono::milliseconds answerWaitFloor{300'000};

    // `sleep` defaults to a real pause and `transferIdle` to defaultTransferIdle (tests pass their own).
    explicit FlightUploader(std::shared_ptr<const APIClient> client, Sleep sleep = {},
                            std::chrono::milliseconds transferIdle = defaultTransferIdle);

    const std::shared_ptr<const APIClient>& client() const { return m_client; }

    // GET "api/flights". Any status other than 200 is UploadError::rejected(status, "GET /api/flights failed");
    // a list without "ids" throws Json::DecodeError; transport failures throw TransportError.
    QCoro::Task<ServerLibrary> fetchLibrary(CancelToken cancel = {}) const;

    // Sends "flight.json", "thumb.jpg", "moments.json" and "proxy.mp4" of `dir` (each only when present) and
    // commits; returns the server's analysis text, or "ok". A file transfer that fails in transport is tried again
    // after 2 s and then 4 s. Throws UploadError, IncompleteFolderError, TransportError, RequestAddressError for an
    // identifier that cannot name a flight, or CancelledError. Never discards the staging area itself.
    QCoro::Task<QString> upload(QString dir, QString fid, ProgressCallback onProgress = {},
                                CancelToken cancel = {}) const;

    // DELETE "api/flights/<fid>/staging". Never fails: the answer and every failure are ignored.
    QCoro::Task<void> discardStaging(QString fid, CancelToken cancel = {}) const;

    // POST "api/flights/<fid>/commit": the analysis text or "ok"; 413 is UploadError::quotaExceeded.
    QCoro::Task<QString> commit(QString fid, CancelToken cancel = {}) const;

    // One PUT of the file, streamed from disk; anything but 200 is UploadError::rejected. `onFile` hears every
    // change of the fraction sent, none once all of it has left, and 1.0 once the server took the file.
    QCoro::Task<void> put(QString fid, QString name, QString file, qint64 size, ProgressCallback onFile,
                          CancelToken cancel = {}) const;

    // The "detail" text of the server's JSON error, else the status's own text (see APIError::detail).
    static QString errorDetail(int status, const QByteArray& body);
    // The files of a work folder in the order they are sent.
    static const QStringList& fileNames();

private:
    QCoro::Task<void> putWithRetries(QString fid, QString name, QString file, qint64 size, ProgressCallback onProgress,
                                     CancelToken cancel) const;

    std::shared_ptr<const APIClient> m_client;
    Sleep m_sleep;
    std::chrono::milliseconds m_transferIdle;
};
