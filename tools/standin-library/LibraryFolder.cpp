/*
 * Keeps the library's folder tree on disk and all reads and writes into it. The constructor
 * deletes trash/, recreates the fixed subfolders, removes interrupted part files and loads
 * state.json into m_state; setState() and countView() then keep m_state and the file in step.
 * Writes go through writeFile(), which either hands the bytes to DeferredSaves or writes a part
 * file with NewFile, syncs it and renames it over the target. Failed writes record errno in a
 * per-thread slot that lastWriteError() and outOfSpace() read. Flight lookups read FlightIndex
 * snapshots, while usedBytes() caches per-flight sizes under m_bytesMutex. isName() and contains()
 * together, as isSafe(), check paths built from identifiers.
 */
#include "LibraryFolder.h"

#include "DeferredSaves.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// quota() falls back to this when state.json has no numeric "quota"; the settings page shows it as
// 5.0 GB.
constexpr qint64 defaultQuota = 5'000'000'000;
// Names no upload can take (isName refuses a backslash): start-up clean-up removes files of this prefix and
// nothing else.
const QString partPrefix = u".standin\\part-"_s;
// countView() rewrites state.json only once this long has passed since the last successful
// setState(). Views counted in between stay in m_state until the next write or flush().
constexpr auto viewWriteInterval = std::chrono::seconds(5);
// How often a flight's folder is listed for changes its time does not show, and how long a count is kept at most.
constexpr auto lookEvery = std::chrono::seconds(1);
constexpr auto remeasureAfter = std::chrono::seconds(60);
// How deep the listing goes below a flight's folder (its clips/ is one level down).
constexpr size_t maxLookDepth = 4;
// This is the errno of the last failed write on this thread, set by NewFile and replace(). Only
// setLastWriteError() clears it, so a later write that succeeds leaves an older error in place.
thread_local int writeError = 0;

} // namespace

// m_root is declared before m_index, so the root is already absolute when the index path and its
// contains() callback are built.
LibraryFolder::LibraryFolder(const QString& root)
    : m_root(QDir(root).absolutePath()),
      m_index(
          std::make_unique<FlightIndex>(m_root + u"/flights"_s, [this](const QString& path) { return contains(path); }))
{
    // trash/ is removed whole, so anything a kill left half-deleted there goes; the loop below
    // makes it again, empty.
    QDir(path(u"trash"_s)).removeRecursively();
    // mkpath leaves folders that already exist, and their contents, as they are.
    for (const char* folder :
         {"flights", "staging", "incoming", "removed-samples", "projects", "renders", "music", "trash"})
        QDir(m_root).mkpath(QLatin1StringView(folder));
    // Hidden files are included because part names begin with a dot; only names with partPrefix
    // are deleted.
    QDirIterator leftovers(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (leftovers.hasNext()) {
        leftovers.next();
        if (leftovers.fileName().startsWith(partPrefix))
            QFile::remove(leftovers.filePath());
    }
    // This runs after the clean-up. A missing or unreadable state.json gives {}, so quota() uses
    // defaultQuota and stateList() returns empty lists.
    m_state = readObject(path(u"state.json"_s));
}

LibraryFolder::~LibraryFolder()
{
    // Pending share views are written here; flush() returns nothing, so a failed write at this
    // point goes unreported.
    flush();
}

void LibraryFolder::flush()
{
    // countView() has already put the views into m_state. setState() clears m_viewsUnwritten only
    // when the write succeeds, so a failed flush stays pending.
    if (m_viewsUnwritten)
        setState(u"shares"_s, m_state.value("shares"_L1));
}

QString LibraryFolder::path(const QString& relative) const
{
    // The path is plain concatenation. relative is neither cleaned nor checked to stay inside the
    // root; contains() does that.
    return m_root + u'/' + relative;
}

QString LibraryFolder::flightDir(const QString& id) const
{
    return path(u"flights/"_s + id);
}

QString LibraryFolder::stagingDir(const QString& id) const
{
    return path(u"staging/"_s + id);
}

QString LibraryFolder::removedSampleDir(const QString& id) const
{
    return path(u"removed-samples/"_s + id);
}

QString LibraryFolder::projectFile(const QString& id) const
{
    return path(u"projects/"_s + id + u".json"_s);
}

QString LibraryFolder::renderVideo(const QString& id) const
{
    return path(u"renders/"_s + id + u".mp4"_s);
}

QString LibraryFolder::renderRecord(const QString& id) const
{
    return path(u"renders/"_s + id + u".json"_s);
}

QString LibraryFolder::musicDir() const
{
    return path(u"music"_s);
}

bool LibraryFolder::setState(const QString& key, const QJsonValue& value)
{
    // Working on a copy is what keeps m_state untouched when the write fails.
    QJsonObject changed = m_state;
    changed.insert(key, value);
    if (!writeObject(path(u"state.json"_s), changed))
        return false;
    m_state = changed;
    // Any views counted so far were already in m_state, so this write carried them too.
    m_viewsUnwritten = false;
    // This restarts the window that countView() measures against viewWriteInterval.
    m_stateWritten = std::chrono::steady_clock::now();
    return true;
}

void LibraryFolder::countView(const QString& token)
{
    // Every share with a matching token gains one view. toInteger() of a missing "views" is 0, so
    // the first view stores 1.
    QJsonArray all = m_state.value("shares"_L1).toArray();
    for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject stored = all.at(i).toObject();
        if (stored.value("token"_L1).toString() != token)
            continue;
        stored.insert("views"_L1, stored.value("views"_L1).toInteger() + 1);
        all.replace(i, stored);
    }
    // Example: a view 2 s after the last write only updates m_state and sets m_viewsUnwritten. A
    // view 6 s after it writes at once, carrying every view counted in between.
    if (std::chrono::steady_clock::now() - m_stateWritten >= viewWriteInterval) {
        setState(u"shares"_s, all);
    } else {
        m_state.insert(u"shares"_s, all);
        m_viewsUnwritten = true;
    }
}

QStringList LibraryFolder::stateList(const QString& key) const
{
    QStringList out;
    // Non-string entries are skipped; a missing key or a non-array value gives an empty list.
    for (const QJsonValue& value : m_state.value(key).toArray())
        if (value.isString())
            out.append(value.toString());
    return out;
}

QStringList LibraryFolder::flightIds() const
{
    // The ids come from the FlightIndex snapshot, not from listing flights/ at call time.
    return m_index->current()->ids;
}

bool LibraryFolder::hasFlight(const QString& id) const
{
    // isSafe() runs first, so an id such as ".." or one with a slash never reaches QFileInfo. The
    // check is made on the disk, not in the index.
    return isSafe(id, flightDir(id)) && QFileInfo(flightDir(id)).isDir();
}

QJsonObject LibraryFolder::flightMeta(const QString& id) const
{
    const auto index = m_index->current();
    const auto found = index->byId.constFind(id);
    // byId maps an id to its position in flights; an unknown id gives {} without touching flights.
    return found == index->byId.cend() ? QJsonObject() : index->flights.at(*found).meta;
}

Flight LibraryFolder::flight(const QString& id) const
{
    const auto index = m_index->current();
    const auto found = index->byId.constFind(id);
    // An unknown id still yields a Flight, built by flightOf() from the id alone.
    return found == index->byId.cend() ? FlightIndex::flightOf(id, {}, false) : index->flights.at(*found).flight;
}

QByteArray LibraryFolder::manifest() const
{
    return m_index->current()->manifest;
}

qint64 LibraryFolder::usedBytes() const
{
    // The index's look at the folders tells which changed on disk, from outside the server as well; a file changed
    // in place leaves its folder's time as it was, so the folders are listed too, now and then.
    const auto index = m_index->current();
    const auto now = std::chrono::steady_clock::now();
    // The snapshot is taken before locking. The lock covers m_flightBytes and m_written, which
    // flightWritten() changes under the same mutex.
    std::lock_guard lock(m_bytesMutex);
    // This map is built fresh on each call, so flights no longer in the index drop out of the
    // cache when it replaces m_flightBytes.
    QHash<QString, FlightBytes> measured;
    measured.reserve(index->flights.size());
    qint64 total = 0;
    for (const FlightIndex::Entry& entry : index->flights) {
        const QString& id = entry.flight.id;
        const auto known = m_flightBytes.constFind(id);
        FlightBytes flight;
        // A cached count is reused only when the server has not written the flight since, the
        // folder time matches to the nanosecond, and the count is under a minute old.
        bool fresh = known != m_flightBytes.cend() && !m_written.contains(id) &&
                     known->folderTime.tv_sec == entry.folderTime.tv_sec &&
                     known->folderTime.tv_nsec == entry.folderTime.tv_nsec && now - known->measured < remeasureAfter;
        if (fresh) {
            flight = *known;
            // Example: a count made at t=0 is reused without a look at t=0.5 s, relisted at t=1.2
            // s and recounted if the listing hash differs, and redone regardless at t=60 s.
            if (now - known->looked >= lookEvery) {
                flight.looked = now;
                fresh = lookAt(flightDir(id)) == known->look;
            }
        }
        if (!fresh) {
            // Looked at before the count, so that a change made during it shows at the next look.
            flight.look = lookAt(flightDir(id));
            // sizeOf() walks every file at any depth, whereas lookAt() stops at maxLookDepth.
            flight.bytes = sizeOf(flightDir(id));
            flight.folderTime = entry.folderTime;
            flight.measured = flight.looked = now;
        }
        measured.insert(id, flight);
        total += flight.bytes;
    }
    // Marks for flights that are not in the index are cleared along with the rest.
    m_flightBytes = std::move(measured);
    m_written.clear();
    return total;
}

size_t LibraryFolder::lookAt(const QString& dir)
{
    // A failed ::open, for example on a missing folder, passes -1, which the overload below turns
    // into 0.
    return lookAt(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
}

size_t LibraryFolder::lookAt(int dirFd, size_t depth)
{
    // On success fdopendir owns the descriptor, and closedir() closes it; on failure it is closed
    // here by hand.
    DIR* listing = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
    if (!listing) {
        if (dirFd >= 0)
            ::close(dirFd);
        return 0;
    }
    size_t seed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW stats a link itself, not its target. An entry that vanishes between
        // readdir and fstatat is skipped.
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Entries come in no set order: each adds its own part, and a subfolder's files theirs, so that a file
        // changed in place inside clips/ shows as well as one beside the record.
        seed += qHashMulti(depth, QByteArrayView(entry->d_name), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                           qint64(info.st_mtim.tv_nsec), quint64(info.st_ino));
        // Subfolders are opened relative to this one with O_NOFOLLOW, so a linked folder is not
        // entered. The flight folder is depth 0, and listing reaches depth 4.
        if (S_ISDIR(info.st_mode) && depth < maxLookDepth)
            seed += lookAt(::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                           depth + 1);
    }
    ::closedir(listing);
    return seed;
}

void LibraryFolder::flightWritten(const QString& id)
{
    std::lock_guard lock(m_bytesMutex);
    // This only marks the id; the recount happens on the next usedBytes() call.
    m_written.insert(id);
}

qint64 LibraryFolder::quota() const
{
    const QJsonValue value = m_state.value("quota"_L1);
    // Only a JSON number counts; a string or a missing value gives defaultQuota.
    return value.isDouble() ? value.toInteger() : defaultQuota;
}

QList<QJsonObject> LibraryFolder::projects() const
{
    QList<QJsonObject> out;
    for (const QFileInfo& info : QDir(path(u"projects"_s)).entryInfoList({u"*.json"_s}, QDir::Files)) {
        const QJsonObject project = readInside(info.filePath());
        if (project.value("id"_L1).isString())
            out.append(project);
    }
    // "updated" is compared as a string, newest first, which follows time order for the
    // fixed-width UTC form that timestamp() produces.
    std::sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("updated"_L1).toString() > b.value("updated"_L1).toString();
    });
    return out;
}

std::optional<QJsonObject> LibraryFolder::project(const QString& id) const
{
    // isSafe() refuses slashes, dot names and paths leading out before the file is checked or
    // read.
    if (!isSafe(id, projectFile(id)) || !QFileInfo(projectFile(id)).isFile())
        return std::nullopt;
    return readObject(projectFile(id));
}

QList<QJsonObject> LibraryFolder::renders() const
{
    QList<QJsonObject> out;
    for (const QFileInfo& info : QDir(path(u"renders"_s)).entryInfoList({u"*.json"_s}, QDir::Files)) {
        const QJsonObject record = readInside(info.filePath());
        const QString id = record.value("id"_L1).toString();
        // A record whose video is missing, or whose id is missing or unsafe, is left out.
        if (isSafe(id, renderVideo(id)) && QFileInfo(renderVideo(id)).isFile())
            out.append(record);
    }
    std::sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const auto key = [](const QJsonObject& o) {
            // Appending the id breaks ties between records with the same "rendered" value, so the
            // order does not depend on the listing.
            return o.value("rendered"_L1).toString() + o.value("id"_L1).toString();
        };
        return key(a) > key(b);
    });
    return out;
}

QStringList LibraryFolder::musicTracks() const
{
    QStringList tracks;
    const QDir music(musicDir());
    // Only these four endings are taken, in music/ and any folder below it.
    QDirIterator it(musicDir(), {u"*.m4a"_s, u"*.mp3"_s, u"*.aac"_s, u"*.wav"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString track = it.next();
        // contains() resolves links, so a track that links outside the library is left out.
        if (contains(track))
            tracks.append(music.relativeFilePath(track));
    }
    // Sorting by relative path keeps tracks of one folder together.
    tracks.sort();
    return tracks;
}

bool LibraryFolder::discard(const QString& target)
{
    // A link is removed as it is: what it leads to is not the library's, and emptying it would reach outside.
    if (QFileInfo(target).isSymLink())
        return QFile::remove(target);
    // Nothing there counts as success, so discarding twice returns true both times.
    if (!QFileInfo::exists(target))
        return true;
    // A random name under trash/ takes the target out of its place in one rename. If a kill
    // interrupts the removal, the next start-up deletes the rest with trash/.
    const QString trashed = path(u"trash/"_s + newId(QString()));
    // rename() fails with EXDEV across file systems, so target and trash/ must lie on the same
    // one.
    if (!replace(target, trashed))
        return false;
    if (QFileInfo(trashed).isDir())
        QDir(trashed).removeRecursively();
    else
        QFile::remove(trashed);
    return true;
}

bool LibraryFolder::isName(const QString& id)
{
    // Example: "", "..", "a/b" and "a\\b" are refused, as is a name of 100 three-byte characters,
    // which is 300 bytes of UTF-8.
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(u'\\') && isPlain(id) &&
           fitsDisk(id);
}

bool LibraryFolder::isPlain(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || u == 0x061C || u == 0x200E || u == 0x200F ||
            (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

bool LibraryFolder::fitsDisk(const QString& name)
{
    // This counts bytes, not characters: 85 three-byte characters make 255 and pass, while 86 make
    // 258 and fail.
    return name.toUtf8().size() <= maxNameBytes;
}

bool LibraryFolder::contains(const QString& target) const
{
    const QString cleaned = QDir::cleanPath(target);
    // The first check is lexical: "root/flights/../.." cleans to a path outside the prefix and is
    // refused before the disk is asked. The root itself also fails this check.
    if (!cleaned.startsWith(m_root + u'/'))
        return false;
    // A link inside the library may still lead out of it.
    QString existing = cleaned;
    // canonicalFilePath() of a missing path is empty, so the walk climbs to the nearest existing
    // ancestor; a file about to be created is judged by its folder.
    while (!QFileInfo::exists(existing) && existing.size() > m_root.size())
        existing = QFileInfo(existing).path();
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // The root is resolved too, so a root reached through a link still matches itself.
    const QString root = QFileInfo(m_root).canonicalFilePath();
    // An empty result means not even an ancestor resolved, and that is refused.
    return !resolved.isEmpty() && (resolved == root || resolved.startsWith(root + u'/'));
}

QJsonObject LibraryFolder::readObject(const QString& path)
{
    // When DeferredSaves reports staged bytes for this path, those are parsed instead of the file.
    if (const std::optional<QByteArray> bytes = DeferredSaves::staged(path))
        return QJsonDocument::fromJson(*bytes).object();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool LibraryFolder::writeFile(const QString& path, const QByteArray& bytes)
{
    // When DeferredSaves takes the bytes, nothing is written here and the call succeeds at once.
    if (DeferredSaves::stage(path, bytes))
        return true;
    // The part file sits in the target's folder, so the rename below stays on one file system.
    const QString part = partPath(path);
    if (!writeSynced(part, bytes))
        return false;
    if (!replace(part, path)) {
        // The part file was synced and kept by NewFile, so a failed rename must remove it here.
        QFile::remove(part);
        return false;
    }
    return true;
}

bool LibraryFolder::writeSynced(const QString& path, const QByteArray& bytes)
{
    NewFile file(path);
    // finish() runs only when every byte was written; any failure leaves NewFile's destructor to
    // unlink the file.
    return file.write(bytes.constData(), bytes.size()) && file.finish();
}

int LibraryFolder::lastWriteError()
{
    return writeError;
}

void LibraryFolder::setLastWriteError(int error)
{
    writeError = error;
}

bool LibraryFolder::outOfSpace()
{
    return writeError == ENOSPC || writeError == EDQUOT;
}

LibraryFolder::NewFile::NewFile(const QString& path) : m_path(QFile::encodeName(path))
{
    // O_TRUNC empties an existing file of the same name; mode 0644 is further narrowed by the
    // process umask.
    m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open leaves m_fd negative, so write() and finish() then return false without
    // trying.
    if (m_fd < 0)
        writeError = errno;
}

LibraryFolder::NewFile::~NewFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_finished)
        ::unlink(m_path.constData());
}

bool LibraryFolder::NewFile::write(const char* data, qint64 size)
{
    while (m_fd >= 0 && size > 0) {
        // A short write continues from where it stopped, and EINTR retries the same call.
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so ENOSPC is recorded and outOfSpace() treats
            // it as a full disk.
            writeError = n < 0 ? errno : ENOSPC;
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        data += n;
        size -= n;
    }
    return m_fd >= 0;
}

bool LibraryFolder::NewFile::finish()
{
    if (m_fd < 0)
        return false;
    // fsync comes before close, so the bytes are on disk before writeFile() renames the part into
    // place.
    const bool synced = ::fsync(m_fd) == 0;
    if (!synced)
        writeError = errno;
    const bool closed = ::close(m_fd) == 0;
    // A close error is recorded only when fsync succeeded, so the first failure's errno is the one
    // kept.
    if (synced && !closed)
        writeError = errno;
    m_fd = -1;
    // This stays false on any failure, so the destructor unlinks the file.
    m_finished = synced && closed;
    return m_finished;
}

QString LibraryFolder::partPath(const QString& path)
{
    // Without the file's own name: a name that the disk takes must still leave room for the prefix.
    return QFileInfo(path).path() + u'/' + partPrefix + newId(QString());
}

bool LibraryFolder::writeObject(const QString& path, const QJsonObject& object)
{
    return writeFile(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

bool LibraryFolder::replace(const QString& from, const QString& to)
{
    // rename() replaces an existing target in one step; on failure its errno goes to the
    // per-thread write error.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    writeError = errno;
    return false;
}

bool LibraryFolder::exchange(const QString& a, const QString& b)
{
    // RENAME_EXCHANGE swaps both names in one step and needs both to exist. Unlike replace(), a
    // failure here records no errno.
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE) == 0;
}

bool LibraryFolder::linkMissing(const QString& from, const QString& to)
{
    for (const QFileInfo& entry :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString there = to + u'/' + entry.fileName();
        // Real subfolders are recreated and filled recursively. A linked folder falls to the
        // branch below and is linked as an entry itself.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(there) || !linkMissing(entry.filePath(), there))
                return false;
        } else if (!QFileInfo::exists(there) && !entry.fileName().startsWith(partPrefix) &&
                   ::link(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(there).constData()) != 0 &&
                   !QFile::copy(entry.filePath(), there)) {
            // The first failure stops the walk; whatever was linked so far stays in place.
            return false;
        }
    }
    return true;
}

qint64 LibraryFolder::sizeOf(const QString& path)
{
    const QFileInfo info(path);
    // A file gives its own size; otherwise every file below, hidden ones included, is summed. A
    // missing path gives 0.
    if (info.isFile())
        return info.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QString LibraryFolder::newId(const QString& prefix)
{
    // Only the low 40 bits are kept, printed as exactly 10 lowercase hex digits. For example, low
    // bits of 0xabcde give "00000abcde".
    const quint64 bits = QRandomGenerator::system()->generate64();
    return prefix + QString::number(bits & 0xFFFFFFFFFFull, 16).rightJustified(10, u'0');
}

QString LibraryFolder::timestamp()
{
    // Seconds precision in UTC; the fixed width makes these strings sort in time order.
    return QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}
