#include "StandinTestSupport.h"
#include "TestPaths.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace StandinTest;

namespace {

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

// Nothing a client without credentials sends is held: a 64 MiB upload on a kept-alive connection, a request line
// that never ends, and many anonymous bodies at once leave the server's memory under 100 MB.
TEST(StandinProgramTest, AnonymousRequestsHoldNoMemory)
{
    QTemporaryDir dir;
    Program server({u"--root"_s, dir.filePath(u"lib"_s)});
    ASSERT_TRUE(server.listening());
    const qint64 pid = server.process.processId();
    const auto port = quint16(QUrl(server.base).port());
    constexpr qint64 large = qint64(64) << 20;

    Socket upload(port);
    upload.send("PUT /api/flights/x/files/proxy.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                "application/octet-stream\r\nContent-Length: " +
                QByteArray::number(large) + "\r\n\r\n");
    EXPECT_LT(upload.pour(large), large) << "the server read the whole refused body";
    const QByteArray refused = upload.answer();
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 401")) << refused.left(200).toStdString();
    EXPECT_EQ(refused.count("HTTP/1.1"), 1) << "the body was read as further requests";

    Socket endless(port);
    endless.send("GET /");
    EXPECT_LT(endless.pour(large), large);
    EXPECT_TRUE(endless.answer().startsWith("HTTP/1.1 414"));

    // Routes that need no credentials take small bodies only.
    std::vector<std::unique_ptr<Socket>> anonymous;
    for (int i = 0; i < 300; ++i) {
        anonymous.push_back(std::make_unique<Socket>(port));
        anonymous.back()->send("POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                               "1048576\r\n\r\n" +
                               QByteArray(64 << 10, ' '));
    }
    for (auto& socket : anonymous)
        EXPECT_TRUE(socket->answer().startsWith("HTTP/1.1 413"));

    const qint64 peak = statusBytes(pid, "VmHWM:");
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, qint64(100) << 20) << "peak memory " << peak / (1 << 20) << " MiB";
    const auto c = APIClient::make(server.base, u"Bearer T0k"_s);
    EXPECT_EQ(raw(*c, "GET", u"api/me"_s).status, 200);
}

// A flight committed again over its older version, the server killed at some moment of it: after a restart the
// flight is wholly the old version or wholly the new one, never a mix.
// Many clients at once, each taking index answers of a megabyte, leave the server about as large as one client did:
// its threads share a few heaps, and large blocks go back to the system once freed. The AddressSanitizer has an
// allocator of its own.
TEST(StandinProgramTest, TheHeapStaysBoundedAfterABurstOfClients)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the AddressSanitizer's allocator stands in for the C library's";
#endif
    QTemporaryDir dir;
    const QString root = dir.filePath(u"lib"_s);
    // An index of a megabyte: a thousand flights with long place names.
    for (int i = 0; i < 1000; ++i) {
        const QString folder = root + u"/flights/2024%1_101500_0001"_s.arg(i, 4, 10, QChar(u'0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile record(folder + u"/flight.json"_s);
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(R"({"meta":{"duration":60,"place":")" + QByteArray(1000, 'p') + R"("}})");
    }
    Program server({u"--root"_s, root});
    ASSERT_TRUE(server.listening());
    const qint64 pid = server.process.processId();
    const auto port = quint16(QUrl(server.base).port());
    const QByteArray ask = "GET /manifest.json HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer T0k\r\n\r\n";
    {
        Socket one(port);
        for (int i = 0; i < 20; ++i) {
            one.send(ask);
            const auto [status, body] = one.reply();
            ASSERT_EQ(status, 200);
            ASSERT_GT(body.size(), 1'000'000);
        }
    }
    const qint64 warm = statusBytes(pid, "VmRSS:");
    ASSERT_GT(warm, 0);

    std::atomic<int> failed = 0;
    std::vector<std::thread> clients;
    for (int t = 0; t < 48; ++t)
        clients.emplace_back([&] {
            Socket socket(port);
            for (int i = 0; i < 10; ++i) {
                socket.send(ask);
                failed += socket.reply(60'000).first != 200;
            }
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failed, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const qint64 growth = statusBytes(pid, "VmRSS:") - warm;
    std::printf("resident after one client %lld MiB, grown by %lld MiB after 48 at once\n",
                static_cast<long long>(warm >> 20), static_cast<long long>(growth >> 20));
    EXPECT_LT(growth, qint64(48) << 20) << "the resident size grew by " << (growth >> 20) << " MiB";
}

// Many readers at once of the clip pool, an answer of megabytes, share one copy of it: the server's peak grows by
// far less than an answer for each reader, and after the burst and a quiet spell it is about as large as before. The
// AddressSanitizer's allocator keeps what its threads freed: there the server only never grows past the peak.
TEST(StandinProgramTest, ReadersOfTheSameLargeAnswerShareIt)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"lib"_s);
    // 200 flights of 100 clips: a pool of about two megabytes.
    for (int i = 0; i < 200; ++i) {
        const QString folder = root + u"/flights/2024%1_101500_0001"_s.arg(i, 4, 10, QChar(u'0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(LibraryFolder::writeFile(folder + u"/flight.json"_s, R"({"meta":{"duration":900}})"));
        QJsonArray clips;
        for (int c = 0; c < 100; ++c)
            clips.append(QJsonObject{{"id"_L1, u"c%1"_s.arg(c)},
                                     {"in"_L1, c * 5},
                                     {"out"_L1, c * 5 + 4},
                                     {"label"_L1, u"A clip over the lake, number %1"_s.arg(c)}});
        ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/clips.json"_s, {{"clips"_L1, clips}}));
    }
    Program server({u"--root"_s, root}, true);
    ASSERT_TRUE(server.listening());
    const qint64 pid = server.process.processId();
    const auto port = quint16(QUrl(server.base).port());
    const QByteArray ask = "GET /api/clips HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer T0k\r\n\r\n";
    qsizetype size = 0;
    {
        Socket one(port);
        for (int i = 0; i < 3; ++i) {
            one.send(ask);
            const auto [status, body] = one.reply(60'000);
            ASSERT_EQ(status, 200);
            size = body.size();
        }
    }
    ASSERT_GT(size, 2'000'000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const qint64 before = statusBytes(pid, "VmRSS:");
    ASSERT_GT(before, 0);

    // 100 readers that each ask and then take their time to read: every answer is held at once.
    std::atomic<int> failed = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 100; ++t)
        readers.emplace_back([&] {
            // A connection for each: reading the answer this slowly takes longer than a kept-alive connection waits.
            for (int i = 0; i < 2; ++i) {
                Socket socket(port, nullptr, 4096);
                socket.send(ask);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                failed += socket.reply(120'000).first != 200;
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failed, 0);
    const qint64 peak = statusBytes(pid, "VmHWM:") - before;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const qint64 after = statusBytes(pid, "VmRSS:") - before;
    std::printf("answer %lld KiB, before %lld MiB, peak +%lld MiB, after a quiet spell %+lld MiB\n",
                static_cast<long long>(size >> 10), static_cast<long long>(before >> 20),
                static_cast<long long>(peak >> 20), static_cast<long long>(after >> 20));
    EXPECT_LT(peak, qint64(200) << 20) << "a copy for each reader";
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(after, peak);
#else
    EXPECT_LT(after, qint64(50) << 20) << "freed memory was kept";
#endif
}

// Clients that send most of a request head and stop hold no more than a bound of the server's memory between them:
// past it those silent longest are let go.
TEST(StandinProgramTest, UnfinishedHeadsHoldBoundedMemory)
{
    QTemporaryDir dir;
    Program server({u"--root"_s, dir.filePath(u"lib"_s)}, true);
    ASSERT_TRUE(server.listening());
    const qint64 pid = server.process.processId();
    const auto port = quint16(QUrl(server.base).port());
    const auto c = APIClient::make(server.base, u"Bearer T0k"_s);
    ASSERT_EQ(raw(*c, "GET", u"api/flights"_s).status, 200);
    const qint64 before = statusBytes(pid, "VmRSS:");
    ASSERT_GT(before, 0);

    const QByteArray head = "GET /api/flights HTTP/1.1\r\nHost: 127.0.0.1\r\n" + unfinishedFields();
    std::vector<std::unique_ptr<Socket>> heads;
    for (int i = 0; i < 6000; ++i) {
        heads.push_back(std::make_unique<Socket>(port));
        heads.back()->send(head);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const qint64 growth = statusBytes(pid, "VmHWM:") - before;
    std::printf("180 MB of unfinished heads: peak +%lld MiB\n", static_cast<long long>(growth >> 20));
    EXPECT_LT(growth, qint64(110) << 20);
    EXPECT_EQ(raw(*c, "GET", u"api/flights"_s).status, 200);
}

TEST(StandinProgramTest, KilledRecommitLeavesOneVersion)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"lib"_s);
    const QString id = u"20240601_101500_0001"_s;
    const QString flight = root + u"/flights/"_s + id;
    const QByteArray record = flightRecord(u"Bled"_s, 46.36, 14.09);
    const auto fill = [&](const QString& folder, const QByteArray& version) {
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder + u"/clips"_s))
            return false;
        const auto put = [](const QString& path, const QByteArray& bytes) {
            QFile file(path); // no sync: the server is killed, not the machine
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        bool ok = put(folder + u"/flight.json"_s, record);
        for (int i = 0; i < 2000 && ok; ++i)
            ok = put(folder + u"/f%1.jpg"_s.arg(i, 4, 10, QChar(u'0')), version);
        return ok && put(folder + u"/clips/c1.jpg"_s, version);
    };
    for (const int delay : {0, 3, 10, 20, 40, 80}) {
        SCOPED_TRACE(delay);
        ASSERT_TRUE(fill(flight, "old"));
        ASSERT_TRUE(fill(root + u"/staging/"_s + id, "new"));
        {
            Program server({u"--root"_s, root});
            ASSERT_TRUE(server.listening());
            Socket socket(quint16(QUrl(server.base).port()));
            socket.send(
                "POST /api/flights/" + id.toUtf8() +
                "/commit HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer T0k\r\nContent-Length: 0\r\n\r\n");
            // The moment of the kill is what varies; no event marks it.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ::kill(pid_t(server.process.processId()), SIGKILL);
            server.process.waitForFinished(10'000);
        }
        Program again({u"--root"_s, root});
        ASSERT_TRUE(again.listening());
        QMap<QByteArray, int> versions;
        QDirIterator files(flight, {u"*.jpg"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                ++versions[file.readAll()];
        }
        ASSERT_EQ(versions.size(), 1) << versions.value("old") << " old and " << versions.value("new") << " new";
        EXPECT_EQ(versions.first(), 2001);
    }
}

// A console that is not read (a terminal stopped with Ctrl+S, a pager) holds up no request, and what anonymous
// sign-in requests print is bounded: a few lines per client and interval, then the count of those not shown. Every
// loopback address is one client, this computer.
TEST(StandinProgramTest, AConsoleThatIsNotReadHoldsNothingUp)
{
    QTemporaryDir dir;
    const QByteArray console = QFile::encodeName(dir.filePath(u"console"_s));
    ASSERT_EQ(::mkfifo(console.constData(), 0600), 0);
    const int reading = ::open(console.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"T0k"_s);
    server.setProcessEnvironment(environment);
    server.setStandardErrorFile(dir.filePath(u"console"_s));
    server.start(program(), {u"--root"_s, dir.filePath(u"lib"_s)});
    QByteArray line;
    while (!line.endsWith('\n') && server.waitForReadyRead(120'000))
        line += server.readLine();
    ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
    const auto port = quint16(QUrl(QString::fromUtf8(line.mid(13).trimmed())).port());
    // The console takes no more: what the server writes now waits until it is read.
    const int filling = ::open(console.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    for (const QByteArray block(4096, '.'); ::write(filling, block.constData(), size_t(block.size())) > 0;) {
    }
    ::close(filling);

    const auto ask = [port](const QByteArray& email, const QByteArray& from = "127.0.0.1") {
        Socket socket(port, from.constData());
        const QByteArray body = R"({"email":")" + email + R"(","name":"box"})";
        socket.send("POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return socket.reply().first;
    };
    ASSERT_EQ(ask("pilot@example.com"), 200);
    Socket reader(port);
    reader.send("GET /api/flights HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer T0k\r\n\r\n");
    EXPECT_EQ(reader.reply().first, 200) << "the library waited for the console";
    constexpr int flood = 300;
    for (int i = 0; i < flood; ++i)
        ASSERT_EQ(ask("flood" + QByteArray::number(i) + "@example.com", "127.0.1." + QByteArray::number(i % 250 + 1)),
                  200);

    // Read now: each request is either shown or counted, the pilot's first.
    QByteArray text;
    qint64 shown = 0;
    qint64 counted = 0;
    static const QRegularExpression notShown(
        u"^(\\d+) more sign-in requests? from this computer in the last \\d+ s (were|was) not shown\\.$"_s);
    const auto written = [&] { // what the server wrote, after the bytes that filled the console
        qsizetype start = 0;
        while (start < text.size() && text.at(start) == '.')
            ++start;
        return text.mid(start);
    };
    const bool whole = TestSupport::waitUntil(
        [&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(reading, buffer, sizeof buffer)) > 0;)
                text.append(buffer, n);
            shown = 0;
            counted = 0;
            for (const QByteArray& one : written().split('\n')) {
                shown += one.startsWith("Sign-in requested for ");
                if (const auto match = notShown.match(QString::fromUtf8(one)); match.hasMatch())
                    counted += match.captured(1).toLongLong();
            }
            return shown + counted == flood + 1;
        },
        std::chrono::seconds(30));
    ::close(reading);
    const QList<QByteArray> lines = written().split('\n');
    EXPECT_TRUE(whole) << shown << " shown and " << counted << " counted:\n" << written().left(2000).toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("Sign-in requested for pilot@example.com on “box”; approve it at http://"))
        << lines.first().toStdString();
    EXPECT_LE(shown, 3 * 4) << "a few lines for each interval of the flood";
    server.kill();
    server.waitForFinished(10'000);
}

// A program on this computer that floods sign-in requests from another loopback address does not keep the pilot's
// request from being shown: its line is on the console within an interval of the lines.
TEST(StandinProgramTest, AFloodFromAnotherAddressDoesNotHideThePilotsSignIn)
{
    QTemporaryDir dir;
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ALTIVARDEN_STANDIN_TOKEN"_s, u"T0k"_s);
    server.setProcessEnvironment(environment);
    server.setStandardErrorFile(dir.filePath(u"console"_s));
    server.start(program(), {u"--root"_s, dir.filePath(u"lib"_s)});
    QByteArray line;
    while (!line.endsWith('\n') && server.waitForReadyRead(120'000))
        line += server.readLine();
    ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
    const auto port = quint16(QUrl(QString::fromUtf8(line.mid(13).trimmed())).port());
    const auto request = [](const QByteArray& email) {
        const QByteArray body = R"({"email":")" + email + R"(","name":"box"})";
        return "POST /api/auth/device/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    std::atomic<bool> flooding = true;
    std::atomic<int> flooded = 0;
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t)
        flood.emplace_back([&] {
            while (flooding) {
                Socket socket(port, "127.0.0.2");
                while (flooding && socket.send(request("stranger@example.com")) && socket.reply().first == 200)
                    ++flooded;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Socket pilot(port, "127.0.0.1");
    const auto asked = std::chrono::steady_clock::now();
    pilot.send(request("pilot@example.com"));
    EXPECT_EQ(pilot.reply().first, 200);
    QFile console(dir.filePath(u"console"_s));
    ASSERT_TRUE(console.open(QIODevice::ReadOnly));
    QByteArray text;
    const bool shown = TestSupport::waitUntil(
        [&] {
            text += console.readAll();
            return text.contains("Sign-in requested for pilot@example.com");
        },
        std::chrono::seconds(10));
    const auto waited = std::chrono::steady_clock::now() - asked;
    flooding = false;
    for (std::thread& thread : flood)
        thread.join();
    EXPECT_GT(flooded, 100);
    EXPECT_TRUE(shown) << text.left(2000).toStdString();
    EXPECT_LT(waited, std::chrono::seconds(7));
    server.kill();
    server.waitForFinished(10'000);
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
    EXPECT_FALSE(QFileInfo::exists(root + u".lock"_s));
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
    EXPECT_EQ(QDir(dir.path()).entryList({u"*.lock"_s}, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
