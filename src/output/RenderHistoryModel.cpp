/*
 * Holds one story's rendered videos and its share links for the history section, and runs reloads,
 * downloads, deletes and save-copies as tasks in one set. Each load takes the "load" ticket, which
 * makes any earlier load stale. It fetches the renders, then the shares, and publishes both
 * together with one changed signal only if it is still the latest load. fetchFile allows one
 * download at a time, marking the row through m_downloading and emitting fileReady with the saved
 * path. A successful delete triggers a fresh load, and close stops a pending load from publishing.
 */
#include "output/RenderHistoryModel.h"

#include "core/ErrorText.h"
#include "library/APIClient.h"
#include "output/OutputLog.h"
#include "output/RenderAddress.h"
#include "output/RenderLabels.h"

#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

std::shared_ptr<RenderHistoryModel> RenderHistoryModel::make(std::shared_ptr<const APIClient> client, QString reelId)
{
    return std::shared_ptr<RenderHistoryModel>(new RenderHistoryModel(std::move(client), std::move(reelId)));
}

RenderHistoryModel::RenderHistoryModel(std::shared_ptr<const APIClient> client, QString reelId)
    : m_client(std::move(client)), m_reelId(std::move(reelId))
{
}

RenderHistoryModel::~RenderHistoryModel() = default;

QList<RenderEntry> RenderHistoryModel::displayOrder() const
{
    return displayOrder(m_renders);
}

QList<RenderEntry> RenderHistoryModel::displayOrder(const QList<RenderEntry>& renders)
{
    QList<RenderEntry> sorted = renders;
    // Sorts newest first by comparing the stamp text. Entries without a stamp compare as empty and
    // sort last, and the stable sort keeps server order for ties. The order is chronological only
    // while stamps share one sortable format.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RenderEntry& a, const RenderEntry& b) {
        return a.rendered.value_or(QString()) > b.rendered.value_or(QString());
    });
    return sorted;
}

QString RenderHistoryModel::headingText() const
{
    qint64 bytes = 0;
    for (const RenderEntry& entry : m_renders)
        bytes += entry.size.value_or(0);
    return QString::number(m_renders.size()) + u" · "_s + RenderLabels::renderSizeLabel(bytes) + u" on server"_s;
}

QString RenderHistoryModel::rowTitle(const RenderEntry& entry)
{
    // Counts as music only when both the settings and their track are present.
    const bool music = entry.settings && entry.settings->track;
    return RenderLabels::renderDateLabel(entry.rendered) + u" · "_s +
           (music ? RenderLabels::musicTrackLabel(*entry.settings->track) : u"no music"_s);
}

void RenderHistoryModel::reload()
{
    m_tasks.add(load());
}

void RenderHistoryModel::download(RenderEntry entry)
{
    // Unlike deleteRender, the download carries the task set's token, so it can be cancelled.
    m_tasks.add(fetchFile(std::move(entry), m_tasks.token()));
}

void RenderHistoryModel::deleteRender(RenderEntry entry)
{
    // Once asked, the server deletes the video even if the section goes away: no token.
    m_tasks.add(sendDelete(std::move(entry)));
}

void RenderHistoryModel::saveCopy(QPointer<QWidget> parent, ShareFile file, SaveCopy::Desktop desktop)
{
    m_tasks.add(SaveCopy::saveShareFile(std::move(parent), std::move(file), std::move(desktop)));
}

void RenderHistoryModel::close()
{
    m_tasks.overtake("load"); // the load under way ends, and nothing takes its place
}

QCoro::Task<void> RenderHistoryModel::load()
{
    // Taking the "load" ticket makes any earlier load non-current, so only the newest load may
    // publish its results.
    const TaskSet::Latest ticket = m_tasks.overtake("load");
    // The local copy of the shared client keeps it alive across the awaits.
    const auto client = m_client;
    QList<RenderEntry> renders;
    try {
        renders = co_await client->fetchRenders(m_reelId, ticket.token());
    } catch (const std::exception& e) {
        // A failure is logged only while the load is still current. It leaves an empty list, so
        // the section shows no renders rather than stale ones.
        if (ticket.current())
            qCWarning(outputLog).noquote() << "load failed:" << describe(e);
        renders.clear();
    }
    // Checked after each await: a newer load, or close, ends this one without touching the model's
    // state.
    if (!ticket.current())
        co_return;
    QList<ReelShare> links;
    try {
        links = co_await client->fetchShares(ticket.token());
    } catch (const std::exception& e) {
        if (ticket.current())
            qCWarning(outputLog).noquote() << "load failed:" << describe(e);
        links.clear();
    }
    if (!ticket.current())
        co_return;

    QHash<QString, ReelShare> shares;
    // Keeps only this story's links, and only the first link for each render; later duplicates are
    // ignored.
    for (const ReelShare& link : std::as_const(links))
        if (link.projectId == m_reelId && !shares.contains(link.renderId))
            shares.insert(link.renderId, link);
    // Renders and shares are replaced together, then a single changed signal is sent.
    m_renders = renders;
    m_shares = shares;
    Q_EMIT changed();
}

QCoro::Task<void> RenderHistoryModel::fetchFile(RenderEntry entry, CancelToken token)
{
    // Without an address, or while another download is under way, nothing happens: one download at
    // a time.
    if (!entry.url || m_downloading)
        co_return;
    // Tells after the await whether the model still exists.
    QPointer<RenderHistoryModel> self(this);
    const auto client = m_client;
    // Set before the await so the view can show the row as downloading.
    m_downloading = entry.id;
    Q_EMIT changed();
    std::optional<QString> path;
    try {
        path = co_await client->download(*entry.url, RenderAddress::downloadName(m_reelId, entry.id), token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "download failed:" << describe(e);
        path.reset();
    }
    // If the model was destroyed during the download, its members are not touched.
    if (!self)
        co_return;
    m_downloading.reset();
    Q_EMIT changed();
    if (path)
        Q_EMIT fileReady(ShareFile{QUuid::createUuid(), *path});
}

QCoro::Task<void> RenderHistoryModel::sendDelete(RenderEntry entry)
{
    QPointer<RenderHistoryModel> self(this);
    const auto client = m_client;
    bool deleted = false;
    try {
        co_await client->deleteRender(m_reelId, entry.id);
        deleted = true;
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "deleteRender failed:" << describe(e);
        deleted = false;
    }
    // Reloads only after a successful delete, and only if the model still exists. A failed delete
    // leaves the list as it was.
    if (self && deleted)
        co_await load();
}
