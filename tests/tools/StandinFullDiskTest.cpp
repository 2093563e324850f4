/*
 * Mounts a 4 MiB tmpfs over the library root, fills it to its last byte, then sends each kind of
 * write and expects 507 with a "disk is full" detail. After freeing the space and restarting, it
 * checks that the library reads as before and that no leftovers of failed writes remain. SetUp
 * mounts before the fixture's own setup, so the library and server start on the small file system.
 * TearDown stops both before detaching the mount.
 */
#include "StandinTestSupport.h"

#include <QDirIterator>
#include <QJsonArray>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>

using namespace StandinTest;

namespace {

const QString flightId = u"20240601_101500_0001"_s;

// The library on a small file system of its own, which the test fills to its last byte.
class StandinFullDiskTest : public StandinFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root()));
        // Mounting needs privilege; where it is refused, the test is skipped rather than failed.
        if (::mount("tmpfs", QFile::encodeName(root()).constData(), "tmpfs", 0, "size=4m,mode=0700") != 0)
            GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
        m_mounted = true;
        // Runs after the mount, so the library is written onto the tmpfs and not onto the
        // directory hidden beneath it.
        StandinFixture::SetUp();
    }

    void TearDown() override
    {
        // The server and library go first, so nothing of theirs is still open on the file system
        // being detached.
        server.reset();
        library.reset();
        if (m_mounted)
            ::umount2(QFile::encodeName(root()).constData(), MNT_DETACH);
    }

    // Writes a file until the file system takes no more.
    void fill()
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(64 << 10, 'f');
        // Writes whole chunks until one fails with ENOSPC, then halves the size: 65536, 32768, and
        // so on down to 1. When a 1-byte write fails, the size becomes 0 and the loop ends with no
        // byte left free.
        for (qsizetype size = chunk.size(); size > 0;) {
            if (::write(fd, chunk.constData(), size_t(size)) < 0) {
                // Any error other than a full disk fails the test here.
                ASSERT_EQ(errno, ENOSPC);
                size /= 2;
            }
        }
        ::close(fd);
    }
    QString filler() const { return root() + u"/filler"_s; }

    bool m_mounted = false;
};

// Every change answers success only once it is on disk; on a full disk it answers 507 and the library stays as it
// was, across a restart too.
TEST_F(StandinFullDiskTest, EveryWriteOnAFullDiskAnswers507AndKeepsTheLibrary)
{
    // The flight, story, clips and hidden flag are made while there is still room, so every row
    // below has something to change.
    addFlight(flightId);
    const auto c = client();
    const Project story = runTask(c->createProject(u"Kept"_s, {ReelItem(flightId, u"c1"_s, 1, 3, u"a"_s)}));
    const QByteArray clips = R"({"clips":[{"id":"c1","in":1,"out":3,"label":"mine"}]})";
    ASSERT_EQ(raw(*c, "POST", u"api/clips/"_s + flightId, clips).status, 200);
    ASSERT_EQ(raw(*c, "POST", u"api/hidden/"_s + flightId, R"({"hidden":true})").status, 200);
    const Raw storiesBefore = raw(*c, "GET", u"api/projects"_s);
    const QByteArray clipsBefore = raw(*c, "GET", u"flights/%1/clips.json"_s.arg(flightId)).body;

    fill();
    const QMap<QByteArray, QByteArray> octets{{"Content-Type", "application/octet-stream"}};
    struct Row {
        const char* what;
        QByteArray verb;
        QString path;
        QByteArray body;
        QMap<QByteArray, QByteArray> headers;
    };
    const Row rows[] = {
        {"new story", "POST", u"api/projects"_s, R"({"title":"t","items":[]})", {}},
        {"auto story", "POST", u"api/autoreel"_s, R"({"target":30,"clipsOnly":false})", {}},
        {"hidden flag", "POST", u"api/hidden/"_s + flightId, R"({"hidden":false})", {}},
        {"clip save", "POST", u"api/clips/"_s + flightId, R"({"clips":[]})", {}},
        {"story save", "POST", u"api/projects/"_s + story.id, R"({"title":"changed","items":[]})", {}},
        {"story delete", "DELETE", u"api/projects/"_s + story.id, {}, {}},
        {"flight delete", "DELETE", u"api/flights/"_s + flightId, {}, {}},
        {"small upload", "PUT", u"api/flights/f2/files/thumb.jpg"_s, QByteArray(1000, 'j'), octets},
        {"1 MB upload", "PUT", u"api/flights/f2/files/proxy.mp4"_s, QByteArray(1 << 20, 'p'), octets},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Raw answer = raw(*c, row.verb, row.path, row.body, row.headers);
        EXPECT_EQ(answer.status, 507) << answer.body.toStdString();
        EXPECT_TRUE(answer.json().value("detail"_L1).toString().contains(u"disk is full"_s))
            << answer.body.toStdString();
    }

    // Freeing the filler lets the restart and the reads below work, so what they see is only what
    // the failed writes left.
    ASSERT_TRUE(QFile::remove(filler()));
    restart();
    const auto again = client();
    EXPECT_EQ(raw(*again, "GET", u"api/projects"_s).body, storiesBefore.body);
    EXPECT_EQ(raw(*again, "GET", u"api/projects/"_s + story.id).json().value("title"_L1), u"Kept"_s);
    // The row that set hidden to false was refused, so the flag set before the fill still stands.
    EXPECT_EQ(raw(*again, "GET", u"api/hidden"_s).json().value("ids"_L1).toArray(), QJsonArray{flightId});
    EXPECT_EQ(raw(*again, "GET", u"flights/%1/clips.json"_s.arg(flightId)).body, clipsBefore);
    EXPECT_EQ(runTask(again->fetchManifest()).flights.size(), 1);
    QStringList left;
    // Leftovers are files whose names start with ".standin"; QDir::Hidden is needed because such
    // names are hidden files.
    for (const char* folder : {"staging", "incoming", "projects", "flights"}) {
        QDirIterator files(root() + u'/' + QLatin1StringView(folder), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            if (const QString name = QFileInfo(files.next()).fileName(); name.startsWith(u".standin"_s))
                left.append(name);
    }
    EXPECT_EQ(left, QStringList()) << "parts of failed writes were left behind";
    EXPECT_FALSE(QFileInfo::exists(root() + u"/staging/f2"_s));
}

} // namespace
