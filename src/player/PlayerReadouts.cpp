/*
 * Formats the player's read-out texts from plain numbers and the metric flag, without touching any
 * widget. Times are formatted by formatClock and formatClockTenths.
 */
#include "player/PlayerReadouts.h"

#include "app/ClockFormat.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

QString PlayerReadouts::coordinateText(std::optional<double> lat, std::optional<double> lon)
{
    if (!lat || !lon)
        return {};
    // Absolute values take hemisphere letters, so a latitude of -33.5 prints as 33.5000°S.
    return QString::asprintf("%.4f°%s %.4f°%s", std::abs(*lat), *lat < 0 ? "S" : "N", std::abs(*lon),
                             *lon < 0 ? "W" : "E");
}

QString PlayerReadouts::hudInfoText(std::optional<double> clipLength, std::optional<double> pathLengthMetres,
                                    double duration, bool metric)
{
    // A clip length takes precedence over the path length and duration.
    if (clipLength)
        return u"CLIP · "_s + formatClockTenths(*clipLength);
    // A missing path counts as 0. 2575 m gives 2.6 km, or 1.6 mi.
    const double distance = pathLengthMetres.value_or(0) * (metric ? 0.001 : 0.000621371);
    return QString::asprintf("%.1f", distance) + u" "_s + (metric ? u"km"_s : u"mi"_s) + u" · "_s +
           formatClock(duration);
}

QString PlayerReadouts::clockText(double current, double duration)
{
    return formatClock(current) + u" / "_s + formatClock(duration);
}

QString PlayerReadouts::scaleText(bool metric)
{
    return metric ? u"150 m"_s : u"500 ft"_s;
}

QString PlayerReadouts::heightUnit(bool metric)
{
    return metric ? u"m"_s : u"ft"_s;
}

QString PlayerReadouts::speedUnit(bool metric)
{
    return metric ? u"km/h"_s : u"mph"_s;
}
