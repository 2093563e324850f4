/*
 * Exercises MediaProbe's ffprobe wrappers and the readers behind them. A suite fixture generates a
 * few small media files once with ffmpeg, and the probe tests run ffprobe on them through runTask.
 * The reader tests feed hand-written ffprobe output straight to readFormat, readVideoStream and
 * readDurationAndStream to pin each parsing rule. Further tests cover the progress-line parser,
 * cancellation through a CancelToken, and independence from the process locale.
 */
#include "media/MediaProbe.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"
#include "VideoFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using MediaProbe::FormatInfo;
using MediaProbe::StreamInfo;
using TestSupport::runTask;

namespace {

class MediaProbeVideos : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares these files; the directory lives in a
    // static and is deleted, with its files, in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        using MediaToolsTest::videoSpec;
        using TestSupport::makeVideo;
        auto tagged = videoSpec(320, 180, 1.0);
        tagged.creationTime = QStringLiteral("2024-05-01T10:20:30Z");
        // Only this file carries a creation time; the rotated and untagged files are stream copies
        // of it.
        landscape = makeVideo(dir->path(), QStringLiteral("landscape.mp4"), tagged);
        portrait = makeVideo(dir->path(), QStringLiteral("portrait.mp4"), videoSpec(180, 320, 1.0));
        // ffmpeg 5.1 writes a rotation only when the stream is copied, so the rotated file is a remux.
        rotated = dir->filePath(QStringLiteral("rotated.mp4"));
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                              landscape, QStringLiteral("-c"), QStringLiteral("copy"),
                              QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), rotated});
        // A remux without any metadata: ffmpeg writes no encoder tag in bit-exact mode.
        untagged = dir->filePath(QStringLiteral("untagged.mp4"));
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                              landscape, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-map_metadata"),
                              QStringLiteral("-1"), QStringLiteral("-fflags"), QStringLiteral("+bitexact"), untagged});
        audioOnly = dir->filePath(QStringLiteral("tone.m4a"));
        // A one-second tone with no video stream, for cases where the stream probe must find
        // nothing.
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"),
                              audioOnly});
    }
    static void TearDownTestSuite() { delete dir; }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString landscape, portrait, rotated, untagged, audioOnly;
};

TEST_F(MediaProbeVideos, FormatProbeReadsDurationCreationTimeAndEncoder)
{
    const QString ffprobe = TestSupport::ffprobePath();
    const FormatInfo tagged = runTask(MediaProbe::probeFormat(ffprobe, landscape));
    ASSERT_TRUE(tagged.duration);
    EXPECT_NEAR(*tagged.duration, 1.0, 0.05);
    // ffprobe reports the stamp with a six-digit fraction, though the file was tagged without one.
    EXPECT_EQ(tagged.creationTime, QStringLiteral("2024-05-01T10:20:30.000000Z"));
    ASSERT_TRUE(tagged.encoder);
    // Only the prefix of the encoder tag ffmpeg writes is checked.
    EXPECT_TRUE(tagged.encoder->startsWith(QStringLiteral("Lavf"))) << tagged.encoder->toStdString();

    const FormatInfo bare = runTask(MediaProbe::probeFormat(ffprobe, untagged));
    EXPECT_TRUE(bare.duration);
    EXPECT_EQ(bare.creationTime, std::nullopt);
    EXPECT_EQ(bare.encoder, std::nullopt);

    // Not a video: ffprobe fails, and the answer is empty rather than an error.
    const QString text = dir->filePath(QStringLiteral("notes.txt"));
    MediaToolsTest::writeScript(text, "hello\n", false);
    EXPECT_EQ(runTask(MediaProbe::probeFormat(ffprobe, text)), FormatInfo{});
    // A path with no ffprobe behind it also gives the empty answer rather than an exception.
    EXPECT_EQ(runTask(MediaProbe::probeFormat(dir->filePath(QStringLiteral("no-ffprobe")), landscape)), FormatInfo{});
}

TEST_F(MediaProbeVideos, StreamProbeGivesTheShownSize)
{
    const QString ffprobe = TestSupport::ffprobePath();
    // The third field is true when the shown picture is taller than wide: the rotated copy stores
    // 320x180, but its 90-degree rotation shows 180x320.
    const std::pair<QString, std::optional<StreamInfo>> cases[] = {
        {landscape, StreamInfo{320, 180, false}},
        {portrait, StreamInfo{180, 320, true}},
        {rotated, StreamInfo{180, 320, true}},
        {audioOnly, std::nullopt},
        {dir->filePath(QStringLiteral("missing.mp4")), std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(runTask(MediaProbe::probeVideoStream(ffprobe, path)), expected);
    }
}

// One run answers as the two probes it stands for.
TEST_F(MediaProbeVideos, DurationAndStreamComeFromOneRunAsFromTwo)
{
    const QString ffprobe = TestSupport::ffprobePath();
    for (const QString& path :
         {landscape, portrait, rotated, audioOnly, dir->filePath(QStringLiteral("missing.mp4"))}) {
        SCOPED_TRACE(path.toStdString());
        const MediaProbe::DurationAndStream both = runTask(MediaProbe::probeDurationAndStream(ffprobe, path));
        // Every file, including the missing and the audio-only one, must give the same answers
        // from the combined run as from the two single probes.
        EXPECT_EQ(both.duration, runTask(MediaProbe::probeDuration(ffprobe, path)));
        EXPECT_EQ(both.stream, runTask(MediaProbe::probeVideoStream(ffprobe, path)));
    }
    // The equalities above would also hold with both durations zero, so this pins a real duration.
    EXPECT_GT(runTask(MediaProbe::probeDurationAndStream(ffprobe, rotated)).duration, 0.9);
}

TEST(MediaProbe, DurationAndStreamReaderTakesEachSectionByItsName)
{
    using MediaProbe::DurationAndStream;
    // Lines are chosen by their leading section name, not their order, and blank lines are
    // skipped. A side_data rotation of -90 swaps 1280x720 to 720x1280. N/A gives duration 0.0 and
    // no stream, and unnamed lines give nothing. With two stream lines the first wins. A duration
    // spoilt by a stray byte gives 0.0 but keeps the stream, and "12,5" after format reads as 125.
    const std::pair<const char*, DurationAndStream> cases[] = {
        {"stream,1280,720\n\nformat,60.000000\n", {60.0, StreamInfo{1280, 720, false}}},
        {"stream,1280,720,side_data,-90\nformat,4.5\n", {4.5, StreamInfo{720, 1280, true}}},
        {"format,1.000000\n", {1.0, std::nullopt}},
        {"stream,N/A,N/A\nformat,N/A\n", {0.0, std::nullopt}},
        {"format,12,5\n", {125.0, std::nullopt}},
        {"1280,720\n60.0\n", {0.0, std::nullopt}},
        {"stream,640,360\nstream,320,180\nformat,2\xff\n", {0.0, StreamInfo{640, 360, false}}},
        {"", {}},
    };
    for (const auto& [csv, expected] : cases) {
        SCOPED_TRACE(csv);
        EXPECT_EQ(MediaProbe::readDurationAndStream(QByteArray(csv)), expected);
    }
}

TEST(MediaProbe, FormatReaderTakesOnlyWellFormedFields)
{
    struct Case {
        const char* json;
        FormatInfo expected;
    };
    // Only a duration given as a JSON string of a plain number counts: a JSON number, surrounding
    // spaces or N/A are refused, while "1e1" reads as 10. Wrongly typed tags are ignored one by
    // one, the encoder is trimmed and dropped if blank, and any other top-level shape gives an
    // empty FormatInfo.
    const Case cases[] = {
        {R"({"format":{"duration":"12.345000","tags":{"creation_time":"2024-05-01T10:20:30.000000Z",
             "encoder":"  DJI Mini4Pro  "}}})",
         {QStringLiteral("DJI Mini4Pro"), 12.345, QStringLiteral("2024-05-01T10:20:30.000000Z")}},
        {R"({"format":{"duration":"8.5"}})", {std::nullopt, 8.5, std::nullopt}},
        {R"({"format":{"duration":"N/A","tags":{"encoder":" \t "}}})", {}},
        {R"({"format":{"duration":12.5}})", {}},
        {R"({"format":{"duration":" 12.5"}})", {}},
        {R"({"format":{"duration":"12.5 "}})", {}},
        {R"({"format":{"duration":"1e1","tags":{"creation_time":5,"encoder":7}}})", {std::nullopt, 10.0, std::nullopt}},
        {R"({"format":{"duration":"2","tags":[]}})", {std::nullopt, 2.0, std::nullopt}},
        {R"({"format":[]})", {}},
        {R"({"streams":[]})", {}},
        {R"([{"format":{}}])", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(MediaProbe::readFormat(QByteArray(c.json)), c.expected);
    }
}

TEST(MediaProbe, StreamReaderAppliesTheRotationRule)
{
    // Width and height swap when the rotation is not a multiple of 180 (90, -90, 45, 270.7). They
    // stay for 180, -180 and 360, and for an unreadable or infinite rotation. A blank rotation
    // field is passed over for the next one, leading empty lines are skipped and a plus sign is
    // accepted. A space before a number, a lone field, N/A or an invalid byte gives no stream.
    const std::pair<const char*, std::optional<StreamInfo>> cases[] = {
        {"3840,2160\n", StreamInfo{3840, 2160, false}},
        {"3840,2160,-90\n", StreamInfo{2160, 3840, true}},
        {"1080,1920,180\n", StreamInfo{1080, 1920, true}},
        {"1920,1080,,90\n", StreamInfo{1080, 1920, true}},
        {"1920,1080,abc\n", StreamInfo{1920, 1080, false}},
        {"1920,1080,270.7\n", StreamInfo{1080, 1920, true}},
        {"1920,1080,45\n", StreamInfo{1080, 1920, true}},
        {"1920,1080,-180\n", StreamInfo{1920, 1080, false}},
        {"1920,1080,360\n", StreamInfo{1920, 1080, false}},
        {"1920,1080,inf\n", StreamInfo{1920, 1080, false}},
        {"1000,1000\n", StreamInfo{1000, 1000, false}},
        {"\n\n640,360,90\n", StreamInfo{360, 640, true}},
        {"+640,360\n", StreamInfo{640, 360, false}},
        {"640, 360\n", std::nullopt},
        {"640\n", std::nullopt},
        {"", std::nullopt},
        {"N/A,N/A\n", std::nullopt},
        {"640,360\xff\n", std::nullopt},
    };
    for (const auto& [csv, expected] : cases) {
        SCOPED_TRACE(csv);
        EXPECT_EQ(MediaProbe::readVideoStream(QByteArray(csv)), expected);
    }
}

TEST(MediaProbe, ProgressLinesBecomeCappedFractions)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* line;
        double duration;
        std::optional<double> report;
    };
    // out_time_ms counts microseconds: 5,000,000 over a ten-second duration gives 0.5. Results are
    // capped at 1.0 but not floored, and a zero duration reports 1.0. An empty value, one that is
    // not a number or starts with a space, or a line with another key, makes no call.
    const Case cases[] = {
        {"out_time_ms=5000000", 10, 0.5},      {"out_time_ms=20000000", 10, 1.0},
        {"out_time_ms=5000000", 0, 1.0},       {"out_time_ms=0", 0, 1.0},
        {"out_time_ms=-1000000", 10, -0.1},    {"out_time_ms=-inf", 10, -inf},
        {"out_time_ms=N/A", 10, std::nullopt}, {"out_time_ms=", 10, std::nullopt},
        {"out_time_ms= 5", 10, std::nullopt},  {"out_time=00:00:05.000000", 10, std::nullopt},
        {"progress=end", 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int calls = 0;
        double value = 0;
        MediaProbe::progressFraction(QString::fromLatin1(c.line), c.duration, [&](double f) {
            ++calls;
            value = f;
        });
        EXPECT_EQ(calls, c.report ? 1 : 0);
        if (c.report) {
            EXPECT_DOUBLE_EQ(value, *c.report);
        }
    }
    // suffix drops the given number of leading characters; "out_time_ms=" is twelve long, so
    // nothing follows it in the first call.
    EXPECT_EQ(MediaProbe::suffix(u"out_time_ms=", 12), QString());
    EXPECT_EQ(MediaProbe::suffix(u"out_time_ms=42", 12), QStringLiteral("42"));
}

// An ffprobe that answers only after a long pause: cancelling ends every probe at once with its empty answer.
TEST(MediaProbe, EveryProbeEndsEarlyWhenCancelled)
{
    QTemporaryDir dir;
    const QString slow =
        MediaToolsTest::writeScript(dir.filePath(QStringLiteral("ffprobe")), "#!/bin/sh\nexec sleep 30\n");
    const QString path = QStringLiteral("a.mp4");
    // Each call makes a fresh token that a single-shot timer cancels after 100 ms on the event
    // loop.
    const auto cancelled = [] {
        CancelToken token;
        QTimer::singleShot(100, [token] { token.cancel(); });
        return token;
    };
    EXPECT_EQ(runTask(MediaProbe::probeFormat(slow, path, cancelled())), FormatInfo{});
    EXPECT_EQ(runTask(MediaProbe::probeVideoStream(slow, path, cancelled())), std::nullopt);
    EXPECT_EQ(runTask(MediaProbe::probeBitRate(slow, path, cancelled())), std::nullopt);
    // When cancelled, probeDuration answers 0.0 and probeFrameRate answers "30".
    EXPECT_EQ(runTask(MediaProbe::probeDuration(slow, path, cancelled())), 0.0);
    EXPECT_EQ(runTask(MediaProbe::probeDurationAndStream(slow, path, cancelled())), MediaProbe::DurationAndStream{});
    EXPECT_EQ(runTask(MediaProbe::probeFrameRate(slow, path, cancelled())), QStringLiteral("30"));
}

TEST(MediaProbe, NumbersFollowTheCLocaleWhateverTheProcessLocale)
{
    MediaToolsTest::CommaLocale german;
    // The test proves nothing unless the C library really switched to German, hence the assertion.
    ASSERT_TRUE(german.active());
    EXPECT_EQ(MediaProbe::readFormat(R"({"format":{"duration":"12.345000"}})").duration, 12.345);
    // A comma-decimal duration is refused although the active locale would read it, so parsing
    // follows the C locale.
    EXPECT_EQ(MediaProbe::readFormat(R"({"format":{"duration":"12,345000"}})").duration, std::nullopt);
    EXPECT_EQ(MediaProbe::readVideoStream("1920,1080,90.000000\n"), (StreamInfo{1080, 1920, true}));
    std::optional<double> reported;
    // 2,500,000.5 microseconds over five seconds is just over 0.5, read with a decimal point under
    // a comma locale.
    MediaProbe::progressFraction(u"out_time_ms=2500000.5", 5, [&](double f) { reported = f; });
    ASSERT_TRUE(reported);
    EXPECT_NEAR(*reported, 0.5, 1e-6);
}

} // namespace
