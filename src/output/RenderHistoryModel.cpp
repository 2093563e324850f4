#include "output/RenderHistoryModel.h"

#include "core/ErrorText.h"
#include "library/APIClient.h"
#include "output/OutputLog.h"
#include "output/RenderAddress.h"
#include "output/RenderLabels.h"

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

RenderHistoryModel::~RenderHistoryModel()
{
    m_loadToken.cancel();
}

QList<RenderEntry> RenderHistoryModel::displayOrder() const
{
    return displayOrder(m_renders);
}

QList<RenderEntry> RenderHistoryModel::displayOrder(const QList<RenderEntry>& renders)
{
    QList<RenderEntry> sorted = renders;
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
    const bool music = entry.settings && entry.settings->track;
    return RenderLabels::renderDateLabel(entry.rendered) + u" · "_s +
           (music ? RenderLabels::musicTrackLabel(*entry.settings->track) : u"no music"_s);
}

void RenderHistoryModel::reload()
{
    load(); // the task holds the model; a newer load or close() ends it
}

void RenderHistoryModel::close()
{
    ++m_generation;
    m_loadToken.cancel();
}

QCoro::Task<void> RenderHistoryModel::load()
{
    const auto self = shared_from_this();
    // The new generation first: cancelling resumes the overtaken load at once, and it must find itself stale.
    const quint64 generation = ++m_generation;
    m_loadToken.cancel();
    m_loadToken = CancelToken();
    const CancelToken token = m_loadToken;

    QList<RenderEntry> renders;
    try {
        renders = co_await m_client->fetchRenders(m_reelId, token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "load failed:" << describe(e);
        renders.clear();
    }
    if (generation != m_generation)
        co_return;
    QList<ReelShare> links;
    try {
        links = co_await m_client->fetchShares(token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "load failed:" << describe(e);
        links.clear();
    }
    if (generation != m_generation)
        co_return;

    QHash<QString, ReelShare> shares;
    for (const ReelShare& link : std::as_const(links))
        if (link.projectId == m_reelId && !shares.contains(link.renderId))
            shares.insert(link.renderId, link);
    m_renders = renders;
    m_shares = shares;
    Q_EMIT changed();
}

QCoro::Task<void> RenderHistoryModel::download(RenderEntry entry)
{
    if (!entry.url || m_downloading)
        co_return;
    const auto self = shared_from_this();
    m_downloading = entry.id;
    Q_EMIT changed();
    std::optional<QString> path;
    try {
        path = co_await m_client->download(*entry.url, RenderAddress::downloadName(m_reelId, entry.id));
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "download failed:" << describe(e);
        path.reset();
    }
    m_downloading.reset();
    Q_EMIT changed();
    if (path)
        Q_EMIT fileReady(ShareFile{QUuid::createUuid(), *path});
}

QCoro::Task<void> RenderHistoryModel::deleteRender(RenderEntry entry)
{
    const auto self = shared_from_this();
    bool deleted = false;
    try {
        co_await m_client->deleteRender(m_reelId, entry.id);
        deleted = true;
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "deleteRender failed:" << describe(e);
        deleted = false;
    }
    if (deleted)
        co_await load();
}
