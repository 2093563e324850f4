#include "core/Defaults.h"
#include "core/ErrorText.h"
#include "core/NotificationHub.h"
#include "ingest/IngestLog.h"
#include "ingest/IngestQueue.h"
#include "kit/VideoFailure.h"
#include "library/LibraryFailure.h"
#include "library/TransportError.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

using namespace Qt::StringLiterals;

// One run: the library check, then the processing pump and the upload stage joined by a hand-off list of
// identifiers. A stopped run stays until its last task has ended.
struct IngestQueue::Run {
    CancelToken cancel;
    bool fetching = true;
    std::deque<QString> toProcess;
    int inFlight = 0;
    std::deque<QString> handOff; // processed flights, in the order the upload stage takes them
    bool uploading = false;
    bool ended = false;
};

namespace {

bool isQuotaExceeded(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FlightUploader::UploadError& e) {
        return e.kind() == FlightUploader::UploadError::Kind::quotaExceeded;
    } catch (...) {
        return false;
    }
}

// The text of a failed request to the library: a transport failure in the pilot's words (Qt's own text, which names
// neither the server nor what to do, goes to the log); any other error's own text.
QString requestFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& e) {
        qCWarning(ingestLog).noquote() << "request failed:" << e.message();
        return VideoFailure::reason(LibraryFailure::of(e), VideoFailure::Subject::list);
    } catch (...) {
    }
    return describe(error, u"Unknown error"_s);
}

bool alive(const QPointer<IngestQueue>& queue)
{
    return queue && !queue->destroying();
}

bool liesInInbox(const std::optional<QString>& source)
{
    return source && QDir::cleanPath(*source).startsWith(QDir::cleanPath(IngestQueue::inboxFolder()) + u'/');
}

} // namespace

IngestQueue::~IngestQueue()
{
    // A cancelled request may end at once and resume its task right here: that task must leave the rows alone.
    m_destroying = true;
    // Its cancelled tasks may still end in their work folders, but nothing the queue did not start.
    liveQueues().removeOne(this);
    if (m_run)
        m_run->cancel.cancel();
    for (const Work& work : std::as_const(m_processTasks))
        work.cancel.cancel();
    for (const Work& work : std::as_const(m_uploadTasks))
        work.cancel.cancel();
}

bool IngestQueue::busy() const
{
    return m_run || !m_processTasks.isEmpty() || !m_uploadTasks.isEmpty();
}

void IngestQueue::start()
{
    if (m_running)
        return;
    // Starting again is the way to try again the flights the server failed.
    retryFailed();
    if (remainingCount() == 0)
        return;
    setLastError(std::nullopt);
    setRunning(true);
    // Two runs at once could both write one flight's work folder: the new one waits for the stopped one.
    if (m_run) {
        m_startWhenDrained = true;
        return;
    }
    beginRun();
}

void IngestQueue::stop()
{
    m_startWhenDrained = false;
    QList<CancelToken> tokens;
    if (m_run)
        tokens << m_run->cancel;
    for (const Work& work : std::as_const(m_processTasks))
        tokens << work.cancel;
    for (const Work& work : std::as_const(m_uploadTasks))
        tokens << work.cancel;
    for (const CancelToken& token : std::as_const(tokens))
        token.cancel();
    setRunning(false);
    QStringList ids;
    for (const Item& row : std::as_const(m_items))
        ids << row.id;
    for (const QString& id : std::as_const(ids)) {
        const Item* row = item(id);
        if (!row || row->phase.finished())
            continue;
        const Phase::Kind kind = row->phase.kind;
        const bool processed =
            kind == Phase::Kind::uploading || kind == Phase::Kind::ready || kind == Phase::Kind::committing;
        setPhase(processed ? Phase::ready() : Phase::waiting(), id);
    }
}

void IngestQueue::beginRun()
{
    m_removedIds.clear();
    m_run = std::make_shared<Run>();
    m_worker = runTask(m_run);
}

QCoro::Task<void> IngestQueue::runTask(std::shared_ptr<Run> run)
{
    QPointer<IngestQueue> self(this);
    FlightUploader::ServerLibrary library;
    std::exception_ptr failure;
    try {
        auto fetch = m_services.fetchLibrary(run->cancel);
        library = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive(self))
        co_return;
    run->fetching = false;
    if (failure && !run->cancel.isCancelled())
        setLastError(u"Couldn't reach the server: "_s + requestFailure(failure));
    if (!failure && !run->cancel.isCancelled() && prepareRun(*run, library)) {
        pumpUploads(run);
        pump(run);
    }
    finishRunIfDone(run);
}

bool IngestQueue::prepareRun(Run& run, const FlightUploader::ServerLibrary& library)
{
    setQuota(library);
    for (const Item& row : std::as_const(m_items)) {
        if (!row.phase.finished() && library.ids.contains(row.id)) {
            QDir(workFolder(row.id)).removeRecursively();
            setPhase(Phase::skipped(), row.id);
        }
    }
    if (library.quota > 0 && library.used >= library.quota && remainingCount() > 0) {
        setLastError(u"Storage full — free up space to upload new flights."_s);
        return false;
    }
    for (const Item& row : std::as_const(m_items)) {
        if (row.phase.finished())
            continue;
        if (row.phase.kind == Phase::Kind::ready)
            run.handOff.push_back(row.id);
        else
            run.toProcess.push_back(row.id);
    }
    return true;
}

void IngestQueue::pump(const std::shared_ptr<Run>& run)
{
    while (run->inFlight < maxProcessing && !run->cancel.isCancelled() && !run->toProcess.empty()) {
        const QString id = run->toProcess.front();
        run->toProcess.pop_front();
        ++run->inFlight;
        const CancelToken cancel;
        m_processTasks.insert(id, Work{cancel, nullptr});
        auto task = process(id, cancel, run);
        m_processTasks[id].task = std::make_shared<QCoro::Task<void>>(std::move(task));
    }
}

void IngestQueue::pumpUploads(const std::shared_ptr<Run>& run)
{
    while (!run->uploading && !run->cancel.isCancelled() && !run->handOff.empty()) {
        const QString id = run->handOff.front();
        run->handOff.pop_front();
        if (m_removedIds.contains(id) || !item(id))
            continue;
        run->uploading = true;
        const CancelToken cancel;
        m_uploadTasks.insert(id, Work{cancel, nullptr});
        auto task = upload(id, cancel, run);
        m_uploadTasks[id].task = std::make_shared<QCoro::Task<void>>(std::move(task));
    }
}

void IngestQueue::finishRunIfDone(const std::shared_ptr<Run>& run)
{
    if (run->ended || run->fetching || run->inFlight > 0 || run->uploading)
        return;
    if (!run->cancel.isCancelled() && (!run->toProcess.empty() || !run->handOff.empty()))
        return;
    run->ended = true;
    if (m_run == run) {
        m_run.reset();
        const bool again = m_startWhenDrained;
        m_startWhenDrained = false;
        if (again && remainingCount() > 0)
            beginRun();
        else
            setRunning(false);
    }
    checkIdle();
}

void IngestQueue::checkIdle()
{
    if (!busy())
        Q_EMIT idle();
}

QCoro::Task<void> IngestQueue::process(QString id, CancelToken cancel, std::shared_ptr<Run> run)
{
    QPointer<IngestQueue> self(this);
    const Item* row = item(id);
    if (row && row->source && !cancel.isCancelled()) {
        const QString source = *row->source;
        const std::optional<QString> srt = row->srt;
        setPhase(Phase::processing(u"telemetry"_s), id);
        const QString dir = workFolder(id);
        // Processed again: whatever an earlier commit left here is no longer the flight on the server.
        QFile::remove(dir + u'/' + uploadedMarkName());
        const bool geocode = m_defaults.boolean(u"ingest.geocode"_s, true);
        auto progress = [self, id](double fraction) {
            if (alive(self))
                self->reportProxyProgress(id, fraction);
        };
        std::optional<IngestPipeline::Output> output;
        std::exception_ptr failure;
        try {
            auto pipeline = m_services.process(source, srt, dir, geocode, progress, cancel);
            output.emplace(co_await std::move(pipeline));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive(self))
            co_return;
        if (failure)
            QDir(dir).removeRecursively();
        if (m_removedIds.contains(id)) {
            // Removed while it ran: even a finished folder is not uploaded.
            discardWorkFolder(id);
        } else if (failure) {
            setPhase(cancel.isCancelled() ? Phase::waiting() : Phase::failed(describe(failure, u"Unknown error"_s)),
                     id);
        } else {
            setThumb(output->dir + u"/thumb.jpg"_s, id);
            setPhase(Phase::ready(), id);
            run->handOff.push_back(id);
            pumpUploads(run);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, id, run] { processEnded(id, run); }, Qt::QueuedConnection);
}

void IngestQueue::processEnded(const QString& id, const std::shared_ptr<Run>& run)
{
    m_processTasks.remove(id);
    --run->inFlight;
    removeIfStillAsked(id);
    pump(run);
    finishRunIfDone(run);
    checkIdle();
}

QCoro::Task<void> IngestQueue::upload(QString id, CancelToken cancel, std::shared_ptr<Run> run)
{
    QPointer<IngestQueue> self(this);
    if (item(id) && !cancel.isCancelled()) {
        const QString dir = workFolder(id);
        setPhase(Phase::uploading(u"flight.json"_s, 0), id);
        auto progress = [self, id](const QString& file, std::optional<double> fraction) {
            if (alive(self))
                self->reportUploadProgress(id, file, fraction);
        };
        QString analysis;
        std::exception_ptr failure;
        try {
            auto sending = m_services.upload(dir, id, progress, cancel);
            analysis = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive(self))
            co_return;
        if (!failure) {
            committed(id, analysis);
            try {
                auto fetch = m_services.fetchLibrary(cancel);
                const FlightUploader::ServerLibrary library = co_await std::move(fetch);
                if (alive(self))
                    setQuota(library);
            } catch (...) {
                // the older figures stay
                qCWarning(ingestLog).noquote()
                    << "quota refresh failed:" << describe(std::current_exception(), u"unknown error"_s);
            }
            if (!alive(self))
                co_return;
        } else {
            auto discard = m_services.discardStaging(id);
            co_await std::move(discard);
            if (!alive(self))
                co_return;
            if (m_removedIds.contains(id)) {
                discardWorkFolder(id);
            } else if (cancel.isCancelled()) {
                setPhase(Phase::ready(), id);
            } else {
                const QString text = requestFailure(failure);
                setPhase(Phase::failedOnServer(text), id);
                if (isQuotaExceeded(failure))
                    setLastError(text);
            }
        }
    }
    QMetaObject::invokeMethod(
        this, [this, id, run] { uploadEnded(id, run); }, Qt::QueuedConnection);
}

void IngestQueue::committed(const QString& id, const QString& analysis)
{
    setPhase(Phase::done(analysis), id);
    NotificationHub::shared().postFlightImported(id);
    const QString dir = workFolder(id);
    if (keepProcessed()) {
        // Kept for the pilot, but not offered for upload again by the next queue.
        QFile mark(dir + u'/' + uploadedMarkName());
        if (mark.open(QIODevice::WriteOnly))
            mark.close();
    } else {
        QDir(dir).removeRecursively();
    }
    if (const Item* row = item(id); row && liesInInbox(row->source))
        QFile::remove(*row->source);
    // Removed while its commit went through: the pilot still gets the row removed.
    if (m_removedIds.contains(id)) {
        m_removedIds.remove(id);
        if (keepProcessed()) {
            m_items.removeIf([&](const Item& each) { return each.id == id; });
            Q_EMIT itemsChanged();
        } else {
            discardWorkFolder(id);
        }
    }
}

void IngestQueue::uploadEnded(const QString& id, const std::shared_ptr<Run>& run)
{
    m_uploadTasks.remove(id);
    run->uploading = false;
    removeIfStillAsked(id);
    pumpUploads(run);
    finishRunIfDone(run);
    checkIdle();
}

// A removal that came after a task's last look at its row (between its end and its queued clean-up, or while its
// upload waited for its turn) is carried out once the flight has no task left.
void IngestQueue::removeIfStillAsked(const QString& id)
{
    if (!m_removedIds.contains(id) || m_processTasks.contains(id) || m_uploadTasks.contains(id))
        return;
    m_removedIds.remove(id);
    remove(id);
}

void IngestQueue::reportProxyProgress(const QString& id, double fraction)
{
    // A report that arrives after a stop or the end of processing changes nothing.
    if (const Item* row = item(id); row && row->phase.kind == Phase::Kind::processing)
        setPhase(Phase::processing(u"proxy"_s, fraction), id);
}

void IngestQueue::reportUploadProgress(const QString& id, const QString& file, std::optional<double> fraction)
{
    const Item* row = item(id);
    if (!row || (row->phase.kind != Phase::Kind::uploading && row->phase.kind != Phase::Kind::committing))
        return;
    if (file == u"proxy.mp4"_s && fraction && *fraction >= 1.0)
        setPhase(Phase::committing(), id);
    else
        setPhase(Phase::uploading(file, fraction), id);
}
