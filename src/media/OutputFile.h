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

// Removes a temporary file that will not be used, ignoring any failure.
void discard(const QString& temporary);

// A name that names a file directly inside a folder: "/", "\" and NUL become "_"; an empty name, "." and ".."
// give the fallback instead.
QString safeName(const QString& name, const QString& fallback);

} // namespace OutputFile
