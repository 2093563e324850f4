/*
 * Keeps an import queue's rows and the folders behind them. Rows come from card scans, and on
 * construction from complete work folders in the Pending folder; they leave through remove or
 * discardWorkFolder. A process-wide list of live queues lets each queue skip identifiers another
 * queue holds, both when adding rows and before deleting half-made folders. Services::real binds
 * the pipeline and one shared FlightUploader into the functions the run calls. The setters emit
 * their signal only when the value actually changes, except setQuota, which always emits.
 */
#include "ingest/IngestQueue.h"

#include "core/Defaults.h"
#include "library/APIClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString appFolder(const QString& name)
{
    // For name "Pending" this gives "<AppDataLocation>/Pending", created with its parents on every
    // call.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/' + name;
    QDir().mkpath(path); // a failure shows later, where the folder is used
    return path;
}

bool isComplete(const QString& dir)
{
    // Only these two files decide it: a missing thumb.jpg still counts as complete, and a
    // directory named flight.json does not.
    return QFileInfo(dir + u"/flight.json"_s).isFile() && QFileInfo(dir + u"/proxy.mp4"_s).isFile();
}

// Whole path components: "Inbox2/x.mp4" does not lie in "Inbox".
bool liesIn(const QString& path, const QString& folder)
{
    // Both sides are cleaned first, so "Inbox/../Other/x.mp4" becomes "Other/x.mp4" and is
    // rejected; the appended slash also keeps the folder itself from lying in itself.
    const QString cleanFolder = QDir::cleanPath(folder);
    return QDir::cleanPath(path).startsWith(cleanFolder + u'/');
}

// Each request keeps its uploader until it ends, so the queue may take another client meanwhile.
template <typename T>
QCoro::Task<T> holding([[maybe_unused]] std::shared_ptr<const FlightUploader> uploader, QCoro::Task<T> request)
{
    // Coroutine parameters live in the frame, so the uploader's last reference can drop only after
    // the request has finished; an exception from the request passes through unchanged.
    T result = co_await std::move(request);
    co_return result;
}

QCoro::Task<void> holding([[maybe_unused]] std::shared_ptr<const FlightUploader> uploader, QCoro::Task<void> request)
{
    co_await std::move(request);
}

} // namespace

QList<const IngestQueue*>& IngestQueue::liveQueues()
{
    // Built on first use, which avoids static initialisation order; it holds plain pointers and
    // owns none of the queues.
    static QList<const IngestQueue*> queues;
    return queues;
}

IngestQueue::Phase IngestQueue::Phase::processing(const QString& step, std::optional<double> progress)
{
    return {Kind::processing, step, progress};
}

IngestQueue::Phase IngestQueue::Phase::uploading(const QString& file, std::optional<double> progress)
{
    return {Kind::uploading, file, progress};
}

QString IngestQueue::Phase::label() const
{
    switch (kind) {
    case Kind::waiting:
        return u"Waiting to upload"_s;
    case Kind::processing:
        return u"Processing — "_s + text;
    case Kind::ready:
        return u"Ready to upload"_s;
    case Kind::uploading:
        if (!progress)
            return u"Uploading %1 — waiting for the server"_s.arg(text);
        // Progress is truncated, not rounded: 0.427 for "proxy.mp4" reads "Uploading proxy.mp4
        // 42%".
        return u"Uploading %1 %2%"_s.arg(text).arg(static_cast<qint64>(*progress * 100));
    case Kind::committing:
        return u"Committing"_s;
    case Kind::done:
        // The analysis texts "client-provided" and "ok" show a plain "Done"; any other text is
        // appended after the dash.
        return text == u"client-provided"_s || text == u"ok"_s ? u"Done"_s : u"Done — "_s + text;
    case Kind::failed:
        return u"Failed — "_s + text;
    case Kind::skipped:
        return u"Already in library"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

bool IngestQueue::Phase::finished() const
{
    return kind == Kind::done || kind == Kind::failed || kind == Kind::skipped;
}

IngestQueue::Services IngestQueue::Services::real(std::shared_ptr<const APIClient> client)
{
    // One uploader serves all three uploader functions; the process function does not use it and
    // passes no geocoder, so the pipeline's own default applies.
    auto uploader = std::make_shared<const FlightUploader>(std::move(client));
    Services services;
    services.fetchLibrary = [uploader](CancelToken cancel) {
        return holding(uploader, uploader->fetchLibrary(cancel));
    };
    services.process = [](QString source, std::optional<QString> srt, QString dir, bool geocode,
                          IngestPipeline::ProgressCallback progress, CancelToken cancel) {
        return IngestPipeline::run(std::move(source), std::move(srt), std::move(dir), geocode, std::move(progress),
                                   cancel);
    };
    services.upload = [uploader](QString dir, QString fid, FlightUploader::ProgressCallback progress,
                                 CancelToken cancel) {
        return holding(uploader, uploader->upload(std::move(dir), std::move(fid), std::move(progress), cancel));
    };
    services.discardStaging = [uploader](QString fid) {
        return holding(uploader, uploader->discardStaging(std::move(fid)));
    };
    return services;
}

// The delegated constructor, including restorePending, runs before m_client is set, so m_client is
// still empty during the restore.
IngestQueue::IngestQueue(std::shared_ptr<const APIClient> client, Defaults& defaults, QObject* parent)
    : IngestQueue(Services::real(client), defaults, parent)
{
    m_client = std::move(client);
}

void IngestQueue::useClient(std::shared_ptr<const APIClient> client)
{
    // Replacing the services drops this queue's reference to the old uploader; requests already
    // started keep it alive through holding.
    m_services = Services::real(client);
    m_client = std::move(client);
}

IngestQueue::IngestQueue(Services services, Defaults& defaults, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(defaults)
{
    // Registered before the restore, whose heldElsewhere calls look only at the other queues in
    // the list.
    liveQueues().append(this);
    restorePending();
}

bool IngestQueue::holds(const QString& id) const
{
    // A task still entered here counts even when its row is finished or already gone.
    if (m_processTasks.contains(id) || m_uploadTasks.contains(id))
        return true;
    const Item* row = item(id);
    return row && !row->phase.finished();
}

bool IngestQueue::heldElsewhere(const QString& id) const
{
    const QList<const IngestQueue*>& queues = liveQueues();
    return std::any_of(queues.cbegin(), queues.cend(),
                       [&](const IngestQueue* queue) { return queue != this && queue->holds(id); });
}

QString IngestQueue::pendingFolder()
{
    return appFolder(u"Pending"_s);
}

QString IngestQueue::inboxFolder()
{
    return appFolder(u"Inbox"_s);
}

QString IngestQueue::workFolder(const QString& id)
{
    return pendingFolder() + u'/' + id;
}

QString IngestQueue::uploadedMarkName()
{
    return u".uploaded"_s;
}

void IngestQueue::restorePending()
{
    const QString pending = pendingFolder();
    // Sorted by name, so the rows come back in the same order on every start.
    const QStringList names = QDir(pending).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    QSet<QString> present;
    for (const Item& row : std::as_const(m_items))
        present.insert(row.id);
    bool added = false;
    for (const QString& name : names) {
        const QString dir = pending + u'/' + name;
        // Checked before anything is deleted, so a folder another queue is still filling is never
        // removed here.
        if (present.contains(name) || heldElsewhere(name))
            continue;
        if (!isComplete(dir)) {
            // Half made by a run that was killed: nothing to resume from, the flight is processed again from its
            // recording. (One application runs per user, and the other queues of this one were asked above.)
            if (QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink())
                QDir(dir).removeRecursively();
            continue;
        }
        // A committed flight whose processed folder was kept is not offered again.
        if (QFileInfo::exists(dir + u'/' + uploadedMarkName()))
            continue;
        present.insert(name);
        // A restored row has no source, date or subtitle file, so its flight cannot be processed
        // again from its recording.
        m_items.append(Item{name, std::nullopt, std::nullopt, std::nullopt, Phase::ready(), dir + u"/thumb.jpg"_s});
        added = true;
    }
    if (added)
        Q_EMIT itemsChanged();
}

const IngestQueue::Item* IngestQueue::item(const QString& id) const
{
    for (const Item& row : m_items) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

IngestQueue::Item* IngestQueue::findItem(const QString& id)
{
    // Reuses the const lookup; the cast is reached only through a non-const object, so the row may
    // be changed.
    return const_cast<Item*>(std::as_const(*this).item(id));
}

bool IngestQueue::keepProcessed() const
{
    // An unset setting means processed folders are deleted.
    return m_defaults.boolean(u"ingest.keepProcessed"_s, false);
}

int IngestQueue::uploadedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const Item& row) { return row.phase.kind == Phase::Kind::done; }));
}

int IngestQueue::skippedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const Item& row) { return row.phase.kind == Phase::Kind::skipped; }));
}

int IngestQueue::failedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const Item& row) { return row.phase.kind == Phase::Kind::failed; }));
}

int IngestQueue::retryableCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const Item& row) {
        return row.phase.kind == Phase::Kind::failed && row.phase.serverFault;
    }));
}

void IngestQueue::retryFailed()
{
    // Identifiers are gathered first, because setPhase emits itemChanged during the second loop
    // and directly connected slots run inside that emit.
    QStringList failed;
    for (const Item& row : std::as_const(m_items))
        if (row.phase.kind == Phase::Kind::failed && row.phase.serverFault)
            failed << row.id;
    // A failed upload keeps its complete work folder: it is sent again as it is.
    for (const QString& id : std::as_const(failed))
        setPhase(isComplete(workFolder(id)) ? Phase::ready() : Phase::waiting(), id);
}

int IngestQueue::remainingCount() const
{
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& row) { return !row.phase.finished(); }));
}

QString IngestQueue::summaryText() const
{
    const qsizetype count = m_items.size();
    // Zero counts are left out: two waiting rows give just "2 flights", one row gives "1 flight".
    QStringList parts{u"%1 flight%2"_s.arg(count).arg(count == 1 ? QString() : u"s"_s)};
    if (const int n = uploadedCount(); n > 0)
        parts << u"%1 uploaded"_s.arg(n);
    if (const int n = skippedCount(); n > 0)
        parts << u"%1 already there"_s.arg(n);
    if (const int n = failedCount(); n > 0)
        parts << u"%1 failed"_s.arg(n);
    return parts.join(u" · "_s);
}

void IngestQueue::add(const QStringList& folders)
{
    QList<CardScanner::FoundFlight> found;
    for (const QString& folder : folders)
        found += CardScanner::scan(folder);
    enqueue(found);
}

void IngestQueue::enqueue(const QList<CardScanner::FoundFlight>& flights)
{
    QSet<QString> present;
    for (const Item& row : std::as_const(m_items))
        present.insert(row.id);
    bool added = false;
    for (const CardScanner::FoundFlight& flight : flights) {
        // The same identifier twice in one call (one name in two camera folders) would share a work folder.
        if (present.contains(flight.id) || heldElsewhere(flight.id))
            continue;
        present.insert(flight.id);
        // A new row starts waiting, with no thumbnail until processing makes one.
        m_items.append(Item{flight.id, flight.url, flight.date, flight.srt, Phase::waiting(), std::nullopt});
        added = true;
    }
    if (added)
        Q_EMIT itemsChanged();
}

void IngestQueue::remove(QString id)
{
    const Item* row = item(id);
    if (!row)
        return;
    // From the end of its processing until that task's queued clean-up, a flight is in both lists, and its
    // upload may already be running: every task it has is cancelled.
    QList<CancelToken> tokens;
    // Both lists are checked, because during the hand-over from processing to upload a flight is
    // in both.
    if (const auto it = m_processTasks.constFind(id); it != m_processTasks.cend())
        tokens << it->cancel;
    if (const auto up = m_uploadTasks.constFind(id); up != m_uploadTasks.cend())
        tokens << up->cancel;
    if (!tokens.isEmpty()) {
        // The row stays until its task has stopped, which can take seconds: it says at once that it is going.
        if (!m_removedIds.contains(id)) {
            // The set makes repeated remove calls emit itemChanged only once while the tasks wind
            // down.
            m_removedIds.insert(id);
            Q_EMIT itemChanged(id);
        }
        for (const CancelToken& token : std::as_const(tokens))
            token.cancel();
        return;
    }
    // A done row with processed folders kept loses only its row; its work folder stays on disk.
    if (row->phase.kind == Phase::Kind::done && keepProcessed()) {
        m_items.removeIf([&](const Item& each) { return each.id == id; });
        Q_EMIT itemsChanged();
        return;
    }
    // Every other row without a task loses its row, its work folder and any Inbox copy of its
    // video.
    discardWorkFolder(id);
}

void IngestQueue::discardWorkFolder(QString id)
{
    // Only a source inside the Inbox is deleted, so a file picked from elsewhere stays; a restored
    // row has no source and deletes nothing here.
    if (const Item* row = item(id); row && row->source && liesIn(*row->source, inboxFolder()))
        QFile::remove(*row->source);
    // itemsChanged is emitted only when a row actually left; the folder is removed even when no
    // row existed.
    if (m_items.removeIf([&](const Item& each) { return each.id == id; }) > 0)
        Q_EMIT itemsChanged();
    QDir(workFolder(id)).removeRecursively();
    m_removedIds.remove(id);
}

void IngestQueue::dropMissingWorkFolders()
{
    QStringList gone;
    for (const Item& row : std::as_const(m_items)) {
        // A ready row whose upload has started is kept even if its folder went incomplete.
        if (row.phase.kind == Phase::Kind::ready && !m_uploadTasks.contains(row.id) && !isComplete(workFolder(row.id)))
            gone << row.id;
    }
    if (gone.isEmpty())
        return;
    m_items.removeIf([&](const Item& each) { return gone.contains(each.id); });
    Q_EMIT itemsChanged();
}

void IngestQueue::setPhase(const Phase& phase, const QString& id)
{
    Item* row = findItem(id);
    // Phase equality compares all four fields, so a progress change alone is enough to emit
    // itemChanged; an unknown identifier does nothing.
    if (!row || row->phase == phase)
        return;
    row->phase = phase;
    Q_EMIT itemChanged(id);
}

void IngestQueue::setThumb(const QString& thumb, const QString& id)
{
    Item* row = findItem(id);
    if (!row || row->thumb == thumb)
        return;
    row->thumb = thumb;
    Q_EMIT itemChanged(id);
}

void IngestQueue::setRunning(bool value)
{
    // Emits runningChanged only on a real change, with the new value.
    if (m_running == value)
        return;
    m_running = value;
    Q_EMIT runningChanged(value);
}

void IngestQueue::setLastError(std::optional<QString> value)
{
    // Comparing the optionals means clearing an already empty error emits nothing.
    if (m_lastError == value)
        return;
    m_lastError = std::move(value);
    Q_EMIT lastErrorChanged();
}

void IngestQueue::setQuota(const FlightUploader::ServerLibrary& library)
{
    // Unlike the other setters, this one emits quotaChanged even when the library is unchanged.
    m_quota = library;
    Q_EMIT quotaChanged();
}
