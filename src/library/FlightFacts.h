#pragma once

#include "library/Flight.h"
#include "library/GalleryChoices.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// What the gallery and the player derive from a flight for display and browsing. Computed anew at each
// call; the display values that depend on units read UnitsPref::shared() unless given the unit system.
namespace FlightFacts {

// Day, golden hour or night from the sun's elevation at the flight's place and wall-clock time; day when
// the flight has no place or no readable date.
TimeOfDayFilter timeOfDay(const Flight& flight);
// Day at 6° and above, night below −4°, golden in between (and for a NaN).
TimeOfDayFilter timeOfDayForElevation(double elevation);

// "m:ss" of the duration truncated to whole seconds; minutes do not roll over into hours ("62:05").
QString durationText(const Flight& flight);
// The date in the medium date and short time of the current locale, or "Unknown date".
QString dateText(const Flight& flight);
// The highest relative altitude in feet, or metres, truncated toward zero.
qint64 maxAltitudeDisplay(const Flight& flight);
qint64 maxAltitudeDisplay(const Flight& flight, bool metric);
// The highest speed in miles per hour, or kilometres per hour, truncated toward zero.
qint64 maxSpeedDisplay(const Flight& flight);
qint64 maxSpeedDisplay(const Flight& flight, bool metric);

// The time by which newest and oldest order a flight: its date in the current time zone, or a time before
// any real date when it has none or it does not read.
QDateTime sortDate(const Flight& flight);
// A stable sort: flights whose keys tie keep their order from the input.
QList<Flight> sortFlights(const QList<Flight>& flights, SortOrder order);

// Year, month, day, hour, minute and second: the first six integers among the pieces of the text split at
// "-", "T" and ":"; none when there are fewer.
std::optional<std::array<qint64, 6>> parseDateComponents(const std::optional<QString>& text);
// The sun's elevation in degrees at an instant and a place (degrees north and east).
double solarElevation(const QDateTime& date, double lat, double lon);

} // namespace FlightFacts
