/*
 * Tests how a story plan of clips, durations, size, rate, bit rate, cross-fade and fade becomes an
 * ffmpeg filter graph and command line, compared as exact text under a comma-decimal locale. It
 * also checks the output-size rules and how the frame-rate and duration probes fall back on
 * answers they cannot read. Error tests put fake shell-script tools in a temporary folder and
 * point the tool locator at paths that do not exist, so a tool is found only through the
 * environment variables each test sets. The real-ffmpeg suite builds its clips and music bed once
 * per suite and shares them across its tests.
 */
#include "media/StoryStitcher.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "media/ProcessRunner.h"
#include "media/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using MediaToolsTest::writeScript;
using StoryStitcher::Plan;
using TestSupport::runTask;

namespace {

// Three clips of 10, 8 and 6 s with a 0.5 s cross-fade and a 0.75 s fade; the graph test derives
// its offsets and fade start from these numbers.
Plan workedExample()
{
    Plan plan;
    plan.clips = {QStringLiteral("/c/a.mp4"), QStringLiteral("/c/b.mp4"), QStringLiteral("/c/c.mp4")};
    plan.durations = {10, 8, 6};
    plan.width = 1920;
    plan.height = 1080;
    plan.rate = QStringLiteral("30/1");
    plan.bitRate = QStringLiteral("45678901");
    plan.crossfade = 0.5;
    plan.fade = 0.75;
    plan.output = QStringLiteral("/out/story.mp4");
    return plan;
}

// The expected per-clip chain for input i: scale into the frame (letterboxed by default), force
// the plan's rate, time base, square pixels and yuv420p, and label the result v<i> for the
// cross-fades.
QString clipChain(int i, const QString& scaling = QStringLiteral(
                             "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2"))
{
    return QStringLiteral("[%1:v]").arg(i) + scaling +
           QStringLiteral(",fps=30/1,settb=AVTB,setsar=1,format=yuv420p[v%1]").arg(i);
}

// Turns a stitch run into the text a user would see: the ProcessError message, or "no error" when
// the task finishes. The 60 s limit keeps a hung task from stalling the suite.
QString stitchMessage(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task), std::chrono::seconds(60));
    } catch (const ProcessError& error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

TEST(StoryStitcher, WorkedExampleGraphAndCommandLineAsText)
{
    // Under a locale with comma decimals, every number in the graph must still use a point, or
    // ffmpeg would misread it.
    MediaToolsTest::CommaLocale german;
    ASSERT_TRUE(german.active());
    Plan plan = workedExample();
    // Offsets worked from the durations: the first cross-fade starts at 10 - 0.5 = 9.5, the second
    // at 10 + 8 - 0.5 - 0.5 = 17.0. The story is 24 - 2 × 0.5 = 23 s, so the fade-out starts at 23
    // - 0.75 = 22.25.
    const QString videoChains =
        QStringList{clipChain(0),
                    clipChain(1),
                    clipChain(2),
                    QStringLiteral("[v0][v1]xfade=transition=fade:duration=0.500:offset=9.500[x1]"),
                    QStringLiteral("[x1][v2]xfade=transition=fade:duration=0.500:offset=17.000[x2]"),
                    QStringLiteral("[x2]fade=t=in:st=0:d=0.75,fade=t=out:st=22.250:d=0.75[vout]")}
            .join(u';');
    EXPECT_DOUBLE_EQ(plan.storyLength(), 23.0);
    EXPECT_EQ(StoryStitcher::filterGraph(plan), videoChains);
    const QStringList head{QStringLiteral("-nostdin"), QStringLiteral("-v"),       QStringLiteral("error"),
                           QStringLiteral("-y"),       QStringLiteral("-nostats"), QStringLiteral("-progress"),
                           QStringLiteral("pipe:1"),   QStringLiteral("-i"),       QStringLiteral("/c/a.mp4"),
                           QStringLiteral("-i"),       QStringLiteral("/c/b.mp4"), QStringLiteral("-i"),
                           QStringLiteral("/c/c.mp4")};
    const QStringList video{
        QStringLiteral("-c:v"),      QStringLiteral("libx264"),    QStringLiteral("-b:v"),
        QStringLiteral("45678901"),  QStringLiteral("-pix_fmt"),   QStringLiteral("yuv420p"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("/out/story.mp4")};
    const QStringList graph{QStringLiteral("-filter_complex"), videoChains, QStringLiteral("-map"),
                            QStringLiteral("[vout]")};
    EXPECT_EQ(StoryStitcher::arguments(plan), head + graph + video);

    // A music bed shorter than the story is looped, and trimmed and faded in the graph either way.
    const QString music = QStringLiteral(
        "[3:a]atrim=0:23.000,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.75,afade=t=out:st=20.500:d=2.50[aout]");
    plan.soundtrack = QStringLiteral("/tmp/bed.m4a");
    // A duration of 0 is shorter than the story too, so it also gets -stream_loop -1 before the
    // music input. At 60 s no loop is added.
    for (const double musicDuration : {10.0, 0.0, 60.0}) {
        SCOPED_TRACE(musicDuration);
        plan.musicDuration = musicDuration;
        const QStringList loop =
            musicDuration < 23 ? QStringList{QStringLiteral("-stream_loop"), QStringLiteral("-1")} : QStringList{};
        const QStringList withMusic{
            QStringLiteral("-i"),       QStringLiteral("/tmp/bed.m4a"), QStringLiteral("-filter_complex"),
            videoChains + u';' + music, QStringLiteral("-map"),         QStringLiteral("[vout]"),
            QStringLiteral("-map"),     QStringLiteral("[aout]"),       QStringLiteral("-c:a"),
            QStringLiteral("aac"),      QStringLiteral("-b:a"),         QStringLiteral("192k")};
        EXPECT_EQ(StoryStitcher::arguments(plan), head + loop + withMusic + video);
    }
}

TEST(StoryStitcher, GraphEdgeCases)
{
    MediaToolsTest::CommaLocale german;
    struct Case {
        const char* name;
        QList<double> durations;
        bool vertical;
        bool music;
        QString expected; // the graph's chains after the clip chains
    };
    const QString verticalScaling =
        QStringLiteral("scale=1920:1080:force_original_aspect_ratio=increase:flags=lanczos,crop=1920:1080");
    // The 0.5 s story would start its fade-out at -0.25, and the graph shows 0.000 instead. The 6
    // s story's music fades out over 2.00 s from 4.000 rather than over 2.50 s. The audio input's
    // index equals the number of clips.
    const Case cases[] = {
        {"one clip: no cross-fade, story as long as the clip",
         {10},
         false,
         false,
         QStringLiteral("[v0]fade=t=in:st=0:d=0.75,fade=t=out:st=9.250:d=0.75[vout]")},
        {"a 0.5 s story fades out from 0",
         {0.5},
         false,
         false,
         QStringLiteral("[v0]fade=t=in:st=0:d=0.75,fade=t=out:st=0.000:d=0.75[vout]")},
        {"6 s story with music",
         {6},
         false,
         true,
         QStringLiteral("[v0]fade=t=in:st=0:d=0.75,fade=t=out:st=5.250:d=0.75[vout];[1:a]atrim=0:6.000,"
                        "asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.75,afade=t=out:st=4.000:d=2.00[aout]")},
        {"30 s story with music",
         {20, 10.5},
         false,
         true,
         QStringLiteral("[v0][v1]xfade=transition=fade:duration=0.500:offset=19.500[x1];[x1]fade=t=in:st=0:d=0.75,"
                        "fade=t=out:st=29.250:d=0.75[vout];[2:a]atrim=0:30.000,asetpts=PTS-STARTPTS,afade=t=in:st=0:"
                        "d=0.75,afade=t=out:st=27.500:d=2.50[aout]")},
        {"vertical", {3}, true, false, QStringLiteral("[v0]fade=t=in:st=0:d=0.75,fade=t=out:st=2.250:d=0.75[vout]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan = workedExample();
        plan.durations = c.durations;
        // Only as many clips are kept as there are durations, so the input numbering in the
        // expected graph matches.
        plan.clips = plan.clips.mid(0, c.durations.size());
        plan.vertical = c.vertical;
        if (c.music)
            plan.soundtrack = QStringLiteral("/tmp/bed.m4a");
        QStringList chains;
        for (int i = 0; i < c.durations.size(); ++i)
            chains << clipChain(i, c.vertical ? verticalScaling
                                              : QStringLiteral("scale=1920:1080:force_original_"
                                                               "aspect_ratio=decrease,pad=1920:1080:("
                                                               "ow-iw)/2:(oh-ih)/2"));
        EXPECT_EQ(StoryStitcher::filterGraph(plan), chains.join(u';') + u';' + c.expected);
        // Without a soundtrack only [vout] is mapped and no audio codec is set, so the clips' own
        // sound is left out.
        if (!c.music) {
            const QStringList args = StoryStitcher::arguments(plan);
            EXPECT_EQ(args.count(QStringLiteral("-map")), 1);
            EXPECT_FALSE(args.contains(QStringLiteral("-c:a")));
        }
    }
}

TEST(StoryStitcher, OutputSizeIsEvenAndCutToNineBySixteenWhenVertical)
{
    using MediaProbe::StreamInfo;
    struct Case {
        std::optional<StreamInfo> first;
        bool vertical;
        std::pair<int, int> size;
    };
    // Worked sizes: with no stream the frame is 1920x1080, and vertical gives 1080 × 9/16 = 607.5,
    // brought down to the even 606. 1917x1079 drops to 1916x1078, and 1x1 rises to 2x2. 3840x2160
    // vertical gives 1215, so 1214, and 320x180 vertical gives 101.25, so 100. The 1080x1920
    // stream with its flag set is kept as it is.
    const Case cases[] = {
        {std::nullopt, false, {1920, 1080}},
        {std::nullopt, true, {606, 1080}},
        {StreamInfo{1917, 1079, false}, false, {1916, 1078}},
        {StreamInfo{1, 1, false}, false, {2, 2}},
        {StreamInfo{1080, 1920, true}, true, {1080, 1920}},
        {StreamInfo{3840, 2160, false}, true, {1214, 2160}},
        {StreamInfo{320, 180, false}, true, {100, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.first << "x" << c.size.second);
        EXPECT_EQ(StoryStitcher::outputSize(c.first, c.vertical), c.size);
    }
}

TEST(StoryStitcher, ProbesFallBackOnAnswersTheyCannotRead)
{
    QTemporaryDir dir;
    const auto fake = [&](const char* answer, int exitCode = 0) {
        // The fake ffprobe prints its answer through printf '%b', so the doubled backslash-n in
        // the C strings reaches the parser as a real line feed.
        return writeScript(dir.filePath(QStringLiteral("ffprobe")),
                           QStringLiteral("#!/bin/sh\nprintf '%b' '%1'\nexit %2\n")
                               .arg(QString::fromLatin1(answer))
                               .arg(exitCode)
                               .toUtf8());
    };
    // A rate is kept only as two numbers around one slash, with a trailing comma dropped. A zero
    // rate, a bare number, three parts, a non-number or no answer all fall back to "30".
    const std::pair<const char*, const char*> rates[] = {
        {"30000/1001\\n", "30000/1001"},
        {"25/1,\\n", "25/1"},
        {"0/0\\n", "30"},
        {"25\\n", "30"},
        {"1/2/3\\n", "30"},
        {"30/x\\n", "30"},
        {"", "30"},
    };
    for (const auto& [answer, rate] : rates) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(runTask(MediaProbe::probeFrameRate(fake(answer), QStringLiteral("a.mp4"))),
                  QString::fromLatin1(rate));
    }
    // A nonzero exit gives the fallback even when the printed rate is valid.
    EXPECT_EQ(runTask(MediaProbe::probeFrameRate(fake("30/1", 1), QStringLiteral("a.mp4"))), QStringLiteral("30"));

    MediaToolsTest::CommaLocale german;
    // Durations are read with a point as the decimal sign whatever the locale, and commas are
    // dropped as grouping, so "12,5" reads as 125. "N/A" and an empty answer give 0.
    const std::pair<const char*, double> durations[] = {
        {"12.500000\\n", 12.5}, {"1,234.5\\n", 1234.5}, {"N/A\\n", 0}, {"", 0}, {"12,5\\n", 125},
    };
    for (const auto& [answer, seconds] : durations) {
        SCOPED_TRACE(answer);
        EXPECT_DOUBLE_EQ(runTask(MediaProbe::probeDuration(fake(answer), QStringLiteral("a.mp4"))), seconds);
    }
    EXPECT_EQ(runTask(MediaProbe::probeDuration(fake("12.5", 1), QStringLiteral("a.mp4"))), 0.0);
    // A probe tool that does not exist also gives 0 rather than an error.
    EXPECT_EQ(runTask(MediaProbe::probeDuration(dir.filePath(QStringLiteral("none")), QStringLiteral("a.mp4"))), 0.0);
}

class StoryStitcherErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables are cleared first so a tool set in the developer's environment cannot
        // leak into these tests. Each test sets only the ones it means to supply.
        env.unset("ALTIVARDEN_FFMPEG");
        env.unset("ALTIVARDEN_FFPROBE");
        ToolLocator::setPlaces({dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("none")), {}});
        // Durations by name: "short" clips last 0.05 s; every probed path is logged.
        ffprobe = writeScript(dir.filePath(QStringLiteral("ffprobe")),
                              "#!/bin/sh\nfor last; do :; done\necho \"$last\" >> \"$(dirname \"$0\")/probed\"\n"
                              "case \"$last\" in *short*) echo 0.050000 ;; *) echo 2.000000 ;; esac\n");
        // The fake ffmpeg writes into its last argument, the output path it was given, prints two
        // stderr lines and fails with exit 1. This shows whether a failed encode can clobber the
        // earlier video.
        ffmpeg = writeScript(dir.filePath(QStringLiteral("ffmpeg")),
                             "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\n"
                             "echo 'first line' >&2\necho 'Conversion failed!' >&2\nexit 1\n");
    }
    // The locator's places are restored so later suites find the real tools again.
    void TearDown() override { ToolLocator::resetPlaces(); }

    QTemporaryDir dir;
    MediaToolsTest::EnvGuard env;
    QString ffprobe, ffmpeg;
};

TEST_F(StoryStitcherErrors, MissingToolsNoClipsAndUnreadableClips)
{
    const QString out = dir.filePath(QStringLiteral("story.mp4"));
    const QString missingTool = QStringLiteral("ffmpeg exited -1:\nbundled ffmpeg/ffprobe not found");
    const auto stitch = [&](QStringList clips) {
        return stitchMessage(StoryStitcher::stitch(clips, std::nullopt, out, false, 0.5, 0.75));
    };

    // With no clips at all, a missing tool is still reported first, so the tools are checked
    // before the clip list.
    EXPECT_EQ(stitch({}), missingTool);
    env.set("ALTIVARDEN_FFPROBE", ffprobe);
    EXPECT_EQ(stitch({QStringLiteral("/c/a.mp4")}), missingTool);
    env.unset("ALTIVARDEN_FFPROBE");
    env.set("ALTIVARDEN_FFMPEG", ffmpeg);
    EXPECT_EQ(stitch({QStringLiteral("/c/a.mp4")}), missingTool);

    env.set("ALTIVARDEN_FFPROBE", ffprobe);
    EXPECT_EQ(stitch({}), QStringLiteral("stitch exited -1:\nno clips to stitch"));
    // The 0.05 s answer for the "short" clip counts as no readable duration, and stitching stops
    // there. The log shows the third clip was never probed.
    EXPECT_EQ(stitch({QStringLiteral("/c/a.mp4"), QStringLiteral("/c/short.mp4"), QStringLiteral("/c/c.mp4")}),
              QStringLiteral("stitch exited -1:\nshort.mp4 has no readable duration"));
    QFile probed(dir.filePath(QStringLiteral("probed")));
    ASSERT_TRUE(probed.open(QIODevice::ReadOnly));
    EXPECT_EQ(probed.readAll(), QByteArray("/c/a.mp4\n/c/short.mp4\n")); // later clips are not probed
}

TEST_F(StoryStitcherErrors, AFailedEncodeReportsFfmpegAndKeepsTheEarlierVideo)
{
    env.set("ALTIVARDEN_FFPROBE", ffprobe);
    env.set("ALTIVARDEN_FFMPEG", ffmpeg);
    const QString out = dir.filePath(QStringLiteral("story.mp4"));
    QFile earlier(out);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier story");
    earlier.close();

    // The message joins ffmpeg's exit code and every stderr line. Afterwards the earlier story is
    // untouched and no partial file remains.
    EXPECT_EQ(stitchMessage(StoryStitcher::stitch({QStringLiteral("/c/a.mp4")}, std::nullopt, out, false, 0.5, 0.75)),
              QStringLiteral("ffmpeg exited 1:\nfirst line\nConversion failed!"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier story"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral(".partial-story.mp4"))));
}

// Real ffmpeg: three small clips of different sizes and rates, with and without a short music bed.
class StoryStitcherReal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory lives on the heap behind a static pointer so the clips outlast each test.
        // It is deleted only when the suite ends.
        dir = new QTemporaryDir;
        using MediaToolsTest::videoSpec;
        auto first = videoSpec(320, 180, 2.0);
        first.audio = true;
        // The second clip differs in size (240x180), rate (25 fps) and source, so the stitcher
        // must scale and retime it to match the first.
        auto second = videoSpec(240, 180, 1.5);
        second.rate = 25;
        second.source = QStringLiteral("smptebars");
        auto third = videoSpec(320, 180, 1.5);
        third.audio = true;
        clips = {TestSupport::makeVideo(dir->path(), QStringLiteral("a.mp4"), first),
                 TestSupport::makeVideo(dir->path(), QStringLiteral("b.mp4"), second),
                 TestSupport::makeVideo(dir->path(), QStringLiteral("c.mp4"), third)};
        // A 1 s sine bed is shorter than the story, so the stitch has to loop it.
        music = dir->filePath(QStringLiteral("bed.m4a"));
        TestSupport::runTool(TestSupport::ffmpegPath(),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"), music});
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override
    {
        env.set("ALTIVARDEN_FFMPEG", TestSupport::ffmpegPath());
        env.set("ALTIVARDEN_FFPROBE", TestSupport::ffprobePath());
    }

    // csv=p=0 prints only the requested values, comma-separated, with no section name, so a result
    // can be compared as plain text.
    static QString probe(const QString& path, const char* stream, const char* entries)
    {
        return QString::fromUtf8(TestSupport::runTool(TestSupport::ffprobePath(),
                                                      {QStringLiteral("-v"), QStringLiteral("error"),
                                                       QStringLiteral("-select_streams"), QString::fromLatin1(stream),
                                                       QStringLiteral("-show_entries"), QString::fromLatin1(entries),
                                                       QStringLiteral("-of"), QStringLiteral("csv=p=0"), path}))
            .trimmed();
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QStringList clips;
    static inline QString music;
    MediaToolsTest::EnvGuard env;
};

TEST_F(StoryStitcherReal, ThreeClipsWithAMusicBedMakeTheLengthTheCrossFadesPredict)
{
    const QString out = dir->filePath(QStringLiteral("story.mp4"));
    QList<double> reported;
    runTask(StoryStitcher::stitch(clips, music, out, false, 0.5, 0.75, [&](double f) { reported << f; }),
            std::chrono::seconds(120));
    const double length = runTask(MediaProbe::probeDuration(TestSupport::ffprobePath(), out));
    // The expected length is 2 + 1.5 + 1.5 - 2 × 0.5 = 4.0 s, since two cross-fades each overlap
    // 0.5 s.
    EXPECT_NEAR(length, 2.0 + 1.5 + 1.5 - 2 * 0.5, 0.1);
    // The output takes its size from the first clip and its rate from the plan, so it is 320x180
    // at 30/1 even though the second clip runs at 25 fps.
    EXPECT_EQ(probe(out, "v:0", "stream=width,height,r_frame_rate"), QStringLiteral("320,180,30/1"));
    EXPECT_EQ(probe(out, "a", "stream=codec_name"), QStringLiteral("aac"));
    ASSERT_FALSE(reported.isEmpty());
    // Progress is given as fractions of the story: none goes above 1, and the last one ends near
    // completion.
    EXPECT_GT(reported.last(), 0.9);
    for (double f : reported)
        EXPECT_LE(f, 1.0);
    EXPECT_FALSE(QFileInfo::exists(dir->filePath(QStringLiteral(".partial-story.mp4"))));
}

TEST_F(StoryStitcherReal, VerticalWithoutMusicHasNoSoundAndANineBySixteenPicture)
{
    const QString out = dir->filePath(QStringLiteral("vertical.mp4"));
    runTask(StoryStitcher::stitch(clips, std::nullopt, out, true, 0.5, 0.75), std::chrono::seconds(120));
    // The 320x180 first clip cut to nine by sixteen gives 101.25 wide, brought down to the even
    // 100.
    EXPECT_EQ(probe(out, "v:0", "stream=width,height"), QStringLiteral("100,180"));
    EXPECT_EQ(probe(out, "a", "stream=codec_name"), QString()); // the clips' sound is not mapped
}

// A clip whose header promises more than its file holds (a copy that stopped partway): ffmpeg ends well with a
// video seconds short of the story, which is not kept.
TEST_F(StoryStitcherReal, AVideoShorterThanItsClipsIsNotKept)
{
    auto spec = MediaToolsTest::videoSpec(320, 180, 6.0);
    const QString full = TestSupport::makeVideo(dir->path(), QStringLiteral("full.mp4"), spec);
    const QString indexFirst = dir->filePath(QStringLiteral("indexFirst.mp4"));
    // Copying with +faststart moves the index to the front. Cutting the file to 30 % then keeps a
    // header that still claims 6 s, as the probe below confirms.
    TestSupport::runTool(TestSupport::ffmpegPath(),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                          full, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                          QStringLiteral("+faststart"), indexFirst});
    QFile whole(indexFirst);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile stopped(dir->filePath(QStringLiteral("stopped.mp4")));
    ASSERT_TRUE(stopped.open(QIODevice::WriteOnly));
    stopped.write(bytes.first(bytes.size() * 3 / 10));
    stopped.close();
    ASSERT_NEAR(runTask(MediaProbe::probeDuration(TestSupport::ffprobePath(), stopped.fileName())), 6.0, 0.1);

    const QString out = dir->filePath(QStringLiteral("short-story.mp4"));
    QFile earlier(out);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier story");
    earlier.close();
    // The plan expects 2 + 6 - 0.5 = 7.5 s, but ffmpeg ends with less. The stitcher raises an
    // incomplete StitchError under the tool name "stitch" and keeps neither the short video nor
    // the partial file.
    try {
        runTask(StoryStitcher::stitch({clips[0], stopped.fileName()}, std::nullopt, out, false, 0.5, 0.75),
                std::chrono::seconds(120));
        ADD_FAILURE() << "a story video seconds short was kept";
    } catch (const StoryStitcher::StitchError& error) {
        EXPECT_EQ(error.reason(), StoryStitcher::StitchError::Reason::incomplete);
        EXPECT_EQ(error.tool(), QStringLiteral("stitch"));
    }
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier story"));
    EXPECT_FALSE(QFileInfo::exists(dir->filePath(QStringLiteral(".partial-short-story.mp4"))));
}

} // namespace
