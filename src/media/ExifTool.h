#pragma once

#include <QString>
#include <optional>

namespace ToolLocator {

// exiftool itself and, for the application's own copy only, its library folder; with a library folder the
// script is run through perl.
struct ExifTool {
    QString script;
    std::optional<QString> libDir;

    bool operator==(const ExifTool&) const = default;
};

} // namespace ToolLocator
