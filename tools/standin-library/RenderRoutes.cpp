/*
 * Dispatches the render and share endpoints to private handlers and builds what they store and
 * answer. A render turns the story's items into pieces, fails at once through the RenderQueue when
 * any item is unusable, and otherwise hands one output per aspect to the queue, which runs the
 * worker. Status and the lists read the queue and the render records in the library folder. Share
 * links live as one JSON array under "shares" in the folder's state: every change reads the whole
 * array, edits it, writes it back with setState, and answers with the stored object plus an
 * address built from the request's Host header.
 */
#include "RenderRoutes.h"

#include "RenderQueue.h"
#include "core/Json.h"
#include "library/StoryRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A state without "shares" gives an empty array, so the first share is created from nothing.
QJsonArray storedShares(const LibraryFolder& folder)
{
    return folder.state().value("shares"_L1).toArray();
}

// Yields the record only when the identifier passes isSafe for its record path, both the record
// and its video are files, and the record names this story. Otherwise it yields nullopt, which
// callers answer with 404.
std::optional<QJsonObject> renderOf(const LibraryFolder& folder, const QString& projectId, const QString& renderId)
{
    if (!folder.isSafe(renderId, folder.renderRecord(renderId)) || !QFileInfo(folder.renderRecord(renderId)).isFile() ||
        !QFileInfo(folder.renderVideo(renderId)).isFile())
        return std::nullopt;
    const QJsonObject record = LibraryFolder::readObject(folder.renderRecord(renderId));
    // Matching the story keeps a path under one story from reaching another story's render.
    if (record.value("projectId"_L1).toString() != projectId)
        return std::nullopt;
    return record;
}

} // namespace

std::optional<Answer> RenderRoutes::handle(const Route& route, const Request& request)
{
    // Receives the segments matched by "*" in the pattern, in order, so ids.at(0) is the first
    // star.
    QStringList ids;
    // Share addresses carry the host the request came to, which must be a plain host name or address.
    static const QRegularExpression plainHost(u"^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"_s);
    // Without a Host header, share addresses use the loopback address.
    const QString host = request.header(u"host"_s).isEmpty() ? u"127.0.0.1"_s : request.header(u"host"_s);
    // Only the three routes whose answers carry share addresses check the host. For example,
    // "localhost:8080" and "[::1]:80" pass, while a host with a slash or a space is refused with
    // 400 before any handler runs.
    const bool sharing = route.is("GET", {"api", "shares"}) || route.is("POST", {"api", "projects", "*", "shares"}) ||
                         route.is("PATCH", {"api", "shares", "*"});
    if (sharing && !plainHost.match(host).hasMatch())
        return Reply::error(400, u"The Host header is not a host name."_s);
    if (route.is("POST", {"api", "projects", "*", "render"}, &ids))
        return start(ids.at(0), request.body);
    if (route.is("GET", {"api", "projects", "*", "render"}, &ids))
        return status(ids.at(0));
    if (route.is("GET", {"api", "projects", "*", "renders"}, &ids))
        return list(ids.at(0));
    if (route.is("GET", {"api", "renders"}))
        return list(std::nullopt);
    if (route.is("DELETE", {"api", "projects", "*", "renders", "*"}, &ids))
        return remove(ids.at(0), ids.at(1));
    // Only names ending in ".mp4" are served from renders/. Other names answer 404, and
    // Reply::file also refuses a path that is not a file inside the folder.
    if (route.is("GET", {"renders", "*"}, &ids))
        return ids.at(0).endsWith(u".mp4"_s) ? Reply::file(m_folder, m_folder.path(u"renders/"_s + ids.at(0)))
                                             : Reply::notFound();
    if (route.is("GET", {"api", "shares"}))
        return shares(host);
    if (route.is("POST", {"api", "projects", "*", "shares"}, &ids))
        return createShare(ids.at(0), request.body, host);
    if (route.is("PATCH", {"api", "shares", "*"}, &ids))
        return updateShare(ids.at(0), request.body, host);
    if (route.is("DELETE", {"api", "shares", "*"}, &ids))
        return revokeShare(ids.at(0));
    if (route.is("POST", {"api", "projects", "*", "suggest"}, &ids))
        return suggest(ids.at(0));
    // Nullopt tells the caller that no route here matched, so it can try other handlers.
    return std::nullopt;
}

// Copies only the listed keys. Fields such as the stored revision stay out of the answer, and
// projectId stays out too unless withStory is set.
QJsonObject RenderRoutes::entry(const LibraryFolder& folder, const QJsonObject& record, bool withStory)
{
    QJsonObject out;
    for (const char* key : {"id", "url", "rendered", "duration", "size", "aspect", "settings"})
        if (record.contains(QLatin1StringView(key)))
            out.insert(QLatin1StringView(key), record.value(QLatin1StringView(key)));
    const QString projectId = record.value("projectId"_L1).toString();
    const auto project = folder.project(projectId);
    // Stale when the story still exists and its revision differs from the one recorded at render
    // time. A render whose story is gone is never stale.
    out.insert("stale"_L1,
               project && project->value("revision"_L1).toInteger() != record.value("revision"_L1).toInteger());
    if (withStory) {
        out.insert("projectId"_L1, projectId);
        if (project)
            out.insert("projectTitle"_L1, project->value("title"_L1));
    }
    return out;
}

QJsonObject RenderRoutes::share(const QJsonObject& stored, const QString& host)
{
    QJsonObject out = stored;
    out.insert("url"_L1, u"http://%1/s/%2"_s.arg(host, stored.value("token"_L1).toString()));
    return out;
}

QList<StoryVideo::Piece> RenderRoutes::pieces(const LibraryFolder& folder, const QJsonObject& project,
                                              QString* unusable)
{
    QList<StoryVideo::Piece> out;
    const QJsonArray items = project.value("items"_L1).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReelItem item = ReelItem::fromJson(items.at(i).toObject());
        // An item is named by its trimmed label, then its clip id, then its 1-based position; an
        // unnamed third item is "number 3".
        const QString name = !item.label.trimmed().isEmpty() ? item.label.trimmed()
                             : item.clipId                   ? *item.clipId
                                                             : u"number %1"_s.arg(i + 1);
        // Only the first unusable item is described. Later ones are still left out, but they do
        // not change the message.
        const auto leftOut = [&](const QString& why, bool missing) {
            if (unusable && unusable->isEmpty())
                *unusable = StoryVideo::unusable(name, why, missing);
        };
        if (!item.flightId || !folder.hasFlight(*item.flightId)) {
            leftOut(u"its flight is no longer in the library"_s, true);
            continue;
        }
        // The proxy must be a file and must lie inside the library folder, so a flight directory
        // cannot point elsewhere.
        const QString proxy = folder.flightDir(*item.flightId) + u"/proxy.mp4"_s;
        if (!QFileInfo(proxy).isFile() || !folder.contains(proxy)) {
            leftOut(u"the video of its flight %1 is missing"_s.arg(*item.flightId), true);
            continue;
        }
        // Whether it lies within its video is for the render to tell, from what the video holds.
        const double start = std::max(0.0, item.start);
        if (item.end < item.start)
            leftOut(u"it ends at %1 s, before it starts at %2 s"_s.arg(item.end, 0, 'f', 1).arg(item.start, 0, 'f', 1),
                    false);
        else if (item.end - start < 0.1)
            leftOut(u"it is too short to show"_s, false);
        else
            out.append({proxy, start, item.end - start, name});
    }
    return out;
}

RenderQueue::Output RenderRoutes::output(const LibraryFolder& folder, const QJsonObject& project,
                                         const QList<StoryVideo::Piece>& pieces, const std::optional<QString>& music,
                                         bool vertical, const QJsonObject& settings)
{
    // Each output gets a fresh render id, so "both" aspects become two separate videos and
    // records.
    const QString renderId = LibraryFolder::newId(u"r"_s);
    RenderQueue::Output out;
    out.spec.pieces = pieces;
    if (music)
        out.spec.music = folder.musicDir() + u'/' + *music;
    out.spec.vertical = vertical;
    out.spec.output = folder.renderVideo(renderId);
    // The story's revision at render time is stored so that entry() can later mark the video
    // stale.
    out.record = {{"id"_L1, renderId},
                  {"projectId"_L1, project.value("id"_L1)},
                  {"url"_L1, u"renders/%1.mp4"_s.arg(renderId)},
                  {"duration"_L1, StoryVideo::length(out.spec)},
                  {"aspect"_L1, vertical ? u"vertical"_s : u"landscape"_s},
                  {"settings"_L1, settings},
                  {"revision"_L1, project.value("revision"_L1)}};
    out.recordPath = folder.renderRecord(renderId);
    return out;
}

Answer RenderRoutes::start(const QString& projectId, const QByteArray& body)
{
    // A body that is not a JSON object gives an empty object, and the first required field then
    // fails with 400.
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    QString track;
    std::optional<QString> beatSync;
    std::optional<QString> aspect;
    bool hud = false;
    double xfade = 0;
    // "track", "hud" and "xfade" are required; "beatSync" and "aspect" may be absent.
    try {
        track = Json::requireString(sent, "track"_L1);
        beatSync = Json::optString(sent, "beatSync"_L1);
        hud = Json::requireBool(sent, "hud"_L1);
        xfade = Json::requireDouble(sent, "xfade"_L1);
        aspect = Json::optString(sent, "aspect"_L1);
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }
    const auto project = m_folder.project(projectId);
    if (!project)
        return Reply::notFound();

    QString unusable;
    const QList<StoryVideo::Piece> pieces = RenderRoutes::pieces(m_folder, *project, &unusable);
    // No pieces and no reason happens only when the story has no items at all.
    if (pieces.isEmpty() && unusable.isEmpty())
        return Reply::error(422, u"The story has no clips that can be rendered."_s);
    // A video without one of the story's clips is not the story: the render fails at once, and its state says why.
    if (!unusable.isEmpty()) {
        // fail() refuses while any render is running, so a failed attempt is not recorded over a
        // running render. When it is recorded, later status calls report the error until a new
        // start clears it.
        if (!m_renders.fail(projectId, unusable))
            return Reply::error(409, u"Another video is already being made."_s);
        return Reply::json({{"status"_L1, u"error"_s}, {"error"_L1, unusable}});
    }

    std::optional<QString> music;
    // "random" picks a listed track uniformly; with no tracks, the video has no music. "none"
    // means silence, and any other value must name a listed track.
    if (track == u"random") {
        const QStringList tracks = m_folder.musicTracks();
        if (!tracks.isEmpty())
            music = tracks.at(QRandomGenerator::global()->bounded(int(tracks.size())));
    } else if (track != u"none") {
        if (!m_folder.musicTracks().contains(track))
            return Reply::error(400, u"There is no music track named %1."_s.arg(track));
        music = track;
    }

    QJsonObject settings{{"xfade"_L1, xfade}, {"hud"_L1, hud}};
    if (music)
        settings.insert("track"_L1, *music);
    if (beatSync)
        settings.insert("beatSync"_L1, *beatSync);
    // An absent or unknown aspect gives one landscape video. "vertical" gives one vertical video,
    // and "both" gives landscape and then vertical.
    QList<bool> formats{aspect == u"vertical"};
    if (aspect == u"both")
        formats = {false, true};
    QList<RenderQueue::Output> outputs;
    for (const bool vertical : formats)
        outputs.append(output(m_folder, *project, pieces, music, vertical, settings));
    // The queue refuses while any render runs or after it has been stopped. The outputs built
    // above are then dropped, and no files have been written yet.
    if (!m_renders.start(projectId, outputs))
        return Reply::error(409, u"Another video is already being made."_s);
    return Reply::json({{"status"_L1, u"running"_s}, {"progress"_L1, 0}});
}

// Precedence: a running render, then the last failed attempt, then the first record renders()
// yields for the story as done, and otherwise idle.
Answer RenderRoutes::status(const QString& projectId) const
{
    if (!m_folder.project(projectId))
        return Reply::notFound();
    const RenderQueue::Status state = m_renders.status(projectId);
    if (state.running)
        return Reply::json({{"status"_L1, u"running"_s}, {"progress"_L1, state.progress}});
    if (state.error)
        return Reply::json({{"status"_L1, u"error"_s}, {"error"_L1, *state.error}});
    for (const QJsonObject& record : m_folder.renders()) {
        if (record.value("projectId"_L1).toString() != projectId)
            continue;
        QJsonObject done = entry(m_folder, record, false);
        // The size is left out of the status, though the lists keep it.
        done.remove("size"_L1);
        done.insert("status"_L1, u"done"_s);
        return Reply::json(done);
    }
    return Reply::json({{"status"_L1, u"idle"_s}});
}

Answer RenderRoutes::list(const std::optional<QString>& projectId) const
{
    if (projectId && !m_folder.project(*projectId))
        return Reply::notFound();
    QJsonArray out;
    for (const QJsonObject& record : m_folder.renders()) {
        const QString owner = record.value("projectId"_L1).toString();
        // With a story, only its renders are listed. Without one, renders of every existing story
        // are listed with the story's id and title, and renders whose story is gone are skipped.
        if (projectId ? owner != *projectId : !m_folder.project(owner))
            continue;
        out.append(entry(m_folder, record, !projectId));
    }
    return Reply::json({{"renders"_L1, out}});
}

Answer RenderRoutes::remove(const QString& projectId, const QString& renderId)
{
    if (!renderOf(m_folder, projectId, renderId))
        return Reply::notFound();
    // Shares of this render are dropped and stored first. If that write fails, nothing is deleted
    // and no share is left pointing at a missing video.
    QJsonArray kept;
    for (const QJsonValue& share : storedShares(m_folder))
        if (share.toObject().value("renderId"_L1).toString() != renderId)
            kept.append(share);
    if (!m_folder.setState(u"shares"_s, kept))
        return Reply::notStored(u"The video could not be deleted."_s);
    // The record goes before the video, so a video without its record drops out of lists that read
    // records.
    QFile::remove(m_folder.renderRecord(renderId));
    QFile::remove(m_folder.renderVideo(renderId));
    return Reply::json({{"deleted"_L1, renderId}});
}

Answer RenderRoutes::shares(const QString& host) const
{
    QJsonArray out;
    for (const QJsonValue& stored : storedShares(m_folder))
        out.append(share(stored.toObject(), host));
    return Reply::json({{"shares"_L1, out}});
}

Answer RenderRoutes::createShare(const QString& projectId, const QByteArray& body, const QString& host)
{
    QString renderId;
    try {
        renderId = Json::requireString(QJsonDocument::fromJson(body).object(), "renderId"_L1);
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }
    // The identifier must be a plain name before renderOf builds file paths from it.
    if (!LibraryFolder::isName(renderId))
        return Reply::badId(renderId);
    const auto record = renderOf(m_folder, projectId, renderId);
    const auto project = m_folder.project(projectId);
    if (!record || !project)
        return Reply::notFound();
    // The title and duration are copied at creation, so later edits to the story do not change the
    // share. Views and hearts start at 0.
    const QJsonObject stored{{"token"_L1, LibraryFolder::newId(u"s"_s)},
                             {"projectId"_L1, projectId},
                             {"renderId"_L1, renderId},
                             {"title"_L1, project->value("title"_L1)},
                             {"duration"_L1, record->value("duration"_L1)},
                             {"created"_L1, LibraryFolder::timestamp()},
                             {"views"_L1, 0},
                             {"hearts"_L1, 0}};
    QJsonArray all = storedShares(m_folder);
    all.append(stored);
    if (!m_folder.setState(u"shares"_s, all))
        return Reply::notStored(u"The share link could not be stored."_s);
    return Reply::json(share(stored, host));
}

Answer RenderRoutes::updateShare(const QString& token, const QByteArray& body, const QString& host)
{
    // Both "title" and "description" must be strings. Only these two fields of the first share
    // with the token are replaced.
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    try {
        Json::requireString(sent, "title"_L1);
        Json::requireString(sent, "description"_L1);
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }
    QJsonArray all = storedShares(m_folder);
    for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject stored = all.at(i).toObject();
        if (stored.value("token"_L1).toString() != token)
            continue;
        stored.insert("title"_L1, sent.value("title"_L1));
        stored.insert("description"_L1, sent.value("description"_L1));
        all.replace(i, stored);
        if (!m_folder.setState(u"shares"_s, all))
            return Reply::notStored(u"The share link could not be stored."_s);
        return Reply::json(share(stored, host));
    }
    return Reply::notFound();
}

Answer RenderRoutes::revokeShare(const QString& token)
{
    // Removes only the first share with the token, then writes the shortened array back.
    QJsonArray all = storedShares(m_folder);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).toObject().value("token"_L1).toString() == token) {
            all.removeAt(i);
            if (!m_folder.setState(u"shares"_s, all))
                return Reply::notStored(u"The share link could not be revoked."_s);
            return Reply::json({{"revoked"_L1, token}});
        }
    }
    return Reply::notFound();
}

Answer RenderRoutes::suggest(const QString& projectId) const
{
    const auto project = m_folder.project(projectId);
    if (!project)
        return Reply::notFound();
    const QString title = project->value("title"_L1).toString();
    // Places come from flights still in the library that have a place, without duplicates, in the
    // order first seen.
    QStringList places;
    const QJsonArray items = project->value("items"_L1).toArray();
    for (const QJsonValue& value : items) {
        const QString flightId = value.toObject().value("flightId"_L1).toString();
        if (flightId.isEmpty() || !m_folder.hasFlight(flightId))
            continue;
        const auto place = m_folder.flight(flightId).place;
        if (place && !places.contains(*place))
            places.append(*place);
    }
    const QString where = places.isEmpty() ? u"from above"_s : u"over "_s + places.join(u", "_s);
    // The clip count includes every item, even those whose flight is gone.
    const QString clips = items.size() == 1 ? u"1 clip"_s : u"%1 clips"_s.arg(items.size());
    // Two items over Oia give "2 clips over Oia." and "Up above Oia". With no places, these become
    // "from above" and "Up in the air". The third suggestion has only a title.
    const QJsonArray suggestions{
        QJsonObject{{"title"_L1, title}, {"description"_L1, u"%1 %2."_s.arg(clips, where)}},
        QJsonObject{{"title"_L1, places.isEmpty() ? u"Up in the air"_s : u"Up above %1"_s.arg(places.first())},
                    {"description"_L1, u"A short drone story, %1."_s.arg(where)}},
        QJsonObject{{"title"_L1, title + u" — from the air"_s}},
    };
    return Reply::json({{"suggestions"_L1, suggestions}});
}
