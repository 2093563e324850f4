// The account, flight and sample requests of APIClient.
#include "library/APIClient.h"

#include "core/Json.h"
#include "core/WireRecord.h"
#include "library/AnswerDecoding.h"
#include "library/FastJsonReading.h"
#include "library/ManifestDecoder.h"
#include "library/PoolDecoder.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A flight's clip or moment file: a missing or null key, or anything that does not decode, is no entries.
template <typename T> QList<T> lenientList(const QByteArray& data, QLatin1StringView key)
{
    try {
        const std::optional<QJsonArray> array = Json::optArray(Json::parseObject(data), key);
        return array ? Json::decodeList<T>(*array, key, &T::fromJson) : QList<T>();
    } catch (const Json::DecodeError&) {
        return {};
    }
}

} // namespace

QCoro::Task<APIClient::Me> APIClient::fetchMe(CancelToken token) const
{
    Request me;
    me.path = u"api/me"_s;
    me.answerLimit = smallAnswerLimit;
    Response response = co_await send(std::move(me), std::move(token));
    checkStatus(response);
    co_return co_await AnswerDecoding::decodeObject<Me>(std::move(response.data), &Me::fromJson);
}

QCoro::Task<Manifest> APIClient::fetchManifest(CancelToken token) const
{
    // The library index is the largest answer: it skips Qt's document model.
    QByteArray data = co_await getChecked(u"manifest.json"_s, std::move(token));
    FastJsonReader::makeRoom(data);
    co_return co_await AnswerDecoding::decode<Manifest>(
        std::move(data), [](const QByteArray& bytes) { return ManifestDecoder::decode(bytes); });
}

QCoro::Task<QHash<QString, int>> APIClient::fetchClipRefs(CancelToken token) const
{
    // The whole clip pool: it skips Qt's document model.
    QByteArray data = co_await getChecked(u"api/clips"_s, std::move(token));
    FastJsonReader::makeRoom(data);
    // Counted on the decoding thread too, where the references are also freed.
    co_return co_await AnswerDecoding::decode<QHash<QString, int>>(std::move(data), [](const QByteArray& bytes) {
        QHash<QString, int> counts;
        for (const ClipRef& ref : PoolDecoder::decodeRefs(bytes)) {
            // The gallery counts the pilot's own clips; suggestions are not counted.
            if (!ref.flightId || ref.isAuto.value_or(false))
                continue;
            ++counts[*ref.flightId];
        }
        return counts;
    });
}

QCoro::Task<QList<Moment>> APIClient::fetchMoments(const QString& flightId, CancelToken token) const
{
    const Response response = co_await send(Kind::get, flightFilePath(flightId, u"moments.json"), {}, std::move(token));
    // A flight without detected moments has no such file.
    if (response.status == 404)
        co_return QList<Moment>();
    checkStatus(response);
    co_return lenientList<Moment>(response.data, "moments"_L1);
}

QCoro::Task<QList<Clip>> APIClient::fetchClips(const QString& flightId, CancelToken token) const
{
    const Response response = co_await send(Kind::get, flightFilePath(flightId, u"clips.json"), {}, std::move(token));
    // A flight without marked clips has no such file.
    if (response.status == 404)
        co_return QList<Clip>();
    checkStatus(response);
    co_return lenientList<Clip>(response.data, "clips"_L1);
}

QCoro::Task<QList<TrackSample>> APIClient::fetchTrack(const QString& flightId, CancelToken token) const
{
    QByteArray data = co_await getChecked(flightFilePath(flightId, u"flight.json"), std::move(token));
    // Only the track of the uploaded flight record is read; a record without a readable track has none.
    co_return co_await AnswerDecoding::decode<QList<TrackSample>>(std::move(data), [](const QByteArray& bytes) {
        try {
            return Json::decodeList<TrackSample>(Json::requireArray(Json::parseObject(bytes), "track"_L1), "track"_L1,
                                                 &TrackSample::fromJson);
        } catch (const Json::DecodeError&) {
            return QList<TrackSample>();
        }
    });
}

QCoro::Task<void> APIClient::saveClips(const QString& flightId, const QList<Clip>& clips, CancelToken token) const
{
    const QJsonObject body{{"flightId"_L1, flightId}, {"clips"_L1, Wire::toArray(clips)}};
    co_await postChecked(u"api/clips/"_s + pathSegment(flightId), body, std::move(token));
}

QCoro::Task<QSet<QString>> APIClient::fetchHidden(CancelToken token) const
{
    QByteArray data = co_await getChecked(u"api/hidden"_s, std::move(token));
    // Every identifier becomes a string and a set entry, dearer by the byte than any other answer: a list of a few
    // thousand would cost the main thread more than a frame, so it is decoded on a worker however short it is.
    co_return co_await AnswerDecoding::decode<QSet<QString>>(
        std::move(data),
        [](const QByteArray& bytes) {
            const QJsonObject o = Json::parseObject(bytes);
            const QList<QString> ids = Json::toStringList(Json::requireArray(o, "ids"_L1), "ids"_L1);
            return QSet<QString>(ids.begin(), ids.end());
        },
        0);
}

QCoro::Task<void> APIClient::setHidden(const QString& flightId, bool hidden, CancelToken token) const
{
    QJsonObject body{{"hidden"_L1, hidden}};
    co_await postChecked(u"api/hidden/"_s + pathSegment(flightId), std::move(body), std::move(token));
}

QCoro::Task<void> APIClient::deleteFlight(const QString& id, CancelToken token) const
{
    co_await deleteChecked(u"api/flights/"_s + pathSegment(id), std::move(token));
}

QCoro::Task<SamplesStatus> APIClient::fetchSamples(CancelToken token) const
{
    return getDecoded<SamplesStatus>(u"api/samples"_s, &SamplesStatus::fromJson, std::move(token));
}

QCoro::Task<void> APIClient::removeSamples(CancelToken token) const
{
    co_await emptyPostChecked(u"api/samples/remove"_s, std::move(token));
}

QCoro::Task<void> APIClient::restoreSamples(CancelToken token) const
{
    co_await emptyPostChecked(u"api/samples/restore"_s, std::move(token));
}

QCoro::Task<Project> APIClient::autoReel(double target, const QList<QString>& flightIds,
                                         const std::optional<QString>& place, bool clipsOnly, CancelToken token) const
{
    QJsonObject body{{"target"_L1, Json::real(target)}};
    if (!flightIds.isEmpty())
        body.insert("flightIds"_L1, QJsonArray::fromStringList(flightIds));
    Json::putOptional(body, "place"_L1, place);
    body.insert("clipsOnly"_L1, clipsOnly);
    return postDecoded<Project>(u"api/autoreel"_s, std::move(body), &Project::fromJson, std::move(token));
}

QCoro::Task<void> APIClient::startRender(const QString& projectId, const QString& track,
                                         const std::optional<QString>& beatSync, bool hud, double xfade,
                                         const std::optional<QString>& aspect, CancelToken token) const
{
    // "Off" for beat sync is the empty choice, and landscape is what the server makes without "aspect".
    const bool vertical = aspect == u"vertical";
    QJsonObject body{{"track"_L1, track}};
    if (beatSync && !beatSync->isEmpty())
        body.insert("beatSync"_L1, *beatSync);
    body.insert("hud"_L1, hud && !vertical);
    body.insert("xfade"_L1, Json::real(xfade));
    if (aspect && *aspect != u"landscape")
        body.insert("aspect"_L1, *aspect);
    co_await postChecked(u"api/projects/"_s + pathSegment(projectId) + u"/render"_s, std::move(body), std::move(token));
}
