#pragma once

#include "core/CancelToken.h"
#include "media/MediaProbe.h"
#include "media/ProcessRunner.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Joins a story's cut clips into one video with ffmpeg: every clip scaled to the first clip's size and frame
// rate, neighbours overlapping in cross-fades, a fade in and out, and an optional music bed looped and trimmed
// under it.
namespace StoryStitcher {

using Progress = std::function<void(double fraction)>;

// The stitcher's own failures, still the ProcessError of the tool "ffmpeg" or "stitch" with status -1 that they
// always were, which also say what went wrong, so that a caller can put it in the pilot's words.
class StitchError : public ProcessError {
public:
    enum class Reason {
        toolsMissing,   // ffmpeg or ffprobe
        noClips,        //
        unreadableClip, // a clip without a usable duration: detail() is its path
        incomplete,     // ffmpeg ended well but the video is shorter than the story
        notSaved,       // the finished video could not take its place: detail() is the system's reason
    };
    StitchError(Reason reason, QString tool, QString text, QString detail = {})
        : ProcessError(std::move(tool), -1, std::move(text)), m_reason(reason), m_detail(std::move(detail))
    {
    }
    Reason reason() const { return m_reason; }
    const QString& detail() const { return m_detail; }

private:
    Reason m_reason;
    QString m_detail;
};

// Writes the story video to `output`, replacing it only when the file ffmpeg wrote holds the whole story: a video
// as long as the clips less their cross-fades, within a frame or two per clip. Fails with a StitchError: "ffmpeg"
// -1 when ffmpeg or ffprobe is missing, "stitch" -1 without clips, for a clip without a usable duration, for a
// video that came out short or could not be saved; with ffmpeg's own status and standard error as a ProcessError
// when it fails; a launch failure is passed on. Progress comes
// on the thread that awaits the stitch. Cancelling stops the running tool, which then fails the stitch.
QCoro::Task<void> stitch(QStringList clips, std::optional<QString> soundtrack, QString output, bool vertical,
                         double crossfade, double fade, Progress progress = {}, CancelToken cancel = {});

// Everything one ffmpeg run needs, as the probes found it.
struct Plan {
    QStringList clips;
    QList<double> durations; // one per clip
    std::optional<QString> soundtrack;
    double musicDuration = 0; // of the soundtrack, 0 when unknown
    QString output;           // where ffmpeg writes
    bool vertical = false;
    double crossfade = 0.5;
    double fade = 0.75;
    int width = 1920;
    int height = 1080;
    QString rate = QStringLiteral("30");
    QString bitRate = QStringLiteral("50000000");

    double crossfadeUsed() const; // 0 for a single clip
    double storyLength() const;   // total minus the overlaps
};

// The picture size of every clip in the story: the first clip's, even and at least 2, cut to 9:16 when vertical.
std::pair<int, int> outputSize(const std::optional<MediaProbe::StreamInfo>& firstClip, bool vertical);

QString filterGraph(const Plan& plan);
QStringList arguments(const Plan& plan);

} // namespace StoryStitcher
