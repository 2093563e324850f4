/*
 * Joins clips with one ffmpeg run. stitch probes every clip's duration, the first clip's picture
 * size, frame rate and bit rate, and the soundtrack's length into a Plan; arguments and
 * filterGraph turn that Plan into the command line. ffmpeg writes to a held temporary file. That
 * file is discarded when the run throws, exits non-zero or yields a video shorter than the story,
 * and it replaces the output only after a probe confirms its length. ffmpeg's progress lines reach
 * the caller as fractions of the story length.
 */
#include "media/StoryStitcher.h"

#include "core/Numbers.h"
#include "media/CutEngine.h"
#include "media/OutputFile.h"
#include "media/ProcessRunner.h"
#include "media/ToolLocator.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace StoryStitcher {
namespace {

// Every number in the graph and on the command line has a point as its decimal separator, whatever the locale.
QString fixed(double value, int decimals)
{
    return Numbers::format(value, decimals);
}

int evenAtLeastTwo(qint64 value)
{
    // Clamps to 2 through 2^30, then rounds down to even: 1081 gives 1080, 3 gives 2, and 0 or a
    // negative value gives 2.
    value = std::clamp<qint64>(value, 2, 1 << 30);
    return static_cast<int>(value - value % 2);
}

// How far short of the story a finished video may end: a frame or two for each clip, whose lengths the story is
// reckoned from.
constexpr double slackPerClip = 0.1;

StitchError toolsMissing()
{
    // Reported under the tool name "ffmpeg" whichever of the two tools is missing.
    return StitchError(StitchError::Reason::toolsMissing, QStringLiteral("ffmpeg"),
                       QStringLiteral("bundled ffmpeg/ffprobe not found"));
}

} // namespace

double Plan::crossfadeUsed() const
{
    // A single clip has no neighbour to overlap, so its story is its whole length.
    return clips.size() == 1 ? 0.0 : crossfade;
}

double Plan::storyLength() const
{
    double total = 0;
    for (double d : durations)
        total += d;
    // Each of the n-1 joins overlaps by the cross-fade: clips of 4, 5 and 6 s with 0.5 s give 15 -
    // 2 × 0.5 = 14 s.
    return total - double(durations.size() - 1) * crossfadeUsed();
}

std::pair<int, int> outputSize(const std::optional<MediaProbe::StreamInfo>& firstClip, bool vertical)
{
    // Without a probed first stream the story is 1920×1080.
    int w = 1920, h = 1080;
    if (firstClip) {
        w = evenAtLeastTwo(firstClip->width);
        h = evenAtLeastTwo(firstClip->height);
    }
    // Only a frame wider than 9:16 is narrowed, and its height is kept: 1920×1080 gives
    // trunc(607.5) = 607, then 606 to make it even, so 606×1080.
    if (vertical && qint64(h) * 9 < qint64(w) * 16)
        w = evenAtLeastTwo(static_cast<qint64>(std::trunc(double(h) * 9.0 / 16.0)));
    return {w, h};
}

QString filterGraph(const Plan& plan)
{
    const QString W = QString::number(plan.width), H = QString::number(plan.height);
    // Vertical scales up until the frame is covered and crops the overflow; landscape scales down
    // to fit and pads with centred borders.
    const QString scaling =
        plan.vertical
            ? QStringLiteral("scale=%1:%2:force_original_aspect_ratio=increase:flags=lanczos,crop=%1:%2").arg(W, H)
            : QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2")
                  .arg(W, H);

    QStringList chains;
    const qsizetype n = plan.clips.size();
    // Each input i becomes [v<i>] with the common size, frame rate, time base, square pixels and
    // pixel format, so that every xfade join gets matching inputs.
    for (qsizetype i = 0; i < n; ++i)
        chains << QStringLiteral("[%1:v]").arg(i) + scaling + QStringLiteral(",fps=") + plan.rate +
                      QStringLiteral(",settb=AVTB,setsar=1,format=yuv420p[v%1]").arg(i);

    const double xf = plan.crossfadeUsed();
    QString last = QStringLiteral("v0");
    double sum = 0;
    for (qsizetype k = 1; k < n; ++k) {
        sum += plan.durations.value(k - 1);
        // The k-th join starts xf before the end of the output built so far. With clips of 4, 5
        // and 6 s and xf 0.5, the offsets are 4 - 0.5 = 3.5 and 9 - 1.0 = 8.0.
        const double offset = sum - double(k) * xf;
        chains << QStringLiteral("[%1][v%2]xfade=transition=fade:duration=").arg(last).arg(k) + fixed(xf, 3) +
                      QStringLiteral(":offset=") + fixed(offset, 3) + QStringLiteral("[x%1]").arg(k);
        last = QStringLiteral("x%1").arg(k);
    }

    const double length = plan.storyLength();
    // The fade-out starts `fade` seconds before the story ends, and at 0 for a story shorter than
    // the fade.
    chains << u'[' + last + QStringLiteral("]fade=t=in:st=0:d=") + fixed(plan.fade, 2) +
                  QStringLiteral(",fade=t=out:st=") + fixed(std::max(0.0, length - plan.fade), 3) +
                  QStringLiteral(":d=") + fixed(plan.fade, 2) + QStringLiteral("[vout]");

    if (plan.soundtrack) {
        // The music's fade-out is a third of the story, capped at 2.5 s: a 6 s story gets 2 s. The
        // soundtrack is input n, after the clips, and atrim cuts it to the story's length.
        const double musicFade = std::min(length / 3.0, 2.5);
        chains << QStringLiteral("[%1:a]atrim=0:").arg(n) + fixed(length, 3) +
                      QStringLiteral(",asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.75,afade=t=out:st=") +
                      fixed(length - musicFade, 3) + QStringLiteral(":d=") + fixed(musicFade, 2) +
                      QStringLiteral("[aout]");
    }
    return chains.join(u';');
}

QStringList arguments(const Plan& plan)
{
    // "-progress pipe:1" writes key=value lines to standard output for onLine. "-v error" limits
    // standard error to the errors that a ProcessError quotes.
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"),       QStringLiteral("error"),
                     QStringLiteral("-y"),       QStringLiteral("-nostats"), QStringLiteral("-progress"),
                     QStringLiteral("pipe:1")};
    for (const QString& clip : plan.clips)
        args << QStringLiteral("-i") << clip;
    if (plan.soundtrack) {
        // "-stream_loop -1" must come before the soundtrack's -i; it loops a soundtrack that is
        // shorter than the story, or of unknown length (0), and atrim ends it.
        if (plan.storyLength() > plan.musicDuration)
            args << QStringLiteral("-stream_loop") << QStringLiteral("-1");
        args << QStringLiteral("-i") << *plan.soundtrack;
    }
    args << QStringLiteral("-filter_complex") << filterGraph(plan) << QStringLiteral("-map")
         << QStringLiteral("[vout]");
    if (plan.soundtrack)
        args << QStringLiteral("-map") << QStringLiteral("[aout]") << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-b:a") << QStringLiteral("192k");
    // The output path comes last, after every option that applies to it.
    args << QStringLiteral("-c:v") << CutEngine::videoEncoder() << QStringLiteral("-b:v") << plan.bitRate
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-movflags")
         << QStringLiteral("+faststart") << plan.output;
    return args;
}

QCoro::Task<void> stitch(QStringList clips, std::optional<QString> soundtrack, QString output, bool vertical,
                         double crossfade, double fade, Progress progress, CancelToken cancel)
{
    const auto ffmpeg = ToolLocator::ffmpeg();
    if (!ffmpeg)
        throw toolsMissing();
    const auto ffprobe = ToolLocator::ffprobe();
    if (!ffprobe)
        throw toolsMissing();
    // The tools are checked before the clips, so a missing tool is reported even when there are no
    // clips.
    if (clips.isEmpty())
        throw StitchError(StitchError::Reason::noClips, QStringLiteral("stitch"), QStringLiteral("no clips to stitch"));

    Plan plan;
    plan.clips = clips;
    plan.soundtrack = soundtrack;
    plan.vertical = vertical;
    plan.crossfade = crossfade;
    plan.fade = fade;
    for (const QString& clip : clips) {
        const double duration = co_await MediaProbe::probeDuration(*ffprobe, clip, cancel);
        // Clips are probed one at a time in order, so the first unusable clip is the one reported;
        // 0.05 s or less counts as no duration.
        if (duration <= 0.05)
            throw StitchError(StitchError::Reason::unreadableClip, QStringLiteral("stitch"),
                              QFileInfo(clip).fileName() + QStringLiteral(" has no readable duration"), clip);
        plan.durations << duration;
    }
    // Size, frame rate and bit rate come from the first clip alone; every other clip is scaled to
    // match it.
    const auto first = co_await MediaProbe::probeVideoStream(*ffprobe, clips.first(), cancel);
    std::tie(plan.width, plan.height) = outputSize(first, vertical);
    plan.rate = co_await MediaProbe::probeFrameRate(*ffprobe, clips.first(), cancel);
    if (soundtrack)
        plan.musicDuration = co_await MediaProbe::probeDuration(*ffprobe, *soundtrack, cancel);
    const QString temporary = OutputFile::temporaryPath(output);
    plan.output = temporary;
    plan.bitRate = co_await CutEngine::probeBitRate(ffprobe, clips.first(), cancel);

    const double length = plan.storyLength();
    // Captures `progress` by reference; that holds because the run is awaited inside this frame. A
    // story length of 0 or less gets no progress.
    auto onLine = [&progress, length](const QString& line) {
        if (progress && length > 0)
            MediaProbe::progressFraction(line, length, progress);
    };

    ProcessResult result;
    // The hold comes before the run, so a sweep cannot remove the file while ffmpeg is writing it.
    OutputFile::hold(temporary);
    try {
        result = co_await ProcessRunner::run(*ffmpeg, arguments(plan), onLine, cancel);
    } catch (...) {
        OutputFile::discard(temporary);
        throw;
    }
    // A cancelled run ends here too, with status 15 or 9.
    if (result.status != 0) {
        OutputFile::discard(temporary);
        throw ProcessError(QFileInfo(*ffmpeg).fileName(), result.status, result.errorOutput);
    }
    // A clip whose header promises more than its file holds leaves ffmpeg nothing to read and still exit 0.
    const double made = co_await MediaProbe::probeVideoDuration(*ffprobe, temporary, cancel);
    // Three clips of a 14 s story allow 0.3 s of slack, so a video under 13.7 s fails.
    if (made < length - slackPerClip * double(clips.size())) {
        OutputFile::discard(temporary);
        throw StitchError(StitchError::Reason::incomplete, QStringLiteral("stitch"),
                          QStringLiteral("the story video holds %1 s of %2 s")
                              .arg(Numbers::format(made, 3), Numbers::format(length, 3)));
    }
    // The detail is the text after the failure message's last ": ", or the whole message when it
    // has none.
    if (const auto failure = OutputFile::commit(temporary, output))
        throw StitchError(StitchError::Reason::notSaved, QStringLiteral("stitch"), *failure,
                          failure->section(QStringLiteral(": "), -1));
}

} // namespace StoryStitcher
