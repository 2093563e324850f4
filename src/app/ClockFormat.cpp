#include "app/ClockFormat.h"

#include <cmath>

namespace {

// The time the clock shows: NaN and negative values as zero; infinity and times beyond what the counts below can
// hold as the largest such time, so no conversion overflows.
double clockTime(double seconds)
{
    constexpr double largest = 9.0e16;
    if (!(seconds >= 0))
        return 0;
    return seconds < largest ? seconds : largest;
}

} // namespace

QString formatClock(double seconds)
{
    const auto whole = static_cast<long long>(clockTime(seconds));
    const long long minutes = whole / 60;
    return QString::asprintf("%lld:%02lld", minutes, whole - minutes * 60);
}

QString formatClockTenths(double seconds)
{
    const long long tenths = std::llround(clockTime(seconds) * 10);
    const long long minutes = tenths / 600;
    const long long rest = tenths - minutes * 600;
    return QString::asprintf("%lld:%02lld.%lld", minutes, rest / 10, rest % 10);
}
