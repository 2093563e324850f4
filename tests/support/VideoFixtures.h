#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace TestSupport {

// Small videos generated with ffmpeg's lavfi sources at test time.
struct VideoSpec {
    int width = 320;
    int height = 180;
    double duration = 2.0;
    int rate = 30;
    std::optional<int> rotation;         // display rotation tag, e.g. 90
    bool audio = false;                  // a sine tone as an AAC track
    QString creationTime;                // e.g. "2024-05-01T10:20:30Z"
    QString source = QStringLiteral("testsrc2"); // or "smptebars", "color=c=red", …
};

// Writes the video to dir/name and returns its path; fails the current test (and returns an empty
// string) when ffmpeg fails.
QString makeVideo(const QString& dir, const QString& name, const VideoSpec& spec = {});

// Runs a program to its end and returns its standard output; a non-zero exit fails the current test.
QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// The ffmpeg and ffprobe the tests use (the ALTIVARDEN_* variables, else the ones on PATH).
QString ffmpegPath();
QString ffprobePath();

} // namespace TestSupport
