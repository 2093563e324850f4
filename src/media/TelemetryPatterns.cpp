/*
 * Rewrites every "\s" and "\S" in a pattern into explicit bracketed lists of Unicode white-space
 * characters, then compiles it with Unicode properties and optimises it at once.
 */
#include "media/TelemetryPatterns.h"

namespace TelemetryParser {

QRegularExpression compiledPattern(QString pattern, QRegularExpression::PatternOptions options)
{
    static const QString whiteSpace = QStringLiteral(
        R"(\t\n\x{0B}\f\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})");
    pattern.replace(QStringLiteral(R"(\s)"), u'[' + whiteSpace + u']');
    // "\S" becomes the negation of the same list, so the two stay exact complements.
    pattern.replace(QStringLiteral(R"(\S)"), QStringLiteral("[^") + whiteSpace + u']');
    QRegularExpression re(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

} // namespace TelemetryParser
