#include "stories/ReelModel.h"

#include "core/ErrorText.h"
#include "core/Text.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "library/StoryLanes.h"
#include "stories/ReelsStore.h"
#include "stories/StoriesLog.h"

#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<ReelModel> ReelModel::make(Project project, std::shared_ptr<ReelsStore> store)
{
    return std::shared_ptr<ReelModel>(new ReelModel(std::move(project), std::move(store)));
}

ReelModel::ReelModel(Project project, std::shared_ptr<ReelsStore> store)
    : m_project(std::move(project)), m_store(std::move(store))
{
}

double ReelModel::totalDuration() const
{
    double total = 0;
    for (const ReelItem& item : m_project.items) {
        const double length = item.end - item.start;
        if (length > 0)
            total += length;
    }
    return total;
}

void ReelModel::add(const PoolClip& clip)
{
    m_project.items.append(ReelItem(clip.flightId, clip.clipId, clip.start, clip.end, clip.label));
    Q_EMIT projectChanged();
    save();
}

void ReelModel::rename(const QString& title)
{
    const QString name = Text::trimSpacesAndTabs(title);
    if (name.isEmpty() || name == m_project.title)
        return;
    m_project.title = name;
    Q_EMIT projectChanged();
    save();
    m_store->showToast(u"Renamed"_s);
}

void ReelModel::setRange(const QUuid& uid, double start, double end)
{
    for (ReelItem& item : m_project.items) {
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
    const int count = int(m_project.items.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    m_project.items.move(from, to);
    Q_EMIT projectChanged();
    save();
}

void ReelModel::removeItem(const QUuid& uid)
{
    if (m_project.items.removeIf([&](const ReelItem& item) { return item.uid == uid; }) == 0)
        return;
    Q_EMIT projectChanged();
    save();
}

void ReelModel::setItems(const QList<ReelItem>& items)
{
    m_project.items = items;
    Q_EMIT projectChanged();
    save();
}

void ReelModel::save()
{
    m_store->updateSummary(m_project.id, m_project.title, m_project.items.size());
    m_dirty = true;
    persist(); // the task holds the model; dropping it lets it run to its end
}

void ReelModel::close()
{
    if (m_dirty && !m_saving)
        persist();
}

QCoro::Task<void> ReelModel::persist()
{
    if (m_saving) {
        m_resaveQueued = true;
        co_return;
    }
    const auto self = shared_from_this();
    m_saving = true;
    m_resaveQueued = false;
    bool ok = true;
    while (true) {
        // Every write of this story, here or elsewhere, waits its turn on the lane.
        const std::shared_ptr<SerialLane> lane = StoryLanes::shared().lane(m_project.id);
        SerialLane::Turn turn = co_await lane->next();
        const Project snapshot = m_project;
        m_resaveQueued = false;
        m_dirty = false;
        try {
            co_await m_store->client()->updateProject(snapshot);
        } catch (const APIError& error) {
            ok = false;
            // The story is gone: nothing left to save it to.
            m_dirty = error.statusCode() != 404;
        } catch (const std::exception& e) {
            qCWarning(storiesLog).noquote() << "persist failed:" << describe(e);
            ok = false;
            m_dirty = true;
        }
        turn.release();
        if (!ok) {
            m_store->showToast(ReelsStore::saveFailedToast);
            m_resaveQueued = false;
            break;
        }
        if (!m_resaveQueued)
            break;
    }
    m_saving = false;
    Q_EMIT saveFinished(ok);
}

bool ReelModel::matches(const ReelItem& item, const PoolClip& clip)
{
    if (!item.flightId || *item.flightId != clip.flightId)
        return false;
    return item.clipId == clip.clipId || std::abs(item.start - clip.start) < 0.05;
}

std::optional<PoolClip> ReelModel::poolClip(const ReelItem& item) const
{
    for (const PoolClip& clip : m_store->pool())
        if (matches(item, clip))
            return clip;
    return std::nullopt;
}

int ReelModel::items(const PoolClip& clip) const
{
    int count = 0;
    for (const ReelItem& item : m_project.items)
        if (matches(item, clip))
            ++count;
    return count;
}
