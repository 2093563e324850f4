#pragma once

#include <QString>
#include <optional>

// How the cutter and the stitcher write their videos: ffmpeg writes to a hidden temporary file beside the
// output, which replaces the output only when ffmpeg succeeded, so a failed or cancelled run never destroys a
// good earlier result. Names from story data become one safe file name first.
namespace OutputFile {

// ".partial-<name>" in the output's folder; it keeps the output's extension, so ffmpeg picks the same format.
QString temporaryPath(const QString& output);

// Moves the finished temporary file over the output in one step; an error text when that fails (the temporary
// file is then removed).
std::optional<QString> commit(const QString& temporary, const QString& output);

// The file system refusing more bytes, as ffmpeg's standard error reports it (in the C locale's words): which file
// could not be written, and the system's reason. ffmpeg's own lines name its temporary file, repeatedly.
std::optional<QString> writeProblem(const QString& errorOutput, const QString& output);

// Removes a temporary file that will not be used, ignoring any failure.
void discard(const QString& temporary);

// Makes the temporary file before its tool writes it, and holds it for this process until commit() or discard():
// sweep() in this process or another leaves a held file alone, and the application's end, once it has ended the
// tools, removes the held files that are left. The hold dies with the process, however it ends.
void hold(const QString& temporary);

// Removes from `folder` the temporary files ("." + "partial-…") that no live process holds: what a run that was
// killed left behind. The pilot's own files are never touched.
void sweep(const QString& folder);

// A name that names a file directly inside a folder: "/", "\" and NUL become "_"; an empty name, "." and ".."
// give the fallback instead.
QString safeName(const QString& name, const QString& fallback);

} // namespace OutputFile
