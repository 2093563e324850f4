/*
 * Keeps the client-side copy of the stories list, the clip pool, all renders and their share
 * links, and turns each user action into a coroutine held in m_tasks. Reads use latest-wins
 * tickets keyed by name ("load", "summaries", "pool", "renders", "shares", "project/<id>"). Once a
 * newer request for a key starts, answers and failures from older ones are dropped. Each applied
 * change emits changed, from which views redraw; writes report through toasts and then refresh the
 * list. Coroutines check a QPointer to the store after their awaits, since the store can be
 * destroyed while a request is under way.
 */
#include "stories/ReelsStore.h"

#include "core/CancelToken.h"
#include "core/ErrorText.h"
#include "core/Text.h"
#include "library/APIClient.h"
#include "library/LibraryFailure.h"
#include "library/StoryLanes.h"
#include "stories/StoriesLog.h"

#include <QPointer>
#include <exception>

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<ReelsStore> ReelsStore::make(std::shared_ptr<const APIClient> client)
{
    return std::shared_ptr<ReelsStore>(new ReelsStore(std::move(client)));
}

// Because load runs up to its first suspension, the loading flag is already set when this returns.
std::shared_ptr<ReelsStore> ReelsStore::makeLoading(std::shared_ptr<const APIClient> client)
{
    std::shared_ptr<ReelsStore> store = make(std::move(client));
    store->reload();
    return store;
}

ReelsStore::ReelsStore(std::shared_ptr<const APIClient> client) : m_client(std::move(client)) {}

ReelsStore::~ReelsStore() = default;

void ReelsStore::reload()
{
    // Overlapping calls each run, and the keyed tickets inside decide which answer lands.
    m_tasks.add(load());
}

void ReelsStore::reloadRenders()
{
    m_tasks.add(refreshRenders());
}

void ReelsStore::createStory(const QString& title)
{
    m_tasks.add(create(title));
}

void ReelsStore::draftAutoStory(double target)
{
    m_tasks.add(draftAndAnnounce(target));
}

void ReelsStore::renameStory(const QString& id, const QString& title)
{
    m_tasks.add(rename(id, title));
}

void ReelsStore::removeStory(const QString& id)
{
    m_tasks.add(remove(id));
}

QCoro::Task<void> ReelsStore::draftAndAnnounce(double target)
{
    // The store may be gone by the time the draft comes back. storyDrafted is emitted only for a
    // successful draft, and the list view opens the editor from it.
    QPointer<ReelsStore> self(this);
    const std::optional<ProjectSummary> drafted = co_await autoStory(target, {}, std::nullopt);
    if (self && drafted)
        Q_EMIT self->storyDrafted(*drafted);
}

void ReelsStore::fetchProject(const QString& id, QObject* receiver, ProjectFetched done)
{
    // Keyed by story id, so a second fetch of the same story overtakes the first, and only the
    // newer one reaches its receiver.
    m_tasks.latest((u"project/"_s + id).toStdString(), [&](TaskSet::Latest ticket) {
        // destroyed() comes from inside the receiver's destructor: a fetch that the cancel resumed there would still
        // find its receiver and call into it.
        connect(receiver, &QObject::destroyed, this, [token = ticket.token()] { token.cancelLater(); });
        return fetchProjectFor(std::move(ticket), id, receiver, std::move(done));
    });
}

QCoro::Task<void> ReelsStore::fetchProjectFor(TaskSet::Latest ticket, QString id, QPointer<QObject> receiver,
                                              ProjectFetched done)
{
    std::optional<Project> project;
    ByteReader::Failure failure;
    try {
        // The result is moved into the optional only on success. On failure, project stays empty
        // and failure is filled in instead.
        Project fetched = co_await m_client->fetchProject(id, ticket.token());
        project = std::move(fetched);
    } catch (const std::exception& e) {
        failure = LibraryFailure::of(e);
        if (ticket.current() && receiver)
            qCWarning(storiesLog).noquote() << "loading the story failed:" << describe(e);
    }
    // A result and a failure both go to done, but only while this is the newest fetch for the
    // story and its receiver still exists; the warning above is held back on the same terms.
    if (ticket.current() && receiver)
        done(std::move(project), std::move(failure));
}

QString ReelsStore::shareKey(const QString& projectId, const QString& renderId)
{
    // For example, project "p1" and render "r7" give "p1/r7", and a render with no project gives
    // "/r7".
    return projectId + u'/' + renderId;
}

QString ReelsStore::shareKey(const RenderEntry& render)
{
    return shareKey(render.projectId.value_or(QString()), render.id);
}

void ReelsStore::setLoading(bool loading, bool failed)
{
    // Sets both flags and emits once, so a view never sees loading cleared before the failure is
    // recorded.
    m_loading = loading;
    m_loadFailed = failed;
    Q_EMIT changed();
}

QCoro::Task<void> ReelsStore::load()
{
    QPointer<ReelsStore> self(this);
    // Overtaking all three keys drops any earlier load, and also any refreshSummaries still
    // running, since that shares the "summaries" key.
    const TaskSet::Latest loading = m_tasks.overtake("load");
    const TaskSet::Latest summaries = m_tasks.overtake("summaries");
    const TaskSet::Latest pool = m_tasks.overtake("pool");
    setLoading(true, false);
    m_loadFailure = {};
    bool failed = false;
    // Both start now: a QCoro task runs until its first suspension.
    QCoro::Task<QList<ProjectSummary>> stories = m_client->fetchProjects(summaries.token());
    QCoro::Task<QList<PoolClip>> clips = m_client->fetchPool(pool.token());
    try {
        QList<ProjectSummary> answer = co_await std::move(stories);
        // An answer that was overtaken is dropped without counting as a failure.
        if (summaries.current()) {
            m_summaries = std::move(answer);
            Q_EMIT changed();
        }
    } catch (const std::exception& e) {
        if (summaries.current()) {
            qCWarning(storiesLog).noquote() << "load failed:" << describe(e);
            m_loadFailure = LibraryFailure::of(e);
            failed = true;
            pool.token().cancel(); // the pool task is dropped below and ends on its own
        }
    }
    if (!self)
        co_return;
    // The pool answer is awaited only when the stories arrived; after a failure, the cancelled
    // pool task is never awaited.
    if (!failed) {
        try {
            QList<PoolClip> poolAnswer = co_await std::move(clips);
            if (pool.current()) {
                m_pool = std::move(poolAnswer);
                Q_EMIT changed();
            }
        } catch (const std::exception& e) {
            if (pool.current()) {
                qCWarning(storiesLog).noquote() << "load failed:" << describe(e);
                m_loadFailure = LibraryFailure::of(e);
                failed = true;
            }
        }
        if (!self)
            co_return;
    }
    // A failure is flagged before renders are fetched, so the error page can show while they load.
    // Only the newest load records it.
    if (loading.current() && failed) {
        m_loadFailed = true;
        Q_EMIT changed();
    }
    // Renders and shares are refreshed even after a failed load.
    co_await refreshRenders();
    // Loading ends only for the newest load. m_loadFailed carries the failure set above, or the
    // false set at the start.
    if (self && loading.current())
        setLoading(false, m_loadFailed);
}

template <typename T, typename Apply>
QCoro::Task<bool> ReelsStore::fetchLatest(std::string_view key, QCoro::Task<T> (APIClient::*fetch)(CancelToken) const,
                                          Apply apply)
{
    // Returns false only when a newer request with the same key has overtaken this one. A current
    // failure is logged, leaves the old data in place, emits nothing and still returns true.
    const TaskSet::Latest ticket = m_tasks.overtake(key);
    try {
        T answer = co_await (m_client.get()->*fetch)(ticket.token());
        if (!ticket.current())
            co_return false;
        apply(std::move(answer));
        Q_EMIT changed();
    } catch (const std::exception& e) {
        if (!ticket.current())
            co_return false;
        qCWarning(storiesLog).noquote() << key.data() << "failed:" << describe(e);
    }
    co_return true;
}

QCoro::Task<void> ReelsStore::loadShares()
{
    co_await fetchLatest("shares", &APIClient::fetchShares, [this](QList<ReelShare> list) {
        // Keyed by project and render; when the server lists two shares for one render, the first
        // is kept. The whole map is replaced, so links set locally through setShare that this list
        // lacks are dropped.
        QHash<QString, ReelShare> keyed;
        for (const ReelShare& share : list) {
            const QString key = shareKey(share.projectId, share.renderId);
            if (!keyed.contains(key))
                keyed.insert(key, share);
        }
        m_shares = std::move(keyed);
    });
}

QCoro::Task<void> ReelsStore::refreshRenders()
{
    const bool current = co_await fetchLatest("renders", &APIClient::fetchAllRenders,
                                              [this](QList<RenderEntry> list) { m_renders = std::move(list); });
    // Shares are loaded unless the renders request was overtaken; a renders request that failed
    // but is still current goes on to them.
    if (current)
        co_await loadShares();
}

QCoro::Task<void> ReelsStore::refreshSummaries()
{
    co_await fetchLatest("summaries", &APIClient::fetchProjects,
                         [this](QList<ProjectSummary> list) { m_summaries = std::move(list); });
}

QList<RenderEntry> ReelsStore::rendersFor(const QString& projectId) const
{
    QList<RenderEntry> list;
    // Keeps the order of m_renders; a render with no project never matches.
    for (const RenderEntry& render : m_renders)
        if (render.projectId && *render.projectId == projectId)
            list.append(render);
    return list;
}

bool ReelsStore::hasShare(const QString& projectId) const
{
    // True when any of the story's renders has a share link.
    for (const RenderEntry& render : m_renders)
        if (render.projectId && *render.projectId == projectId && m_shares.contains(shareKey(render)))
            return true;
    return false;
}

void ReelsStore::setShare(const QString& key, const std::optional<ReelShare>& share)
{
    // nullopt means the link was removed.
    if (share)
        m_shares.insert(key, *share);
    else
        m_shares.remove(key);
    Q_EMIT changed();
}

void ReelsStore::showToast(const QString& text)
{
    m_toast.show(text);
}

QCoro::Task<std::optional<Project>> ReelsStore::create(QString title)
{
    QPointer<ReelsStore> self(this);
    // The client is copied so it stays alive across the awaits even if the store is destroyed.
    const auto client = m_client;
    // A title that is blank after trimming spaces and tabs becomes the untitled name.
    QString name = Text::trimSpacesAndTabs(title);
    if (name.isEmpty())
        name = untitled;
    std::optional<Project> created;
    try {
        created = co_await client->createProject(name);
    } catch (const std::exception& e) {
        qCWarning(storiesLog).noquote() << "create failed:" << describe(e);
        if (self)
            showToast(u"Create failed — is serve.py running?"_s);
        co_return std::nullopt;
    }
    // The created story is still returned when the store is gone; only the list refresh and the
    // toast are skipped.
    if (!self)
        co_return created;
    co_await refreshSummaries();
    if (self)
        showToast(u"Story created"_s);
    co_return created;
}

QCoro::Task<std::optional<ProjectSummary>> ReelsStore::autoStory(double target, QList<QString> flightIds,
                                                                 std::optional<QString> place)
{
    QPointer<ReelsStore> self(this);
    const auto client = m_client;
    Project drafted;
    try {
        drafted = co_await client->autoReel(target, flightIds, place, false);
    } catch (const std::exception& e) {
        qCWarning(storiesLog).noquote() << "autoStory failed:" << describe(e);
        if (self)
            showToast(u"No story this time — not enough standout moments in your library yet."_s);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    co_await refreshSummaries();
    if (!self)
        co_return std::nullopt;
    showToast(u"Auto-story drafted — %1 clips"_s.arg(drafted.items.size()));
    // The summary from the refreshed list is preferred when the new story is already in it.
    for (const ProjectSummary& summary : std::as_const(m_summaries))
        if (summary.id == drafted.id)
            co_return summary;
    // Otherwise a summary is built from the draft. For example, a 5-item draft gives count 5, with
    // the first item's flight and clip as the cover, and an empty draft gets no cover.
    ProjectSummary made;
    made.id = drafted.id;
    made.title = drafted.title;
    made.count = drafted.items.size();
    if (!drafted.items.isEmpty())
        made.cover = ProjectSummary::CoverRef{drafted.items.first().flightId, drafted.items.first().clipId};
    co_return made;
}

QCoro::Task<void> ReelsStore::rename(QString id, QString title)
{
    QPointer<ReelsStore> self(this);
    const auto client = m_client;
    const QString name = Text::trimSpacesAndTabs(title);
    // Takes its turn on the story's write lane, the same one the editor's saves use, so the
    // fetch-modify-write below does not interleave with a save of this story.
    const std::shared_ptr<SerialLane> lane = StoryLanes::shared().lane(id);
    SerialLane::Turn turn = co_await lane->next();
    try {
        // Fetches the current story and changes only its title, so the server's other content is
        // written back as fetched. A blank name writes the story back unchanged.
        Project project = co_await client->fetchProject(id);
        if (!name.isEmpty())
            project.title = name;
        co_await client->updateProject(project);
    } catch (const std::exception& e) {
        qCWarning(storiesLog).noquote() << "rename failed:" << describe(e);
        // The turn is released on both paths before anything else is awaited, so the next write on
        // this story does not wait for the toast or the list refresh.
        turn.release();
        if (self)
            showToast(saveFailedToast);
        co_return;
    }
    turn.release();
    if (!self)
        co_return;
    // The list entry and the videos (whose title the player and the share sheet show) follow at once.
    if (!name.isEmpty())
        self->retitle(id, name);
    // The refresh then brings in anything else that changed on the server.
    co_await refreshSummaries();
    if (self)
        showToast(u"Renamed"_s);
}

QCoro::Task<void> ReelsStore::remove(QString id)
{
    QPointer<ReelsStore> self(this);
    const auto client = m_client;
    try {
        co_await client->deleteProject(id);
    } catch (const std::exception& e) {
        qCWarning(storiesLog).noquote() << "remove failed:" << describe(e);
        if (self)
            showToast(u"Delete failed"_s);
        co_return;
    }
    if (!self)
        co_return;
    // Summaries come first, then renders, so both the deleted story's card and its videos go away.
    // Each await may outlive the store, hence the checks in between.
    co_await refreshSummaries();
    if (!self)
        co_return;
    co_await refreshRenders();
    if (self)
        showToast(u"Story deleted"_s);
}

void ReelsStore::retitle(const QString& id, const QString& title)
{
    // Changes every summary and render of the story whose title differs, and emits changed at most
    // once, only when something actually changed.
    bool changedAny = false;
    for (ProjectSummary& summary : m_summaries) {
        if (summary.id == id && summary.title != title) {
            summary.title = title;
            changedAny = true;
        }
    }
    for (RenderEntry& render : m_renders) {
        if (render.projectId && *render.projectId == id && render.projectTitle != title) {
            render.projectTitle = title;
            changedAny = true;
        }
    }
    if (changedAny)
        Q_EMIT changed();
}

void ReelsStore::updateSummary(const QString& id, const QString& title, qint64 count)
{
    // Only the first summary with the id is updated, and changed is emitted for it even when the
    // title and count were already equal. An unknown id changes nothing and emits nothing.
    for (ProjectSummary& summary : m_summaries) {
        if (summary.id != id)
            continue;
        summary.title = title;
        summary.count = count;
        Q_EMIT changed();
        return;
    }
}
