/*
 * Tests ExifToolRunner by pointing ExifTool at small scripts, written into temporary directories,
 * that print their own command line or fail in chosen ways. The checks cover argument lists, which
 * program is started, how output and exit status are judged, and the wording of ProcessError
 * messages. An ExifTool with a library folder is run through /usr/bin/perl; one without is started
 * directly. The last three tests run a real exiftool: the bundled copy when present, and
 * /usr/bin/exiftool.
 */
#include "media/ExifToolRunner.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"
#include "TestPaths.h"
#include "VideoFixtures.h"
#include "media/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using MediaToolsTest::writeScript;
using TestSupport::runTask;
using ToolLocator::ExifTool;

namespace {

// Empty parts are skipped, so the trailing newline the scripts print adds no empty last entry.
QStringList lines(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

TEST(ExifToolRunner, MetadataReadStartsTheExactCommandLine)
{
    QTemporaryDir dir;
    // The spaces and the non-ASCII letter check that the path reaches the tool as one unchanged
    // argument.
    const QString video = dir.filePath(QStringLiteral("DJI 0001 ü.MP4"));

    // The resources copy runs through perl with its library folder first in perl's search path.
    const QString lib = dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    // The script prints perl's first library path, its own path and its arguments, one per line.
    const QString perlScript = writeScript(dir.filePath(QStringLiteral("exiftool")),
                                           "print join(\"\\n\", $INC[0], $0, @ARGV), \"\\n\";\n", false);
    // The library folder comes first, then the script as perl's $0, then the six fixed arguments
    // and the video.
    EXPECT_EQ(lines(runTask(ExifToolRunner::readMetadata(ExifTool{perlScript, lib}, video))),
              (QStringList{lib, perlScript, QStringLiteral("-ee3"), QStringLiteral("-G3"), QStringLiteral("-api"),
                           QStringLiteral("RequestAll=3"), QStringLiteral("-j"), video}));

    // Any other exiftool is started itself with the six arguments.
    const QString shellScript =
        writeScript(dir.filePath(QStringLiteral("exiftool.sh")), "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n");
    EXPECT_EQ(lines(runTask(ExifToolRunner::readMetadata(ExifTool{shellScript, std::nullopt}, video))),
              (QStringList{shellScript, QStringLiteral("-ee3"), QStringLiteral("-G3"), QStringLiteral("-api"),
                           QStringLiteral("RequestAll=3"), QStringLiteral("-j"), video}));

    const auto call = ExifToolRunner::invocation(ExifTool{perlScript, lib}, {QStringLiteral("-ver")});
    // With a library folder, the executable that gets started is perl, not the script.
    EXPECT_EQ(call.executable, QStringLiteral("/usr/bin/perl"));
}

TEST(ExifToolRunner, MetadataReadJudgesByOutputNotByStatus)
{
    QTemporaryDir dir;
    // Valid JSON on stdout is returned even though the script writes a warning and exits 1.
    const QString partial = writeScript(dir.filePath(QStringLiteral("partial")),
                                        "#!/bin/sh\necho '[{\"SourceFile\":\"a\"}]'\necho 'Warning: x' >&2\nexit 1\n");
    EXPECT_EQ(runTask(ExifToolRunner::readMetadata(ExifTool{partial, std::nullopt}, QStringLiteral("a"))),
              QByteArray("[{\"SourceFile\":\"a\"}]\n"));

    struct Case {
        QByteArray script;
        QString message;
    };
    // Empty stdout is an error even with status 0. Stderr, when there is any, follows the status
    // after a colon and a newline.
    const Case cases[] = {
        {"#!/bin/sh\nexit 0\n", QStringLiteral("exiftool exited 0")},
        {"#!/bin/sh\necho 'Error: File not found - a' >&2\nexit 1\n",
         QStringLiteral("exiftool exited 1:\nError: File not found - a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString silent = writeScript(dir.filePath(QStringLiteral("silent")), c.script);
        try {
            runTask(ExifToolRunner::readMetadata(ExifTool{silent, std::nullopt}, QStringLiteral("a")));
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.tool(), QStringLiteral("exiftool"));
            EXPECT_EQ(error.message(), c.message);
        }
    }

    // A program that cannot be started throws ProcessLaunchError instead.
    EXPECT_THROW(runTask(ExifToolRunner::readMetadata(ExifTool{dir.filePath(QStringLiteral("none")), std::nullopt},
                                                      QStringLiteral("a"))),
                 ProcessLaunchError);
}

TEST(ExifToolRunner, VersionIsTrimmedAndFailuresNameTheProgramThatRan)
{
    QTemporaryDir dir;
    // The leading space and trailing newline are trimmed away from the reported version.
    const QString ok = writeScript(dir.filePath(QStringLiteral("exiftool")), "#!/bin/sh\nprintf ' 13.59\\n'\n");
    EXPECT_EQ(runTask(ExifToolRunner::version(ExifTool{ok, std::nullopt})), QStringLiteral("13.59"));

    const QString broken =
        writeScript(dir.filePath(QStringLiteral("broken-exiftool")), "#!/bin/sh\necho oops >&2\nexit 2\n");
    try {
        runTask(ExifToolRunner::version(ExifTool{broken, std::nullopt}));
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        // The message names the file that ran, broken-exiftool, and not the fixed tool name used
        // in the metadata errors above.
        EXPECT_EQ(error.message(), QStringLiteral("broken-exiftool exited 2:\noops"));
    }

    const QString perlBroken = writeScript(dir.filePath(QStringLiteral("perl-exiftool")), "exit 4;\n", false);
    try {
        runTask(ExifToolRunner::version(ExifTool{perlBroken, dir.path()}));
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        // Through perl, the failure names perl; with nothing on stderr, no colon part follows.
        EXPECT_EQ(error.message(), QStringLiteral("perl exited 4"));
    }
}

// The pinned copy that the build puts beside the executable, when scripts/setup could fetch it.
QString bundledResources()
{
    // cleanPath turns buildDir/bin/../share/altivarden into buildDir/share/altivarden.
    return QDir::cleanPath(TestSupport::buildDir() + QStringLiteral("/bin/../share/altivarden"));
}

TEST(ExifToolRunner, RealBundledExifToolAnswersTheVersion)
{
    QFile pinned(TestSupport::sourceDir() + QStringLiteral("/third_party/exiftool/VERSION"));
    // Skipped when the pinned VERSION file is absent.
    if (!pinned.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "scripts/setup could not fetch the pinned exiftool; the system's is used";
    const QString pinnedVersion = QString::fromUtf8(pinned.readAll()).trimmed(); // 13.59.3 answers 13.59
    const QString resources = bundledResources();
    const ExifTool bundled{resources + QStringLiteral("/exiftool/exiftool"),
                           resources + QStringLiteral("/exiftool/lib")};
    const QString version = runTask(ExifToolRunner::version(bundled));
    // The appended dot makes the version match whole components only: 13.59 matches 13.59.3, but
    // 13.5 would not.
    EXPECT_TRUE(pinnedVersion.startsWith(version + u'.')) << version.toStdString();
}

TEST(ExifToolRunner, RealSystemExifToolAnswersTheVersion)
{
    const QString system =
        runTask(ExifToolRunner::version(ExifTool{QStringLiteral("/usr/bin/exiftool"), std::nullopt}));
    ASSERT_FALSE(system.isEmpty());
    // Only the shape of the answer is checked, since the system's version is unknown.
    EXPECT_TRUE(system.front().isDigit()) << system.toStdString();
}

TEST(ExifToolRunner, RealMetadataReadOfAGeneratedVideo)
{
    QTemporaryDir dir;
    const QString video =
        TestSupport::makeVideo(dir.path(), QStringLiteral("clip.mp4"), MediaToolsTest::videoSpec(320, 180, 1.0));
    ASSERT_FALSE(video.isEmpty());
    const QString resources = bundledResources();
    ExifTool tool{resources + QStringLiteral("/exiftool/exiftool"), resources + QStringLiteral("/exiftool/lib")};
    // Falls back to the system exiftool when the bundled script is absent.
    if (!QFile::exists(tool.script))
        tool = ExifTool{QStringLiteral("/usr/bin/exiftool"), std::nullopt};
    const QJsonDocument json = QJsonDocument::fromJson(runTask(ExifToolRunner::readMetadata(tool, video)));
    ASSERT_TRUE(json.isArray());
    const QJsonObject file = json.array().at(0).toObject();
    EXPECT_EQ(file.value(QStringLiteral("SourceFile")).toString(), video);
    // The keys carry the Main: group prefix that the -G3 argument asks exiftool for.
    EXPECT_EQ(file.value(QStringLiteral("Main:ImageWidth")).toInt(), 320);
}

} // namespace
