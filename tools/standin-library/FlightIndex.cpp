/*
 * Keeps an in-memory snapshot of the flights folder and rebuilds it only when needed. current()
 * returns the stored snapshot without locking while its generation matches and stillValid() finds
 * every folder time unchanged and settled. Otherwise one reader at a time calls refresh() under
 * m_refreshing. refresh() lists the flight folders, reuses each old entry whose flight.json and
 * proxy still look the same, and rereads the rest through flightOf(). It encodes the manifest
 * again only when something listed changed. invalidate() bumps the generation, which forces the
 * next read to refresh whatever the times say.
 */
#include "FlightIndex.h"

#include "LibraryFolder.h"
#include "core/Json.h"
#include "core/WireRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A folder changed this shortly before it was looked at may change again within the same tick of the file
// system's clock without its time showing it: it is looked at again next time.
constexpr qint64 racyNanoseconds = 100'000'000;

// Only a JSON number counts: a missing key, or a number sent as a string, gives nullopt and leaves
// the Flight field unset.
std::optional<double> number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<QString> text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The wall-clock time a flight's name carries ("20240615_071204_0012"), else the recording's creation time.
std::optional<QString> flightDate(const QString& id, const QJsonObject& meta)
{
    // For example, "20240615_071204_0012" becomes "2024-06-15T07:12:04". The ISO check rejects
    // names whose digits form no real date or time, which then fall back to "created".
    static const QRegularExpression named(u"^(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})"_s);
    const QRegularExpressionMatch m = named.match(id);
    if (m.hasMatch()) {
        const QString date = u"%1-%2-%3T%4:%5:%6"_s.arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                                        m.captured(5), m.captured(6));
        if (QDateTime::fromString(date, Qt::ISODate).isValid())
            return date;
    }
    // A "created" value that starts with such a stamp is cut to its first 19 characters, dropping
    // any fraction or zone that follows.
    static const QRegularExpression stamp(u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}"_s);
    if (const auto created = text(meta, "created"); created && stamp.match(*created).hasMatch())
        return created->left(19);
    return std::nullopt;
}

qint64 nanoseconds(const timespec& time)
{
    // For example, tv_sec 5 and tv_nsec 250 give 5'000'000'250.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time of a folder, or nothing when it is no folder.
std::optional<timespec> folderTime(const QByteArray& path)
{
    struct stat info {};
    // lstat does not follow links, so a symlink to a folder counts as no folder and is neither
    // watched nor indexed.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    // A folder's modification time moves when entries inside it are added, removed or renamed, not
    // when a file inside is rewritten in place.
    return info.st_mtim;
}

} // namespace

FlightIndex::FlightIndex(QString flightsDir, std::function<bool(const QString&)> inside)
    : m_dir(std::move(flightsDir)), m_inside(std::move(inside))
{
}

Flight FlightIndex::flightOf(const QString& id, const QJsonObject& meta, bool p480)
{
    Flight f;
    f.id = id;
    f.date = flightDate(id, meta);
    f.model = text(meta, "model");
    f.duration = number(meta, "duration");
    f.pathLength = number(meta, "pathLength");
    f.maxSpeed = number(meta, "maxSpeed");
    if (const QJsonObject relAlt = meta.value("relAlt"_L1).toObject(); !relAlt.isEmpty())
        f.relAlt = RelAlt{number(relAlt, "min"), number(relAlt, "max")};
    const QJsonObject centroid = meta.value("centroid"_L1).toObject();
    if (const auto lat = number(centroid, "lat"), lon = number(centroid, "lon"); lat && lon)
        f.centroid = Centroid{*lat, *lon};
    f.place = text(meta, "place");
    if (const QJsonObject video = meta.value("video"_L1).toObject(); !video.isEmpty()) {
        VideoInfo info;
        if (video.value("w"_L1).isDouble())
            info.w = video.value("w"_L1).toInteger();
        if (video.value("h"_L1).isDouble())
            info.h = video.value("h"_L1).toInteger();
        if (video.value("vertical"_L1).isBool())
            info.vertical = video.value("vertical"_L1).toBool();
        f.video = info;
    }
    if (meta.value("samples"_L1).isDouble())
        f.samples = meta.value("samples"_L1).toInteger();
    if (p480)
        f.p480 = true;
    return f;
}

std::shared_ptr<const FlightIndex::Snapshot> FlightIndex::current() const
{
    // Taken before any load, so a snapshot whose look began after this moment can be handed over
    // without a new look.
    const auto arrived = std::chrono::steady_clock::now();
    std::shared_ptr<const Snapshot> snapshot = m_current.load();
    quint64 generation = m_generation.load();
    // This is the lock-free path: most reads end here.
    if (snapshot && snapshot->generation == generation && stillValid(*snapshot))
        return snapshot;
    std::lock_guard one(m_refreshing);
    // A look begun after this reader came saw everything it could see: it is taken as it is, without a look of its
    // own.
    snapshot = m_current.load();
    generation = m_generation.load();
    if (snapshot && snapshot->generation == generation && snapshot->begun >= arrived)
        return snapshot;
    // The old snapshot is passed along so unchanged entries keep their parsed meta. The atomic
    // store lets lock-free readers see either the whole old snapshot or the whole new one.
    std::shared_ptr<const Snapshot> fresh = refresh(snapshot, generation);
    m_current.store(fresh);
    return fresh;
}

bool FlightIndex::stillValid(const Snapshot& snapshot) const
{
    // If the look was taken at 10.000 s, only times before 9.900 s count as settled. A folder
    // touched at 9.950 s fails the check, so the next read looks again.
    const qint64 settled = nanoseconds(snapshot.taken) - racyNanoseconds;
    const auto unchanged = [settled](const std::optional<timespec>& now, const timespec& then) {
        return now && same(*now, then) && nanoseconds(then) < settled;
    };
    if (!unchanged(folderTime(QFile::encodeName(m_dir)), snapshot.folderTime))
        return false;
    for (const Entry& entry : snapshot.flights)
        if (!unchanged(folderTime(QFile::encodeName(m_dir + u'/' + entry.flight.id)), entry.folderTime))
            return false;
    return true;
}

std::shared_ptr<const FlightIndex::Snapshot> FlightIndex::refresh(const std::shared_ptr<const Snapshot>& old,
                                                                  quint64 generation) const
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->generation = generation;
    snapshot->begun = std::chrono::steady_clock::now();
    ::clock_gettime(CLOCK_REALTIME, &snapshot->taken);
    // A missing flights folder stores zeros here. stillValid() then keeps failing on it, so every
    // read rescans.
    snapshot->folderTime = folderTime(QFile::encodeName(m_dir)).value_or(timespec{});
    QStringList ids = QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // Names sort in descending order. With date-prefixed names that puts the newest flight first.
    std::sort(ids.begin(), ids.end(), std::greater<>());
    // A different folder count alone is enough to rebuild the manifest.
    bool changed = !old || old->flights.size() != ids.size();
    for (const QString& id : ids) {
        const QString dir = m_dir + u'/' + id;
        const std::optional<timespec> time = folderTime(QFile::encodeName(dir));
        if (!time)
            continue; // gone meanwhile
        // The default iterator is never dereferenced: `known` stays null whenever there is no old
        // snapshot.
        const auto before = old ? old->byId.constFind(id) : QHash<QString, qsizetype>::const_iterator();
        const Entry* known = old && before != old->byId.cend() ? &old->flights.at(*before) : nullptr;
        Entry entry;
        entry.folderTime = *time;
        struct stat record {};
        const QByteArray recordPath = QFile::encodeName(dir + u"/flight.json"_s);
        struct stat link {};
        // stat follows the link, so a linked record counts only when m_inside accepts its path.
        const bool linked = ::lstat(recordPath.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        const bool hasRecord = ::stat(recordPath.constData(), &record) == 0 && S_ISREG(record.st_mode) &&
                               (!linked || m_inside(dir + u"/flight.json"_s));
        if (hasRecord) {
            entry.recordTime = record.st_mtim;
            entry.recordSize = record.st_size;
            entry.recordInode = record.st_ino;
        }
        struct stat small {};
        entry.p480 =
            ::stat(QFile::encodeName(dir + u"/proxy_480.mp4"_s).constData(), &small) == 0 && S_ISREG(small.st_mode);
        // Comparing the inode as well catches a record replaced by rename with the same size and
        // time.
        if (known && known->recordSize == entry.recordSize && known->recordInode == entry.recordInode &&
            same(known->recordTime, entry.recordTime) && known->p480 == entry.p480) {
            entry.meta = known->meta;
            entry.flight = known->flight;
        } else {
            changed = true;
            if (hasRecord)
                entry.meta = LibraryFolder::readObject(dir + u"/flight.json"_s).value("meta"_L1).toObject();
            entry.flight = flightOf(id, entry.meta, entry.p480);
        }
        // Every folder is kept in flights and byId, even one without a record, so stillValid()
        // notices when its record arrives.
        snapshot->byId.insert(id, snapshot->flights.size());
        snapshot->flights.append(entry);
        // A folder without its record is no flight: it is never listed.
        if (hasRecord)
            snapshot->ids.append(id);
    }
    // Comparing the lists catches a swap of names that keeps the count the same.
    changed = changed || !old || old->ids != snapshot->ids;
    if (!changed) {
        // The old bytes are shared, so unchanged snapshots hand clients identical manifests.
        snapshot->manifest = old->manifest;
        return snapshot;
    }
    QList<Flight> listed;
    for (const QString& id : std::as_const(snapshot->ids))
        listed.append(snapshot->flights.at(snapshot->byId.value(id)).flight);
    snapshot->manifest = Json::encode(QJsonObject{{"flights"_L1, Wire::toArray(listed)}});
    return snapshot;
}
