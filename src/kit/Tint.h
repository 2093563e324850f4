#pragma once

#include <QColor>

namespace Tint {

// A theme colour at the 0–255 opacity a painted site needs.
inline QColor alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// `from` moved `amount` (0–1) of the way to `to`.
inline QColor mix(const QColor& from, const QColor& to, qreal amount)
{
    const auto channel = [amount](qreal a, qreal b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())), float(channel(from.alphaF(), to.alphaF())));
}

} // namespace Tint
