#include "library/WireCoding.h"

#include <QLocale>
#include <cmath>

namespace WireCoding {

QString decimalText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Plain digits where they stay readable, else the exponent form, which already reads as a real.
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace WireCoding
