/*
 * Checks CardScanner's three ways of finding flights. scan walks a folder tree and pairs videos,
 * LRF files and SRT files by stem. flights reads a given list of files and may name a video from
 * its content. isCameraCard, cardVolumes and containsMedia decide which mounted volumes hold media
 * under DCIM. Each test builds its files in a QTemporaryDir with touch and compares results
 * through describe, which turns each FoundFlight into one line relative to the root.
 * UnlistableFolder gives the unreadable-folder cases one path whether or not the tests run as
 * root.
 */
#include "ingest/CardScanner.h"

#include "RunTask.h"
#include "VideoFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <unistd.h>

using CardScanner::FoundFlight;
using TestSupport::runTask;

namespace {

// Creates the file and any missing parent folders, holding one "x" by default, so a test only
// needs to name a path. The fatal ASSERT_TRUE is why this returns void: on failure it marks the
// test failed and returns without writing.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A folder that cannot be listed. Root may list anything, so there it is a path whose parent is a file.
struct UnlistableFolder {
    explicit UnlistableFolder(const QTemporaryDir& dir) : locked(dir.filePath(QStringLiteral("locked")))
    {
        // The folder gets a media file first, so an empty result comes from the missing permission
        // and not from an empty folder.
        touch(locked + QStringLiteral("/DCIM/a.mp4"));
        // Clears every permission bit, so an ordinary user can neither list nor enter the folder.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        path = locked;
        // If access still grants read, the permissions were ignored, as they are for root. The
        // path then becomes plain/card, which sits under a regular file and cannot be listed by
        // any user.
        if (::access(QFile::encodeName(locked).constData(), R_OK) == 0) {
            touch(dir.filePath(QStringLiteral("plain")));
            path = dir.filePath(QStringLiteral("plain/card"));
        }
    }
    // Lets the temporary folder be removed again.
    ~UnlistableFolder()
    {
        // Owner read, write and execute let QTemporaryDir delete the folder and the file inside
        // it.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString locked;
    QString path;
};

// A flight as "relative path|srt relative path|id", so a table reads at a glance.
QStringList describe(const QList<FoundFlight>& flights, const QString& root)
{
    const QDir base(root);
    QStringList out;
    for (const FoundFlight& f : flights)
        out.append(base.relativeFilePath(f.url) + u'|' + (f.srt ? base.relativeFilePath(*f.srt) : QString()) + u'|' +
                   f.id);
    return out;
}

} // namespace

TEST(CardScannerTest, FolderScanPairsFilesAndSortsByPath)
{
    // The cases show these rules. An LRF beats a video of the same stem, compared without letter
    // case and across folders. A video takes an SRT of its exact stem, with upper-case SRT first.
    // Dot names, hidden folders and names with nothing after the dot give nothing. Paths sort by
    // byte order, so A/ precedes a/ and a/0/ precedes a/1.mp4. Names carrying the same timestamp
    // and counter share the id 20240615_143210_0042, and only the first path is kept.
    const struct {
        const char* what;
        QStringList files;
        QStringList expected;
    } cases[] = {
        {"LRF wins over the video and its SRT",
         {"DCIM/100MEDIA/DJI_20240615143210_0042_D.MP4", "DCIM/100MEDIA/DJI_20240615143210_0042_D.LRF",
          "DCIM/100MEDIA/DJI_20240615143210_0042_D.SRT"},
         {"DCIM/100MEDIA/DJI_20240615143210_0042_D.LRF||20240615_143210_0042"}},
        {"video takes a lower-case srt", {"a/Clip.MP4", "a/Clip.srt"}, {"a/Clip.MP4|a/Clip.srt|Clip"}},
        {"video takes an upper-case SRT", {"a/clip.mov", "a/clip.SRT"}, {"a/clip.mov|a/clip.SRT|clip"}},
        {"upper-case SRT before lower-case", {"a/c.mp4", "a/c.srt", "a/c.SRT"}, {"a/c.mp4|a/c.SRT|c"}},
        {"an SRT of another stem is not taken", {"a/c.mp4", "a/d.srt"}, {"a/c.mp4||c"}},
        {"LRF in another folder drops the video, whatever the letter case",
         {"x/flight.lrf", "y/FLIGHT.Mp4", "y/FLIGHT.srt"},
         {"x/flight.lrf||flight"}},
        {"extensions in any letter case; other kinds ignored",
         {"m/a.Mov", "m/b.mP4", "m/c.LrF", "m/d.JPG", "m/e.txt", "m/f.mp4.part", "m/g.SRT"},
         {"m/a.Mov||a", "m/b.mP4||b", "m/c.LrF||c"}},
        {"hidden files and folders are not scanned",
         {".Trashes/DJI_20240615143210_0001.MP4", "DCIM/._DJI_20240615143210_0002.MP4", "DCIM/.thumbs/x.LRF",
          "DCIM/seen.mp4", ".mp4", "DCIM/.LRF"},
         {"DCIM/seen.mp4||seen"}},
        {"names without a real extension", {"DCIM/mp4", "DCIM/LRF", "DCIM/clip."}, {}},
        {"sorted by path, case-sensitive",
         {"b/2.mp4", "a/1.mp4", "A/3.mp4", "a/0/9.mp4"},
         {"A/3.mp4||3", "a/0/9.mp4||9", "a/1.mp4||1", "b/2.mp4||2"}},
        {"one identifier is one flight: the first in path order stays",
         {"b/DJI_20240615143210_0042.MP4", "a/copy of DJI_20240615143210_0042.MP4", "c/dji_20240615143210_0042.mov"},
         {"a/copy of DJI_20240615143210_0042.MP4||20240615_143210_0042"}},
    };
    // Each case gets its own fresh root, so the files of one case never reach another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        for (const QString& file : c.files)
            touch(root.filePath(file));
        EXPECT_EQ(describe(CardScanner::scan(root.path()), root.path()), c.expected);
    }
}

TEST(CardScannerTest, FolderScanNamesAndDates)
{
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("DJI_20240615143210_0042_D.LRF")));
    const QList<FoundFlight> found = CardScanner::scan(root.path());
    ASSERT_EQ(found.size(), 1);
    // The date comes from the 14 digits in the name, 2024-06-15 14:32:10. It is read as local
    // time, since the name carries no zone.
    EXPECT_EQ(found[0].date, QDateTime(QDate(2024, 6, 15), QTime(14, 32, 10), Qt::LocalTime));
    EXPECT_EQ(found[0].srt, std::nullopt);
}

TEST(CardScannerTest, FolderScanDoesNotFollowSymbolicLinks)
{
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("DCIM/a.mp4")));
    touch(root.filePath(QStringLiteral("elsewhere/b.mp4")));
    // DCIM/loop points back at the root, so following links would revisit DCIM without end.
    // DCIM/outside points at a folder whose b.mp4 must not be reported.
    ASSERT_TRUE(QFile::link(root.path(), root.filePath(QStringLiteral("DCIM/loop"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), root.filePath(QStringLiteral("DCIM/outside"))));
    // Only the real a.mp4 is found. describe uses the outer root, so the path keeps its DCIM
    // prefix.
    EXPECT_EQ(describe(CardScanner::scan(root.filePath(QStringLiteral("DCIM"))), root.path()),
              QStringList{QStringLiteral("DCIM/a.mp4||a")});
}

TEST(CardScannerTest, FolderScanOfAnUnreadableRootFindsNothing)
{
    QTemporaryDir dir;
    // A path that does not exist and a folder that cannot be listed both give an empty list rather
    // than an error.
    EXPECT_TRUE(CardScanner::scan(dir.filePath(QStringLiteral("missing"))).isEmpty());
    const UnlistableFolder unlistable(dir);
    EXPECT_TRUE(CardScanner::scan(unlistable.path).isEmpty());
}

TEST(CardScannerTest, FileListPutsLrfFirstAndNamesOtherVideosFromTheirContent)
{
    QTemporaryDir dir;
    TestSupport::VideoSpec spec;
    spec.creationTime = QStringLiteral("2024-05-01T10:20:30Z");
    const QString holiday = TestSupport::makeVideo(dir.path(), QStringLiteral("holiday.mp4"), spec);
    ASSERT_FALSE(holiday.isEmpty());
    touch(dir.filePath(QStringLiteral("holiday.SRT")));
    const QString dji = dir.filePath(QStringLiteral("DJI_20240615143210_0007.MP4"));
    const QString lrf = dir.filePath(QStringLiteral("dji_20240615143210_0007.lrf"));
    const QString plainLrf = dir.filePath(QStringLiteral("Old.LRF"));
    const QString fly = dir.filePath(QStringLiteral("dji_fly_20240701_090000_3_video.mov"));
    for (const QString& path : {dji, lrf, plainLrf, fly})
        touch(path);
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));

    QFile file(holiday);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected id of holiday.mp4 ends with the first four hex digits of the MD5 of its first
    // 1,048,576 bytes. The test reads the same bytes to know them.
    const QString tag =
        QString::fromLatin1(QCryptographicHash::hash(file.read(1'048'576), QCryptographicHash::Md5).toHex().left(4));

    // The list contains notes.txt, which is not a flight kind, and holiday.mp4 twice, which yields
    // one entry. The timestamped MP4 is dropped because the lrf of the same name, in other letter
    // case, takes its place.
    const QList<FoundFlight> found = runTask(CardScanner::flights({holiday, dji, notes, fly, lrf, plainLrf, holiday}));
    // LRF files come first in the order given, then the other videos in the order given. The
    // dji_fly name gives 20240701_090000_0003, its counter 3 padded to four digits. holiday.mp4
    // takes holiday.SRT despite the upper-case extension.
    ASSERT_EQ(describe(found, dir.path()),
              (QStringList{QStringLiteral("dji_20240615143210_0007.lrf||20240615_143210_0007"),
                           QStringLiteral("Old.LRF||Old"), // no fallback for LRF files
                           QStringLiteral("holiday.mp4|holiday.SRT|20240501_102030_") + tag,
                           QStringLiteral("dji_fly_20240701_090000_3_video.mov||20240701_090000_0003")}));
    // This date is the creation time written into the video's content, kept in UTC as the Z says.
    // The id's 20240501_102030 is built from it.
    EXPECT_EQ(found[2].date, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), QTimeZone::utc()));
    // Old.LRF has no timestamp in its name, and LRF files get no content fallback, so it has no
    // date.
    EXPECT_EQ(found[1].date, std::nullopt);

    // The folder scan names the same video after its stem.
    const QList<FoundFlight> scanned = CardScanner::scan(dir.path());
    ASSERT_FALSE(scanned.isEmpty());
    // Paths sort by byte order, O before d before h, so holiday.mp4 comes last and is named after
    // its stem.
    EXPECT_EQ(scanned.last().id, QStringLiteral("holiday"));
}

TEST(CardScannerTest, FileListWithoutFfprobeNamesFromContentAlone)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("Clip.mov"));
    touch(video, "abc");
    const QString empty = dir.filePath(QStringLiteral("Empty.mp4"));
    touch(empty, "");
    const QString dropped = dir.filePath(QStringLiteral(".mp4")); // a name that is only an extension
    touch(dropped);

    // The variable's value and whether it was set are saved, so the call can run without a probe
    // and the environment is then restored exactly for later tests.
    const QByteArray saved = qgetenv("ALTIVARDEN_FFPROBE");
    const bool wasSet = qEnvironmentVariableIsSet("ALTIVARDEN_FFPROBE");
    // Points the probe at a file that does not exist, so no content metadata can be read.
    qputenv("ALTIVARDEN_FFPROBE", dir.filePath(QStringLiteral("no-ffprobe")).toUtf8());
    const QList<FoundFlight> found = runTask(CardScanner::flights({video, empty, dropped}));
    wasSet ? qputenv("ALTIVARDEN_FFPROBE", saved) : qunsetenv("ALTIVARDEN_FFPROBE");

    // Without a probe the ids still come from the file bytes: a zero date and time, then a
    // four-character tag. Empty.mp4 gets 0000, and .mp4 is dropped because it has no name before
    // the extension.
    EXPECT_EQ(describe(found, dir.path()), (QStringList{QStringLiteral("Clip.mov||00000000_000000_9001"),
                                                        QStringLiteral("Empty.mp4||00000000_000000_0000")}));
    for (const FoundFlight& f : found)
        EXPECT_EQ(f.date, std::nullopt);
}

TEST(CardScannerTest, CameraCardsAmongTheMountedVolumes)
{
    using Volume = VolumeMonitor::Volume;
    // A volume counts only with an upper-case DCIM that holds a video or LRF at most two folders
    // down, outside hidden folders, and is not marked unbrowsable. Removable volumes count even
    // when internal or browsable is unknown. Non-removable ones count only when known not to be
    // internal. Unknown removability never counts.
    const struct {
        const char* what;
        QStringList files;
        std::optional<bool> removable, internal, browsable;
        bool card;
    } cases[] = {
        {"media directly in DCIM", {"DCIM/DJI_0001.LRF"}, true, false, true, true},
        {"media one level down", {"DCIM/100MEDIA/DJI_0001.MP4"}, true, false, true, true},
        {"media two levels down", {"DCIM/100MEDIA/day/a.mov"}, true, std::nullopt, std::nullopt, true},
        {"media three levels down", {"DCIM/100MEDIA/day/more/a.mov"}, true, false, true, false},
        {"no DCIM folder", {"DJI_0001.MP4", "MISC/x.LRF"}, true, false, true, false},
        {"DCIM in lower case", {"dcim/a.mp4"}, true, false, true, false},
        {"DCIM without media", {"DCIM/100MEDIA/a.JPG"}, true, false, true, false},
        {"media only in a hidden folder", {"DCIM/.cache/a.mp4"}, true, false, true, false},
        {"internal disk", {"DCIM/a.mp4"}, false, true, true, false},
        {"external, not removable", {"DCIM/a.mp4"}, false, false, true, true},
        {"the system does not say", {"DCIM/a.mp4"}, std::nullopt, std::nullopt, true, false},
        {"not browsable", {"DCIM/a.mp4"}, true, false, false, false},
    };
    QTemporaryDir dir;
    QList<Volume> volumes;
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's description names its own volume folder, so all cases share one temporary
        // dir and one volume list.
        const QString root = dir.filePath(QString::fromLatin1(c.what));
        QDir().mkpath(root);
        for (const QString& file : c.files)
            touch(root + u'/' + file);
        const Volume volume{root, QStringLiteral("CARD"), c.removable, c.internal, c.browsable};
        EXPECT_EQ(CardScanner::isCameraCard(volume), c.card);
        volumes.append(volume);
        if (c.card)
            expected.append(root);
    }

    // A removable volume whose top folder cannot be listed counts, so the pilot can open it.
    const UnlistableFolder unlistable(dir);
    const QString& locked = unlistable.path;
    // An unlistable top folder does not stop a removable volume from counting, while an internal
    // one is still refused.
    EXPECT_TRUE(CardScanner::isCameraCard(Volume{locked, QStringLiteral("SD"), true, false, true}));
    EXPECT_FALSE(CardScanner::isCameraCard(Volume{locked, QStringLiteral("SD"), false, true, true}));

    // cardVolumes keeps the card roots in the order the volumes were given.
    EXPECT_EQ(CardScanner::cardVolumes(volumes), expected);
}

TEST(CardScannerTest, MediaDepthAndUnreadableFolders)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("DCIM/a/b/c.mp4")));
    const QString dcim = dir.filePath(QStringLiteral("DCIM"));
    // Depth counts folders below DCIM. c.mp4 sits two down (a/b), so 1 is too shallow and 2 finds
    // it; a negative depth finds nothing.
    EXPECT_FALSE(CardScanner::containsMedia(dcim, -1));
    EXPECT_FALSE(CardScanner::containsMedia(dcim, 1));
    EXPECT_TRUE(CardScanner::containsMedia(dcim, 2));
    // A missing folder has no media.
    EXPECT_FALSE(CardScanner::containsMedia(dir.filePath(QStringLiteral("missing")), 2));
    // A link to a folder full of media is not a folder of the card.
    touch(dir.filePath(QStringLiteral("other/x.mp4")));
    QDir().mkpath(dir.filePath(QStringLiteral("DCIM2")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("other")), dir.filePath(QStringLiteral("DCIM2/link"))));
    EXPECT_FALSE(CardScanner::containsMedia(dir.filePath(QStringLiteral("DCIM2")), 2));
}
