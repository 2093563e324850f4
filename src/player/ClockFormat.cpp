#include "player/ClockFormat.h"

#include <cmath>

namespace {

// Times the clock can show: NaN and negative values as zero; infinity and times beyond what whole
// seconds can hold as the largest such time, so no conversion to an integer overflows.
double clockSeconds(double seconds)
{
    constexpr double largest = 9.0e18;
    if (!(seconds >= 0))
        return 0;
    return seconds < largest ? seconds : largest;
}

} // namespace

QString formatClock(double seconds)
{
    const auto whole = static_cast<long long>(clockSeconds(seconds));
    const long long minutes = whole / 60;
    return QString::asprintf("%lld:%02lld", minutes, whole - minutes * 60);
}

QString formatClockTenths(double seconds)
{
    const double clamped = clockSeconds(seconds);
    const long long minutes = static_cast<long long>(clamped) / 60;
    return QString::asprintf("%lld:%04.1f", minutes, clamped - static_cast<double>(minutes) * 60.0);
}
