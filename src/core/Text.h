#pragma once

#include <QString>
#include <QStringView>

namespace Text {

// Removes spaces and tabs (the Unicode space separators and U+0009) from both ends and keeps line
// breaks, unlike QString::trimmed(), which removes every kind of white space.
QString trimSpacesAndTabs(QStringView text);

bool isSpaceOrTab(QChar c);

} // namespace Text
