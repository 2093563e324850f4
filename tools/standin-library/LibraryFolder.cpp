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
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 defaultQuota = 5'000'000'000;
// Names no upload can take (isName refuses a backslash): start-up clean-up removes files of this prefix and
// nothing else.
const QString partPrefix = u".standin\\part-"_s;
constexpr auto viewWriteInterval = std::chrono::seconds(5);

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
    static const QRegularExpression named(u"^(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})"_s);
    const QRegularExpressionMatch m = named.match(id);
    if (m.hasMatch()) {
        const QString date = u"%1-%2-%3T%4:%5:%6"_s.arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                                        m.captured(5), m.captured(6));
        if (QDateTime::fromString(date, Qt::ISODate).isValid())
            return date;
    }
    static const QRegularExpression stamp(u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}"_s);
    if (const auto created = text(meta, "created"); created && stamp.match(*created).hasMatch())
        return created->left(19);
    return std::nullopt;
}

} // namespace

LibraryFolder::LibraryFolder(const QString& root) : m_root(QDir(root).absolutePath())
{
    QDir(path(u"trash"_s)).removeRecursively();
    for (const char* folder : {"flights", "staging", "removed-samples", "projects", "renders", "music", "trash"})
        QDir(m_root).mkpath(QLatin1StringView(folder));
    QDirIterator leftovers(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (leftovers.hasNext()) {
        leftovers.next();
        if (leftovers.fileName().startsWith(partPrefix))
            QFile::remove(leftovers.filePath());
    }
    m_state = readObject(path(u"state.json"_s));
}

LibraryFolder::~LibraryFolder()
{
    flush();
}

void LibraryFolder::flush()
{
    if (m_viewsUnwritten)
        setState(u"shares"_s, m_state.value("shares"_L1));
}

QString LibraryFolder::path(const QString& relative) const
{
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

void LibraryFolder::setState(const QString& key, const QJsonValue& value)
{
    m_state.insert(key, value);
    writeObject(path(u"state.json"_s), m_state);
    m_viewsUnwritten = false;
    m_stateWritten = std::chrono::steady_clock::now();
}

void LibraryFolder::countView(const QString& token)
{
    QJsonArray all = m_state.value("shares"_L1).toArray();
    for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject stored = all.at(i).toObject();
        if (stored.value("token"_L1).toString() != token)
            continue;
        stored.insert("views"_L1, stored.value("views"_L1).toInteger() + 1);
        all.replace(i, stored);
    }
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
    for (const QJsonValue& value : m_state.value(key).toArray())
        if (value.isString())
            out.append(value.toString());
    return out;
}

QStringList LibraryFolder::flightIds() const
{
    QStringList ids = QDir(path(u"flights"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(ids.begin(), ids.end(), std::greater<>());
    return ids;
}

bool LibraryFolder::hasFlight(const QString& id) const
{
    return isSafe(id, flightDir(id)) && QFileInfo(flightDir(id)).isDir();
}

QJsonObject LibraryFolder::flightMeta(const QString& id) const
{
    if (!hasFlight(id))
        return {};
    const QFileInfo record(flightDir(id) + u"/flight.json"_s);
    std::lock_guard lock(m_metaMutex);
    if (!record.isFile()) {
        m_metaCache.remove(id);
        return {};
    }
    CachedMeta& cached = m_metaCache[id];
    if (cached.modified != record.lastModified() || cached.size != record.size()) {
        cached.modified = record.lastModified();
        cached.size = record.size();
        cached.meta = readObject(record.filePath()).value("meta"_L1).toObject();
    }
    return cached.meta;
}

Flight LibraryFolder::flight(const QString& id) const
{
    const QJsonObject meta = flightMeta(id);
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
    if (QFileInfo(flightDir(id) + u"/proxy_480.mp4"_s).isFile())
        f.p480 = true;
    return f;
}

QList<Flight> LibraryFolder::flights() const
{
    QList<Flight> out;
    for (const QString& id : flightIds())
        out.append(flight(id));
    return out;
}

qint64 LibraryFolder::usedBytes() const
{
    return sizeOf(path(u"flights"_s));
}

qint64 LibraryFolder::quota() const
{
    const QJsonValue value = m_state.value("quota"_L1);
    return value.isDouble() ? value.toInteger() : defaultQuota;
}

QList<QJsonObject> LibraryFolder::projects() const
{
    QList<QJsonObject> out;
    for (const QFileInfo& info : QDir(path(u"projects"_s)).entryInfoList({u"*.json"_s}, QDir::Files)) {
        const QJsonObject project = readObject(info.filePath());
        if (project.value("id"_L1).isString())
            out.append(project);
    }
    std::sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("updated"_L1).toString() > b.value("updated"_L1).toString();
    });
    return out;
}

std::optional<QJsonObject> LibraryFolder::project(const QString& id) const
{
    if (!isSafe(id, projectFile(id)) || !QFileInfo(projectFile(id)).isFile())
        return std::nullopt;
    return readObject(projectFile(id));
}

QList<QJsonObject> LibraryFolder::renders() const
{
    QList<QJsonObject> out;
    for (const QFileInfo& info : QDir(path(u"renders"_s)).entryInfoList({u"*.json"_s}, QDir::Files)) {
        const QJsonObject record = readObject(info.filePath());
        const QString id = record.value("id"_L1).toString();
        if (!id.isEmpty() && QFileInfo(renderVideo(id)).isFile())
            out.append(record);
    }
    std::sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const auto key = [](const QJsonObject& o) {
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
    QDirIterator it(musicDir(), {u"*.m4a"_s, u"*.mp3"_s, u"*.aac"_s, u"*.wav"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        tracks.append(music.relativeFilePath(it.next()));
    tracks.sort();
    return tracks;
}

bool LibraryFolder::discard(const QString& target)
{
    if (!QFileInfo::exists(target))
        return true;
    const QString trashed = path(u"trash/"_s + newId(QString()));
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
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(u'\\') &&
           !id.contains(QChar(0));
}

bool LibraryFolder::contains(const QString& target) const
{
    const QString cleaned = QDir::cleanPath(target);
    if (!cleaned.startsWith(m_root + u'/'))
        return false;
    // A link inside the library may still lead out of it.
    QString existing = cleaned;
    while (!QFileInfo::exists(existing) && existing.size() > m_root.size())
        existing = QFileInfo(existing).path();
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    const QString root = QFileInfo(m_root).canonicalFilePath();
    return !resolved.isEmpty() && (resolved == root || resolved.startsWith(root + u'/'));
}

QJsonObject LibraryFolder::readObject(const QString& path)
{
    if (const std::optional<QByteArray> bytes = DeferredSaves::staged(path))
        return QJsonDocument::fromJson(*bytes).object();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool LibraryFolder::writeFile(const QString& path, const QByteArray& bytes)
{
    if (DeferredSaves::stage(path, bytes))
        return true;
    const QString part = partPath(path);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || !replace(part, path)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QString LibraryFolder::partPath(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + u'/' + partPrefix + newId(QString()) + u'-' + info.fileName();
}

bool LibraryFolder::writeObject(const QString& path, const QJsonObject& object)
{
    return writeFile(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

bool LibraryFolder::replace(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool LibraryFolder::exchange(const QString& a, const QString& b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE) == 0;
}

bool LibraryFolder::linkMissing(const QString& from, const QString& to)
{
    for (const QFileInfo& entry :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString there = to + u'/' + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(there) || !linkMissing(entry.filePath(), there))
                return false;
        } else if (!QFileInfo::exists(there) && !entry.fileName().startsWith(partPrefix) &&
                   ::link(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(there).constData()) != 0 &&
                   !QFile::copy(entry.filePath(), there)) {
            return false;
        }
    }
    return true;
}

qint64 LibraryFolder::sizeOf(const QString& path)
{
    const QFileInfo info(path);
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
    const quint64 bits = QRandomGenerator::system()->generate64();
    return prefix + QString::number(bits & 0xFFFFFFFFFFull, 16).rightJustified(10, u'0');
}

QString LibraryFolder::timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}
