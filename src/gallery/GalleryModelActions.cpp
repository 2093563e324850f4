#include "gallery/GalleryModel.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "core/NotificationHub.h"
#include "gallery/GalleryLog.h"
#include "kit/VideoFailure.h"
#include "library/APIError.h"
#include "library/FlightFacts.h"
#include "library/LibraryFailure.h"
#include "library/TransportError.h"
#include "library/UnitsPref.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString deleteFailure = u"Couldn't delete that flight — check your connection and try again."_s;
const QString directFailure =
    u"No story this time — those flights don’t have standout moments or marked clips yet. Try a different pick."_s;

// A failure that is not about the flights says what went wrong: signed out, no connection, a server
// fault. Any other refusal keeps the action's own text.
std::optional<QString> realCause(const std::exception& e)
{
    if (const auto* api = dynamic_cast<const APIError*>(&e)) {
        if (api->kind() != APIError::Kind::unauthorized && api->statusCode() < 500)
            return std::nullopt;
    } else if (!dynamic_cast<const TransportError*>(&e)) {
        return std::nullopt;
    }
    qCWarning(galleryLog).noquote() << "auto-story failed:" << describe(e);
    return VideoFailure::reason(LibraryFailure::of(e), VideoFailure::Subject::list);
}

// What the gallery shows of a failed load: the reason in the pilot's words; the error's own text goes to the log.
QString shownFailure(const std::exception& e)
{
    qCWarning(galleryLog).noquote() << "load failed:" << describe(e);
    return VideoFailure::reason(LibraryFailure::of(e), VideoFailure::Subject::list);
}

// The state a load step hands over: the index with its clip counts and hidden flags and its first ranking, and
// what the settings show of it. All that a large library costs is paid off the main thread, which only swaps it in.
struct Staged {
    GalleryIndex index;
    GalleryDerived::Visible visible;
};

// Not a coroutine: the arguments move into the worker's closure, which lets go of them there. The state comes back
// in `into` rather than as the future's result: the future would hold a second reference to it, and the index the
// load replaces, which goes out with it, would be freed wherever the last of the two lets go, often the main thread.
QFuture<void> stage(QList<Flight> flights, QHash<QString, int> counts, QSet<QString> hidden, GallerySettings settings,
                    bool showHidden, bool metric, std::shared_ptr<Staged> into)
{
    return QtConcurrent::run([flights = std::move(flights), counts = std::move(counts), hidden = std::move(hidden),
                              settings = std::move(settings), showHidden, metric, into = std::move(into)]() mutable {
        into->index = GalleryIndex::build(std::exchange(flights, {}));
        into->index.setClipCounts(counts);
        into->index.setHidden(hidden);
        into->visible = GalleryDerived::derive(into->index, settings, showHidden, metric);
    });
}

// Freeing 100,000 flights' texts takes longer than a frame; a worker drops the last reference instead.
template <typename T> void releaseOffMainThread(T& value)
{
    if (QThreadPool* pool = QThreadPool::globalInstance()) // none once the application has gone
        pool->start([held = std::exchange(value, T())]() mutable { held = T(); });
}

template <typename T> QCoro::Task<std::optional<T>> valueOrNone(QCoro::Task<T> task)
{
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        qCWarning(galleryLog).noquote() << "valueOrNone failed:" << describe(e);
        co_return std::nullopt;
    }
}

} // namespace

void GalleryModel::holdResults(bool held)
{
    m_resultsHeld = held;
    if (!held)
        Q_EMIT resultsReleased();
}

QCoro::Task<void> GalleryModel::load()
{
    // A newer load overtakes this one: its requests are cancelled and its answers dropped.
    const TaskSet::Latest ticket = m_tasks.overtake("load");
    // Hides and unhides from now on may be missing from the server's answer; the load keeps them.
    const quint64 hidesBefore = m_hideChange;
    setLoading(true);
    setError(std::nullopt);
    const CancelToken cancel = ticket.token();
    CancelScope link(m_lifetime, [cancel] { cancel.cancel(); });
    const std::shared_ptr<const APIClient> client = m_client();
    QCoro::Task<Manifest> manifestTask = client->fetchManifest(cancel);
    QCoro::Task<std::optional<QHash<QString, int>>> clipsTask = valueOrNone(client->fetchClipRefs(cancel));
    QCoro::Task<std::optional<QSet<QString>>> hiddenTask = valueOrNone(client->fetchHidden(cancel));
    const auto current = [&ticket] { return ticket.current(); };

    std::optional<QList<Flight>> flights;
    QString failure;
    bool unreachable = false;
    try {
        Manifest manifest = co_await std::move(manifestTask);
        flights = std::move(manifest.flights);
    } catch (const TransportError& e) {
        failure = shownFailure(e);
        unreachable = e.code() != QNetworkReply::TimeoutError && e.code() != QNetworkReply::OperationCanceledError;
    } catch (const std::exception& e) {
        failure = shownFailure(e);
    }
    if (!flights) {
        // A server that cannot be reached fails the other two requests in the same moment, and their failures are
        // on their way from the network thread: aborting them now would fail each twice, which Qt reports as an
        // internal fault. They end on their own (within their time limits); the others are cancelled.
        if (!unreachable)
            cancel.cancel();
        co_await std::move(clipsTask);
        co_await std::move(hiddenTask);
        if (!current())
            co_return;
        if (m_resultsHeld) {
            co_await qCoro(this, &GalleryModel::resultsReleased);
            if (!current())
                co_return;
        }
        setError(failure);
        setLoading(false);
        co_return;
    }
    if (!current())
        co_return;

    // The results go in in their fixed order (flights, clip counts, hidden flags). Those already in, as the small
    // ones usually are, go in with the flights in one step; one that comes later makes a step of its own.
    std::optional<QHash<QString, int>> counts;
    std::optional<QSet<QString>> hidden;
    if (clipsTask.isReady()) {
        std::optional<QHash<QString, int>> answer = co_await std::move(clipsTask);
        counts = std::move(answer).value_or(QHash<QString, int>());
        if (hiddenTask.isReady()) {
            std::optional<QSet<QString>> ids = co_await std::move(hiddenTask);
            hidden = std::move(ids).value_or(QSet<QString>());
        }
    }
    const bool countsIn = counts.has_value();
    const bool hiddenIn = hidden.has_value();
    QCoro::Task<bool> first =
        applyLoaded(std::move(*flights), std::move(counts), std::move(hidden), true, ticket, hidesBefore);
    const bool applied = co_await std::move(first);
    if (!applied || !current())
        co_return;
    if (!countsIn) {
        std::optional<QHash<QString, int>> answer = co_await std::move(clipsTask);
        if (!current())
            co_return;
        counts = std::move(answer).value_or(QHash<QString, int>());
        QCoro::Task<bool> step =
            applyLoaded(m_index.flights(), std::move(counts), std::nullopt, false, ticket, hidesBefore);
        const bool done = co_await std::move(step);
        if (!done || !current())
            co_return;
    }
    if (!hiddenIn) {
        std::optional<QSet<QString>> ids = co_await std::move(hiddenTask);
        if (!current())
            co_return;
        hidden = std::move(ids).value_or(QSet<QString>());
        QCoro::Task<bool> step =
            applyLoaded(m_index.flights(), std::nullopt, std::move(hidden), false, ticket, hidesBefore);
        const bool done = co_await std::move(step);
        if (!done || !current())
            co_return;
    }
    setLoading(false);
}

QCoro::Task<bool> GalleryModel::applyLoaded(QList<Flight> flights, std::optional<QHash<QString, int>> counts,
                                            std::optional<QSet<QString>> hidden, bool newFlights,
                                            TaskSet::Latest ticket, quint64 hidesBefore)
{
    const auto current = [&ticket] { return ticket.current(); };
    // Every large value held here is let go off the main thread, whichever way this ends.
    QHash<QString, int> countsUsed = counts ? *counts : m_clipCounts;
    QSet<QString> hiddenUsed = hidden ? *hidden : m_hiddenIDs;
    std::shared_ptr<Staged> staged;
    const auto release = qScopeGuard([&] {
        releaseOffMainThread(flights);
        releaseOffMainThread(counts);
        releaseOffMainThread(hidden);
        releaseOffMainThread(countsUsed);
        releaseOffMainThread(hiddenUsed);
        releaseOffMainThread(staged);
    });
    const GallerySettings settings = m_settings;
    const bool showHidden = m_showHidden;
    const bool metric = m_units.metric();
    staged = std::make_shared<Staged>();
    QFuture<void> staging = stage(flights, countsUsed, hiddenUsed, settings, showHidden, metric, staged);
    co_await staging;
    if (!current())
        co_return false;
    if (m_resultsHeld) {
        co_await qCoro(this, &GalleryModel::resultsReleased);
        if (!current())
            co_return false;
    }

    // What changed while it was staged: the clip counts it did not bring, hides and unhides, the settings. A delete
    // meanwhile changed the flights it was staged for: the model's own index takes its values instead.
    const bool sameFlights = newFlights || m_index.flights().isSharedWith(flights);
    GalleryIndex* const index = sameFlights ? &staged->index : &m_index;
    bool stale = !sameFlights || settings != m_settings || showHidden != m_showHidden || metric != m_units.metric();
    if (!counts && !m_clipCounts.isSharedWith(countsUsed)) {
        index->setClipCounts(m_clipCounts);
        stale = true;
    }
    if (hidden)
        stale = keepHidesSince(hidesBefore, *hidden, index) || stale;
    else if (m_hiddenIDs != hiddenUsed) {
        index->setHidden(m_hiddenIDs);
        stale = true;
    }
    if (counts)
        std::swap(m_clipCounts, *counts);
    if (hidden)
        std::swap(m_hiddenIDs, *hidden);
    if (sameFlights) {
        std::swap(m_index, staged->index); // the old index goes with `staged`
    } else {
        m_index.setClipCounts(m_clipCounts);
        m_index.setHidden(m_hiddenIDs);
    }
    int derived = chipsDirty;
    if (stale) {
        derived = recompute(visibleDirty | chipsDirty);
    } else {
        GalleryDerived::Visible& visible = staged->visible;
        std::swap(m_visibleRanks, visible.ranks);
        std::swap(m_visible, visible.positions);
        std::swap(m_groups, visible.groups);
        std::swap(m_stats, visible.stats);
        derived |= visibleDirty | groupsDirty | statsDirty;
        recompute(chipsDirty);
    }
    if (newFlights) {
        Q_EMIT flightsChanged();
        Q_EMIT modelOptionsChanged();
    }
    if (counts)
        Q_EMIT clipCountsChanged();
    if (hidden)
        Q_EMIT hiddenIDsChanged();
    announce(derived);
    co_return true;
}

bool GalleryModel::keepHidesSince(quint64 change, QSet<QString>& hidden, GalleryIndex* index) const
{
    bool kept = false;
    for (auto it = m_hideChanges.cbegin(); it != m_hideChanges.cend(); ++it) {
        if (it.value() <= change)
            continue;
        const bool hide = m_hiddenIDs.contains(it.key());
        if (hide == hidden.contains(it.key()))
            continue;
        if (hide)
            hidden.insert(it.key());
        else
            hidden.remove(it.key());
        if (index)
            index->setHidden(it.key(), hide);
        kept = true;
    }
    return kept;
}

void GalleryModel::announceHidden()
{
    const int derived = recompute(visibleDirty | chipsDirty);
    Q_EMIT hiddenIDsChanged();
    announce(derived);
}

void GalleryModel::setHiddenFlag(const QString& id, bool hidden)
{
    if (hidden)
        m_hiddenIDs.insert(id);
    else
        m_hiddenIDs.remove(id);
    m_index.setHidden(id, hidden);
}

void GalleryModel::toggleHidden(const QString& id)
{
    const bool hide = !m_hiddenIDs.contains(id);
    setHiddenFlag(id, hide);
    if (m_hiddenIDs.isEmpty())
        setShowHiddenQuietly(false);
    const quint64 change = ++m_hideChange;
    m_hideChanges.insert(id, change);
    announceHidden();
    m_tasks.add(sendHidden(id, hide, change));
}

QCoro::Task<void> GalleryModel::sendHidden(QString id, bool hidden, quint64 change)
{
    QPointer<GalleryModel> self(this);
    const std::shared_ptr<const APIClient> client = m_client();
    bool failed = false;
    try {
        co_await client->setHidden(id, hidden);
    } catch (const std::exception& e) {
        qCWarning(galleryLog).noquote() << "sendHidden failed:" << describe(e);
        failed = true;
    }
    // A later hide or unhide of the same flight decides its state, whatever this one's answer.
    if (!failed || !self || m_hideChanges.value(id) != change)
        co_return;
    setHiddenFlag(id, !hidden);
    announceHidden();
    Q_EMIT hideRefused(id, hidden);
}

void GalleryModel::requestDelete(const Flight& flight)
{
    m_deletingFlight = flight;
    Q_EMIT deletingFlightChanged();
}

QString GalleryModel::deleteMessage() const
{
    // The date as the flight's card reads it.
    QString date;
    if (m_deletingFlight) {
        const QList<qsizetype> positions = m_index.positionsOf(m_deletingFlight->id);
        date = positions.isEmpty() ? FlightFacts::dateText(*m_deletingFlight)
                                   : m_index.entries()[static_cast<std::size_t>(positions.first())].dateText;
    }
    return date + u". Its video and any marked clips are permanently removed. This can't be undone."_s;
}

void GalleryModel::confirmDelete()
{
    if (m_deletingFlight)
        m_tasks.add(deleteFlight(*m_deletingFlight));
    cancelDelete();
}

void GalleryModel::cancelDelete()
{
    if (!m_deletingFlight)
        return;
    m_deletingFlight.reset();
    Q_EMIT deletingFlightChanged();
}

void GalleryModel::clearDeleteError()
{
    if (!m_deleteError)
        return;
    m_deleteError.reset();
    Q_EMIT deleteErrorChanged();
}

QCoro::Task<void> GalleryModel::deleteFlight(Flight flight)
{
    QPointer<GalleryModel> self(this);
    const std::shared_ptr<const APIClient> client = m_client();
    bool failed = false;
    try {
        co_await client->deleteFlight(flight.id);
    } catch (const std::exception&) {
        // Whatever went wrong, the pilot reads what to do about it; the flight stays.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        m_deleteError = deleteFailure;
        Q_EMIT deleteErrorChanged();
        co_return;
    }
    Q_EMIT deleted(flight.id);
    // Every window lets it go, this one's gallery among them.
    NotificationHub::shared().postFlightDeleted(flight.id);
}

void GalleryModel::setClipCount(const QString& id, int count)
{
    // A flight without clips has no entry, as after a load.
    if (m_clipCounts.value(id, 0) == count)
        return;
    if (count > 0)
        m_clipCounts.insert(id, count);
    else
        m_clipCounts.remove(id);
    m_index.setClipCount(id, count);
    const int derived = recompute(visibleDirty);
    Q_EMIT clipCountsChanged();
    announce(derived);
}

void GalleryModel::removeDeleted(const QString& id)
{
    m_index.remove(id);
    m_hiddenIDs.remove(id);
    m_selected.remove(id);
    m_clipCounts.remove(id);
    const bool showHiddenBefore = m_showHidden;
    if (m_hiddenIDs.isEmpty())
        m_showHidden = false;
    const int derived = recompute(visibleDirty | chipsDirty);
    if (showHiddenBefore != m_showHidden)
        Q_EMIT showHiddenChanged(m_showHidden);
    Q_EMIT flightsChanged();
    Q_EMIT hiddenIDsChanged();
    Q_EMIT selectedChanged();
    Q_EMIT clipCountsChanged();
    Q_EMIT modelOptionsChanged();
    announce(derived);
}

void GalleryModel::requestAutoStory()
{
    if (m_selected.isEmpty() || m_directing || m_askReelLength)
        return;
    m_askReelLength = true;
    Q_EMIT askReelLengthChanged(true);
}

QString GalleryModel::reelLengthTitle() const
{
    const qsizetype n = m_selected.size();
    return u"Auto-story from "_s + QString::number(n) + u" flight"_s + (n == 1 ? QString() : u"s"_s);
}

QString GalleryModel::reelLengthMessage() const
{
    return m_settings.clipsOnly ? u"Built from your marked clips only — the ★ Clips only filter is on."_s
                                : u"Your marked clips lead; the best detected moments fill in around them."_s;
}

void GalleryModel::chooseReelLength(double target)
{
    cancelReelLength();
    m_tasks.add(createAutoStory(target));
}

void GalleryModel::cancelReelLength()
{
    if (!m_askReelLength)
        return;
    m_askReelLength = false;
    Q_EMIT askReelLengthChanged(false);
}

void GalleryModel::clearDirectError()
{
    if (!m_directError)
        return;
    m_directError.reset();
    Q_EMIT directErrorChanged();
}

void GalleryModel::clearAutoOpen()
{
    if (!m_autoOpen)
        return;
    m_autoOpen.reset();
    Q_EMIT autoOpenChanged();
}

namespace {

// The refusal's own "detail", when the server gave one.
std::optional<QString> serverDetail(const QByteArray& body)
{
    const QJsonValue detail = QJsonDocument::fromJson(body).object().value("detail"_L1);
    if (detail.isString() && !detail.toString().trimmed().isEmpty())
        return detail.toString();
    return std::nullopt;
}

// The story from the answer, or the text to show instead.
std::variant<Project, QString> judgeAutoReel(const APIClient::Response& response)
{
    if (response.status && (*response.status < 200 || *response.status > 299)) {
        const int code = *response.status;
        if (code == 401)
            return APIError::unauthorized().message();
        if (code >= 500)
            return APIError::status(code).message();
        return serverDetail(response.data).value_or(directFailure);
    }
    try {
        return Project::fromJson(Json::parseObject(response.data));
    } catch (const std::exception& e) {
        qCWarning(galleryLog).noquote() << "judgeAutoReel failed:" << describe(e);
        return directFailure;
    }
}

} // namespace

QCoro::Task<void> GalleryModel::createAutoStory(double target)
{
    QPointer<GalleryModel> self(this);
    setDirecting(true);
    const std::shared_ptr<const APIClient> client = m_client();
    QJsonObject body{{"target"_L1, target}};
    const QStringList ids(m_selected.begin(), m_selected.end());
    if (!ids.isEmpty())
        body.insert("flightIds"_L1, QJsonArray::fromStringList(ids));
    body.insert("clipsOnly"_L1, m_settings.clipsOnly);

    std::variant<Project, QString> outcome = directFailure;
    try {
        const APIClient::Response response = co_await client->postJSON(u"api/autoreel"_s, body);
        outcome = judgeAutoReel(response);
    } catch (const std::exception& e) {
        outcome = realCause(e).value_or(directFailure);
    }
    if (!self)
        co_return;
    if (const QString* failure = std::get_if<QString>(&outcome)) {
        m_directError = *failure;
        Q_EMIT directErrorChanged();
        setDirecting(false);
        co_return;
    }
    const Project& project = std::get<Project>(outcome);
    ProjectSummary summary;
    summary.id = project.id;
    summary.title = project.title;
    summary.count = project.items.size();
    if (!project.items.isEmpty())
        summary.cover = ProjectSummary::CoverRef{project.items.first().flightId, project.items.first().clipId};
    endSelecting();
    m_autoOpen = summary;
    Q_EMIT autoOpenChanged();
    Q_EMIT autoStoryCreated(summary);
    setDirecting(false);
}
