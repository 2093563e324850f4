#include "LibraryTestSupport.h"
#include "PacedServer.h"
#include "core/NetworkReply.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <zlib.h>

using namespace std::chrono_literals;
using namespace LibraryTest;
using Kind = Outcome::Kind;
using TestSupport::runTask;

namespace {

constexpr int gzipBits = MAX_WBITS + 16;
constexpr int zlibBits = MAX_WBITS;
constexpr int rawBits = -MAX_WBITS;

// Compresses `size` bytes that `fill` writes, a megabyte at a time, as one stream in the format of `bits`.
QByteArray deflated(qint64 size, const std::function<void(char*, qint64 offset, qint64 count)>& fill,
                    int bits = gzipBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray in(1024 * 1024, Qt::Uninitialized);
    char buffer[64 * 1024];
    for (qint64 offset = 0;;) {
        const qint64 count = std::min<qint64>(in.size(), size - offset);
        fill(in.data(), offset, count);
        offset += count;
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = uInt(count);
        const int flush = offset == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

QByteArray deflated(const QByteArray& data, int bits = gzipBits)
{
    return deflated(
        data.size(),
        [&data](char* out, qint64 offset, qint64 count) { std::memcpy(out, data.constData() + offset, size_t(count)); },
        bits);
}

// A gzip answer of a quarter megabyte that inflates to a quarter gigabyte of zeros.
const QByteArray& bomb()
{
    static const QByteArray bytes =
        deflated(256LL * 1024 * 1024, [](char* out, qint64, qint64 count) { std::memset(out, 0, size_t(count)); });
    return bytes;
}

// A gzip stream that never ends: each piece is another megabyte of zeros, a kilobyte or so on the wire.
PacedServer::Next endlessBomb()
{
    auto stream = std::shared_ptr<z_stream>(new z_stream{}, [](z_stream* s) {
        deflateEnd(s);
        delete s;
    });
    deflateInit2(stream.get(), Z_BEST_COMPRESSION, Z_DEFLATED, gzipBits, 8, Z_DEFAULT_STRATEGY);
    return [stream] {
        static const QByteArray zeros(1024 * 1024, '\0');
        QByteArray piece(64 * 1024, Qt::Uninitialized);
        stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream->avail_in = uInt(zeros.size());
        stream->next_out = reinterpret_cast<Bytef*>(piece.data());
        stream->avail_out = uInt(piece.size());
        deflate(stream.get(), Z_SYNC_FLUSH);
        piece.truncate(piece.size() - qsizetype(stream->avail_out));
        return piece;
    };
}

const QByteArray endlessHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Encoding: gzip\r\nConnection: close\r\n\r\n";

// A body sent as it is, announced with `encoding`.
ScriptedServer::Answer encoded(const QByteArray& body, const QString& encoding)
{
    ScriptedServer::Answer answer = ScriptedServer::Answer::json(body);
    answer.contentType = u"application/octet-stream"_s;
    answer.headers.insert(u"Content-Encoding"_s, encoding);
    return answer;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Puts an older file under `name` in the download folder, which a failed download must leave as it was.
QString olderFile(const QString& name)
{
    const QString path = QDir(APIClient::downloadFolder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("older");
    return path;
}

const QString decompressionFailed = u"Decompression failed: "_s;

class APIClientCompression : public ServerTest {
protected:
    // The download folder is the process's: other tests count what is in it.
    void TearDown() override
    {
        for (const QString& name : {u"telemetry.srt"_s, u"bomb.mp4"_s})
            QFile::remove(QDir(APIClient::downloadFolder()).filePath(name));
    }
};

TEST_F(APIClientCompression, CompressedAnswersAreInflatedAndOnlyWhenWhole)
{
    // Telemetry-like text of the length the cut download had.
    QByteArray text;
    for (int i = 0; text.size() < 102'403; ++i)
        text += "frame " + QByteArray::number(i) + " lat 46." + QByteArray::number(i * 7919 % 100000) + " alt " +
                QByteArray::number(i % 977) + "\n";
    text.truncate(102'403);
    const QByteArray gzip = deflated(text);
    ASSERT_GT(gzip.size(), 9'031);

    const struct {
        const char* what;
        QByteArray body;
        QString encoding;
        const char* failure; // nullptr: the text arrives whole
    } cases[] = {
        {"gzip", gzip, u"gzip"_s, nullptr},
        {"zlib deflate", deflated(text, zlibBits), u"deflate"_s, nullptr},
        {"raw deflate", deflated(text, rawBits), u"deflate"_s, nullptr},
        {"two gzip members", deflated(text.left(5000)) + deflated(text.mid(5000)), u"gzip"_s, nullptr},
        {"gzip cut short", gzip.left(9'031), u"gzip"_s, "the answer ended before its compressed data did."},
        {"not gzip at all", "plain text, not deflated at all", u"gzip"_s, "incorrect header check"},
        {"an encoding not asked for", gzip, u"br"_s, "the answer is encoded as “br”, which was not asked for."},
    };
    const auto api = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.on(u"GET"_s, u"/renders/telemetry.srt"_s, encoded(c.body, c.encoding));
        const QString path = olderFile(u"telemetry.srt"_s);
        const Outcome outcome = outcomeOf(api->download(u"renders/telemetry.srt"_s, u"telemetry.srt"_s));
        if (!c.failure) {
            EXPECT_EQ(outcome.kind, Kind::ok) << outcome.message.toStdString();
            EXPECT_TRUE(contents(path) == text);
        } else {
            EXPECT_EQ(outcome.kind, Kind::transport);
            EXPECT_EQ(outcome.message, decompressionFailed + QString::fromUtf8(c.failure));
            EXPECT_EQ(contents(path), "older");
        }
    }

    // A library index large enough to be assembled off the main thread, whole and cut.
    QByteArray manifest = R"({"flights":[)";
    for (int i = 0; i < 20'000; ++i)
        manifest += QByteArray(i ? "," : "") + R"({"id":"F)" + QByteArray::number(i) + R"(","model":"Mini 4 Pro"})";
    manifest += "]}";
    const QByteArray compressed = deflated(manifest);
    server.on(u"GET"_s, u"/manifest.json"_s, encoded(compressed, u"gzip"_s));
    const Manifest loaded = runTask(api->fetchManifest());
    ASSERT_EQ(loaded.flights.size(), 20'000);
    EXPECT_EQ(loaded.flights.last().id, u"F19999");
    server.on(u"GET"_s, u"/manifest.json"_s, encoded(compressed.chopped(100), u"gzip"_s));
    const Outcome cut = outcomeOf(api->fetchManifest());
    EXPECT_EQ(cut.kind, Kind::transport);
    EXPECT_EQ(cut.message, decompressionFailed + u"the answer ended before its compressed data did."_s);
}

TEST_F(APIClientCompression, ABombIsRefusedOnTheWay)
{
    ASSERT_LT(bomb().size(), 512 * 1024);
    for (const QString& path : {u"/api/me"_s, u"/manifest.json"_s, u"/renders/bomb.mp4"_s})
        server.on(u"GET"_s, path, encoded(bomb(), u"gzip"_s));
    RequestLimits limits(2s, 2s, 16 * 1024);
    limits.inflatedFloor = 4 * 1024 * 1024;
    const auto api = APIClient::make(server.baseUrl(), std::nullopt, limits);

    // The account's small record meets its own bound before the inflation bound.
    const QString inflatedTooFar = u"KB of compressed data inflated to more than"_s;
    const struct {
        const char* what;
        std::function<QCoro::Task<void>()> run;
        QString expected;
    } operations[] = {
        {"fetchMe", [&api] { return discard(api->fetchMe()); }, u"The server’s answer is too large (over 64 KB)."_s},
        {"fetchManifest", [&api] { return discard(api->fetchManifest()); }, inflatedTooFar},
        {"download", [&api] { return discard(api->download(u"renders/bomb.mp4"_s, u"bomb.mp4"_s)); }, inflatedTooFar},
    };
    const QString older = olderFile(u"bomb.mp4"_s);
    for (const auto& op : operations) {
        SCOPED_TRACE(op.what);
        const Outcome outcome = outcomeOf(op.run());
        EXPECT_EQ(outcome.kind, Kind::transport);
        if (op.expected == inflatedTooFar)
            EXPECT_TRUE(outcome.message.startsWith(decompressionFailed) && outcome.message.contains(inflatedTooFar))
                << outcome.message.toStdString();
        else
            EXPECT_EQ(outcome.message, op.expected);
    }
    EXPECT_EQ(contents(older), "older");
}

TEST_F(APIClientCompression, ABombEndsOnCancelAndAtItsDeadline)
{
    PacedServer paced(endlessHead, 10ms, &endlessBomb);
    ASSERT_TRUE(paced.start());
    // Nothing but the cancel or the deadline can end it here.
    RequestLimits limits(10s, 10s, 16 * 1024);
    limits.inflatedFloor = 1LL << 40;
    limits.answerLimit = 1LL << 40;

    {
        SCOPED_TRACE("cancel");
        const auto api = APIClient::make(paced.baseUrl(), std::nullopt, limits);
        const CancelToken cancel;
        auto task = api->fetchManifest(cancel);
        // Past the ten megabytes after which Qt would have judged it a bomb.
        const int sent = paced.piecesSent();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return paced.piecesSent() >= sent + 30; }));
        cancel.cancel();
        EXPECT_EQ(outcomeOf(std::move(task)).kind, Kind::cancelled);
    }
    {
        SCOPED_TRACE("deadline");
        RequestLimits deadline(300ms, 300ms, 1LL << 30);
        deadline.inflatedFloor = limits.inflatedFloor;
        const auto api = APIClient::make(paced.baseUrl(), std::nullopt, deadline);
        const Outcome outcome = outcomeOf(api->download(u"renders/story.mp4"_s, u"endless.mp4"_s));
        EXPECT_EQ(outcome.kind, Kind::transport);
        EXPECT_EQ(outcome.message, u"The library server took too long to answer."_s);
    }
    {
        // A reply on the client's manager that Qt inflates itself, read as it comes through a small read buffer:
        // Qt fails it as a bomb and then never finishes it, unless it is ended.
        SCOPED_TRACE("a reply Qt has failed");
        QtWarnings::seen().clear();
        const QtWarnings warnings;
        const auto api = APIClient::make(paced.baseUrl(), std::nullopt, limits);
        QNetworkReply* reply = api->networkManager()->get(QNetworkRequest(QUrl(paced.baseUrl() + u"/thumb.jpg"_s)));
        const DeleteLaterPtr<QNetworkReply> owned(reply);
        reply->setReadBufferSize(512 * 1024);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
        const CancelToken cancel;
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [cancel] { cancel.cancel(); });
        EXPECT_NO_THROW(runTask(awaitReply(reply, cancel), 15s));
        EXPECT_TRUE(reply->isFinished());
        EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
        // Ended once: Qt reports a second failure of one reply as an internal fault.
        EXPECT_FALSE(QtWarnings::seen().join(u'\n').contains(u"must only be called once"_s))
            << QtWarnings::seen().join(u'\n').toStdString();
    }
}

} // namespace
