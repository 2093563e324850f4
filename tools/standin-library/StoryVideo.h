#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

// A story video as the library makes it: the story's clips cut from the flights' proxies one after the
// other, small and quickly encoded, with a music bed when one is chosen. A real, playable MP4.
namespace StoryVideo {

struct Piece {
    QString video; // a flight's proxy
    double start = 0;
    double length = 0;
    QString clip; // the clip's name, for what is said of it
};

struct Spec {
    QList<Piece> pieces;
    std::optional<QString> music; // an audio file, looped and cut to the video's length
    bool vertical = false;        // 9:16, keeping the middle of every shot
    QString output;               // replaced only when the whole video was made
};

// The sum of the pieces' lengths.
double length(const Spec& spec);

// Why a clip cannot be used, said to the pilot: `why` completes "The clip “…” cannot be used: ", and the advice
// suits a clip whose flight or video is missing (`missing`) or one whose times do not fit its video.
QString unusable(const QString& clip, const QString& why, bool missing);

// Empty when every piece lies within what its video holds, else why the first that does not cannot be used.
QString checkPieces(const QList<Piece>& pieces, const std::atomic<bool>* stop = nullptr);

// Empty on success, else what went wrong: a piece that does not fit its video (checkPieces()), or a video that
// does not hold the asked length. Setting `stop` ends the work early (an error then).
QString make(const Spec& spec, const std::atomic<bool>* stop = nullptr);

} // namespace StoryVideo
