/*
 * Generates small test videos with ffmpeg from a lavfi source and caches each one in the build
 * folder. makeVideo builds the ffmpeg arguments, derives a cache name from them with cachePath,
 * and on a hit copies the cached file out with copyReplacing. On a miss it encodes through
 * runTool, adds a stream-copy pass when a rotation is asked for, then publishes the result with
 * keep. runTool also reports tool failures to GoogleTest.
 */
#include "VideoFixtures.h"
#include "TestPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <cstdio>
#include <gtest/gtest.h>

namespace TestSupport {

QString ffmpegPath()
{
    const QString env = qEnvironmentVariable("ALTIVARDEN_FFMPEG");
    return env.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffmpeg")) : env;
}

QString ffprobePath()
{
    const QString env = qEnvironmentVariable("ALTIVARDEN_FFPROBE");
    return env.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffprobe")) : env;
}

QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    // With stdin on the null device, a tool that reads input gets end-of-file at once instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    process.waitForFinished(-1);
    // A crash counts as exit code -1, so callers treat it as a failure.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (exitCode)
        *exitCode = code;
    // Without an exitCode pointer every non-zero exit fails the test; with one, only ffmpeg's
    // failures do, so a caller can look at another tool's exit code itself.
    if (code != 0 && (!exitCode || program == ffmpegPath()))
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

namespace {

// Generated videos are kept in the build folder under a name made of everything that shapes them, so that
// the many test processes that ask for the same video run ffmpeg for it once per build.
QString cachePath(const QStringList& args, const VideoSpec& spec, const QString& name)
{
    const QFileInfo ffmpeg(ffmpegPath());
    // The key covers the ffmpeg binary's path, size and modification time, so a changed ffmpeg
    // leads to fresh videos.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(ffmpeg.absoluteFilePath().toUtf8());
    hash.addData(QByteArray::number(ffmpeg.size()) + ' ' +
                 QByteArray::number(ffmpeg.lastModified().toMSecsSinceEpoch()));
    hash.addData(args.join(u'\n').toUtf8());
    // Rotation goes in separately because it is applied in the second pass and is not part of
    // `args`.
    hash.addData(QByteArray("rotation=") + QByteArray::number(spec.rotation.value_or(0)));
    return buildDir() + QStringLiteral("/test-videos/") + QString::fromLatin1(hash.result().toHex()) + u'.' +
           QFileInfo(name).suffix();
}

// A copy that looks freshly made, as a video that ffmpeg writes now would.
bool copyReplacing(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite an existing file, so the old one goes first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    QFile file(to);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

// Publishes a made video to the cache in one step, so that a test process never reads half a file.
void keep(const QString& made, const QString& cached)
{
    QDir().mkpath(QFileInfo(cached).path());
    // A unique part name keeps processes that write the same entry at once from clashing; if the
    // copy or rename fails, the cache simply lacks the entry.
    const QString part = cached + QStringLiteral(".%1.part").arg(QUuid::createUuid().toString(QUuid::Id128));
    if (!QFile::copy(made, part) ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(cached).constData()) != 0)
        QFile::remove(part);
}

} // namespace

QString makeVideo(const QString& dir, const QString& name, const VideoSpec& spec)
{
    const QString out = QDir(dir).filePath(name);
    QString source = spec.source;
    // Options are joined with ':' when the source already has some. Example: "testsrc2" becomes
    // "testsrc2=duration=2.000:size=320x180:rate=30", and "color=c=red" becomes
    // "color=c=red:duration=…".
    source += QStringLiteral("%1duration=%2:size=%3x%4:rate=%5")
                  .arg(source.contains(u'=') ? QStringLiteral(":") : QStringLiteral("="))
                  .arg(spec.duration, 0, 'f', 3)
                  .arg(spec.width)
                  .arg(spec.height)
                  .arg(spec.rate);
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    if (spec.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=duration=%1").arg(spec.duration, 0, 'f', 3);
    // `-g` set to the frame rate puts a keyframe at each second.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-g") << QString::number(spec.rate);
    if (spec.audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    if (!spec.creationTime.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("creation_time=%1").arg(spec.creationTime);
    // The key is taken before the output path is appended, so the same spec in different folders
    // shares one cache entry.
    const QString cached = cachePath(args, spec, name);
    // If the cache copy fails, the video is encoded anew.
    if (QFileInfo::exists(cached) && copyReplacing(cached, out))
        return out;
    // ffmpeg writes a rotation tag only when it copies the stream, so a rotated video takes a second pass.
    const QString encoded = spec.rotation ? out + QStringLiteral(".unrotated.mp4") : out;
    args << encoded;
    int code = 0;
    runTool(ffmpegPath(), args, &code);
    // The second pass overwrites `code`, so its failure also counts as the video's failure.
    if (code == 0 && spec.rotation) {
        runTool(ffmpegPath(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), encoded,
                 QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                 QStringLiteral("rotate=%1").arg(*spec.rotation), out},
                &code);
        QFile::remove(encoded);
    }
    if (code != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << out.toStdString();
        return {};
    }
    // Only a video that was made successfully reaches the cache.
    keep(out, cached);
    return out;
}

} // namespace TestSupport
