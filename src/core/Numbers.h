#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace Numbers {

// Reads one floating-point literal as strtod does in the C locale, consuming the whole text, with no
// white space around it. The process's LC_NUMERIC never changes the answer.
std::optional<double> parseDouble(QStringView text);
std::optional<double> parseDouble(const QByteArray& text);

// Formats a number with the given decimals, always with "." as the decimal separator.
QString format(double value, int decimals);

} // namespace Numbers
