/*
 * Checks how ToolLocator picks ffmpeg, ffprobe and exiftool, and what checkTools reports when
 * tools are missing or fail to run. The fixture points the locator at four fresh folders under a
 * temporary directory and unsets the three tool variables, so files and variables on the machine
 * running the tests play no part. Each test sets variables through the env member and writes
 * scripts with put, then calls find, exiftool or checkTools. checkTools returns a task that
 * runTask drives to its list of messages. TearDown puts the default places back for whatever runs
 * next.
 */
#include "media/ToolLocator.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"
#include "VideoFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using MediaToolsTest::writeScript;
using TestSupport::runTask;

namespace {

// Four empty places on a temporary folder, searched instead of the real ones; the tool variables unset.
class ToolLocatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"ALTIVARDEN_FFMPEG", "ALTIVARDEN_FFPROBE", "ALTIVARDEN_EXIFTOOL"})
            env.unset(name);
        for (const char* name : {"aux", "res", "sys1", "sys2"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
        // The places go in as the auxiliary folder (the own copy of ffmpeg and ffprobe), the
        // resources folder (the bundled exiftool), then the system folders in the order they are
        // searched.
        ToolLocator::setPlaces({dir("aux"), dir("res"), {dir("sys1"), dir("sys2")}});
    }
    void TearDown() override { ToolLocator::resetPlaces(); }

    QString dir(const char* name) const { return root.filePath(QString::fromLatin1(name)); }
    // Creates any missing parent folders first, so nested names such as "exiftool/exiftool" work.
    // By default it writes a shell script that exits 0. The returned path is what the tests
    // compare results against.
    QString put(const char* folder, const char* file, const QByteArray& text = "#!/bin/sh\nexit 0\n",
                bool executable = true)
    {
        const QString path = QDir(dir(folder)).filePath(QString::fromLatin1(file));
        QDir().mkpath(QFileInfo(path).path());
        return writeScript(path, text, executable);
    }

    QTemporaryDir root;
    MediaToolsTest::EnvGuard env;
};

// Each case starts from empty folders and an unset variable, so files or a variable left by an
// earlier case cannot decide a later one.
TEST_F(ToolLocatorTest, FindTakesTheVariableThenOwnCopyThenSystemFolders)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::optional<QString>()> expected;
    };
    const Case cases[] = {
        {"nothing anywhere", [] {}, [] { return std::nullopt; }},
        {"variable naming a missing file wins without a test",
         [&] {
             put("aux", "ffmpeg");
             // The variable's value comes back as given, with no existence check, and it beats the
             // executable own copy in aux.
             env.set("ALTIVARDEN_FFMPEG", QStringLiteral("/nowhere/ffmpeg"));
         },
         [] { return QStringLiteral("/nowhere/ffmpeg"); }},
        {"empty variable counts as set",
         [&] {
             put("sys1", "ffmpeg");
             // An empty value is returned as an empty string rather than falling through to sys1.
             env.set("ALTIVARDEN_FFMPEG", QString());
         },
         [] { return QString(); }},
        {"own copy wins over the system folders",
         [&] {
             put("aux", "ffmpeg");
             put("sys1", "ffmpeg");
         },
         [&] { return QDir(dir("aux")).filePath(QStringLiteral("ffmpeg")); }},
        {"own copy without execute bit is passed over",
         [&] {
             put("aux", "ffmpeg", "x", false);
             put("sys2", "ffmpeg");
         },
         [&] { return QDir(dir("sys2")).filePath(QStringLiteral("ffmpeg")); }},
        {"first system folder wins",
         [&] {
             put("sys1", "ffmpeg");
             put("sys2", "ffmpeg");
         },
         [&] { return QDir(dir("sys1")).filePath(QStringLiteral("ffmpeg")); }},
        {"file without execute bit is passed over",
         [&] {
             put("sys1", "ffmpeg", "x", false);
             put("sys2", "ffmpeg");
         },
         [&] { return QDir(dir("sys2")).filePath(QStringLiteral("ffmpeg")); }},
        {"a folder of that name is no tool", [&] { QDir(dir("sys1")).mkdir(QStringLiteral("ffmpeg")); },
         [] { return std::nullopt; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's env also stays in scope, and cases set the variable through it. Unsetting
        // the variable here clears whatever the previous case set before this case arranges its
        // own.
        MediaToolsTest::EnvGuard scoped;
        scoped.unset("ALTIVARDEN_FFMPEG");
        for (const char* folder : {"aux", "res", "sys1", "sys2"}) {
            QDir(dir(folder)).removeRecursively();
            QDir().mkpath(dir(folder));
        }
        c.arrange();
        EXPECT_EQ(ToolLocator::find(QStringLiteral("ffmpeg"), QStringLiteral("ALTIVARDEN_FFMPEG")), c.expected());
    }
}

TEST_F(ToolLocatorTest, ExifToolTakesTheVariableThenTheResourcesCopyThenSystemFolders)
{
    using ToolLocator::ExifTool;
    EXPECT_EQ(ToolLocator::exiftool(), std::nullopt);

    // On Linux the distribution's exiftool lives in /usr/bin, which is one of the system folders.
    const QString system = put("sys2", "exiftool");
    // The copy in sys1 lacks the execute bit, so sys2 is chosen. A system copy comes with no
    // library folder.
    put("sys1", "exiftool", "x", false);
    EXPECT_EQ(ToolLocator::exiftool(), (ExifTool{system, std::nullopt}));

    // The resources copy is chosen by the script's existence alone, even without its library folder.
    const QString script = put("res", "exiftool/exiftool", "x", false);
    // The resources copy wins over the system copy even without the execute bit. Its library
    // folder is reported as "exiftool/lib" under resources.
    EXPECT_EQ(ToolLocator::exiftool(), (ExifTool{script, QDir(dir("res")).filePath(QStringLiteral("exiftool/lib"))}));

    env.set("ALTIVARDEN_EXIFTOOL", QStringLiteral("/opt/x/exiftool"));
    // The variable beats the resources copy and, like a system copy, carries no library folder.
    EXPECT_EQ(ToolLocator::exiftool(), (ExifTool{QStringLiteral("/opt/x/exiftool"), std::nullopt}));
}

TEST_F(ToolLocatorTest, DefaultPlacesAreBesideTheExecutable)
{
    // Undoes the setPlaces from SetUp, so places() shows the defaults.
    ToolLocator::resetPlaces();
    const ToolLocator::Places places = ToolLocator::places();
    const QDir app(QCoreApplication::applicationDirPath());
    EXPECT_EQ(places.resourcesDir, QDir::cleanPath(app.filePath(QStringLiteral("../share/altivarden"))));
    EXPECT_EQ(places.auxiliaryDir, QDir::cleanPath(app.filePath(QStringLiteral("../libexec/altivarden"))));
    EXPECT_EQ(places.systemDirs, (QStringList{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")}));
}

TEST_F(ToolLocatorTest, CheckToolsReportsMissingToolsInOrder)
{
    // With every variable unset and every folder empty, there is one message per tool, always in
    // the order ffmpeg, ffprobe, exiftool.
    EXPECT_EQ(runTask(ToolLocator::checkTools()),
              (QStringList{QStringLiteral("ffmpeg not found"), QStringLiteral("ffprobe not found"),
                           QStringLiteral("exiftool not found")}));
}

TEST_F(ToolLocatorTest, CheckToolsReportsToolsThatFailToRun)
{
    // ffmpeg named by a variable that points nowhere; a broken ffprobe is never run; the resources copy of
    // exiftool without its library fails under perl.
    env.set("ALTIVARDEN_FFMPEG", dir("sys1") + QStringLiteral("/missing-ffmpeg"));
    put("sys1", "ffprobe", "#!/bin/sh\nexit 1\n");
    const QString script =
        put("res", "exiftool/exiftool", "-d $INC[0] or die \"no library\\n\";\nprint \"13.59\\n\";\n");
    EXPECT_EQ(runTask(ToolLocator::checkTools()),
              (QStringList{QStringLiteral("ffmpeg at ") + dir("sys1") + QStringLiteral("/missing-ffmpeg failed to run"),
                           QStringLiteral("exiftool at ") + script +
                               QStringLiteral(" failed to run (is /usr/bin/perl present?)")}));

    // An ffmpeg that starts but refuses "-version"; an exiftool named by its variable that cannot start.
    env.unset("ALTIVARDEN_FFMPEG");
    // This script exits 1 only when its first argument is -version, so the failure shows that the
    // check passes exactly that argument.
    const QString ffmpeg = put("sys2", "ffmpeg", "#!/bin/sh\n[ \"$1\" = -version ] && exit 1\nexit 0\n");
    env.set("ALTIVARDEN_EXIFTOOL", QStringLiteral("/nowhere/exiftool"));
    EXPECT_EQ(runTask(ToolLocator::checkTools()),
              (QStringList{QStringLiteral("ffmpeg at ") + ffmpeg + QStringLiteral(" failed to run"),
                           QStringLiteral("exiftool at /nowhere/exiftool failed to run (is /usr/bin/perl present?)")}));
}

TEST_F(ToolLocatorTest, CheckToolsIsEmptyWhenEverythingRuns)
{
    env.set("ALTIVARDEN_FFMPEG", TestSupport::ffmpegPath());
    env.set("ALTIVARDEN_FFPROBE", TestSupport::ffprobePath());
    // This script prints a version only for -ver, and ffmpeg and ffprobe are the real binaries
    // from the test support. An empty list therefore means every check ran successfully.
    put("sys1", "exiftool", "#!/bin/sh\n[ \"$1\" = -ver ] && echo 13.59\n");
    EXPECT_EQ(runTask(ToolLocator::checkTools()), QStringList());
}

} // namespace
