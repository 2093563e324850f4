#include "app/ClockFormat.h"

#include <cmath>

namespace {

// Tenths of a second the clock shows: NaN and negative values as zero; infinity and times beyond what the
// count can hold as the largest such time, so no conversion overflows.
long long clockTenths(double seconds)
{
    constexpr double largest = 9.0e16;
    if (!(seconds >= 0))
        return 0;
    return std::llround((seconds < largest ? seconds : largest) * 10);
}

} // namespace

QString formatClock(double seconds)
{
    const long long whole = clockTenths(seconds) / 10;
    const long long minutes = whole / 60;
    return QString::asprintf("%lld:%02lld", minutes, whole - minutes * 60);
}

QString formatClockTenths(double seconds)
{
    const long long tenths = clockTenths(seconds);
    const long long minutes = tenths / 600;
    const long long rest = tenths - minutes * 600;
    return QString::asprintf("%lld:%02lld.%lld", minutes, rest / 10, rest % 10);
}
