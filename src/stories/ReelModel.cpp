/*
 * Holds one story as an editable draft and saves every edit. Each edit changes the draft, emits
 * projectChanged, then calls save, which updates the store's summary and starts a persist task.
 * Persist also holds the draft through a shared_ptr, so a save can finish after the model is gone.
 * The saving and resaveQueued flags fold overlapping saves into one loop that writes the latest
 * snapshot. Pool lookups match items to clips by flight id, then by clip id or start time.
 */
#include "stories/ReelModel.h"

#include "core/ErrorText.h"
#include "core/Text.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "library/StoryLanes.h"
#include "stories/ReelsStore.h"
#include "stories/StoriesLog.h"

#include <QPointer>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<ReelModel> ReelModel::make(Project project, std::shared_ptr<ReelsStore> store)
{
    return std::shared_ptr<ReelModel>(new ReelModel(std::move(project), std::move(store)));
}

ReelModel::ReelModel(Project project, std::shared_ptr<ReelsStore> store)
    : m_draft(std::make_shared<Draft>(Draft{std::move(project)})), m_store(std::move(store))
{
}

double ReelModel::totalDuration() const
{
    double total = 0;
    // Items whose end is not after their start add nothing: a 2–5 item adds 3, while 5–5 or 6–4
    // adds 0.
    for (const ReelItem& item : m_draft->project.items) {
        const double length = item.end - item.start;
        if (length > 0)
            total += length;
    }
    return total;
}

void ReelModel::add(const PoolClip& clip)
{
    m_draft->project.items.append(ReelItem(clip.flightId, clip.clipId, clip.start, clip.end, clip.label));
    Q_EMIT projectChanged();
    save();
}

void ReelModel::rename(const QString& title)
{
    const QString name = Text::trimSpacesAndTabs(title);
    // A title that is blank after trimming, or unchanged, neither saves nor shows a toast.
    if (name.isEmpty() || name == m_draft->project.title)
        return;
    m_draft->project.title = name;
    Q_EMIT projectChanged();
    save();
    m_store->showToast(u"Renamed"_s);
}

void ReelModel::setRange(const QUuid& uid, double start, double end)
{
    // Only the first item with the uid changes; an unknown uid leaves the story unsaved.
    for (ReelItem& item : m_draft->project.items) {
        if (item.uid != uid)
            continue;
        item.start = start;
        item.end = end;
        Q_EMIT projectChanged();
        save();
        return;
    }
}

void ReelModel::moveItem(int from, int to)
{
    const int count = int(m_draft->project.items.size());
    // Out-of-range or equal positions return without saving.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    m_draft->project.items.move(from, to);
    Q_EMIT projectChanged();
    save();
}

void ReelModel::removeItem(const QUuid& uid)
{
    // Nothing is saved when no item matched.
    if (m_draft->project.items.removeIf([&](const ReelItem& item) { return item.uid == uid; }) == 0)
        return;
    Q_EMIT projectChanged();
    save();
}

void ReelModel::setItems(const QList<ReelItem>& items)
{
    m_draft->project.items = items;
    Q_EMIT projectChanged();
    save();
}

void ReelModel::save()
{
    // The summary is updated before the write, so lists show the new title and count at once.
    m_store->updateSummary(m_draft->project.id, m_draft->project.title, m_draft->project.items.size());
    m_draft->dirty = true;
    m_tasks.add(persist(m_draft, m_store, this)); // runs to its end even when the model goes first
}

void ReelModel::close()
{
    // A save already running will clear or keep dirty itself, so close starts a write only when
    // none runs.
    if (m_draft->dirty && !m_draft->saving)
        m_tasks.add(persist(m_draft, m_store, this));
}

QCoro::Task<void> ReelModel::persist(std::shared_ptr<Draft> draft, std::shared_ptr<ReelsStore> store,
                                     QPointer<ReelModel> model)
{
    // A write already running takes the newest draft on its next pass, so this call only flags it.
    if (draft->saving) {
        draft->resaveQueued = true;
        co_return;
    }
    draft->saving = true;
    draft->resaveQueued = false;
    bool ok = true;
    while (true) {
        // Every write of this story, here or elsewhere, waits its turn on the lane.
        const std::shared_ptr<SerialLane> lane = StoryLanes::shared().lane(draft->project.id);
        SerialLane::Turn turn = co_await lane->next();
        // The snapshot is taken after the turn is granted, so edits made while waiting go into
        // this write.
        const Project snapshot = draft->project;
        draft->resaveQueued = false;
        // Cleared before the write; a failure sets it back so close tries once more.
        draft->dirty = false;
        try {
            co_await store->client()->updateProject(snapshot);
        } catch (const APIError& error) {
            ok = false;
            // The story is gone: nothing left to save it to.
            draft->dirty = error.statusCode() != 404;
        } catch (const std::exception& e) {
            qCWarning(storiesLog).noquote() << "persist failed:" << describe(e);
            ok = false;
            draft->dirty = true;
        }
        // The turn is released before the toast or the next pass, so other writers of this story
        // are not held up.
        turn.release();
        if (!ok) {
            store->showToast(ReelsStore::saveFailedToast);
            // A failed write drops any queued resave; the next edit or close starts over.
            draft->resaveQueued = false;
            break;
        }
        // Edits made during the write queued another pass, which writes them.
        if (!draft->resaveQueued)
            break;
    }
    draft->saving = false;
    // The model may be gone by now; then only the draft's flags are updated.
    if (model)
        Q_EMIT model->saveFinished(ok);
}

bool ReelModel::matches(const ReelItem& item, const PoolClip& clip)
{
    if (!item.flightId || *item.flightId != clip.flightId)
        return false;
    // Same flight, then either the same clip id or starts within 0.05 s: 12.00 against 12.04
    // matches, against 12.06 does not.
    return item.clipId == clip.clipId || std::abs(item.start - clip.start) < 0.05;
}

std::optional<PoolClip> ReelModel::poolClip(const ReelItem& item) const
{
    // The first matching pool clip wins.
    for (const PoolClip& clip : m_store->pool())
        if (matches(item, clip))
            return clip;
    return std::nullopt;
}

int ReelModel::items(const PoolClip& clip) const
{
    int count = 0;
    // Counts how many items of the story use this clip.
    for (const ReelItem& item : m_draft->project.items)
        if (matches(item, clip))
            ++count;
    return count;
}
