/*
 * Holds the state of the render preview for one story: the chosen track, sync, HUD and aspect, the
 * latest render status, and the progress, notes and download flag the sheet reads, emitting
 * changed after each update. start runs loadInitial once; it reads the music tracks, then polls
 * the render status at pollInterval while a render runs, all under m_token so close can stop it.
 * startRender, downloadResult and saveCopy each add a task to m_tasks, and only the render request
 * runs without a token. apply turns each status into state and may also emit videoReplaced and
 * playMuted.
 */
#include "output/RenderPreviewModel.h"

#include "core/ErrorText.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "output/OutputLog.h"
#include "output/RenderAddress.h"

#include <QPointer>
#include <cmath>

using namespace Qt::StringLiterals;

std::shared_ptr<RenderPreviewModel> RenderPreviewModel::make(std::shared_ptr<const APIClient> client, QString reelId,
                                                             bool storyVertical, Options options)
{
    // The constructor is private, so make is the only way to build one, and it always hands back a
    // shared_ptr.
    return std::shared_ptr<RenderPreviewModel>(
        new RenderPreviewModel(std::move(client), std::move(reelId), storyVertical, options));
}

RenderPreviewModel::RenderPreviewModel(std::shared_ptr<const APIClient> client, QString reelId, bool storyVertical,
                                       Options options)
    : m_client(std::move(client)), m_reelId(std::move(reelId)), m_storyVertical(storyVertical), m_options(options)
{
}

RenderPreviewModel::~RenderPreviewModel() = default;

void RenderPreviewModel::setTrack(const QString& track)
{
    // std::exchange stores the new value and returns the old one, so changed fires only on a real
    // change. The three setters below work the same way.
    if (std::exchange(m_track, track) != track)
        Q_EMIT changed();
}

void RenderPreviewModel::setSync(const QString& sync)
{
    if (std::exchange(m_sync, sync) != sync)
        Q_EMIT changed();
}

void RenderPreviewModel::setHud(bool hud)
{
    if (std::exchange(m_hud, hud) != hud)
        Q_EMIT changed();
}

void RenderPreviewModel::setAspect(const QString& aspect)
{
    if (std::exchange(m_aspect, aspect) != aspect)
        Q_EMIT changed();
}

QString RenderPreviewModel::effectiveAspect() const
{
    // A vertical story always renders vertical, whatever aspect is picked.
    return m_storyVertical ? u"vertical"_s : m_aspect;
}

bool RenderPreviewModel::hudUsable() const
{
    return m_storyVertical || m_aspect != u"vertical";
}

bool RenderPreviewModel::hudSent() const
{
    // HUD is sent only for a result that is not vertical, even when the toggle is on.
    return m_hud && effectiveAspect() != u"vertical";
}

bool RenderPreviewModel::showsVerticalNote() const
{
    // The note shows for any picked aspect other than landscape, but only on a story that is not
    // vertical.
    return !m_storyVertical && m_aspect != u"landscape";
}

QString RenderPreviewModel::progressLine() const
{
    if (!m_rendering)
        return u"Created."_s;
    // Rounded toward zero, as a whole number whatever the server sends.
    return u"Creating… "_s + QString::number(std::trunc(m_progress * 100), 'f', 0) + u'%';
}

void RenderPreviewModel::start()
{
    // Runs at most once, and never after close.
    if (m_started || m_closed)
        return;
    m_started = true;
    m_tasks.add(loadInitial(m_token), m_token);
}

void RenderPreviewModel::close()
{
    m_closed = true;
    m_token.cancel();
}

QCoro::Task<void> RenderPreviewModel::loadInitial(CancelToken token)
{
    QPointer<RenderPreviewModel> self(this);
    const auto client = m_client;
    // With showDone set, the progress reads as done before anything has loaded.
    if (m_options.showDone) {
        m_progressDone = true;
        Q_EMIT changed();
    }
    QStringList tracks;
    try {
        tracks = co_await client->fetchMusicTracks(token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "loadInitial failed:" << describe(e);
        // A failed track list becomes an empty one, and loading goes on to the status.
        tracks.clear();
    }
    // Checked again after each suspension, since the model may have been deleted or the token
    // cancelled meanwhile.
    if (!self || token.isCancelled())
        co_return;
    m_tracks = tracks;
    Q_EMIT changed();

    co_await refreshStatus(token);
    // At most one refresh at a time, each at least one interval after the previous one ended.
    while (self && !token.isCancelled()) {
        co_await sleepFor(m_options.pollInterval, token);
        if (!self || token.isCancelled())
            break;
        // Polls only while a render runs. Idle passes just sleep, so a render started later is
        // picked up on the next pass.
        if (m_rendering)
            co_await refreshStatus(token);
    }
}

QCoro::Task<void> RenderPreviewModel::refreshStatus(CancelToken token)
{
    QPointer<RenderPreviewModel> self(this);
    // Records the count of accepted starts. If a start is accepted while this fetch is in flight,
    // the older answer is dropped so it cannot end the new render.
    const quint64 asked = m_acceptedStarts;
    const auto client = m_client;
    std::optional<RenderStatus> fetched;
    try {
        fetched = co_await client->fetchRenderStatus(m_reelId, token);
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "refreshStatus failed:" << describe(e);
        co_return;
    }
    if (!self || token.isCancelled() || m_closed || asked != m_acceptedStarts)
        co_return;
    apply(*fetched);
}

void RenderPreviewModel::apply(const RenderStatus& status)
{
    if (status.status == u"running") {
        m_rendering = true;
        // A running status without a progress value reads as 0.
        m_progress = status.progress.value_or(0);
        Q_EMIT changed();
        return;
    }
    const bool wasRendering = m_rendering;
    // A done status counts as newly finished only if this model saw the render running.
    if (wasRendering && status.status == u"done")
        m_progressDone = true;
    m_rendering = false;
    m_status = status;
    if (status.status == u"error") {
        // A failed render made nothing: no "Created." and nothing to save.
        m_progressDone = false;
        m_note = status.error.value_or(renderFailedNote);
    }

    bool replaced = false;
    bool playFinished = false;
    if (status.status == u"done" && status.url) {
        const QString stamp = status.rendered.value_or(QString());
        // The player is swapped only when the rendered stamp differs, so repeated polls of the
        // same finished video leave playback alone.
        if (!m_playerStamp || *m_playerStamp != stamp) {
            // An address that cannot be built leaves the player as it was.
            if (const auto url = RenderAddress::videoUrl(m_client->baseString(), *status.url, stamp)) {
                m_videoUrl = url;
                m_playerStamp = stamp;
                replaced = true;
            }
        }
        // Muted playback follows only a render that finished while this model watched it and that
        // has a video address.
        playFinished = wasRendering && m_videoUrl;
    }
    Q_EMIT changed();
    // changed is emitted before the video and playback signals, so listeners see the new state
    // first.
    if (replaced)
        Q_EMIT videoReplaced(*m_videoUrl);
    if (playFinished)
        Q_EMIT playMuted();
}

void RenderPreviewModel::startRender()
{
    // Once sent, the request is seen through even if the sheet closes: no token.
    m_tasks.add(sendRender());
}

void RenderPreviewModel::downloadResult()
{
    m_tasks.add(download(m_tasks.token()));
}

void RenderPreviewModel::saveCopy(QPointer<QWidget> parent, ShareFile file, SaveCopy::Desktop desktop)
{
    m_tasks.add(SaveCopy::saveShareFile(std::move(parent), std::move(file), std::move(desktop)));
}

QCoro::Task<void> RenderPreviewModel::sendRender()
{
    // Ignored while a render runs or a start is still in flight.
    if (m_rendering || m_starting)
        co_return;
    QPointer<RenderPreviewModel> self(this);
    const auto client = m_client;
    m_note.reset();
    m_starting = true;
    Q_EMIT changed();

    const QString aspect = effectiveAspect();
    // An empty sync and the landscape aspect are sent as absent values.
    const std::optional<QString> beatSync = m_sync.isEmpty() ? std::nullopt : std::optional<QString>(m_sync);
    const std::optional<QString> format = aspect == u"landscape" ? std::nullopt : std::optional<QString>(aspect);
    std::optional<QString> failure;
    try {
        co_await client->startRender(m_reelId, m_track, beatSync, hudSent(), crossfade, format);
    } catch (const APIError& error) {
        // An HTTP 409 status gets the conflict note; every other failure gets the generic start
        // note.
        failure = error.kind() == APIError::Kind::status && error.statusCode() == 409 ? conflictNote : startFailedNote;
    } catch (const std::exception& e) {
        qCWarning(outputLog).noquote() << "startRender failed:" << describe(e);
        failure = startFailedNote;
    }
    if (!self)
        co_return;
    m_starting = false;
    if (failure) {
        m_note = failure;
    } else {
        // Each accepted start raises the counter that refreshStatus compares against, and resets
        // progress for the new render.
        ++m_acceptedStarts;
        m_rendering = true;
        m_progress = 0;
        m_progressDone = false;
    }
    Q_EMIT changed();
}

QCoro::Task<void> RenderPreviewModel::download(CancelToken token)
{
    // Needs a status with a url, and no download already running.
    if (!m_status || !m_status->url || m_downloading)
        co_return;
    QPointer<RenderPreviewModel> self(this);
    const auto client = m_client;
    m_downloading = true;
    Q_EMIT changed();
    const QString name = RenderAddress::downloadName(m_reelId, m_status->id);
    std::optional<QString> path;
    try {
        path = co_await client->download(*m_status->url, name, token);
    } catch (const std::exception& e) {
        // The model may be gone by the time the failure arrives, so self is checked before any
        // member is touched.
        if (!self)
            co_return;
        qCWarning(outputLog).noquote() << "downloadResult failed:" << describe(e);
        m_note = downloadFailedNote;
    }
    if (!self)
        co_return;
    // Cleared on both the success path and the failure path.
    m_downloading = false;
    Q_EMIT changed();
    // A file downloaded after the sheet closed is not offered.
    if (path && !m_closed)
        Q_EMIT fileReady(ShareFile{QUuid::createUuid(), *path});
}
