#pragma once

#include <QString>

namespace TestSupport {

// The source and build folders of this build. Asked for at run time rather than written into each test, so
// that the compiler cache shares test objects between clones at other paths.
QString sourceDir();
QString buildDir();

} // namespace TestSupport
