#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// Runs ffmpeg and ffprobe to their end from any thread: the stand-in does its media work on worker threads, outside any
// event loop, so it waits on the child directly.
namespace ToolRun {

// ffmpeg as the application finds it ("ALTIVARDEN_FFMPEG", the application's own copy, the system's).
QString ffmpeg();

// Runs exiftool as the application finds it with the arguments; false with the reason when it cannot.
bool exiftool(const QStringList& arguments, QString* error, const std::atomic<bool>* stop = nullptr);

// Runs the program with the arguments (never through a shell) and the null device as standard input.
// Returns true on exit status 0; otherwise false with the reason in `error`. Setting `stop` kills the child.
// `output`, when given, receives what the program wrote to its standard output.
bool run(const QString& program, const QStringList& arguments, QString* error, const std::atomic<bool>* stop = nullptr,
         QByteArray* output = nullptr);

// What a video file holds, as ffprobe reads it.
struct VideoLength {
    double seconds = 0;      // of its first video stream, else of the file
    double frameSeconds = 0; // one frame of that stream; 0 when unknown
};
// Nothing when the file holds no video stream that can be read, with the reason in `error`.
std::optional<VideoLength> videoLength(const QString& path, QString* error, const std::atomic<bool>* stop = nullptr);

} // namespace ToolRun
