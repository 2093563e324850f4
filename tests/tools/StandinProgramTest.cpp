#include "StandinTestSupport.h"
#include "TestPaths.h"

#include <QDirIterator>
#include <QProcess>
#include <csignal>

using namespace StandinTest;

namespace {

const QString program = TestSupport::buildDir() + u"/bin/standin-library"_s;

// A field of /proc/<pid>/status in bytes ("VmHWM:" peak resident, "VmRSS:" resident); -1 when unreadable.
qint64 statusBytes(qint64 pid, const QByteArray& field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            out.append(entry.toLongLong());
    }
    return out;
}

// The program on a folder with a token from the environment; `start()` waits for its first line.
struct Program {
    QProcess process;
    QString base;

    explicit Program(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"T0k"_s);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
    }
    ~Program()
    {
        process.kill();
        process.waitForFinished(10'000);
    }

    bool listening(int milliseconds = 120'000)
    {
        QByteArray line;
        while (!line.endsWith('\n') && process.waitForReadyRead(milliseconds))
            line += process.readLine();
        if (!line.startsWith("listening on http://127.0.0.1:"))
            return false;
        base = QString::fromUtf8(line.mid(13).trimmed());
        return true;
    }
};

// A 2 GiB upload is written to disk as it arrives: the server's peak memory grows by far less than the body.
// The bound is the server's own and holds in the AddressSanitizer build too, though its shadow memory and
// quarantine add to the resident size there; a server that held the body would grow by 2 GiB or more.
TEST(StandinProgramTest, LargeUploadStaysOutOfMemory)
{
    QTemporaryDir dir;
    Program server({u"--root"_s, dir.filePath(u"lib"_s)});
    ASSERT_TRUE(server.listening());
    const qint64 pid = server.process.processId();
    const auto c = APIClient::make(server.base, u"Bearer T0k"_s);
    ASSERT_EQ(raw(*c, "GET", u"api/flights"_s).status, 200); // warmed up
    const qint64 before = statusBytes(pid, "VmRSS:");
    ASSERT_GT(before, 0);

    constexpr qint64 size = qint64(2) << 30;
    QFile sparse(dir.filePath(u"big.mp4"_s));
    ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
    ASSERT_TRUE(sparse.resize(size));
    ASSERT_TRUE(sparse.seek(0));
    QNetworkRequest request = c->authorizedRequest(c->url(u"api/flights/f1/files/proxy.mp4"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    QNetworkReply* reply = c->networkManager()->put(request, &sparse);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, std::chrono::minutes(4)));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << reply->readAll().toStdString();
    reply->deleteLater();

    const qint64 growth = statusBytes(pid, "VmHWM:") - before;
    EXPECT_LT(growth, qint64(64) << 20) << "peak memory grew by " << growth / (1 << 20) << " MiB";
    EXPECT_EQ(QFileInfo(dir.filePath(u"lib/staging/f1/proxy.mp4"_s)).size(), size);
}

// Ctrl+C while the demo is being made stops the server and its ffmpeg at once and leaves no demo behind.
TEST(StandinProgramTest, InterruptWhileMakingTheDemoLeavesNothing)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"lib"_s);
    Program server({u"--root"_s, root, u"--demo"_s});
    QList<qint64> children;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            children = childrenOf(server.process.processId());
            return !children.isEmpty();
        },
        std::chrono::seconds(60)))
        << "ffmpeg never started";
    ::kill(pid_t(server.process.processId()), SIGINT);
    ASSERT_TRUE(server.process.waitForFinished(10'000)) << "Ctrl+C did not stop the server";
    EXPECT_EQ(server.process.exitCode(), 130);
    for (const qint64 child : children)
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !QFileInfo::exists(u"/proc/%1"_s.arg(child)); }))
            << "ffmpeg " << child << " outlived the server";
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_FALSE(QFileInfo::exists(root + u".partial"_s));
}

// Two servers started at once on a fresh folder: one makes the demo, the other waits for it; both serve it.
TEST(StandinProgramTest, TwoDemoMakersAtOnce)
{
    QTemporaryDir dir;
    const QStringList arguments{u"--root"_s, dir.filePath(u"lib"_s), u"--demo"_s, u"--demo-scale"_s, u"0.03"_s};
    Program first(arguments);
    Program second(arguments);
    ASSERT_TRUE(first.listening());
    ASSERT_TRUE(second.listening());
    for (const Program* server : {&first, &second}) {
        const auto c = APIClient::make(server->base, u"Bearer T0k"_s);
        EXPECT_EQ(runTask(c->fetchManifest()).flights.size(), 5);
    }
    const QString waited =
        QString::fromUtf8(first.process.readAllStandardError() + second.process.readAllStandardError());
    EXPECT_TRUE(waited.contains(u"waiting for it"_s)) << waited.toStdString();
}

} // namespace
