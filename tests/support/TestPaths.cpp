/*
 * Returns the source and build folders set by the build's compile definitions.
 */
#include "TestPaths.h"

namespace TestSupport {

QString sourceDir()
{
    return QStringLiteral(ALTIVARDEN_SOURCE_DIR);
}

QString buildDir()
{
    return QStringLiteral(ALTIVARDEN_BINARY_DIR);
}

} // namespace TestSupport
