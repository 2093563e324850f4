#pragma once

#include "core/CancelToken.h"
#include "core/Endpoint.h"
#include "library/AnswerDecoding.h"
#include "library/Flight.h"
#include "library/FlightRecords.h"
#include "library/RequestTimeout.h"
#include "library/StoryRecords.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QSet>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The way to the library server: its address, the optional Authorization value and one network manager
// that sends every request of this client. Immutable once made but for the end of its session (see endSession); a
// new sign-in makes a new client. Hold it
// by std::shared_ptr<const APIClient>: an operation in flight keeps its client (and the manager) alive.
//
// Every operation fails with APIError for a refused status, TransportError when no complete answer came,
// Json::DecodeError when the answer does not decode, Json::EncodeError when the body does not encode
// (nothing is sent then), RequestAddressError for an identifier that cannot name a resource, and
// CancelledError when its token was cancelled; all of them inside the task, never when it is made. Nothing is
// retried. Reads follow redirects within their origin; a write (POST, PUT, PATCH, DELETE) follows none, so its 3xx
// answer is APIError::status and it is never sent twice. Writes have connections of their own, so that a save never
// waits behind slow reads. A request that makes no progress for the idle limit (60 s) once it was sent, that runs past
// its overall deadline (see RequestLimits; "The library server took too long to answer."), whose body is shorter
// than announced, or whose compressed body does not inflate, ends before its compressed data does or inflates past its
// bound ("Decompression failed: " and the reason), or that is larger than its operation can need, fails with
// TransportError. Arguments are read before an operation first suspends, so temporaries are fine.
class APIClient : public std::enable_shared_from_this<APIClient> {
public:
    // The account as "api/me" returns it.
    struct Me {
        qint64 id = 0;
        QString email;
        bool admin = false;
        std::optional<QString> plan;
        std::optional<bool> ai; // suggested share texts are offered only when true

        static Me fromJson(const QJsonObject& object);
        bool operator==(const Me&) const = default;
    };

    // An answer as it came: the bytes and the HTTP status (absent for a response that is not HTTP,
    // such as a file: address).
    struct Response {
        QByteArray data;
        std::optional<int> status;
    };

    // Makes the network managers on the calling thread. One trailing "/" of `base` is dropped.
    APIClient(const QString& base, std::optional<QString> authHeader, RequestLimits limits = {});
    ~APIClient();
    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    static std::shared_ptr<const APIClient> make(const QString& base, std::optional<QString> authHeader,
                                                 RequestLimits limits = {});

    const QString& baseString() const { return m_baseString; }
    const std::optional<QString>& authHeader() const { return m_authHeader; }
    // How long a sent request may go without progress, and take in all (see RequestTimeout).
    const RequestLimits& limits() const { return m_limits; }

    // What the image loader builds its own requests on. The manager follows redirects only within the same origin,
    // so the Authorization value never reaches another host. A request made on it without a transfer timeout of its
    // own gets Qt's, of the idle limit (counted by Qt from when it is queued).
    QNetworkAccessManager* networkManager() const { return m_manager.get(); }
    // Hands `use` the manager that the library's video readers (LibraryReader) send their requests on, under the lock
    // of the line that owns it, so that the manager cannot end while `use` runs and whatever `use` posts to the
    // manager's thread arrives there before the manager's end (which a reader's driver watches). The manager is
    // configured as the one above (the same redirect rule and transfer timeout, the same proxy and trust through
    // authorizedRequest), on a thread of its own that it starts on first use, with connections of its own, so that
    // video never holds the index's, thumbnails' or stories' connections and its bytes never pass the calling thread.
    // It ends with this client, its session or the application (its quit, or failing that its end), whichever comes
    // first; `use` gets null after that, and without an application. `use` must not wait for the manager's thread.
    void withReaderManager(const std::function<void(QNetworkAccessManager*)>& use) const;
    // The session this client served has ended (signed out, or another account signed in): the readers' manager ends
    // at once, aborting every request on it, so that its readers fail as signed out and none made later reads; and
    // no clip-file edit is sent any more. The client's other requests still go: an import run goes on with it.
    void endSession() const;
    bool sessionEnded() const { return m_sessionEnded.load(); }
    // baseString + "/" + path; the path must already be encoded (see pathSegment).
    QUrl url(const QString& path) const;
    // A request for `url` as its endpoint has it (the Authorization value, the TLS configuration) with the redirect
    // rule for `method`: a GET or HEAD follows redirects within the same origin, any other method none.
    QNetworkRequest authorizedRequest(const QUrl& url, QByteArrayView method = "GET") const;

    // One identifier, token or name as one percent-encoded path segment ("a/b" gives "a%2Fb"). Throws
    // RequestAddressError for "", "." and "..", which would name another resource.
    static QString pathSegment(const QString& identifier);
    // A server-given path with folders ("music/ambient/03.Rain.m4a") encoded segment by segment, each as by
    // pathSegment, so that "/" stays a separator and "?", "#" and "%" stay part of a name. Throws
    // RequestAddressError when any segment is "", "." or "..".
    static QString pathSegments(const QString& path);

    // What an operation takes as success: the library's operations any status from 200 to 299 and an answer that
    // is not HTTP; the upload and device sign-in protocols status 200 alone.
    enum class Success { any2xx, only200 };
    // The status rule: the status `response` is refused for under `success` (-1 for an answer that is not HTTP),
    // none when it is taken. Protocols with failure texts of their own build them on it.
    static std::optional<int> refusal(const Response& response, Success success = Success::any2xx);
    // The library's failures for the rule: 401 is APIError::unauthorized, any other refused status APIError::status.
    static void checkStatus(const Response& response);

    // One request for the operations that shape their own (the uploader's, the download): it goes the way of every
    // operation of this client, with its Authorization value (none for a client made without one), its redirect
    // rule and manager by method (see authorizedRequest), its idle limit and its cancellation.
    struct Request {
        QByteArray method = "GET";
        QString path; // below the base, already encoded (see pathSegment)
        QByteArray body;
        // A file sent as the body instead, read as the transfer goes and never whole, in large pieces on a
        // connection of its own (see FileUpload).
        QString bodyFile;
        // None: no Content-Type (a POST then goes as a custom verb, so that Qt adds no form type of its own).
        QString contentType;
        // This request's idle limit; the client's when none.
        std::optional<std::chrono::milliseconds> idleLimit;
        // How long the server may take to answer once the whole `bodyFile` has left; the idle limit when none.
        std::optional<std::chrono::milliseconds> answerWait;
        // The most the answer's body may hold when it is kept (not given to `onPiece`); the client's when none (see
        // RequestLimits::answerLimit). A larger one fails, unless its status is refused: it then comes without it.
        std::optional<qint64> answerLimit;
        // Sends a read on the connections of writes, for a write that reads first: it must not queue behind slow
        // reads either.
        bool partOfWrite = false;
        // Hears the bytes of the body sent so far and their total.
        std::function<void(qint64 sent, qint64 total)> onSent;
        // Takes the answer's body piece by piece as it arrives; Response::data stays empty then.
        std::function<void(const QByteArray& piece)> onPiece;
    };
    // Sends `request` and waits for the whole answer, without judging its status. Fails like every operation, and
    // with Error when `bodyFile` cannot be read (nothing is sent then).
    QCoro::Task<Response> send(Request request, CancelToken token = {}) const;

    // How every stack reaches `url`: the network manager and libcurl (file uploads) take it as it is, so that each
    // sends the same credentials over the same proxy to a server verified alike; the player and the frame grabber take
    // only its reader (a LibraryReader on this client's requests, for http and https), never the address or the
    // credentials. Its
    // header fields hold the Authorization value (none without one, and none for an address on another origin than
    // the server's); for https, its authorities and verification are those of the default TLS configuration, where
    // tests and deployments put authorities of their own (none: the system's store); its proxy is the one the network
    // manager takes for `url` (by default what QNetworkProxyFactory gives, never one for a loopback address).
    Endpoint endpoint(const QUrl& url) const;
    // "flights/<flightId>/<file>", the identifier encoded as by pathSegment (and throwing as it does).
    static QString flightFilePath(const QString& flightId, QStringView file);
    // The address of a flight's thumbnail; empty (nothing to load) for an identifier that cannot name a flight.
    QUrl thumbURL(const QString& flightId) const;
    // The thumbnail's path below the server's address, for texts that name it beside the server's own paths;
    // empty for an identifier that cannot name a flight.
    static QString thumbPath(const QString& flightId);

    // The generic JSON post: returns the answer unchecked; callers apply checkStatus themselves.
    QCoro::Task<Response> postJSON(const QString& path, const QJsonObject& body, CancelToken token = {}) const;

    // What the answers that carry one small record may hold (the account, an upload's answers).
    static constexpr qint64 smallAnswerLimit = 64 * 1024;

    // Account, flights and samples.
    QCoro::Task<Me> fetchMe(CancelToken token = {}) const;
    QCoro::Task<Manifest> fetchManifest(CancelToken token = {}) const;
    // Clips per flight, not counting the server's suggestions; flights without a counted clip are absent.
    QCoro::Task<QHash<QString, int>> fetchClipRefs(CancelToken token = {}) const;
    // A missing file (404) or one that does not decode is an empty list.
    QCoro::Task<QList<Moment>> fetchMoments(const QString& flightId, CancelToken token = {}) const;
    QCoro::Task<QList<Clip>> fetchClips(const QString& flightId, CancelToken token = {}) const;
    // A track that does not decode is an empty list; a missing file is an error.
    QCoro::Task<QList<TrackSample>> fetchTrack(const QString& flightId, CancelToken token = {}) const;
    QCoro::Task<void> saveClips(const QString& flightId, const QList<Clip>& clips, CancelToken token = {}) const;
    QCoro::Task<QSet<QString>> fetchHidden(CancelToken token = {}) const;
    QCoro::Task<void> setHidden(const QString& flightId, bool hidden, CancelToken token = {}) const;
    QCoro::Task<void> deleteFlight(const QString& id, CancelToken token = {}) const;
    QCoro::Task<SamplesStatus> fetchSamples(CancelToken token = {}) const;
    QCoro::Task<void> removeSamples(CancelToken token = {}) const;
    QCoro::Task<void> restoreSamples(CancelToken token = {}) const;
    // "flightIds" is left out when empty and "place" when absent.
    QCoro::Task<Project> autoReel(double target, const QList<QString>& flightIds, const std::optional<QString>& place,
                                  bool clipsOnly, CancelToken token = {}) const;
    // "beatSync" is left out when absent or empty and "aspect" when absent or "landscape"; a vertical
    // render never draws the overlay. A 409 (already rendering) is APIError::status(409).
    QCoro::Task<void> startRender(const QString& projectId, const QString& track,
                                  const std::optional<QString>& beatSync, bool hud, double xfade,
                                  const std::optional<QString>& aspect, CancelToken token = {}) const;

    // Stories, clip pool, cut lists, music, renders and shares.
    QCoro::Task<QList<ProjectSummary>> fetchProjects(CancelToken token = {}) const;
    QCoro::Task<Project> fetchProject(const QString& id, CancelToken token = {}) const;
    QCoro::Task<Project> createProject(const QString& title, CancelToken token = {}) const;
    // With no items, pass QList<ReelItem>{} (a bare {} could also be the token).
    QCoro::Task<Project> createProject(const QString& title, const QList<ReelItem>& items,
                                       CancelToken token = {}) const;
    // The story save: title, notes ("" when none) and every item, to the story's own path.
    QCoro::Task<void> updateProject(const Project& project, CancelToken token = {}) const;
    QCoro::Task<void> deleteProject(const QString& id, CancelToken token = {}) const;
    QCoro::Task<EDL> fetchEDL(const QString& projectId, CancelToken token = {}) const;
    QCoro::Task<QList<PoolClip>> fetchPool(CancelToken token = {}) const;
    QCoro::Task<QList<QString>> fetchMusicTracks(CancelToken token = {}) const;
    QCoro::Task<RenderStatus> fetchRenderStatus(const QString& projectId, CancelToken token = {}) const;
    QCoro::Task<QList<RenderEntry>> fetchRenders(const QString& projectId, CancelToken token = {}) const;
    QCoro::Task<QList<RenderEntry>> fetchAllRenders(CancelToken token = {}) const;
    QCoro::Task<void> deleteRender(const QString& projectId, const QString& renderId, CancelToken token = {}) const;
    QCoro::Task<QList<ReelShare>> fetchShares(CancelToken token = {}) const;
    QCoro::Task<ReelShare> createShare(const QString& projectId, const QString& renderId, CancelToken token = {}) const;
    QCoro::Task<QList<ShareCopySuggestion>> suggestShareCopy(const QString& projectId, CancelToken token = {}) const;
    QCoro::Task<ReelShare> updateShare(const QString& token, const QString& title, const QString& description,
                                       CancelToken cancel = {}) const;
    QCoro::Task<void> revokeShare(const QString& token, CancelToken cancel = {}) const;

    // Clip-file edits, downloads and the web session.

    // What became of a clip-file edit: the server took it; it failed (no file, a refused status, no answer,
    // a body that does not encode, a session that has ended); or the transform refused the file as it stands
    // (ClipsFileRefused).
    enum class EditOutcome { accepted, failed, refused };
    // Reads the flight's "clips.json" as a generic object, lets `transform` change it and posts the whole
    // object to "api/clips/<flightId>", so every key the transform leaves alone goes back as it was. Never
    // throws; nothing is posted unless the file was read and transformed, and nothing is sent once the session has
    // ended. Overlapping edits of one flight on one server run one after another.
    QCoro::Task<EditOutcome> editClipsFile(const QString& flightId, std::function<void(QJsonObject&)> transform,
                                           CancelToken token = {}) const;
    // Fetches a server path (text with folders separated by "/", encoded here by pathSegments) into
    // downloadFolder() under `fileName` reduced to its last path component, replacing a file of that name only
    // once the whole answer is in; returns the file's path. An error status leaves an older file in place.
    // Throws like the other operations, and Error for a name that cannot be a file ("", ".", "..") or a file
    // that cannot be written.
    QCoro::Task<QString> download(const QString& path, const QString& fileName, CancelToken token = {}) const;
    // Trades the API token for the server's browser session cookie ("api/auth/session"). None without a
    // "Bearer " Authorization value (no request is made then) and for every failure, among them a cookie a browser
    // would refuse: a name or value that a cookie cannot carry, more than 4,096 bytes of them, a name that starts
    // with "$", an age of zero or less (which deletes a cookie), a "__Secure-" or "__Host-" name over http. A
    // "__Host-" cookie is bound to the host alone; the lifetime is capped at 400 days. Never throws.
    QCoro::Task<std::optional<QNetworkCookie>> webSessionCookie(CancelToken token = {}) const;
    // The application's private temporary folder for downloads, made on first use and removed at exit.
    // Throws Error when it cannot be made.
    static QString downloadFolder();

private:
    enum class Kind { get, jsonPost, jsonPatch, emptyPost, deleteResource };

    // endpoint() but for its proxy, which stays none.
    Endpoint endpointWithoutProxy(const QUrl& url) const;
    // The request of an operation of this client, sent by send(Request).
    QCoro::Task<Response> send(Kind kind, QString path, QByteArray body, CancelToken token) const;
    // send(Request) for a body read from a file (see FileUpload).
    QCoro::Task<Response> sendFile(Request request, QNetworkRequest sent, RequestLimits limits,
                                   CancelToken token) const;
    // GET, DELETE and the POST without body, with the status rule applied.
    QCoro::Task<QByteArray> getChecked(QString path, CancelToken token) const;
    QCoro::Task<void> deleteChecked(QString path, CancelToken token) const;
    QCoro::Task<void> emptyPostChecked(QString path, CancelToken token) const;
    // The generic post followed by the status rule.
    QCoro::Task<QByteArray> postChecked(QString path, QJsonObject body, CancelToken token) const;

    // getChecked or postChecked, then the answer as one JSON object decoded by `fromObject` (off the calling
    // thread when large).
    template <typename T, typename FromObject>
    QCoro::Task<T> getDecoded(QString path, FromObject fromObject, CancelToken token) const
    {
        QByteArray data = co_await getChecked(std::move(path), std::move(token));
        co_return co_await AnswerDecoding::decodeObject<T>(std::move(data), std::move(fromObject));
    }
    template <typename T, typename FromObject>
    QCoro::Task<T> postDecoded(QString path, QJsonObject body, FromObject fromObject, CancelToken token) const
    {
        QByteArray data = co_await postChecked(std::move(path), std::move(body), std::move(token));
        co_return co_await AnswerDecoding::decodeObject<T>(std::move(data), std::move(fromObject));
    }

    struct ManagerDeleter {
        void operator()(QNetworkAccessManager* manager) const;
    };
    // The readers' manager and its thread; the client's own (the hooks that stop it at the application's end hold it
    // only weakly).
    class ReaderLine;
    // The reads' policy, for both managers that send reads.
    static void configureReads(QNetworkAccessManager& manager, const RequestLimits& limits);

    QString m_baseString;
    std::optional<QString> m_authHeader;
    RequestLimits m_limits;
    std::unique_ptr<QNetworkAccessManager, ManagerDeleter> m_manager;
    // Writes only: Qt opens at most six connections per host and manager, which slow reads may hold.
    std::unique_ptr<QNetworkAccessManager, ManagerDeleter> m_writeManager;
    std::shared_ptr<ReaderLine> m_readerLine;
    mutable std::atomic<bool> m_sessionEnded{false};
};
