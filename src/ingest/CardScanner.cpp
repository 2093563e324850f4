/*
 * Finds flight recordings in a folder tree or a list of paths, and tells which mounted volumes
 * look like camera cards. Paths are sorted into .lrf files and other videos, a video is dropped
 * when an .lrf shares its upper-case stem, and only the first flight per identifier from
 * FlightIDs::parse is kept. scan walks a folder tree synchronously and orders by path; flights is
 * a coroutine that, for videos whose names carry no date, reads the creation time with ffprobe and
 * computes a fallback identifier on a worker thread. A volume counts as a card when it has a DCIM
 * folder with media at most two folders below it.
 */
#include "ingest/CardScanner.h"

#include "media/FlightIDs.h"
#include "media/MediaProbe.h"
#include "media/ToolLocator.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace CardScanner {
namespace {

namespace fs = std::filesystem;

enum class Kind { other, lrf, video };

// The extension is what follows the name's last dot; a name that starts with its only dot has none.
qsizetype extensionDot(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Example: '.hidden' has its dot at 0 and so yields -1; 'A.B.MP4' yields 3.
    return dot > 0 ? dot : -1;
}

QStringView fileName(QStringView path)
{
    // With no slash, lastIndexOf gives -1, so the slice starts at 0 and the whole path is the
    // name.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

Kind kindOf(QStringView path)
{
    const QStringView name = fileName(path);
    const qsizetype dot = extensionDot(name);
    if (dot < 0)
        return Kind::other;
    // Lower-cased, so 'LRF' and 'lrf' both count.
    const QString extension = name.sliced(dot + 1).toString().toLower();
    if (extension == u"lrf")
        return Kind::lrf;
    return FlightIDs::videoExtensions().contains(extension) ? Kind::video : Kind::other;
}

QString upperStem(QStringView path)
{
    const QStringView name = fileName(path);
    // Called only on paths whose kind is lrf or video, which always have an extension dot.
    return name.first(extensionDot(name)).toString().toUpper();
}

fs::path nativePath(const QString& path)
{
    // encodeName gives the platform's file-name bytes and decodeName in qtPath reverses it, so
    // paths round-trip between the two worlds.
    return fs::path(QFile::encodeName(path).toStdString());
}

QString qtPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

bool isHiddenName(const fs::path& path)
{
    const std::string name = path.filename().native();
    // Names starting with a dot are skipped by both enumerate and containsMedia.
    return !name.empty() && name.front() == '.';
}

// Every entry below `root` at any depth. Unreadable folders are passed over; symbolic links are listed
// but never entered, so a link back up the tree cannot loop.
QStringList enumerate(const QString& root)
{
    QStringList out;
    // An explicit stack of folders replaces recursion; the output order follows the directory
    // iterator and is sorted later by scan.
    std::vector<fs::path> folders{nativePath(root)};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, error);
        // A folder that cannot be opened, or fails mid-listing, ends only that folder's listing;
        // entries already read stay.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path& path = it->path();
            if (isHiddenName(path))
                continue;
            out.append(qtPath(path));
            std::error_code statusError;
            // symlink_status describes the link itself, so a link to a folder is listed but never
            // pushed.
            if (fs::is_directory(it->symlink_status(statusError)) && !statusError)
                folders.push_back(path);
        }
    }
    return out;
}

// Keeps the first flight of each identifier: one identifier names one work folder.
void appendNew(QList<FoundFlight>& out, QSet<QString>& ids, FoundFlight flight)
{
    // Example: two videos that parse to the same id keep whichever came first in the caller's
    // order.
    if (ids.contains(flight.id))
        return;
    ids.insert(flight.id);
    out.append(std::move(flight));
}

// The low-resolution files, the other videos and the stems (in upper case) that have a low-resolution file.
struct Sorted {
    QStringList lrfs;
    QStringList videos;
    QSet<QString> lrfStems;
};

Sorted sortByKind(const QStringList& paths)
{
    Sorted sorted;
    for (const QString& path : paths) {
        switch (kindOf(path)) {
        case Kind::lrf:
            sorted.lrfs.append(path);
            sorted.lrfStems.insert(upperStem(path));
            break;
        case Kind::video:
            sorted.videos.append(path);
            break;
        case Kind::other:
            break;
        }
    }
    return sorted;
}

} // namespace

size_t qHash(const FoundFlight& flight, size_t seed)
{
    // Both the value and has_value are hashed, so an absent date or srt hashes apart from a
    // present one equal to the fill-in value.
    return qHashMulti(seed, flight.url, flight.id, flight.date ? flight.date->toMSecsSinceEpoch() : -1,
                      flight.date.has_value(), flight.srt.value_or(QString()), flight.srt.has_value());
}

std::optional<QString> srtSibling(const QString& video)
{
    const qsizetype dot = extensionDot(fileName(video));
    // The folder prefix is the full length less the name's length, plus the name's dot position;
    // '/c/DJI_0001.MP4' has 15 characters, a 12-character name and dot 8, so base is the first 11,
    // '/c/DJI_0001'.
    const QString base = dot < 0 ? video : video.first(video.size() - fileName(video).size() + dot);
    // Upper case is tried first, so when both exist the .SRT file wins.
    for (const char* extension : {".SRT", ".srt"}) {
        const QString candidate = base + QLatin1StringView(extension);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QList<FoundFlight> scan(const QString& root)
{
    const auto [lrfs, videos, lrfStems] = sortByKind(enumerate(root));

    struct Candidate {
        QString url;
        std::optional<QString> srt;
    };
    std::vector<Candidate> candidates;
    for (const QString& lrf : std::as_const(lrfs))
        candidates.push_back({lrf, std::nullopt});
    for (const QString& video : std::as_const(videos)) {
        // Stems are compared across the whole tree, not per folder: a video is dropped when any
        // folder holds an .lrf with the same upper-case stem.
        if (!lrfStems.contains(upperStem(video)))
            candidates.push_back({video, srtSibling(video)});
    }
    // Sorting by path makes the result, and which of two same-id files is kept, independent of
    // listing order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.url < b.url; });

    QList<FoundFlight> out;
    QSet<QString> seenPaths;
    QSet<QString> ids;
    for (Candidate& candidate : candidates) {
        // cleanPath collapses forms such as double slashes or '.' segments, so two spellings of
        // one file count once.
        const QString standardized = QDir::cleanPath(candidate.url);
        if (seenPaths.contains(standardized))
            continue;
        seenPaths.insert(standardized);
        FlightIDs::Named named = FlightIDs::parse(candidate.url);
        appendNew(out, ids, {candidate.url, std::move(named.id), std::move(named.date), std::move(candidate.srt)});
    }
    return out;
}

QCoro::Task<QList<FoundFlight>> flights(QStringList paths)
{
    const Sorted sorted = sortByKind(paths);
    const QStringList& lrfs = sorted.lrfs;
    const QStringList& videos = sorted.videos;
    const QSet<QString>& lrfStems = sorted.lrfStems;

    QList<FoundFlight> out;
    QSet<QString> ids;
    // All .lrf files go first, so an id shared by an .lrf and a video keeps the .lrf; within each
    // group the input order decides.
    for (const QString& lrf : std::as_const(lrfs)) {
        FlightIDs::Named named = FlightIDs::parse(lrf);
        appendNew(out, ids, {lrf, std::move(named.id), std::move(named.date), std::nullopt});
    }
    for (const QString& video : std::as_const(videos)) {
        if (lrfStems.contains(upperStem(video)))
            continue;
        FlightIDs::Named named = FlightIDs::parse(video);
        // Only videos whose names give no date pay for probing and the fallback identifier.
        if (!named.date) {
            // Named values only around co_await: GCC 12 mishandles temporaries there.
            std::optional<QString> stamp;
            const std::optional<QString> ffprobe = ToolLocator::ffprobe();
            // Without ffprobe, stamp stays empty and fallbackID works from the file alone.
            if (ffprobe) {
                const MediaProbe::FormatInfo info = co_await MediaProbe::probeFormat(*ffprobe, video);
                stamp = info.creationTime;
            }
            // Reads up to a mebibyte, perhaps from a slow card: keep it off the caller's thread.
            const auto fallback = [video, stamp] { return FlightIDs::fallbackID(video, stamp); };
            QFuture<FlightIDs::Named> future = QtConcurrent::run(fallback);
            named = co_await future;
        }
        appendNew(out, ids, {video, std::move(named.id), std::move(named.date), srtSibling(video)});
    }
    co_return out;
}

bool containsMedia(const QString& folder, int depth)
{
    // depth is how many more folder levels may be entered; at 0 only this folder's own entries are
    // checked.
    if (depth < 0)
        return false;
    std::error_code error;
    fs::directory_iterator it(nativePath(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        if (isHiddenName(path))
            continue;
        const QString entry = qtPath(path);
        // Any .lrf or video at this level settles it before any folder is entered.
        if (kindOf(entry) != Kind::other)
            return true;
        if (depth == 0)
            continue;
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (!statusError && fs::is_directory(status) && containsMedia(entry, depth - 1))
            return true;
    }
    return false;
}

bool isCameraCard(const VolumeMonitor::Volume& volume)
{
    if (volume.browsable == false)
        return false;
    // Rejected when marked not browsable, or when it is neither marked removable nor marked not
    // internal.
    if (volume.removable != true && volume.internal != false)
        return false;

    std::error_code error;
    fs::directory_iterator it(nativePath(volume.rootPath), error);
    if (error)
        return true; // not readable yet: the pilot grants access when opening it
    bool hasDCIM = false;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // Only a root entry named exactly DCIM, in upper case, counts; the listing stops at the
        // first match or error.
        if (it->path().filename() == "DCIM") {
            hasDCIM = true;
            break;
        }
    }
    // Depth 2 accepts media directly in DCIM or in folders up to two levels below it.
    return hasDCIM && containsMedia(QDir(volume.rootPath).filePath(QStringLiteral("DCIM")), 2);
}

QStringList cardVolumes(const QList<VolumeMonitor::Volume>& volumes)
{
    QStringList out;
    for (const VolumeMonitor::Volume& volume : volumes) {
        if (isCameraCard(volume))
            out.append(volume.rootPath);
    }
    return out;
}

QStringList cardVolumes()
{
    // Checks the volumes the system reports at the moment of the call.
    return cardVolumes(VolumeMonitor::systemVolumes());
}

} // namespace CardScanner
