#include "settings/SettingsText.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace SettingsText {

namespace {

// printf-style rounding with trailing zeros dropped: 1.50 gives "1.5", 2.00 gives "2".
QString decimals(double value, int digits)
{
    QString text = QString::asprintf("%.*f", digits, value);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

} // namespace

QString byteCount(qint64 bytes)
{
    if (bytes == 0)
        return u"Zero KB"_s;
    if (bytes == 1 || bytes == -1)
        return QString::number(bytes) + u" byte"_s;
    const double magnitude = std::abs(double(bytes));
    if (magnitude < 1000)
        return QString::number(bytes) + u" bytes"_s;
    static const char16_t* const units[] = {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    double value = double(bytes) / 1000;
    int unit = 0;
    // Moves up a unit when rounding would show 1000 of the smaller one.
    while (unit < 5 && std::abs(value) >= 999.5) {
        value /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes to one place, larger units to two, as the platform's file style does.
    const int digits = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    return decimals(value, digits) + u' ' + QString::fromUtf16(units[unit]);
}

QString libraryFlights(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" flight"_s : u" flights"_s);
}

QString connectionOK(qsizetype count)
{
    return u"OK — "_s + QString::number(count) + u" flights"_s;
}

QString samples(qint64 count, qint64 bytes)
{
    return QString::number(count) + u" · "_s + byteCount(bytes);
}

QString removeSamplesButton(qint64 count)
{
    return u"Remove "_s + QString::number(count) + u" Sample Flights"_s;
}

} // namespace SettingsText
