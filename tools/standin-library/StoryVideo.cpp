/*
 * Renders a story video with ffmpeg from a list of pieces, each a span of a flight's video, with
 * an optional looping music bed. make first probes every source through checkPieces, so an
 * out-of-range piece is refused with a message naming its clip. It then builds one filter graph
 * that scales, frame-rates and joins the pieces, and writes to a part file. Only after the
 * result's length is checked does the file move into place. An empty string means success;
 * otherwise the string is the message to show, or "stopped" when the stop flag ended the work.
 */
#include "StoryVideo.h"

#include "LibraryFolder.h"
#include "ToolRun.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The story video's frame rate.
constexpr int outputRate = 15;

QString seconds(double value)
{
    // One decimal place: 12.345 gives "12.3 s".
    return u"%1 s"_s.arg(value, 0, 'f', 1);
}

} // namespace

namespace StoryVideo {

double length(const Spec& spec)
{
    double total = 0;
    for (const Piece& piece : spec.pieces)
        total += piece.length;
    return total;
}

QString unusable(const QString& clip, const QString& why, bool missing)
{
    // `missing` picks the advice: a flight video that cannot be read asks for the flight back,
    // while an out-of-range span asks for a trim.
    return missing ? u"The clip “%1” cannot be used: %2. Take it out of the story, or bring its flight back, and "
                     u"create the video again."_s.arg(clip, why)
                   : u"The clip “%1” cannot be used: %2. Trim it or take it out of the story, and create the video "
                     u"again."_s.arg(clip, why);
}

QString checkPieces(const QList<Piece>& pieces, const std::atomic<bool>* stop)
{
    // What each video holds, read once however many pieces it has.
    QHash<QString, std::optional<ToolRun::VideoLength>> lengths;
    for (const Piece& piece : pieces) {
        auto known = lengths.find(piece.video);
        if (known == lengths.end()) {
            QString error;
            // A failed probe is cached too; its error text is not used in the message.
            known = lengths.insert(piece.video, ToolRun::videoLength(piece.video, &error, stop));
            if (stop && stop->load())
                return u"stopped"_s;
        }
        if (!*known)
            return unusable(piece.clip, u"the video of its flight cannot be read"_s, true);
        const double held = (*known)->seconds;
        // A frame or two is what a proxy may hold less than its flight's record says.
        const double slack = 2 * std::max((*known)->frameSeconds, 1.0 / 30);
        const double end = piece.start + piece.length;
        // A piece must start at least the slack before the end, but may end up to the slack past
        // it. With a 60 s video at 30 fps, a start of 59.95 s is refused and an end of 60.05 s is
        // accepted.
        if (piece.start >= held - slack)
            return unusable(piece.clip,
                            u"it starts at %1, past the end of its flight's video, which is %2 long"_s.arg(
                                seconds(piece.start), seconds(held)),
                            false);
        if (end > held + slack)
            return unusable(piece.clip,
                            u"it runs from %1 to %2, past the end of its flight's video at %3"_s.arg(
                                seconds(piece.start), seconds(end), seconds(held)),
                            false);
    }
    return {};
}

QString make(const Spec& spec, const std::atomic<bool>* stop)
{
    if (spec.pieces.isEmpty())
        return u"The story has no clips that can be rendered."_s;
    if (const QString problem = checkPieces(spec.pieces, stop); !problem.isEmpty())
        return problem;
    const int width = spec.vertical ? 180 : 320;
    const int height = spec.vertical ? 320 : 180;
    // Vertical output is filled and cropped to 180×320; landscape output is fitted inside 320×180
    // and padded evenly with bars.
    const QString fit =
        spec.vertical
            ? u"scale=%1:%2:force_original_aspect_ratio=increase,crop=%1:%2"_s.arg(width).arg(height)
            : u"scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2"_s.arg(width).arg(
                  height);

    QStringList args{u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s};
    QString graph;
    QString joined;
    for (qsizetype i = 0; i < spec.pieces.size(); ++i) {
        const Piece& piece = spec.pieces.at(i);
        // -ss and -t placed before -i limit what is read of each input to the piece's span.
        args << u"-ss"_s << QString::number(piece.start, 'f', 3) << u"-t"_s << QString::number(piece.length, 'f', 3)
             << u"-i"_s << piece.video;
        // Every piece is brought to the same size, pixel aspect, rate and pixel format, so that
        // concat can join them.
        graph += u"[%1:v]%2,setsar=1,fps=%3,format=yuv420p[v%1];"_s.arg(i).arg(fit).arg(outputRate);
        joined += u"[v%1]"_s.arg(i);
    }
    graph += joined + u"concat=n=%1:v=1:a=0[v]"_s.arg(spec.pieces.size());
    const double total = length(spec);
    if (spec.music) {
        // The music is the input after all pieces, so its index is the piece count. Looping it
        // without end lets atrim cut it to the video's length.
        args << u"-stream_loop"_s << u"-1"_s << u"-i"_s << *spec.music;
        // The fade covers the last second, or starts at 0 for a video shorter than a second.
        const double fadeStart = std::max(0.0, total - 1.0);
        graph += u";[%1:a]atrim=0:%2,asetpts=PTS-STARTPTS,afade=t=out:st=%3:d=1[a]"_s.arg(spec.pieces.size())
                     .arg(QString::number(total, 'f', 3), QString::number(fadeStart, 'f', 3));
    }
    args << u"-filter_complex"_s << graph << u"-map"_s << u"[v]"_s;
    if (spec.music)
        args << u"-map"_s << u"[a]"_s << u"-c:a"_s << u"aac"_s << u"-b:a"_s << u"96k"_s;
    const QString part = LibraryFolder::partPath(spec.output);
    args << u"-c:v"_s << u"libx264"_s << u"-preset"_s << u"ultrafast"_s << u"-crf"_s << u"30"_s << u"-pix_fmt"_s
         << u"yuv420p"_s << u"-movflags"_s << u"+faststart"_s << u"-f"_s << u"mp4"_s << part;

    QString error;
    // ffmpeg writes to the part path, so a failed or stopped run never leaves a partial file at
    // the output.
    if (!ToolRun::run(ToolRun::ffmpeg(), args, &error, stop)) {
        QFile::remove(part);
        return error;
    }
    // Done only when the file holds the story: a video of the asked length, within a frame for each piece.
    const auto made = ToolRun::videoLength(part, &error, stop);
    // Two frames plus one frame per piece, at 15 fps: 4 pieces allow 6/15 = 0.4 s.
    const double slack = double(2 + spec.pieces.size()) / outputRate;
    if (!made || std::abs(made->seconds - total) > slack) {
        QFile::remove(part);
        // The part file is removed before the stop check, so a stopped run leaves no file either
        // way.
        if (stop && stop->load())
            return u"stopped"_s;
        return made ? u"The video was not made whole: it holds %1 of the %2 its clips take."_s.arg(
                          seconds(made->seconds), seconds(total))
                    : u"The video was not made whole: %1."_s.arg(error);
    }
    if (!LibraryFolder::replace(part, spec.output)) {
        QFile::remove(part);
        return u"The video could not be stored."_s;
    }
    return {};
}

} // namespace StoryVideo
