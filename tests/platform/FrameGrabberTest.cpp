/*
 * Tests FrameGrabber against videos that ffmpeg makes in a temporary folder and, for remote reads,
 * against a library served by a scripted HTTP server. The helpers build options and endpoints,
 * make colour-step and half-coloured rotated videos, reduce a pixel to one letter, and turn a
 * grab's outcome into a message or a failure kind, so each test compares plain values. The tests
 * cover size and height limits, rotation, frame accuracy forwards and back, tolerance, errors for
 * bad inputs, authorization, redirects, cancellation, playlists, and a client released before the
 * grab.
 */
#include "platform/FrameGrabber.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "VideoFixtures.h"
#include "core/Messages.h"
#include "library/APIClient.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::runTask;

namespace {

FrameGrabber::Options options(int maxHeight = 0, double tolerance = 0)
{
    FrameGrabber::Options made;
    made.maxHeight = maxHeight;
    // The same tolerance applies before and after the requested time.
    made.toleranceBefore = tolerance;
    made.toleranceAfter = tolerance;
    return made;
}

Endpoint at(const QUrl& url)
{
    return Endpoint{url};
}

// One second each of red, green, blue and white at 10 frames a second, a keyframe every 2.5 s, so that a
// frame is reached by decoding across a change of colour.
QString makeColourSteps(const QString& dir)
{
    const QString out = dir + u"/steps.mp4"_s;
    // Red covers 0–1 s, green 1–2 s, blue 2–3 s and white 3–4 s. With -g 25 at 10 fps, keyframes
    // fall at 0 s and 2.5 s, so a grab at 2.3 s decodes from 0 s through red and green.
    TestSupport::runTool(TestSupport::ffmpegPath(),
                         {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                          u"color=c=red:s=160x90:r=10:d=1[a];color=c=lime:s=160x90:r=10:d=1[b];"
                          "color=c=blue:s=160x90:r=10:d=1[c];color=c=white:s=160x90:r=10:d=1[d];"
                          "[a][b][c][d]concat=n=4[out0]"_s,
                          u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-g"_s,
                          u"25"_s, out});
    return out;
}

// Red on the left half, blue on the right, 320×180, tagged to be shown turned by `rotation`.
QString makeHalves(const QString& dir, int rotation)
{
    const QString plain = dir + u"/halves.mp4"_s;
    const QString out = dir + u"/halves-%1.mp4"_s.arg(rotation);
    TestSupport::runTool(TestSupport::ffmpegPath(),
                         {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                          u"color=c=red:s=160x180:r=10:d=1[l];color=c=blue:s=160x180:r=10:d=1[r];[l][r]hstack[out0]"_s,
                          u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, plain});
    // Stream-copied with only the rotate tag added, so every rotated video holds the same pixels
    // as the plain one and differs only in the tag.
    TestSupport::runTool(TestSupport::ffmpegPath(), {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, plain, u"-c"_s, u"copy"_s,
                                                     u"-metadata:s:v:0"_s, u"rotate=%1"_s.arg(rotation), out});
    return out;
}

// The strongest of red, green and blue at a point, or 'w' when all three are bright.
char colourAt(const QImage& image, QPoint at)
{
    const QColor c = image.pixelColor(at);
    // White is tested first because its three channels are nearly equal, and the strongest-channel
    // rule below would pick among them at random.
    if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
        return 'w';
    if (c.red() > c.green() && c.red() > c.blue())
        return 'r';
    // Ties fall through: red equal to green or blue is not 'r', and green equal to blue gives 'b'.
    return c.green() > c.blue() ? 'g' : 'b';
}

// Gives "cancelled" for cancellation, the grabber's message for its own errors, and an empty
// string on success, so comparing against a message also catches an unexpected success. Any other
// exception propagates.
QString errorOf(FrameGrabber& grabber, double seconds, CancelToken token = {})
{
    try {
        runTask(grabber.image(seconds, token));
    } catch (const CancelledError&) {
        return u"cancelled"_s;
    } catch (const FrameGrabberError& e) {
        return e.message();
    }
    return {};
}

// Like errorOf but returns the failure kind, or None on success; a CancelledError is not caught
// here.
ByteReader::Failure::Kind failureOf(FrameGrabber& grabber, double seconds)
{
    try {
        runTask(grabber.image(seconds));
    } catch (const FrameGrabberError& e) {
        return e.failure().kind;
    }
    return ByteReader::Failure::Kind::None;
}

class FrameGrabberTest : public ::testing::Test {
protected:
    // Each test writes into its own temporary folder, which is removed with the fixture.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

TEST_F(FrameGrabberTest, SizesLandscapeFramesAndLimitsTheirHeight)
{
    TestSupport::VideoSpec spec;
    spec.width = 640;
    spec.height = 360;
    const QString path = TestSupport::makeVideo(dir.path(), u"land.mp4"_s, spec);

    FrameGrabber full(at(QUrl::fromLocalFile(path)));
    EXPECT_EQ(runTask(full.image(1.0)).size(), QSize(640, 360));
    EXPECT_EQ(full.rotation(), 0);

    FrameGrabber limited(at(QUrl::fromLocalFile(path)), options(168));
    // The width follows the aspect ratio: 640 × 168 / 360 = 298.67, which comes out as 299.
    EXPECT_EQ(runTask(limited.image(1.0)).size(), QSize(299, 168));
    // A limit above the video's own height does not enlarge it.
    FrameGrabber roomy(at(QUrl::fromLocalFile(path)), options(1000));
    EXPECT_EQ(runTask(roomy.image(0.5)).size(), QSize(640, 360));
}

// ffmpeg's own tool turns a video upright by its display matrix, as the players do: the grabber's image must
// show the same picture, scaled.
TEST_F(FrameGrabberTest, TurnsRotatedVideosUprightAsFfmpegShowsThem)
{
    for (const int tag : {90, 180, 270}) {
        SCOPED_TRACE(tag);
        const QString video = makeHalves(dir.path(), tag);
        const QString shown = dir.filePath(u"shown-%1.png"_s.arg(tag));
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, video, u"-frames:v"_s, u"1"_s, shown});
        const QImage expected(shown);
        ASSERT_FALSE(expected.isNull());

        // Half the upright height. If the grabber ignored rotation, a 90° video (upright 180×320)
        // would come out 284×160 instead of 90×160 and fail the size check.
        const int limit = expected.height() / 2;
        FrameGrabber grabber(at(QUrl::fromLocalFile(video)), options(limit));
        const QImage image = runTask(grabber.image(0.5));
        // Only whether the picture is turned a quarter is compared here; the colours at the edges
        // below decide the direction.
        EXPECT_EQ(grabber.rotation() % 180, tag % 180);
        ASSERT_EQ(image.size(), expected.size() / 2);
        // The points sit near the midpoints of the four edges, where the red and blue halves land
        // differently for each rotation.
        for (const QPointF edge : {QPointF(0.5, 0.05), QPointF(0.5, 0.95), QPointF(0.05, 0.5), QPointF(0.95, 0.5)}) {
            const auto at = [&](const QImage& i) {
                // Fractions of width−1 and height−1 pick the same relative spot in both images
                // despite their different sizes.
                return QPoint(int(edge.x() * (i.width() - 1)), int(edge.y() * (i.height() - 1)));
            };
            EXPECT_EQ(colourAt(image, at(image)), colourAt(expected, at(expected))) << edge.x() << "," << edge.y();
        }
    }
}

TEST_F(FrameGrabberTest, FindsTheFrameShownAtEachTimeForwardsAndBack)
{
    FrameGrabber grabber(at(QUrl::fromLocalFile(makeColourSteps(dir.path()))));
    struct Step {
        double at;
        char colour;
    };
    // In order first (decoding on through a group of pictures), then back, then to the last frame.
    const Step steps[] = {{0.05, 'r'}, {0.95, 'r'}, {1.0, 'g'}, {1.45, 'g'}, {2.3, 'b'},
                          {3.2, 'w'},  {0.4, 'r'},  {2.0, 'b'}, {3.95, 'w'}, {-3, 'r'}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        EXPECT_EQ(colourAt(runTask(grabber.image(step.at)), {80, 45}), step.colour);
    }
    // Far past the 4 s video; the message gives the time with one decimal.
    EXPECT_EQ(errorOf(grabber, 30), u"The video has no frame at 30.0 s."_s);
    // The grabber is still usable after a time past the end.
    EXPECT_EQ(colourAt(runTask(grabber.image(1.5)), {80, 45}), 'g');
}

TEST_F(FrameGrabberTest, ToleranceTakesANearFrameWithoutDecodingToTheTime)
{
    FrameGrabber grabber(at(QUrl::fromLocalFile(makeColourSteps(dir.path()))), options(0, 0.3));
    // 0.8 s may be answered by any frame from 0.5 s on: decoding stops at the first one, still red.
    EXPECT_EQ(colourAt(runTask(grabber.image(0.8)), {80, 45}), 'r');
    // 2.9 s accepts frames from 2.6 s to 3.2 s. Decoding from the 2.5 s keyframe reaches 2.6 s
    // first, which is still blue, though white frames would also be in range.
    EXPECT_EQ(colourAt(runTask(grabber.image(2.9)), {80, 45}), 'b');
}

TEST_F(FrameGrabberTest, BrokenMissingAndNonVideoInputsAreClearErrors)
{
    const QString corrupt = dir.filePath(u"corrupt.mp4"_s);
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray junk(64 * 1024, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) % 251);
        file.write(junk);
    }
    const QString truncated = dir.filePath(u"truncated.mp4"_s);
    {
        TestSupport::VideoSpec spec;
        QFile whole(TestSupport::makeVideo(dir.path(), u"whole.mp4"_s, spec));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Only the first third of a whole video is kept, so only the common opening of the message
        // is checked.
        cut.write(whole.read(whole.size() / 3));
    }
    const QString audio = dir.filePath(u"tone.m4a"_s);
    TestSupport::runTool(TestSupport::ffmpegPath(), {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                     u"sine=duration=1"_s, u"-c:a"_s, u"aac"_s, audio});

    struct Case {
        QUrl url;
        QString startsWith;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(dir.filePath(u"missing.mp4"_s)), u"Could not open the video: No such file"_s},
        {QUrl::fromLocalFile(corrupt), u"Could not open the video: Invalid data"_s},
        {QUrl::fromLocalFile(truncated), u"Could not "_s},
        {QUrl::fromLocalFile(audio), u"The file holds no video."_s},
        {QUrl(u"ftp://127.0.0.1/v.mp4"_s), u"Could not open the video: “ftp://127.0.0.1/v.mp4” is not a file"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        FrameGrabber grabber(at(c.url));
        const QString message = errorOf(grabber, 0.5);
        EXPECT_TRUE(message.startsWith(c.startsWith)) << message.toStdString();
        // A failure is remembered: asking the same grabber again gives the same message, not a
        // different error.
        EXPECT_EQ(errorOf(grabber, 0.5), message) << "a second request fails alike";
    }
}

class FrameGrabberHttpTest : public FrameGrabberTest {
protected:
    void SetUp() override
    {
        FrameGrabberTest::SetUp();
        StandinLibrary::Options options;
        // The library accepts only the bearer token "secret".
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"secret"_s;
        const QString flight = dir.filePath(u"library/flights/F1"_s);
        ASSERT_TRUE(QDir().mkpath(flight));
        TestSupport::VideoSpec spec;
        spec.duration = 4;
        ASSERT_FALSE(TestSupport::makeVideo(flight, u"proxy.mp4"_s, spec).isEmpty());
        library = std::make_unique<StandinLibrary>(dir.filePath(u"library"_s), options);
        library->serveOn(server);
        ASSERT_TRUE(server.start());
    }

    QUrl proxy() const { return QUrl(server.baseUrl() + u"/flights/F1/proxy.mp4"_s); }
    // The address as a client signed in with `authorization` (none: signed out) gives it.
    Endpoint at(const QUrl& url, const QString& authorization = {})
    {
        std::optional<QString> header;
        if (!authorization.isEmpty())
            header = authorization;
        // The clients are kept in the fixture so that each one lives as long as the grabber
        // reading through its endpoint.
        clients.push_back(APIClient::make(server.baseUrl(), header));
        return clients.back()->endpoint(url);
    }

    ScriptedHttp::ScriptedServer server;
    std::unique_ptr<StandinLibrary> library;
    std::vector<std::shared_ptr<const APIClient>> clients;
};

TEST_F(FrameGrabberHttpTest, ReadsARemoteVideoThroughTheClientOnly)
{
    FrameGrabber authed(at(proxy(), u"Bearer secret"_s), options(90));
    // A limit of 90 gives 160×90 at both times.
    EXPECT_EQ(runTask(authed.image(1.0)).size(), QSize(160, 90));
    EXPECT_EQ(runTask(authed.image(3.0)).size(), QSize(160, 90));
    bool ranged = false;
    for (const auto& request : server.requests(u"GET"_s, u"/flights/F1/proxy.mp4"_s)) {
        EXPECT_EQ(request.header(u"authorization"_s), u"Bearer secret"_s);
        // Every request carried the token, and at least one asked for a range, so the file was
        // read in parts.
        ranged = ranged || request.hasHeader(u"range"_s);
    }
    EXPECT_TRUE(ranged);

    FrameGrabber bare(at(proxy()));
    // With no header, with no client (a bare Endpoint), and with a wrong token, the grab fails; a
    // wrong token reads as signed out, the same as none.
    EXPECT_EQ(errorOf(bare, 1.0), Messages::notSignedIn());
    FrameGrabber unmade(Endpoint{proxy()});
    EXPECT_EQ(errorOf(unmade, 1.0), u"Could not open the video: it is not one of the library’s videos."_s);
    FrameGrabber wrong(at(proxy(), u"Bearer nope"_s));
    EXPECT_EQ(errorOf(wrong, 1.0), Messages::notSignedIn());
}

TEST_F(FrameGrabberHttpTest, NeverSendsTheHeaderAcrossARedirectToAnotherHost)
{
    ScriptedHttp::ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    ScriptedHttp::ScriptedServer::Answer moved;
    moved.status = 302;
    // /moved.mp4 sends the client to the other server.
    moved.headers.insert(u"Location"_s, elsewhere.baseUrl() + u"/proxy.mp4"_s);
    server.on(u"GET"_s, u"/moved.mp4"_s, moved);
    ScriptedHttp::ScriptedServer::Answer hop = moved;
    // /hop.mp4 is the same answer with a relative Location, so the redirect stays on this server.
    hop.headers[u"Location"_s] = u"/flights/F1/proxy.mp4"_s;
    server.on(u"GET"_s, u"/hop.mp4"_s, hop);

    FrameGrabber away(at(QUrl(server.baseUrl() + u"/moved.mp4"_s), u"Bearer secret"_s));
    EXPECT_TRUE(errorOf(away, 1.0).contains(u"redirects to another server"_s));
    // No request at all reached the other server, with the header or without it.
    EXPECT_EQ(elsewhere.requestCount(), 0);

    // A redirect within the server is followed.
    FrameGrabber within(at(QUrl(server.baseUrl() + u"/hop.mp4"_s), u"Bearer secret"_s));
    EXPECT_FALSE(runTask(within.image(1.0)).isNull());
}

TEST_F(FrameGrabberHttpTest, CancellingStopsASlowReadAtOnce)
{
    ScriptedHttp::ScriptedServer slowServer;
    ScriptedHttp::ScriptedServer::Answer held;
    // A held answer keeps the request open without replying, so the read waits until something
    // stops it.
    held.hold = true;
    held.file = dir.filePath(u"library/flights/F1/proxy.mp4"_s);
    held.contentType = u"video/mp4"_s;
    slowServer.on(u"GET"_s, u"/slow.mp4"_s, held);
    ASSERT_TRUE(slowServer.start());
    const QUrl slow(slowServer.baseUrl() + u"/slow.mp4"_s);

    // The read is stopped 300 ms in: once by cancelling the token, once by destroying the grabber.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "grabber destroyed" : "token cancelled");
        const auto client = APIClient::make(slowServer.baseUrl(), std::nullopt);
        auto grabber = std::make_unique<FrameGrabber>(client->endpoint(slow));
        CancelToken token;
        QTimer::singleShot(300, [&] {
            if (destroy)
                grabber.reset();
            else
                token.cancel();
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(errorOf(*grabber, 1.0, token), u"cancelled"_s);
        // Under 5 s shows the stop came from the cancellation itself, not from a timeout.
        EXPECT_LT(clock.elapsed(), 5000);
        grabber.reset();
    }
    // Both requests reached the server, so each stop ended a read that was really open.
    EXPECT_EQ(slowServer.heldCount(), 2) << "both reads were under way when they were stopped";
    // The held requests are released before the server goes out of scope.
    slowServer.releaseAll();
}

// A playlist where the video should be, whose entries name another server: FFmpeg opens nothing but the client's
// stream, and the video is not one.
TEST_F(FrameGrabberHttpTest, PlaylistsOpenNothingAndAreNoVideo)
{
    ScriptedHttp::ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.serveFile(u"/proxy.mp4"_s, dir.filePath(u"library/flights/F1/proxy.mp4"_s));
    const QByteArray other = elsewhere.baseUrl().toUtf8();
    // Three playlist forms (HLS, a plain list of addresses, ffconcat), each served at a .mp4 path
    // and each naming the other server.
    const std::pair<QString, QByteArray> lists[] = {
        {u"/hls.mp4"_s, "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + other +
                            "/segment0.ts\n#EXT-X-ENDLIST\n"},
        {u"/list.mp4"_s, other + "/proxy.mp4\n"},
        {u"/concat.mp4"_s, "ffconcat version 1.0\nfile '" + other + "/proxy.mp4'\n"},
    };
    for (const auto& [path, body] : lists) {
        SCOPED_TRACE(path.toStdString());
        ScriptedHttp::ScriptedServer::Answer answer;
        answer.body = body;
        answer.contentType = u"application/vnd.apple.mpegurl"_s;
        server.on(u"GET"_s, path, answer);
        FrameGrabber grabber(at(QUrl(server.baseUrl() + path), u"Bearer secret"_s));
        // Each one is reported as NotVideo; the count checked after the loop shows FFmpeg followed
        // none of the entries.
        EXPECT_EQ(failureOf(grabber, 1.0), ByteReader::Failure::Kind::NotVideo);
    }
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(FrameGrabberHttpTest, AGrabWhoseClientIsGoneFailsAsSignedOut)
{
    auto client = APIClient::make(server.baseUrl(), u"Bearer secret"_s);
    FrameGrabber grabber(client->endpoint(proxy()));
    // The grabber keeps only the endpoint; once the client is released, the grab fails as
    // SignedOut instead of reading.
    client.reset();
    EXPECT_EQ(failureOf(grabber, 1.0), ByteReader::Failure::Kind::SignedOut);
}

} // namespace

