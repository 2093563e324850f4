#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

// Runs ffmpeg to its end from any thread: the stand-in does its media work on worker threads, outside any
// event loop, so it waits on the child directly.
namespace ToolRun {

// ffmpeg as the application finds it ("ALTIVARDEN_FFMPEG", the application's own copy, the system's).
QString ffmpeg();

// Runs exiftool as the application finds it with the arguments; false with the reason when it cannot.
bool exiftool(const QStringList& arguments, QString* error, const std::atomic<bool>* stop = nullptr);

// Runs the program with the arguments (never through a shell) and the null device as standard input.
// Returns true on exit status 0; otherwise false with the reason in `error`. Setting `stop` kills the child.
bool run(const QString& program, const QStringList& arguments, QString* error, const std::atomic<bool>* stop = nullptr);

} // namespace ToolRun
