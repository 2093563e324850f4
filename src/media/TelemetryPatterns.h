#pragma once

#include <QRegularExpression>
#include <QString>

namespace TelemetryParser {

// Compiles a telemetry pattern with Unicode properties and optimises it once; a const QRegularExpression may then
// be matched from several threads at once. "\s" and "\S" in the pattern mean exactly the characters of the
// Unicode White_Space property (and all others): PCRE2's own "\s" also takes U+180E, which is no longer white
// space. The patterns hold no escaped backslash before an "s".
QRegularExpression compiledPattern(QString pattern, QRegularExpression::PatternOptions options = {});

} // namespace TelemetryParser
