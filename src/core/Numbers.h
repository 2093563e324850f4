#pragma once

#include <QString>
#include <QStringView>
#include <cmath>
#include <limits>
#include <optional>

namespace Numbers {

// Reads one floating-point literal as strtod does in the C locale, consuming the whole text, with no
// white space around it. The process's LC_NUMERIC never changes the answer.
std::optional<double> parseDouble(QStringView text);
std::optional<double> parseDouble(const QByteArray& text);

// Formats a number with the given decimals, always with "." as the decimal separator.
QString format(double value, int decimals);

// Truncation toward zero that saturates instead of overflowing: NaN is 0, values beyond the range (infinities
// included) are its ends.
template <typename Int> Int saturating(double value)
{
    static_assert(std::numeric_limits<Int>::is_integer);
    if (std::isnan(value))
        return 0;
    // The largest value of a 64-bit type rounds up to 2^63 as a double, so `>=` also catches exactly 2^63.
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

} // namespace Numbers
