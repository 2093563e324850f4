/*
 * Reads and writes numbers whatever the process locale is: parsing uses strtod_l with a C locale
 * created once, and formatting uses QString::number.
 */
#include "core/Numbers.h"

#include <QByteArray>
#include <cctype>
#include <cstdlib>
#include <locale.h>

namespace Numbers {
namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<double> parseDouble(const QByteArray& text)
{
    // strtod would skip leading white space, so it is refused here; trailing text fails the end
    // check below.
    if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    const char* begin = text.constData();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, cLocale());
    if (end != begin + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(QStringView text)
{
    return parseDouble(text.toUtf8());
}

QString format(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace Numbers
