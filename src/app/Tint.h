#pragma once

#include <QColor>

namespace Tint {

// A theme colour at the 0–255 opacity a painted site needs.
inline QColor alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace Tint
