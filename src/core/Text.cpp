/*
 * Trims space separators and tabs from both ends of a text and leaves line breaks in place.
 */
#include "core/Text.h"

namespace Text {

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    // This stops at begin, so a text made only of blanks gives an empty string.
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace Text
