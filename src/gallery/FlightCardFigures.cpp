/*
 * Turns a Flight, plus the clip count, date text and time of day taken from the gallery's index,
 * into the strings and optional badges of one card, in metric or imperial units. It also reads
 * those strings back as words for screen readers. accessibleDescription() parses the clip badge
 * that make() writes, so the two formats must change together.
 */
#include "gallery/FlightCardFigures.h"

#include "core/Numbers.h"
#include "library/FlightFacts.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

FlightCardFigures FlightCardFigures::make(const Flight& flight, int clips, bool metric, const QString& dateText,
                                          TimeOfDayFilter timeOfDay)
{
    FlightCardFigures f;
    f.title = dateText;
    f.model = flight.model.value_or(u"DJI"_s);
    f.duration = FlightFacts::durationText(flight);
    // Only a sample count known to be zero gives dashes; an unknown count is treated as having
    // samples.
    const bool noSamples = flight.samples && *flight.samples == 0;
    const QString distanceUnit = metric ? u"km"_s : u"mi"_s;
    const QString heightUnit = metric ? u"m"_s : u"ft"_s;
    const QString speedUnit = metric ? u"km/h"_s : u"mph"_s;
    const QString dash = u"– "_s;
    if (noSamples) {
        f.distance = dash + distanceUnit;
        f.speed = dash + speedUnit;
    } else {
        // A length that is not a finite number reads as none.
        const double metres = flight.pathLength && std::isfinite(*flight.pathLength) ? *flight.pathLength : 0.0;
        // Metres become kilometres (× 0.001) or miles (× 0.000621371) with two decimals: 12345 m
        // reads "12.35 km" or "7.67 mi".
        f.distance = Numbers::format(metres * (metric ? 0.001 : 0.000621371), 2) + u' ' + distanceUnit;
        f.speed = QString::number(FlightFacts::maxSpeedDisplay(flight, metric)) + u' ' + speedUnit;
    }
    // The height depends only on whether a relative altitude is present, not on the sample count.
    f.height = flight.relAlt ? QString::number(FlightFacts::maxAltitudeDisplay(flight, metric)) + u' ' + heightUnit
                             : dash + heightUnit;
    if (clips > 0)
        f.clipBadge = u"★ "_s + QString::number(clips);
    if (flight.video && flight.video->vertical)
        f.orientation = *flight.video->vertical ? u"V"_s : u"H"_s;
    // Day, and any other value, gets no icon.
    if (timeOfDay == TimeOfDayFilter::golden || timeOfDay == TimeOfDayFilter::night)
        f.timeOfDayIcon = timeOfDay;
    return f;
}

QString FlightCardFigures::accessibleName() const
{
    return QStringList{title, model, duration}.join(u", "_s);
}

QString FlightCardFigures::accessibleDescription() const
{
    QStringList words{distance, height, speed};
    if (clipBadge) {
        // Drops the star and its space, one UTF-16 unit each, so "★ 3" gives "3".
        const QString count = clipBadge->mid(2);
        words << (count == u"1"_s ? u"1 clip"_s : count + u" clips"_s);
    }
    if (orientation)
        words << (*orientation == u"V"_s ? u"vertical video"_s : u"horizontal video"_s);
    if (timeOfDayIcon)
        words << (*timeOfDayIcon == TimeOfDayFilter::golden ? u"Golden hour"_s : u"Night"_s);
    return words.join(u", "_s);
}
