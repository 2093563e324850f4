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
};

struct Spec {
    QList<Piece> pieces;
    std::optional<QString> music; // an audio file, looped and cut to the video's length
    bool vertical = false;        // 9:16, keeping the middle of every shot
    QString output;               // replaced only when the whole video was made
};

// The sum of the pieces' lengths.
double length(const Spec& spec);

// Empty on success, else what went wrong. Setting `stop` ends the work early (an error then).
QString make(const Spec& spec, const std::atomic<bool>* stop = nullptr);

} // namespace StoryVideo
