/*
 * Derives display and browsing values from a Flight: time of day, duration and date texts,
 * altitude and speed in the chosen units, and sort orders. timeOfDay chains parseDateComponents,
 * utcInstant, an offset guessed from longitude, solarElevation and timeOfDayForElevation, and
 * falls back to day at any step that fails. Nothing is cached between calls.
 */
#include "library/FlightFacts.h"

#include "core/Numbers.h"
#include "library/DateFormatter.h"
#include "library/UnitsPref.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace FlightFacts {
namespace {

constexpr double rad = 0.017453292519943295;

// Zero when the flight has no altitude range or no maximum in it, so under highestAltitude such a
// flight ranks below any positive maximum.
double maxAltitudeMetres(const Flight& flight)
{
    return flight.relAlt && flight.relAlt->max ? *flight.relAlt->max : 0.0;
}

// The six numbers as a time in UTC; none when one is outside its calendar range.
std::optional<QDateTime> utcInstant(const std::array<qint64, 6>& c)
{
    // Each number is checked before the narrowing casts below, so an out-of-range value yields
    // none instead of turning into some other date.
    const auto fitsInt = [](qint64 v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    if (!std::all_of(c.begin(), c.end(), fitsInt))
        return std::nullopt;
    const QDate date(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
    const QTime time(static_cast<int>(c[3]), static_cast<int>(c[4]), static_cast<int>(c[5]));
    // QDate and QTime reject impossible fields, such as month 13, 30 February or hour 24, which
    // give none.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

TimeOfDayFilter timeOfDayForElevation(double elevation)
{
    // A NaN fails both comparisons and lands on golden.
    if (elevation >= 6.0)
        return TimeOfDayFilter::day;
    if (elevation < -4.0)
        return TimeOfDayFilter::night;
    return TimeOfDayFilter::golden;
}

TimeOfDayFilter timeOfDay(const Flight& flight)
{
    if (!flight.centroid)
        return TimeOfDayFilter::day;
    const std::optional<std::array<qint64, 6>> components = parseDateComponents(flight.date);
    if (!components)
        return TimeOfDayFilter::day;
    const std::optional<QDateTime> wallClock = utcInstant(*components);
    if (!wallClock)
        return TimeOfDayFilter::day;
    // The date is wall-clock time at the place; its offset from UTC is estimated from the longitude alone.
    const double hours = std::round(flight.centroid->lon / 15.0);
    // Example: longitude −122.4 gives −8.16, rounded to −8 hours, so 10:00 local is moved by
    // +28800 s to 18:00 UTC.
    const QDateTime instant = wallClock->addSecs(static_cast<qint64>(hours) * -3600);
    return timeOfDayForElevation(solarElevation(instant, flight.centroid->lat, flight.centroid->lon));
}

QString durationText(const Flight& flight)
{
    // Truncates to whole seconds with saturation: 3725.9 s gives 3725, that is 62 minutes and 5
    // seconds, printed as "62:05"; a missing duration prints "0:00".
    const qint64 s = Numbers::saturating<qint64>(flight.duration.value_or(0.0));
    const qint64 minutes = s / 60;
    const qint64 seconds = s - minutes * 60;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
}

QString dateText(const Flight& flight)
{
    if (flight.date) {
        // A date the ISO formatter cannot parse falls through to the fixed text, like a missing
        // one.
        if (const std::optional<QDateTime> instant = isoDateFormatter().parse(*flight.date))
            return dateTimeFormatter().format(*instant);
    }
    return QStringLiteral("Unknown date");
}

qint64 maxAltitudeDisplay(const Flight& flight)
{
    return maxAltitudeDisplay(flight, UnitsPref::shared().metric());
}

qint64 maxAltitudeDisplay(const Flight& flight, bool metric)
{
    // Truncates after scaling through Numbers::saturating; for example 120.5 m gives 395 in feet
    // (395.34) or 120 in metric.
    return Numbers::saturating<qint64>(maxAltitudeMetres(flight) * (metric ? 1.0 : 3.28084));
}

qint64 maxSpeedDisplay(const Flight& flight)
{
    return maxSpeedDisplay(flight, UnitsPref::shared().metric());
}

qint64 maxSpeedDisplay(const Flight& flight, bool metric)
{
    // Scales metres per second to the header's units: 15 m/s gives 54 in km/h or 33 in mph (33.55
    // truncated).
    return Numbers::saturating<qint64>(flight.maxSpeed.value_or(0.0) * (metric ? 3.6 : 2.23694));
}

QDateTime sortDate(const Flight& flight)
{
    if (flight.date) {
        if (std::optional<QDateTime> instant = isoDateFormatter().parse(*flight.date))
            return *instant;
    }
    // Built once and shared; a date this early puts undated flights last under newest and first
    // under oldest.
    static const QDateTime distantPast(QDate(-9999, 1, 1), QTime(0, 0), QTimeZone::utc());
    return distantPast;
}

QList<Flight> sortFlights(const QList<Flight>& flights, SortOrder order)
{
    // Keys are computed once per flight; parsing a date for every comparison would dominate the sort.
    struct Keyed {
        qint64 dateMs;
        double number;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(flights.size());
    for (qsizetype i = 0; i < flights.size(); ++i) {
        const Flight& f = flights.at(i);
        Keyed k{0, 0.0, i};
        switch (order) {
        case SortOrder::newest:
        case SortOrder::oldest:
            k.dateMs = sortDate(f).toMSecsSinceEpoch();
            break;
        case SortOrder::longestPath:
            k.number = f.pathLength.value_or(0.0);
            break;
        case SortOrder::highestAltitude:
            k.number = maxAltitudeMetres(f);
            break;
        case SortOrder::longestDuration:
            k.number = f.duration.value_or(0.0);
            break;
        }
        keyed.append(k);
    }
    // stable_sort keeps input order among equal keys; the three numeric orders share the
    // descending default branch, and only the key filled above is ever compared.
    std::stable_sort(keyed.begin(), keyed.end(), [order](const Keyed& a, const Keyed& b) {
        switch (order) {
        case SortOrder::newest:
            return a.dateMs > b.dateMs;
        case SortOrder::oldest:
            return a.dateMs < b.dateMs;
        default:
            return a.number > b.number;
        }
    });
    QList<Flight> sorted;
    sorted.reserve(flights.size());
    for (const Keyed& k : keyed)
        sorted.append(flights.at(k.index));
    return sorted;
}

std::optional<std::array<qint64, 6>> parseDateComponents(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression separators(u"[-T:]"_s);
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    std::array<qint64, 6> out{};
    std::size_t count = 0;
    // Pieces that are not whole integers are skipped, not counted: "2024-05-17T14:03:22.5" yields
    // 2024, 5, 17, 14 and 3, then skips "22.5", leaving five numbers and so none.
    for (const QString& piece : text->split(separators, Qt::SkipEmptyParts)) {
        if (!integer.match(piece).hasMatch())
            continue;
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        if (!ok)
            continue; // too large for an integer
        out[count++] = value;
        // Returns at the sixth integer, so anything after it, such as a zone suffix, is ignored.
        if (count == out.size())
            return out;
    }
    return std::nullopt;
}

double solarElevation(const QDateTime& date, double lat, double lon)
{
    // Works from the instant's day count: the sun's declination and right ascension, then the hour
    // angle at the longitude, and last the arcsine of the elevation formula, divided by rad to
    // give degrees.
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    const double d = seconds / 86400.0 + -10957.5;
    const double m = (0.98560028 * d + 357.5291) * rad;
    const double c = (0.02 * std::sin(m + m) + 1.9148 * std::sin(m)) + 0.0003 * std::sin(3.0 * m);
    const double l = c * rad + m + 1.796593062783907 + 3.141592653589793;
    const double declination = std::asin(0.39778370349342274 * std::sin(l));
    const double rightAscension = std::atan2(0.9174792233260962 * std::sin(l), std::cos(l));
    const double h = (d * 360.9856235 + 280.16 + lon) * rad - rightAscension;
    return std::asin(std::cos(h) * (std::cos(lat * rad) * std::cos(declination)) +
                     std::sin(declination) * std::sin(lat * rad)) /
           rad;
}

} // namespace FlightFacts
