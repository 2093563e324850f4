/*
 * Checks how files given to the application reach it. FileOpenRouter keeps only existing regular
 * files and folders and queues them, publishing on a later event-loop turn; LaunchArguments turns
 * command-line words into URLs; SingleInstance lets the first start listen on a local socket so
 * later starts hand their files over and exit. The app opens the import window for pending files
 * only once the pilot is signed in.
 */
#include "AppTestSupport.h"
#include "app/AuxiliaryWindow.h"
#include "app/LaunchArguments.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

// Opening for writing creates the empty file.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QUrl fileUrl(const QDir& folder, const QString& name)
{
    return QUrl::fromLocalFile(folder.filePath(name));
}

TEST(FileOpenRouterTest, QueuesExistingFilesAndFoldersInOrderOnTheNextTurn)
{
    QTemporaryDir temp;
    const QDir folder(temp.path());
    touch(folder.filePath(u"b.mp4"_s));
    touch(folder.filePath(u"a.LRF"_s));
    folder.mkdir(u"DCIM"_s);
    // A named pipe exists but is neither a regular file nor a folder, so the router must drop it.
    ASSERT_EQ(mkfifo(folder.filePath(u"pipe"_s).toLocal8Bit().constData(), 0600), 0);
    FileOpenRouter& router = FileOpenRouter::shared();
    // The router is shared across the process, so the queue left by earlier tests is cleared
    // first.
    router.setPending({});
    QSignalSpy published(&router, &FileOpenRouter::pendingChanged);

    // Only b.mp4, DCIM and a.LRF survive, in the order given; the web address, missing file, pipe
    // and /dev/null are dropped.
    router.open({fileUrl(folder, u"b.mp4"_s), QUrl(u"https://example.com/c.mp4"_s), fileUrl(folder, u"gone.mp4"_s),
                 fileUrl(folder, u"DCIM"_s), fileUrl(folder, u"pipe"_s), QUrl::fromLocalFile(u"/dev/null"_s),
                 fileUrl(folder, u"a.LRF"_s)});
    // open publishes only on a later turn, so nothing is pending during the call.
    EXPECT_TRUE(router.pending().isEmpty()); // never during the call
    ASSERT_TRUE(published.wait(2000));
    const QList<QUrl> first{fileUrl(folder, u"b.mp4"_s), fileUrl(folder, u"DCIM"_s), fileUrl(folder, u"a.LRF"_s)};
    EXPECT_EQ(router.pending(), first);

    // A later batch goes behind; a batch with nothing openable publishes nothing.
    router.open({fileUrl(folder, u"b.mp4"_s)});
    router.open({QUrl(u"mailto:pilot@example.com"_s), QUrl()});
    ASSERT_TRUE(published.wait(2000));
    EXPECT_FALSE(published.wait(100));
    EXPECT_EQ(published.size(), 2);
    // takePending returns the whole queue and empties it.
    EXPECT_EQ(router.takePending(), first + QList<QUrl>{fileUrl(folder, u"b.mp4"_s)});
    EXPECT_TRUE(router.pending().isEmpty());
}

TEST(LaunchArgumentsTest, ResolvesPathsAgainstTheWorkingFolderAndReadsUris)
{
    // Relative words resolve against the working folder (../card/DCIM becomes
    // /home/pilot/card/DCIM), file URIs are decoded (%20 to a space, %23 to #), web URLs are kept,
    // take:2.mp4 counts as a relative path, and the empty word is dropped.
    const QList<QUrl> urls = LaunchArguments::fileUrls(
        {u"clip.mp4"_s, u"../card/DCIM"_s, u"/abs/x.MP4"_s, u"file:///media/card/DJI_0001.MP4"_s,
         u"file:///a%20b/c%23d.mp4"_s, u"https://example.com/v.mp4"_s, u"take:2.mp4"_s, u""_s},
        u"/home/pilot/videos"_s);
    const QList<QUrl> expected{
        QUrl::fromLocalFile(u"/home/pilot/videos/clip.mp4"_s),
        QUrl::fromLocalFile(u"/home/pilot/card/DCIM"_s),
        QUrl::fromLocalFile(u"/abs/x.MP4"_s),
        QUrl::fromLocalFile(u"/media/card/DJI_0001.MP4"_s),
        QUrl::fromLocalFile(u"/a b/c#d.mp4"_s),
        QUrl(u"https://example.com/v.mp4"_s),
        QUrl::fromLocalFile(u"/home/pilot/videos/take:2.mp4"_s),
    };
    EXPECT_EQ(urls, expected);
}

class SingleInstanceTest : public AppTest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(runtime.isValid());
        // The socket lives in a private temporary runtime folder.
        socketPath = QDir(runtime.path()).filePath(u"altivarden-instance"_s);
    }

    // True when something accepts a connection within one second.
    static bool listening(const QString& path)
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        return probe.waitForConnected(1000);
    }

    QTemporaryDir runtime;
    QString socketPath;
};

TEST_F(SingleInstanceTest, TheFirstStartListensAndAStaleSocketIsReplaced)
{
    {
        SingleInstance first(socketPath);
        EXPECT_EQ(first.claim({}), SingleInstance::Role::primary);
        EXPECT_TRUE(listening(socketPath));
    }
    // Destroying the primary stops it listening.
    EXPECT_FALSE(listening(socketPath));

    // What a crashed first start leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    // The path is copied without its terminator; the zero-initialised address supplies it.
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath));
    // And the lock file of a start that died while it held it.
    QFile leftover(socketPath + u".lock"_s);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("12345\nold start\n");
    leftover.close();

    SingleInstance next(socketPath);
    // Neither the stale socket nor the old lock file stops the next start from becoming primary;
    // on failure its error text is printed.
    EXPECT_EQ(next.claim({}), SingleInstance::Role::primary) << next.error().toStdString();
    EXPECT_TRUE(listening(socketPath));
    // Only its user may connect.
    EXPECT_EQ(QFileInfo(socketPath).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST_F(SingleInstanceTest, ALaterStartHandsItsFilesToTheRunningOneAndExits)
{
    startSession(false);
    AltivardenMacApp app(*session, *themes, countingFactories(), &device);
    app.newMainWindow();
    SingleInstance running(socketPath);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    // Handed-over URLs go straight to the app's openFiles.
    running.setReceiver([&app](const QList<QUrl>& urls) { app.openFiles(urls); });

    QTemporaryDir work;
    const QDir folder(work.path());
    touch(folder.filePath(u"clip.mp4"_s));
    folder.mkdir(u"DCIM"_s);
    touch(folder.filePath(u"DCIM/DJI_0001.MP4"_s));

    // The later start is the application itself, started in another working folder.
    QProcess later;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The shared runtime folder points the later start at the same socket, and the offscreen
    // platform needs no display.
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    later.setProcessEnvironment(environment);
    later.setWorkingDirectory(work.path());
    later.start(QStringLiteral(ALTIVARDEN_EXECUTABLE),
                {u"DCIM/DJI_0001.MP4"_s, u"missing.mp4"_s, u"https://example.com/v.mp4"_s, u"/dev/null"_s,
                 QUrl::fromLocalFile(folder.filePath(u"DCIM"_s)).toString(), u"clip.mp4"_s});
    ASSERT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }, 60s)) << "the later start stays";
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    const QByteArray said = later.readAllStandardError();
    // The later start exits normally with code 0 and says the files were handed over.
    EXPECT_TRUE(said.endsWith("altivarden: already running; the files were handed to it\n")) << said.toStdString();

    // A start with nothing to open hands nothing over and says only that.
    QProcess bare;
    bare.setProcessEnvironment(environment);
    bare.start(QStringLiteral(ALTIVARDEN_EXECUTABLE), {});
    ASSERT_TRUE(waitUntil([&] { return bare.state() == QProcess::NotRunning; }, 60s)) << "the bare start stays";
    EXPECT_EQ(bare.exitCode(), 0);
    const QByteArray bareSaid = bare.readAllStandardError();
    // Other output may come first, so only the ending is checked.
    EXPECT_TRUE(bareSaid.endsWith("\naltivarden: already running\n") || bareSaid == "altivarden: already running\n")
        << bareSaid.toStdString();

    // The hand-over arrives asynchronously, so the test polls for it.
    ASSERT_TRUE(waitUntil([] { return !FileOpenRouter::shared().pending().isEmpty(); }));
    const QList<QUrl> expected{fileUrl(folder, u"DCIM/DJI_0001.MP4"_s), fileUrl(folder, u"DCIM"_s),
                               fileUrl(folder, u"clip.mp4"_s)};
    EXPECT_EQ(FileOpenRouter::shared().pending(), expected);
    // Signed out: the files wait, and no import window opens until the pilot signs in.
    EXPECT_EQ(app.window(WindowID::ingest), nullptr);
    signIn();
    ASSERT_NE(app.window(WindowID::ingest), nullptr);
    EXPECT_TRUE(app.window(WindowID::ingest)->isVisible());
}

} // namespace
