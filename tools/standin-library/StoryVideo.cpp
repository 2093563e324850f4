#include "StoryVideo.h"

#include "LibraryFolder.h"
#include "ToolRun.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace StoryVideo {

double length(const Spec& spec)
{
    double total = 0;
    for (const Piece& piece : spec.pieces)
        total += piece.length;
    return total;
}

QString make(const Spec& spec, const std::atomic<bool>* stop)
{
    if (spec.pieces.isEmpty())
        return u"The story has no clips that can be rendered."_s;
    const int width = spec.vertical ? 180 : 320;
    const int height = spec.vertical ? 320 : 180;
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
        args << u"-ss"_s << QString::number(piece.start, 'f', 3) << u"-t"_s << QString::number(piece.length, 'f', 3)
             << u"-i"_s << piece.video;
        graph += u"[%1:v]%2,setsar=1,fps=15,format=yuv420p[v%1];"_s.arg(i).arg(fit);
        joined += u"[v%1]"_s.arg(i);
    }
    graph += joined + u"concat=n=%1:v=1:a=0[v]"_s.arg(spec.pieces.size());
    const double total = length(spec);
    if (spec.music) {
        args << u"-stream_loop"_s << u"-1"_s << u"-i"_s << *spec.music;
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
    if (!ToolRun::run(ToolRun::ffmpeg(), args, &error, stop)) {
        QFile::remove(part);
        return error;
    }
    if (!LibraryFolder::replace(part, spec.output)) {
        QFile::remove(part);
        return u"The video could not be stored."_s;
    }
    return {};
}

} // namespace StoryVideo
