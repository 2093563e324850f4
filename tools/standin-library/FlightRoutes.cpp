#include "FlightRoutes.h"

#include "ClipStills.h"
#include "FlightAnalysis.h"
#include "core/Json.h"
#include "core/WireRecord.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <ctime>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QJsonArray toArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / 1'000'000);
}

} // namespace

bool FlightRoutes::isIndex(const Route& route)
{
    return route.is("GET", {"manifest.json"});
}

std::optional<Answer> FlightRoutes::handle(const Route& route, const Request& request)
{
    QStringList ids;
    if (isIndex(route))
        return manifest();
    if (route.is("GET", {"api", "flights"}))
        return library();
    // What adds, replaces or removes flights tells the index once it is done, whatever came of it, and so the count
    // of the bytes the flights take.
    const auto changing = [this](Answer answer, const QStringList& flights) {
        m_folder.flightsChanged();
        for (const QString& id : flights)
            m_folder.flightWritten(id);
        return answer;
    };
    if (route.is("DELETE", {"api", "flights", "*"}, &ids))
        return changing(deleteFlight(ids.at(0)), ids);
    if (route.is("POST", {"api", "flights", "*", "commit"}, &ids))
        return changing(commit(ids.at(0)), ids);
    if (route.is("DELETE", {"api", "flights", "*", "staging"}, &ids))
        return discardStaging(ids.at(0));
    if (route.is("GET", {"api", "hidden"}))
        return hidden();
    if (route.is("POST", {"api", "hidden", "*"}, &ids))
        return setHidden(ids.at(0), request.body);
    if (route.is("GET", {"api", "samples"}))
        return samples();
    if (route.is("POST", {"api", "samples", "remove"})) {
        const QStringList moved = m_folder.stateList(u"samples"_s);
        return changing(removeSamples(), moved);
    }
    if (route.is("POST", {"api", "samples", "restore"})) {
        const QStringList moved =
            QDir(m_folder.path(u"removed-samples"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return changing(restoreSamples(), moved);
    }
    if (route.is("GET", {"api", "clips"}))
        return pool();
    if (route.is("POST", {"api", "clips", "*"}, &ids))
        return saveClips(ids.at(0), request.body);
    if (route.is("GET", {"flights", "*", "*"}, &ids))
        return Reply::file(m_folder, m_folder.flightDir(ids.at(0)) + u'/' + ids.at(1));
    if (route.is("GET", {"flights", "*", "clips", "*"}, &ids))
        return Reply::file(m_folder, m_folder.flightDir(ids.at(0)) + u"/clips/"_s + ids.at(1));
    return std::nullopt;
}

Answer FlightRoutes::manifest() const
{
    return Answer::json(m_folder.manifest());
}

Answer FlightRoutes::library() const
{
    return Reply::json(
        {{"ids"_L1, toArray(m_folder.flightIds())}, {"quota"_L1, m_folder.quota()}, {"used"_L1, m_folder.usedBytes()}});
}

Answer FlightRoutes::deleteFlight(const QString& id)
{
    if (!m_folder.hasFlight(id))
        return Reply::notFound();
    // The flight leaves its place first and is only removed once the state no longer names it, so that a state
    // that cannot be written leaves the flight where it was.
    const QString trashed = m_folder.path(u"trash/"_s + LibraryFolder::newId(u"flight-"_s));
    if (!LibraryFolder::replace(m_folder.flightDir(id), trashed))
        return Reply::notStored(u"The flight could not be deleted."_s);
    for (const char* key : {"hidden", "samples"}) {
        QStringList ids = m_folder.stateList(QLatin1StringView(key));
        if (ids.removeAll(id) > 0 && !m_folder.setState(QLatin1StringView(key), toArray(ids))) {
            LibraryFolder::replace(trashed, m_folder.flightDir(id));
            return Reply::notStored(u"The flight could not be deleted."_s);
        }
    }
    m_folder.discard(trashed);
    return Reply::json({{"deleted"_L1, id}});
}

Answer FlightRoutes::receiveFile(const QString& id, const QString& name,
                                 const ScriptedHttp::ScriptedServer::BodyReader& body, TurnLock& lock)
{
    // The file arrives outside the staging folder, so that a commit or a discard meanwhile never takes a partial
    // file along; it joins the staged version only when that is still the one it was sent to.
    quint64 round = 0;
    {
        std::shared_lock shared(lock);
        round = m_stagingRounds.value(id);
    }
    const QString part = LibraryFolder::partPath(m_folder.path(u"incoming/"_s + name));
    LibraryFolder::NewFile file(part);
    qint64 size = 0;
    bool written = true;
    const bool whole = body([&](const char* data, size_t length) {
        written = file.write(data, qint64(length));
        size += qint64(length);
        return written;
    });
    written = written && (!whole || file.finish());
    if (!written)
        return Reply::notStored(u"The file could not be stored."_s);
    if (!whole)
        return Reply::error(400, u"The upload ended before its end."_s);
    std::unique_lock locked(lock);
    if (m_stagingRounds.value(id) != round) {
        QFile::remove(part);
        return Reply::error(409, u"The flight was committed or discarded while this file was being uploaded."_s);
    }
    const QString staging = m_folder.stagingDir(id);
    if (!m_folder.isSafe(id, staging) || !m_folder.contains(staging + u'/' + name)) {
        QFile::remove(part);
        return Reply::notFound();
    }
    if (!QDir().mkpath(staging) || !LibraryFolder::replace(part, staging + u'/' + name)) {
        if (LibraryFolder::lastWriteError() == 0)
            LibraryFolder::setLastWriteError(errno);
        QFile::remove(part);
        return Reply::notStored(u"The file could not be stored."_s);
    }
    return Reply::json({{"name"_L1, name}, {"size"_L1, size}});
}

Answer FlightRoutes::commit(const QString& id)
{
    const QString staging = m_folder.stagingDir(id);
    // What leads out of the library is not the library's to take in or to replace.
    if (!m_folder.isSafe(id, staging) || !m_folder.contains(m_folder.flightDir(id)) ||
        !m_folder.contains(staging + u"/flight.json"_s))
        return Reply::notFound();
    if (!QFileInfo(staging).isDir())
        return Reply::error(400, u"Nothing was uploaded for %1."_s.arg(id));
    // A flight is its record: a new one without it would be a folder that is not a flight.
    if (!m_folder.hasFlight(id) && !QFileInfo(staging + u"/flight.json"_s).isFile())
        return Reply::error(400, u"flight.json was not uploaded for %1."_s.arg(id));

    const qint64 staged = LibraryFolder::sizeOf(staging);
    const qint64 replaced = m_folder.hasFlight(id) ? LibraryFolder::sizeOf(m_folder.flightDir(id)) : 0;
    const qint64 used = m_folder.usedBytes() - replaced;
    if (used + staged > m_folder.quota()) {
        const qint64 free = std::max<qint64>(0, m_folder.quota() - used);
        return Reply::error(413, u"this flight needs %1 MB, but only %2 MB of your %3 MB are free."_s.arg(
                                     megabytes(staged), megabytes(free), megabytes(m_folder.quota())));
    }

    // The analysis goes in before the move, so that the flight appears whole or not at all.
    QFile record(staging + u"/flight.json"_s);
    QByteArray recordBytes;
    if (record.open(QIODevice::ReadOnly))
        recordBytes = record.readAll();
    const double duration = QJsonDocument::fromJson(recordBytes).object()["meta"_L1]["duration"_L1].toDouble();
    const FlightAnalysis::Result found = FlightAnalysis::analyse(FlightAnalysis::readTrack(recordBytes), duration);
    const QString momentsFile = staging + u"/moments.json"_s;
    if (!found.moments.isEmpty() && !QFileInfo::exists(momentsFile) &&
        !LibraryFolder::writeObject(momentsFile, {{"moments"_L1, Wire::toArray(found.moments)}}))
        return Reply::notStored(u"The flight could not be committed."_s);
    const bool hasClips =
        QFileInfo::exists(staging + u"/clips.json"_s) || QFileInfo::exists(m_folder.flightDir(id) + u"/clips.json"_s);
    if (!found.suggestions.isEmpty() && !hasClips &&
        !LibraryFolder::writeObject(staging + u"/clips.json"_s,
                                    {{"clips"_L1, Wire::toArray(found.suggestions)}, {"dismissed"_L1, QJsonArray()}}))
        return Reply::notStored(u"The flight could not be committed."_s);

    const QString target = m_folder.flightDir(id);
    if (!m_folder.hasFlight(id)) {
        if (!LibraryFolder::replace(staging, target))
            return Reply::notStored(u"The flight could not be committed."_s);
        ++m_stagingRounds[id];
    } else {
        // The new version is made whole, with what the upload did not bring linked in from the old one, and the
        // two change places in one step: after a kill the flight is wholly old or wholly new. The staged folder
        // leaves its place first, so that a commit asked again after a kill cannot swap the old version back.
        const QString pending = m_folder.path(u"trash/"_s + LibraryFolder::newId(u"commit-"_s));
        if (!LibraryFolder::linkMissing(target, staging) || !LibraryFolder::replace(staging, pending))
            return Reply::notStored(u"The flight could not be committed."_s);
        ++m_stagingRounds[id]; // from here on the staged files are the flight's
        if (!LibraryFolder::exchange(pending, target)) {
            LibraryFolder::replace(pending, staging);
            return Reply::error(500, u"The flight could not be committed."_s);
        }
        m_folder.discard(pending);
    }
    return Reply::json({{"analysis"_L1, FlightAnalysis::summary(found)}});
}

Answer FlightRoutes::discardStaging(const QString& id)
{
    m_folder.discard(m_folder.stagingDir(id));
    ++m_stagingRounds[id];
    return Reply::json({{"discarded"_L1, id}});
}

Answer FlightRoutes::hidden() const
{
    return Reply::json({{"ids"_L1, toArray(m_folder.stateList(u"hidden"_s))}});
}

Answer FlightRoutes::setHidden(const QString& id, const QByteArray& body)
{
    const QJsonValue flag = QJsonDocument::fromJson(body).object().value("hidden"_L1);
    if (!flag.isBool())
        return Reply::error(400, u"\"hidden\" must be true or false."_s);
    if (!m_folder.hasFlight(id))
        return Reply::notFound();
    QStringList ids = m_folder.stateList(u"hidden"_s);
    ids.removeAll(id);
    if (flag.toBool())
        ids.append(id);
    if (!m_folder.setState(u"hidden"_s, toArray(ids)))
        return Reply::notStored(u"The flight could not be hidden or shown."_s);
    return Reply::json({{"id"_L1, id}, {"hidden"_L1, flag.toBool()}});
}

Answer FlightRoutes::samples() const
{
    qint64 count = 0;
    qint64 bytes = 0;
    for (const QString& id : m_folder.stateList(u"samples"_s)) {
        if (m_folder.hasFlight(id)) {
            ++count;
            bytes += LibraryFolder::sizeOf(m_folder.flightDir(id));
        }
    }
    const qint64 restorable =
        QDir(m_folder.path(u"removed-samples"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    return Reply::json(Wire::toJson(SamplesStatus{count, bytes, restorable}));
}

Answer FlightRoutes::removeSamples()
{
    for (const QString& id : m_folder.stateList(u"samples"_s)) {
        if (!m_folder.hasFlight(id))
            continue;
        m_folder.discard(m_folder.removedSampleDir(id));
        if (!LibraryFolder::replace(m_folder.flightDir(id), m_folder.removedSampleDir(id)))
            return Reply::error(500, u"The sample flights could not be removed."_s);
    }
    return samples();
}

Answer FlightRoutes::restoreSamples()
{
    const QStringList removed = QDir(m_folder.path(u"removed-samples"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : removed) {
        if (!m_folder.isSafe(id, m_folder.removedSampleDir(id)))
            continue;
        // A flight uploaded again under the same name since then wins over the old sample.
        if (m_folder.hasFlight(id))
            m_folder.discard(m_folder.removedSampleDir(id));
        else if (!LibraryFolder::replace(m_folder.removedSampleDir(id), m_folder.flightDir(id)))
            return Reply::error(500, u"The sample flights could not be restored."_s);
    }
    return samples();
}

namespace {

// A file changed this shortly before it was looked at may change again within the same tick of the file system's
// clock without its time showing it.
constexpr qint64 racyNanoseconds = 100'000'000;

qint64 nanosecondsOf(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::vector<qint64> FlightRoutes::poolStamps(const FlightIndex::Snapshot& index) const
{
    std::vector<qint64> out;
    out.reserve(size_t(index.ids.size()) * 9);
    for (const QString& id : index.ids) {
        const QString dir = m_folder.flightDir(id);
        for (const QString& path : {dir, dir + u"/clips"_s, dir + u"/clips.json"_s}) {
            struct stat info {};
            if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
                out.insert(out.end(), {-1, -1, -1});
                continue;
            }
            out.insert(out.end(), {nanosecondsOf(info.st_mtim), qint64(info.st_size), qint64(info.st_ino)});
        }
    }
    return out;
}

Answer FlightRoutes::pool() const
{
    const auto arrived = std::chrono::steady_clock::now();
    const auto index = m_folder.index();
    std::lock_guard lock(m_poolMutex);
    // Readers that waited for the answer being made take it, as they would have taken it side by side.
    if (m_pool && m_pool->index == index && m_pool->begun >= arrived)
        return Answer::json(m_pool->body);
    std::vector<qint64> stamps = poolStamps(*index);
    if (m_pool && m_pool->settled && m_pool->index == index && m_pool->stamps == stamps)
        return Answer::json(m_pool->body);
    const auto begun = std::chrono::steady_clock::now();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    QByteArray body = buildPool(*index);
    // Used again only when every file it was made from had settled: one changed within the clock's tick is looked at
    // again next time.
    bool settled = true;
    for (size_t i = 0; i < stamps.size(); i += 3)
        settled = settled && stamps[i] < nanosecondsOf(now) - racyNanoseconds;
    m_pool = PoolAnswer{index, std::move(stamps), body, begun, settled};
    return Answer::json(body);
}

QByteArray FlightRoutes::buildPool(const FlightIndex::Snapshot& index) const
{
    QJsonArray out;
    for (const QString& flightId : index.ids) {
        const QJsonArray clips =
            m_folder.readInside(m_folder.flightDir(flightId) + u"/clips.json"_s).value("clips"_L1).toArray();
        if (clips.isEmpty())
            continue;
        const Flight& flight = index.flights.at(index.byId.value(flightId)).flight;
        for (const QJsonValue& value : clips) {
            Clip clip;
            try {
                clip = Clip::fromJson(value.toObject());
            } catch (const Json::DecodeError&) {
                continue;
            }
            PoolClip p;
            p.flightId = flightId;
            p.clipId = clip.id;
            p.start = clip.start;
            p.end = clip.end;
            p.label = clip.label;
            // The still of a trimmed clip's new start wins over the picture made with the flight.
            for (const QString& thumb : {u"flights/%1/%2"_s.arg(flightId, ClipStills::nameOf(clip.id, clip.start)),
                                         u"flights/%1/clips/%2.jpg"_s.arg(flightId, clip.id)}) {
                if (LibraryFolder::isName(clip.id) && QFileInfo(m_folder.path(thumb)).isFile()) {
                    p.thumb = thumb;
                    break;
                }
            }
            p.place = flight.place;
            p.date = flight.date;
            p.p480 = flight.p480;
            if (flight.video)
                p.vertical = flight.video->vertical;
            p.isAuto = clip.isAuto;
            p.why = clip.why;
            out.append(Wire::toJson(p));
        }
    }
    return Json::encode(QJsonObject{{"clips"_L1, out}});
}

Answer FlightRoutes::saveClips(const QString& id, const QByteArray& body)
{
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    try {
        // A clip's identifier names its thumbnail.
        for (const Clip& clip :
             Json::decodeList<Clip>(Json::requireArray(sent, "clips"_L1), "clips"_L1, Clip::fromJson)) {
            if (!LibraryFolder::isName(clip.id))
                return Reply::badId(clip.id);
            if (!ClipStills::fits(clip.id))
                return Reply::error(400, u"“%1…” is too long for a clip identifier: its still would have a name "
                                         u"longer than the library's disk takes."_s.arg(clip.id.left(40)));
        }
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }
    if (!m_folder.hasFlight(id))
        return Reply::notFound();
    // Keys the sender leaves out ("dismissed" when the player saves) keep their stored values.
    const QString path = m_folder.flightDir(id) + u"/clips.json"_s;
    QJsonObject stored = m_folder.readInside(path);
    for (auto it = sent.begin(); it != sent.end(); ++it)
        if (it.key() != u"flightId")
            stored.insert(it.key(), it.value());
    if (!LibraryFolder::writeObject(path, stored))
        return Reply::notStored(u"The clips could not be stored."_s);
    return Reply::json(stored);
}
