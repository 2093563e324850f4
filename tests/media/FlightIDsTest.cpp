/*
 * Checks how FlightIDs turns a video's path into an identifier and an optional capture date. parse
 * reads two stamp patterns from the file name and builds the date in the local zone, so the tests
 * pin TZ with LocalZone. fallbackID builds the id from a creation stamp read as UTC, plus four hex
 * digits of an MD5 over at most the first mebibyte. One test feeds it the creation time MediaProbe
 * reads from a generated video.
 */
#include "media/FlightIDs.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "media/MediaProbe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs the test body in a time zone far from UTC, so that reading a name in UTC instead of local time shows.
class LocalZone {
public:
    // The old TZ value and whether it existed are both saved, so the destructor puts back an unset
    // variable as unset rather than as empty.
    explicit LocalZone(const char* zone) : m_old(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library reload the zone from TZ now; without it, local-time
        // conversions could keep using the previous zone.
        tzset();
    }
    ~LocalZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray m_old;
    bool m_wasSet;
};

QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

TEST(FlightIDs, ParseReadsBothPatternsAnywhereAndInAnyCase)
{
    struct Case {
        const char* file;
        const char* id;
        std::optional<QDateTime> utcDate; // the date the name carries, read in Tokyo time
    };
    // Tokyo is nine hours ahead of UTC with no daylight saving, so a Tokyo wall time minus nine
    // hours is its UTC instant: 14:32:10 on 15 June gives 05:32:10 UTC.
    const auto tokyo = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).addSecs(-9 * 3600);
    };
    // The compact fourteen-digit stamp keeps its index as written (0042, 12345), while the
    // underscored pattern pads or cuts it to four digits (57 to 0057, 123456 to 3456). When both
    // patterns occur, the compact one gives the id. An impossible date such as month 13 or 30
    // February still gives an id but no date. A name with no match keeps its base name, with only
    // the last suffix removed.
    const Case cases[] = {
        {"/card/DCIM/DJI_20240615143210_0042_D.MP4", "20240615_143210_0042", tokyo(2024, 6, 15, 14, 32, 10)},
        {"dji_fly_20240615_143210_57_video.mp4", "20240615_143210_0057", tokyo(2024, 6, 15, 14, 32, 10)},
        {"dji_fly_20240615_143210_123456_video.mp4", "20240615_143210_3456", tokyo(2024, 6, 15, 14, 32, 10)},
        {"DJI_FLY_20240615_143210_7.MP4", "20240615_143210_0007", tokyo(2024, 6, 15, 14, 32, 10)},
        {"dji_20240615143210_0042.mp4", "20240615_143210_0042", tokyo(2024, 6, 15, 14, 32, 10)},
        {"copy of DJI_20240615143210_0042 (2).mp4", "20240615_143210_0042", tokyo(2024, 6, 15, 14, 32, 10)},
        {"DJI_20240615143210_12345.mp4", "20240615_143210_12345", tokyo(2024, 6, 15, 14, 32, 10)},
        {"dji_fly_20240101_000000_1_DJI_20240615143210_0042.mp4", "20240615_143210_0042",
         tokyo(2024, 6, 15, 14, 32, 10)},
        {"DJI_20241399256199_0001.MP4", "20241399_256199_0001", std::nullopt},
        {"dji_fly_20240230_120000_0001.mp4", "20240230_120000_0001", std::nullopt},
        {"Clip.mov", "Clip", std::nullopt},
        {"a.b.mp4", "a.b", std::nullopt},
        {"DJI_2024061514321_0042.MP4", "DJI_2024061514321_0042", std::nullopt},
    };
    LocalZone zone("Asia/Tokyo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const FlightIDs::Named named = FlightIDs::parse(QString::fromUtf8(c.file));
        EXPECT_EQ(named.id, QString::fromUtf8(c.id));
        EXPECT_EQ(named.date.has_value(), c.utcDate.has_value());
        if (named.date && c.utcDate) {
            // Comparing in UTC checks the instant, so a name read as UTC instead of Tokyo time
            // would be nine hours off.
            EXPECT_EQ(named.date->toUTC(), *c.utcDate);
        }
    }
}

TEST(FlightIDs, ATimeSkippedByTheSpringChangeHasNoDate)
{
    // In Berlin on 31 March 2024 clocks jumped from 02:00 to 03:00, so 02:30 never happened; the
    // id is still built from the digits.
    LocalZone zone("Europe/Berlin");
    const FlightIDs::Named skipped = FlightIDs::parse(QStringLiteral("DJI_20240331023000_0001.MP4"));
    EXPECT_EQ(skipped.id, QStringLiteral("20240331_023000_0001"));
    EXPECT_EQ(skipped.date, std::nullopt);
    // The hour that comes twice in autumn still reads as a date.
    EXPECT_TRUE(FlightIDs::parse(QStringLiteral("DJI_20241027023000_0001.MP4")).date);
}

TEST(FlightIDs, FallbackNamesByStampAndTheFirstMebibyte)
{
    QTemporaryDir dir;
    const QString abc = write(dir.filePath(QStringLiteral("Clip.mov")), "abc"); // MD5 900150983cd2…
    const QString empty = write(dir.filePath(QStringLiteral("empty.mp4")), "");
    const QDateTime stampDate(QDate(2024, 6, 15), QTime(12, 32, 10), QTimeZone::utc());
    struct Case {
        const char* name;
        QString path;
        std::optional<QString> stamp;
        const char* id;
        std::optional<QDateTime> date;
    };
    // A usable stamp gives its date and time before the tag. No stamp, one under 19 characters, or
    // one that is no date gives an all-zero date part and no date, while the tag still comes from
    // the content. An empty file, a missing path or a folder gives the tag 0000.
    const Case cases[] = {
        {"stamp with fraction and zone", abc, QStringLiteral("2024-06-15T12:32:10.000000Z"), "20240615_123210_9001",
         stampDate},
        {"exactly 19 characters", abc, QStringLiteral("2024-06-15T12:32:10"), "20240615_123210_9001", stampDate},
        {"no stamp", abc, std::nullopt, "00000000_000000_9001", std::nullopt},
        {"short stamp", abc, QStringLiteral("2024-06-15T12:32"), "00000000_000000_9001", std::nullopt},
        {"stamp that is no date", abc, QStringLiteral("2024-13-45T99:00:00Z"), "00000000_000000_9001", std::nullopt},
        {"empty file", empty, std::nullopt, "00000000_000000_0000", std::nullopt},
        {"missing file", dir.filePath(QStringLiteral("gone.mp4")), std::nullopt, "00000000_000000_0000", std::nullopt},
        {"a folder", dir.path(), std::nullopt, "00000000_000000_0000", std::nullopt},
    };
    LocalZone zone("America/New_York"); // the stamp is UTC whatever the local zone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightIDs::Named named = FlightIDs::fallbackID(c.path, c.stamp);
        EXPECT_EQ(named.id, QString::fromUtf8(c.id));
        EXPECT_EQ(named.date, c.date);
    }

    if (geteuid() != 0) { // root reads every file whatever its permissions
        // With only write permission the file cannot be read, and the expected tag 0000 shows a
        // failed read counts like an empty file.
        QFile::setPermissions(abc, QFile::WriteOwner);
        EXPECT_EQ(FlightIDs::fallbackID(abc, std::nullopt).id, QStringLiteral("00000000_000000_0000"));
    }
}

TEST(FlightIDs, FallbackDigestsOnlyTheFirstMebibyte)
{
    QTemporaryDir dir;
    // Exactly one mebibyte of varying bytes; the two files below differ only after it.
    QByteArray head(1'048'576, '\0');
    for (int i = 0; i < head.size(); ++i)
        head[i] = char(i * 7 % 251);
    const QString a = write(dir.filePath(QStringLiteral("a.mp4")), head + "tail one");
    const QString b = write(dir.filePath(QStringLiteral("b.mp4")), head + "another, longer tail");
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Md5).toHex().left(4));
    const QString stamp = QStringLiteral("2024-05-01T10:20:30Z");
    EXPECT_EQ(FlightIDs::fallbackID(a, stamp).id, QStringLiteral("20240501_102030_") + expected);
    // Different tails give the same id, so bytes past the first mebibyte never reach the digest.
    EXPECT_EQ(FlightIDs::fallbackID(b, stamp).id, FlightIDs::fallbackID(a, stamp).id);
}

TEST(FlightIDs, FallbackOfAGeneratedVideoWithItsProbedCreationTime)
{
    QTemporaryDir dir;
    auto spec = MediaToolsTest::videoSpec(320, 180, 1.0);
    spec.creationTime = QStringLiteral("2024-05-01T10:20:30Z");
    const QString video = TestSupport::makeVideo(dir.path(), QStringLiteral("Clip.mp4"), spec);
    ASSERT_FALSE(video.isEmpty());
    const auto format = TestSupport::runTask(MediaProbe::probeFormat(TestSupport::ffprobePath(), video));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString tag =
        QString::fromLatin1(QCryptographicHash::hash(file.read(1'048'576), QCryptographicHash::Md5).toHex().left(4));

    const FlightIDs::Named named = FlightIDs::fallbackID(video, format.creationTime);
    EXPECT_EQ(named.id, QStringLiteral("20240501_102030_") + tag);
    EXPECT_EQ(named.date, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), QTimeZone::utc()));
    // The generated name matches neither pattern, so parse gives the base name.
    EXPECT_EQ(FlightIDs::parse(video).id, QStringLiteral("Clip"));
}

TEST(FlightIDs, VideoExtensionsAreLowerCaseMp4AndMov)
{
    // The set holds lower-case suffixes only, so callers must lower-case first: "MP4" is found
    // after toLower but not as written.
    for (const char* extension : {"MP4", "mov", "Mov"})
        EXPECT_TRUE(FlightIDs::videoExtensions().contains(QString::fromLatin1(extension).toLower())) << extension;
    for (const char* extension : {"lrf", "srt", "m4v", "MP4"})
        EXPECT_FALSE(FlightIDs::videoExtensions().contains(QString::fromLatin1(extension))) << extension;
}

} // namespace
