#pragma once

#include "core/CancelToken.h"
#include "ingest/CardScanner.h"
#include "ingest/FlightUploader.h"
#include "ingest/IngestPipeline.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class Defaults;

// The flights the pilot added for import and the run that takes them to the library: at most two processed
// at once into work folders under the Pending folder, uploaded one at a time, then committed. Rows live in
// memory only; complete work folders come back as ready rows when a queue is made. Main thread only.
class IngestQueue : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { waiting, processing, ready, uploading, committing, done, failed, skipped };

        Kind kind = Kind::waiting;
        // processing: the step; uploading: the file; done: the analysis; failed: the message.
        QString text;
        // processing (none for "telemetry") and uploading (none once the file has left and the server's answer is
        // awaited).
        std::optional<double> progress;
        // failed: the server failed the flight (its upload or commit), not the flight's own file, so trying it again
        // may help.
        bool serverFault = false;

        static Phase waiting() { return {}; }
        static Phase processing(const QString& step, std::optional<double> progress = std::nullopt);
        static Phase ready() { return {Kind::ready, {}, {}}; }
        static Phase uploading(const QString& file, std::optional<double> progress);
        static Phase committing() { return {Kind::committing, {}, {}}; }
        static Phase done(const QString& analysis) { return {Kind::done, analysis, {}}; }
        // A failure of the flight's own file (its processing): it stays failed with its reason.
        static Phase failed(const QString& message) { return {Kind::failed, message, {}}; }
        // A failure the server made (the upload or the commit): starting again offers the flight again.
        static Phase failedOnServer(const QString& message) { return {Kind::failed, message, {}, true}; }
        static Phase skipped() { return {Kind::skipped, {}, {}}; }

        // The row's text.
        QString label() const;
        // done, failed or skipped; every other phase is remaining.
        bool finished() const;

        bool operator==(const Phase&) const = default;
    };

    struct Item {
        QString id;
        std::optional<QString> source; // none for a restored row
        std::optional<QDateTime> date;
        std::optional<QString> srt;
        Phase phase;
        std::optional<QString> thumb; // the work folder's "thumb.jpg", set without checking it exists

        bool operator==(const Item&) const = default;
    };

    // What the run calls; tests put fakes in. Every function runs on the main thread and may throw.
    struct Services {
        std::function<QCoro::Task<FlightUploader::ServerLibrary>(CancelToken)> fetchLibrary;
        std::function<QCoro::Task<IngestPipeline::Output>(QString source, std::optional<QString> srt, QString dir,
                                                          bool geocode, IngestPipeline::ProgressCallback, CancelToken)>
            process;
        std::function<QCoro::Task<QString>(QString dir, QString fid, FlightUploader::ProgressCallback, CancelToken)>
            upload;
        std::function<QCoro::Task<void>(QString fid)> discardStaging;

        // The processing pipeline and an uploader on `client`.
        static Services real(std::shared_ptr<const APIClient> client);
    };

    static constexpr int maxProcessing = 2;

    // Restores the Pending folder's complete work folders as ready rows, but those another queue holds, and removes
    // the half-made ones a killed run left that no queue holds.
    explicit IngestQueue(std::shared_ptr<const APIClient> client, Defaults& defaults, QObject* parent = nullptr);
    IngestQueue(Services services, Defaults& defaults, QObject* parent = nullptr);
    // Cancels whatever still runs; the cancelled tasks end on their own.
    ~IngestQueue() override;

    // "<data folder>/Pending" and "<data folder>/Inbox", made (with their parents) on every access.
    static QString pendingFolder();
    static QString inboxFolder();
    // Pending/<id>.
    static QString workFolder(const QString& id);

    // The client the queue was made with, or was given since; none for a queue made from services.
    const std::shared_ptr<const APIClient>& client() const { return m_client; }
    // The same library signed in to again: what the queue asks of the server from now on goes with the new
    // session's credentials. Requests already under way end with the client they began with.
    void useClient(std::shared_ptr<const APIClient> client);

    const QList<Item>& items() const { return m_items; }
    // The first row with the identifier.
    const Item* item(const QString& id) const;
    // Whether the queue works with the flight's work folder: a row of it not finished yet, or a task still on it.
    bool holds(const QString& id) const;
    // Whether another queue of this process holds the flight's work folder. Queues of two libraries may live at
    // once (one ending its run out of sight); each leaves the other's work folders alone.
    bool heldElsewhere(const QString& id) const;
    // Whether the row is going: removed while its task was working on it, which it stays for until that ends.
    bool removing(const QString& id) const { return m_removedIds.contains(id); }
    bool running() const { return m_running; }
    const std::optional<FlightUploader::ServerLibrary>& quota() const { return m_quota; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // Whether any task (the run, a processing or an upload) has not ended yet; stays true for a moment after
    // stop().
    bool busy() const;

    int uploadedCount() const;
    int skippedCount() const;
    int failedCount() const;
    // The failed rows that start() offers again: those the server failed.
    int retryableCount() const;
    int remainingCount() const;
    // "5 flights · 3 uploaded · 1 already there · 1 failed".
    QString summaryText() const;

    // Scans each folder and enqueues what it found, in order.
    void add(const QStringList& folders);
    // A waiting row for each flight whose identifier is not yet in the list (nor earlier in this call) and whose
    // work folder no other queue holds.
    void enqueue(const QList<CardScanner::FoundFlight>& flights);
    // Removes the row: at once, or, when a task works on it, once that task has been cancelled and ended.
    // Takes the identifier by value: the caller's copy may live in a row that this change deletes.
    void remove(QString id);
    // Deletes the row, its work folder and the Inbox copy of its video.
    void discardWorkFolder(QString id);
    // Drops ready rows whose work folder is no longer complete (after the Pending folder was cleared).
    void dropMissingWorkFolders();

    // Puts every row the server failed back: ready when its work folder is complete, else waiting. A flight that
    // failed on its own file keeps its failure and reason.
    void retryFailed();
    // Starts a run, with the rows the server failed tried again, unless one is going or nothing remains. Right
    // after stop() the new run begins once the stopped run's tasks have ended.
    void start();
    // Cancels the run and every task and resets the remaining rows at once.
    void stop();

    void setPhase(const Phase& phase, const QString& id);
    void setThumb(const QString& thumb, const QString& id);

    // True while the queue is being destroyed; its tasks then end without touching it.
    bool destroying() const { return m_destroying; }

    // The file in a work folder that marks a flight committed while processed folders are kept.
    static QString uploadedMarkName();

Q_SIGNALS:
    // Rows were added or removed.
    void itemsChanged();
    // One row's phase or thumbnail changed.
    void itemChanged(const QString& id);
    void runningChanged(bool running);
    void quotaChanged();
    void lastErrorChanged();
    // The last task has ended.
    void idle();

private:
    struct Run;
    struct Work {
        CancelToken cancel;
        std::shared_ptr<QCoro::Task<void>> task;
    };

    // Every queue of the process, from its construction to the start of its destruction.
    static QList<const IngestQueue*>& liveQueues();
    void restorePending();
    void setRunning(bool value);
    void setLastError(std::optional<QString> value);
    void setQuota(const FlightUploader::ServerLibrary& library);
    Item* findItem(const QString& id);
    bool keepProcessed() const;

    void beginRun();
    QCoro::Task<void> runTask(std::shared_ptr<Run> run);
    bool prepareRun(Run& run, const FlightUploader::ServerLibrary& library);
    void pump(const std::shared_ptr<Run>& run);
    void pumpUploads(const std::shared_ptr<Run>& run);
    void finishRunIfDone(const std::shared_ptr<Run>& run);
    void checkIdle();

    QCoro::Task<void> process(QString id, CancelToken cancel, std::shared_ptr<Run> run);
    QCoro::Task<void> upload(QString id, CancelToken cancel, std::shared_ptr<Run> run);
    void processEnded(const QString& id, const std::shared_ptr<Run>& run);
    void uploadEnded(const QString& id, const std::shared_ptr<Run>& run);
    void removeIfStillAsked(const QString& id);
    void committed(const QString& id, const QString& analysis);
    void reportProxyProgress(const QString& id, double fraction);
    void reportUploadProgress(const QString& id, const QString& file, std::optional<double> fraction);

    std::shared_ptr<const APIClient> m_client;
    Services m_services;
    Defaults& m_defaults;

    QList<Item> m_items;
    bool m_running = false;
    std::optional<FlightUploader::ServerLibrary> m_quota;
    std::optional<QString> m_lastError;

    std::shared_ptr<Run> m_run; // the current run, or a stopped one whose tasks have not all ended
    bool m_startWhenDrained = false;
    bool m_destroying = false;
    std::optional<QCoro::Task<void>> m_worker;
    QHash<QString, Work> m_processTasks;
    QHash<QString, Work> m_uploadTasks;
    QSet<QString> m_removedIds;
};
