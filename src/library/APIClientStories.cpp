// The story, clip pool, cut list, music, render and share requests of APIClient.
#include "library/APIClient.h"

#include "core/Json.h"
#include "core/WireRecord.h"
#include "library/AnswerDecoding.h"
#include "library/FastJsonReading.h"
#include "library/PoolDecoder.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Throws for an identifier that cannot name a story: call it inside the operation's coroutine, so that it fails
// inside the task like every other operation.
QString projectPath(const QString& projectId, const QString& below = {})
{
    // The suffix is appended after the encoded identifier unchanged, so it must start with "/" as
    // every caller here passes it: "abc" with "/edl" gives "api/projects/" + the segment of "abc"
    // + "/edl".
    return u"api/projects/"_s + APIClient::pathSegment(projectId) + below;
}

// An answer that wraps one list under one required key.
template <typename T> auto wrappedList(QLatin1StringView key)
{
    // The key is captured by value and used both to find the array and as the key given to
    // decodeList; unlike lenientList, a missing or non-array key fails the whole decode rather
    // than giving an empty list.
    return [key](const QJsonObject& o) { return Json::decodeList<T>(Json::requireArray(o, key), key, &T::fromJson); };
}

} // namespace

QCoro::Task<QList<ProjectSummary>> APIClient::fetchProjects(CancelToken token) const
{
    // A plain return rather than a coroutine: the path is a constant, so nothing can throw before
    // the task exists.
    return getDecoded<QList<ProjectSummary>>(u"api/projects"_s, wrappedList<ProjectSummary>("projects"_L1),
                                             std::move(token));
}

QCoro::Task<Project> APIClient::fetchProject(const QString& id, CancelToken token) const
{
    // Awaited inside a coroutine, not returned, so that projectPath's throw for a bad identifier
    // fails the returned task instead of escaping from the call.
    co_return co_await getDecoded<Project>(projectPath(id), &Project::fromJson, std::move(token));
}

QCoro::Task<Project> APIClient::createProject(const QString& title, CancelToken token) const
{
    QJsonObject body{{"title"_L1, title}};
    return postDecoded<Project>(u"api/projects"_s, std::move(body), &Project::fromJson, std::move(token));
}

// Unlike the title-only overload, this creates the story already filled with the given items,
// encoded through Wire::toArray.
QCoro::Task<Project> APIClient::createProject(const QString& title, const QList<ReelItem>& items,
                                              CancelToken token) const
{
    QJsonObject body{{"title"_L1, title}, {"items"_L1, Wire::toArray(items)}};
    return postDecoded<Project>(u"api/projects"_s, std::move(body), &Project::fromJson, std::move(token));
}

QCoro::Task<void> APIClient::updateProject(const Project& project, CancelToken token) const
{
    // Every save carries the whole story; the identifier travels only in the path.
    QJsonObject body{{"title"_L1, project.title},
                     {"notes"_L1, project.notes.value_or(QString())},
                     {"items"_L1, Wire::toArray(project.items)}};
    co_await postChecked(projectPath(project.id), std::move(body), std::move(token));
}

QCoro::Task<void> APIClient::deleteProject(const QString& id, CancelToken token) const
{
    co_await deleteChecked(projectPath(id), std::move(token));
}

QCoro::Task<EDL> APIClient::fetchEDL(const QString& projectId, CancelToken token) const
{
    // The path is "api/projects/<segment>/edl"; coroutine form for the same reason as
    // fetchProject.
    co_return co_await getDecoded<EDL>(projectPath(projectId, u"/edl"_s), &EDL::fromJson, std::move(token));
}

QCoro::Task<QList<PoolClip>> APIClient::fetchPool(CancelToken token) const
{
    // The pool grows with every flight: it skips Qt's document model.
    QByteArray data = co_await getChecked(u"api/clips"_s, std::move(token));
    // Prepared the same way as the manifest and clip-reference answers before it reaches the fast
    // decoder.
    FastJsonReader::makeRoom(data);
    co_return co_await AnswerDecoding::decode<QList<PoolClip>>(
        std::move(data), [](const QByteArray& bytes) { return PoolDecoder::decode(bytes); });
}

QCoro::Task<QList<QString>> APIClient::fetchMusicTracks(CancelToken token) const
{
    const auto decode = [](const QJsonObject& o) {
        // The required "tracks" array becomes a list of strings.
        return Json::toStringList(Json::requireArray(o, "tracks"_L1), "tracks"_L1);
    };
    return getDecoded<QList<QString>>(u"api/music"_s, decode, std::move(token));
}

QCoro::Task<RenderStatus> APIClient::fetchRenderStatus(const QString& projectId, CancelToken token) const
{
    co_return co_await getDecoded<RenderStatus>(projectPath(projectId, u"/render"_s), &RenderStatus::fromJson,
                                                std::move(token));
}

QCoro::Task<QList<RenderEntry>> APIClient::fetchRenders(const QString& projectId, CancelToken token) const
{
    // Same "renders" wrapper as fetchAllRenders, but under one story's path, so a bad project
    // identifier fails inside the task.
    co_return co_await getDecoded<QList<RenderEntry>>(projectPath(projectId, u"/renders"_s),
                                                      wrappedList<RenderEntry>("renders"_L1), std::move(token));
}

QCoro::Task<QList<RenderEntry>> APIClient::fetchAllRenders(CancelToken token) const
{
    return getDecoded<QList<RenderEntry>>(u"api/renders"_s, wrappedList<RenderEntry>("renders"_L1), std::move(token));
}

QCoro::Task<void> APIClient::deleteRender(const QString& projectId, const QString& renderId, CancelToken token) const
{
    // Both identifiers are path-encoded separately, giving
    // "api/projects/<project>/renders/<render>".
    co_await deleteChecked(projectPath(projectId, u"/renders/"_s) + pathSegment(renderId), std::move(token));
}

QCoro::Task<QList<ReelShare>> APIClient::fetchShares(CancelToken token) const
{
    return getDecoded<QList<ReelShare>>(u"api/shares"_s, wrappedList<ReelShare>("shares"_L1), std::move(token));
}

QCoro::Task<ReelShare> APIClient::createShare(const QString& projectId, const QString& renderId,
                                              CancelToken token) const
{
    QJsonObject body{{"renderId"_L1, renderId}};
    // Coroutine form again, since projectPath can throw for the project identifier.
    co_return co_await postDecoded<ReelShare>(projectPath(projectId, u"/shares"_s), std::move(body),
                                              &ReelShare::fromJson, std::move(token));
}

QCoro::Task<QList<ShareCopySuggestion>> APIClient::suggestShareCopy(const QString& projectId, CancelToken token) const
{
    // An empty POST through send rather than postDecoded; a status that checkStatus refuses ends
    // the task with its error before any decoding.
    const Response response =
        co_await send(Kind::emptyPost, projectPath(projectId, u"/suggest"_s), {}, std::move(token));
    checkStatus(response);
    co_return co_await AnswerDecoding::decodeObject<QList<ShareCopySuggestion>>(
        response.data, wrappedList<ShareCopySuggestion>("suggestions"_L1));
}

// Here token is the share's identifier in the path, and cancel is the cancellation token.
QCoro::Task<ReelShare> APIClient::updateShare(const QString& token, const QString& title, const QString& description,
                                              CancelToken cancel) const
{
    // Both fields are always sent, so an empty title or description is stored as empty, not left
    // unchanged.
    const QJsonObject fields{{"title"_L1, title}, {"description"_L1, description}};
    QByteArray body = Json::encode(fields);
    // PATCH to the same path that revokeShare deletes.
    const Response response =
        co_await send(Kind::jsonPatch, u"api/shares/"_s + pathSegment(token), std::move(body), std::move(cancel));
    checkStatus(response);
    // The answer is the updated share, decoded from the body instead of rebuilt from the sent
    // fields.
    co_return co_await AnswerDecoding::decodeObject<ReelShare>(response.data, &ReelShare::fromJson);
}

QCoro::Task<void> APIClient::revokeShare(const QString& token, CancelToken cancel) const
{
    // The share's identifier is path-encoded exactly as in updateShare.
    co_await deleteChecked(u"api/shares/"_s + pathSegment(token), std::move(cancel));
}
