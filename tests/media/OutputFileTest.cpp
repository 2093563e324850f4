#include "media/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// What a killed cut left goes; what a live process writes, in this one or another, and the pilot's own files stay.
TEST(OutputFile, SweepRemovesOnlyTheTemporaryFilesNoLiveProcessHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString left = dir.filePath(u".partial-summer_01.mp4"_s);
    const QString ours = OutputFile::temporaryPath(dir.filePath(u"summer_02.mp4"_s));
    const QString theirs = dir.filePath(u".partial-summer_03.mp4"_s);
    const QStringList pilots{dir.filePath(u"summer_01.mp4"_s), dir.filePath(u"partial-summer.mp4"_s),
                             dir.filePath(u".partialsummer.mp4"_s)};
    for (const QString& path : pilots + QStringList{left, theirs})
        touch(path);
    OutputFile::hold(ours);
    ASSERT_TRUE(QFileInfo::exists(ours)) << "held before its tool starts";
    // Another process writing into the same folder holds its file as the application does.
    QProcess other;
    other.start(u"sh"_s, {u"-c"_s, u"exec 9>>\"$0\" && flock 9 && exec sleep 30"_s, theirs});
    ASSERT_TRUE(other.waitForStarted());
    auto heldElsewhere = [&] {
        QProcess probe; // fails at once while another process holds the file
        probe.start(u"flock"_s, {u"-n"_s, theirs, u"true"_s});
        return probe.waitForFinished() && probe.exitCode() != 0;
    };
    for (int i = 0; i < 500 && !heldElsewhere(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(heldElsewhere());

    OutputFile::sweep(dir.path());
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(ours));
    EXPECT_TRUE(QFileInfo::exists(theirs));
    for (const QString& path : pilots)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    other.kill();
    other.waitForFinished();
    OutputFile::discard(ours);
    OutputFile::sweep(dir.path());
    EXPECT_FALSE(QFileInfo::exists(theirs)) << "its process has gone";
    EXPECT_FALSE(QFileInfo::exists(ours));
}

} // namespace
