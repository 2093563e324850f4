/*
 * Tests the pure flight helpers in `FlightFacts`: solar elevation and the thresholds that split it
 * into day, golden hour and night; reading a flight's date as wall-clock time at its place;
 * splitting a date into numbers; truncated display values; date text; sort orders; and gallery
 * choices saved by their exact names. `flightAt` builds a bare flight with only a date and a
 * place. Several tests repeat their checks under different process time zones through
 * `ScopedTimeZone`, so results must not depend on the machine's zone.
 */
#include "library/FlightFacts.h"
#include "core/Defaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace FlightFacts;

namespace {

// Only the id, date and centroid are set. Every other field keeps its default, which for the
// optional values means unknown.
Flight flightAt(std::optional<QString> date, std::optional<Centroid> centroid)
{
    Flight f;
    f.id = u"F"_s;
    f.date = std::move(date);
    f.centroid = centroid;
    return f;
}

QDateTime utc(const char* text)
{
    // Parsed without an offset, so the date and time are kept and then marked as UTC: "12:00:00"
    // always means noon UTC, whatever the process zone.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// The process time zone, for the facts that must not depend on it and the ones that must.
class ScopedTimeZone {
public:
    // Sets `TZ` and calls `tzset` so the C library picks up the new zone straight away. The
    // destructor restores the earlier value, so the zone change lasts only for the enclosing
    // scope.
    explicit ScopedTimeZone(const char* zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

TEST(FlightFactsTest, SolarElevationFollowsTheFormula)
{
    const struct {
        const char* instant;
        double lat, lon, degrees;
    } cases[] = {
        {"2024-06-21T12:00:00", 45, 0, 68.43501300856566},
        {"2000-01-01T12:00:00", 0, 0, 66.94005570848121},
        {"2023-12-01T07:00:00", 51.5, -0.1, -6.572152732126943},
        {"2024-06-21T02:00:00", -33.9, 150, 32.658322128506214},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instant);
        // The expected values are checked to within 1e-9 degrees, so any change to the formula or
        // its constants shows up.
        EXPECT_NEAR(solarElevation(utc(c.instant), c.lat, c.lon), c.degrees, 1e-9);
    }
}

TEST(FlightFactsTest, ElevationThresholdsSplitDayGoldenAndNight)
{
    const struct {
        double elevation;
        TimeOfDayFilter expected;
    } cases[] = {
        {6.0, TimeOfDayFilter::day},       {5.999, TimeOfDayFilter::golden}, {-4.0, TimeOfDayFilter::golden},
        {-4.0001, TimeOfDayFilter::night}, {90, TimeOfDayFilter::day},       {std::nan(""), TimeOfDayFilter::golden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elevation);
        EXPECT_EQ(timeOfDayForElevation(c.elevation), c.expected);
    }
}

TEST(FlightFactsTest, TimeOfDayReadsTheDateAsWallClockTimeAtThePlaceInAnyProcessTimeZone)
{
    // This place is at longitude 0, so the wall-clock time there is the same as UTC.
    const Centroid france{45, 0};
    const struct {
        const char* name;
        std::optional<QString> date;
        std::optional<Centroid> centroid;
        TimeOfDayFilter expected;
    } cases[] = {
        {"midday in June", u"2024-06-21T12:00:00"_s, france, TimeOfDayFilter::day},
        {"midnight", u"2024-06-21T00:00:00"_s, france, TimeOfDayFilter::night},
        {"just after sunrise (1.6°)", u"2024-06-21T04:30:00"_s, france, TimeOfDayFilter::golden},
        // Offsets of +1 h and −1 h; with no offset or one hour more these would be day or night.
        {"longitude 7.5 is one hour ahead", u"2024-06-21T04:30:00"_s, Centroid{45, 7.5}, TimeOfDayFilter::golden},
        {"longitude −7.5 is one hour behind", u"2024-06-21T03:30:00"_s, Centroid{45, -7.5}, TimeOfDayFilter::golden},
        // Noon at longitude 150 is 02:00 UTC; read as UTC it would be night there.
        {"longitude 150", u"2024-06-21T12:00:00"_s, Centroid{-33.9, 150}, TimeOfDayFilter::day},
        {"no place", u"2024-06-21T00:00:00"_s, std::nullopt, TimeOfDayFilter::day},
        {"no date", std::nullopt, france, TimeOfDayFilter::day},
        {"fractional seconds leave five numbers", u"2024-06-21T00:00:00.5"_s, france, TimeOfDayFilter::day},
        {"a zone letter leaves five numbers", u"2024-06-21T00:00:00Z"_s, france, TimeOfDayFilter::day},
        {"a month of 13 makes no time", u"2024-13-21T00:00:00"_s, france, TimeOfDayFilter::day},
        {"an hour of 24 makes no time", u"2024-06-21T24:00:00"_s, france, TimeOfDayFilter::day},
    };
    // Every case is checked in three process zones, so the result must come from the flight's
    // place and not from the machine's zone.
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        const ScopedTimeZone scoped(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            EXPECT_EQ(timeOfDay(flightAt(c.date, c.centroid)), c.expected);
        }
    }
}

TEST(FlightFactsTest, DateComponentsAreTheFirstSixIntegerPieces)
{
    using Six = std::array<qint64, 6>;
    const struct {
        std::optional<QString> text;
        std::optional<Six> expected;
    } cases[] = {
        {u"2024-06-21T12:34:56"_s, Six{2024, 6, 21, 12, 34, 56}},
        // The offset's sign joins the seconds into one piece that is dropped; its minutes take their place.
        {u"2024-06-21T12:00:30+02:45"_s, Six{2024, 6, 21, 12, 0, 45}},
        {u"2024-06-21T12:00:00.5"_s, std::nullopt},
        {u"2024--06-21TT12:00:00:07"_s, Six{2024, 6, 21, 12, 0, 0}},
        {u"+2024-06-21T12:00:x:09"_s, Six{2024, 6, 21, 12, 0, 9}},
        {u"99999999999999999999-1-2-3-4-5-6"_s, Six{1, 2, 3, 4, 5, 6}},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(parseDateComponents(c.text), c.expected);
    }
}

TEST(FlightFactsTest, DisplayValuesTruncateInBothUnitSystems)
{
    struct Case {
        const char* name;
        std::optional<double> duration, maxAlt, maxSpeed;
        const char* durationText;
        qint64 feet, metres, mph, kmh;
    };
    const Case cases[] = {
        {"ordinary", 59.9, 120.9, 15.0, "0:59", 396, 120, 33, 54},
        {"nothing known", std::nullopt, std::nullopt, std::nullopt, "0:00", 0, 0, 0, 0},
        {"minutes do not roll into hours", 3725, -2.7, 0.4, "62:05", -8, -2, 0, 1},
        {"beyond 64 bits saturates", 1e300, -1e300, 1e300, "153722867280912930:07", std::numeric_limits<qint64>::min(),
         std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flight f = flightAt(std::nullopt, std::nullopt);
        f.duration = c.duration;
        f.maxSpeed = c.maxSpeed;
        if (c.maxAlt)
            f.relAlt = RelAlt{std::nullopt, c.maxAlt};
        EXPECT_EQ(durationText(f), QString::fromLatin1(c.durationText));
        EXPECT_EQ(maxAltitudeDisplay(f, false), c.feet);
        EXPECT_EQ(maxAltitudeDisplay(f, true), c.metres);
        EXPECT_EQ(maxSpeedDisplay(f, false), c.mph);
        EXPECT_EQ(maxSpeedDisplay(f, true), c.kmh);
    }
}

TEST(FlightFactsTest, DateTextNeedsAWholeFlightDate)
{
    // A fixed zone lets the test check the year and day in the displayed date.
    const ScopedTimeZone zone("Europe/Berlin");
    const QString shown = dateText(flightAt(u"2024-06-21T14:05:00"_s, std::nullopt));
    EXPECT_TRUE(shown.contains(u"2024"_s) && shown.contains(u"21"_s)) << shown.toStdString();
    // A fractional second, text that is not a date, or no date at all each show "Unknown date".
    for (const std::optional<QString>& date : {std::optional<QString>(u"2024-06-21T14:05:00.5"_s),
                                               std::optional<QString>(u"soon"_s), std::optional<QString>()}) {
        EXPECT_EQ(dateText(flightAt(date, std::nullopt)), u"Unknown date"_s);
    }
}

TEST(FlightFactsTest, SortsAreStableAndPutFlightsWithoutAKeyWhereTheyBelong)
{
    auto flight = [](const char* id, std::optional<QString> date, std::optional<double> alt,
                     std::optional<double> duration, std::optional<double> path) {
        Flight f;
        f.id = QString::fromLatin1(id);
        f.date = std::move(date);
        if (alt)
            f.relAlt = RelAlt{std::nullopt, alt};
        f.duration = duration;
        f.pathLength = path;
        return f;
    };
    // Each flight lacks a different key or has an unusual value: b has no date, no duration and a
    // negative altitude, d has an unreadable date, and e has a path of 0.
    const QList<Flight> input = {
        flight("a", u"2024-05-01T10:00:00"_s, 50, 60, 100),
        flight("b", std::nullopt, -3, std::nullopt, 300),
        flight("c", u"2024-06-01T10:00:00"_s, std::nullopt, 60, std::nullopt),
        flight("d", u"garbage"_s, 50, 90, 100),
        flight("e", u"2024-05-01T10:00:00"_s, 120, 60, 0),
    };
    const struct {
        SortOrder order;
        const char* ids;
    } cases[] = {
        {SortOrder::newest, "caebd"},          // no readable date last, in input order
        {SortOrder::oldest, "bdaec"},          // and first here
        {SortOrder::highestAltitude, "eadcb"}, // a negative maximum comes after no altitude at all
        {SortOrder::longestDuration, "daceb"}, {SortOrder::longestPath, "badce"},
    };
    // A zone far from UTC must not change the date order.
    for (const char* zone : {"UTC", "Pacific/Auckland"}) {
        const ScopedTimeZone scoped(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + rawValue(c.order).toStdString());
            QString ids;
            for (const Flight& f : sortFlights(input, c.order))
                ids += f.id;
            EXPECT_EQ(ids, QString::fromLatin1(c.ids));
        }
    }
    // `sortFlights` returns a new list and leaves its input in its original order.
    EXPECT_EQ(input.first().id, u"a"_s);
}

TEST(FlightFactsTest, GalleryChoicesAreStoredAndReadByTheirExactNames)
{
    EXPECT_EQ(choiceFromRawValue<SortOrder>(u"newest"), SortOrder::newest);
    // Names are matched exactly: a different case or a trailing space gives no choice.
    EXPECT_EQ(choiceFromRawValue<SortOrder>(u"Newest"), std::nullopt);
    EXPECT_EQ(choiceFromRawValue<GroupMode>(u"flat"), GroupMode::flat);
    EXPECT_EQ(choiceFromRawValue<TimeOfDayFilter>(u"golden"), TimeOfDayFilter::golden);
    EXPECT_EQ(choiceFromRawValue<GalleryLayout>(u"map "), std::nullopt);
    // Every choice converts to its raw name and back to itself.
    for (const SortOrder o : allSortOrders)
        EXPECT_EQ(choiceFromRawValue<SortOrder>(rawValue(o)), o);
    for (const GroupMode g : allGroupModes)
        EXPECT_EQ(choiceFromRawValue<GroupMode>(rawValue(g)), g);
    for (const TimeOfDayFilter t : allTimeOfDayFilters)
        EXPECT_EQ(choiceFromRawValue<TimeOfDayFilter>(rawValue(t)), t);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"Altivarden.conf"_s);
    {
        Defaults settings(path);
        storeChoice(settings, u"gallery.sort"_s, SortOrder::longestPath);
        storeChoice(settings, u"gallery.layout"_s, GalleryLayout::map);
        // "Month" is written by hand in a case that `GroupMode` does not accept.
        settings.set(u"gallery.group"_s, u"Month"_s);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("gallery.sort=longestPath")) << text.toStdString();
    EXPECT_TRUE(text.contains("gallery.layout=map")) << text.toStdString();

    const Defaults settings(path);
    EXPECT_EQ(storedChoice(settings, u"gallery.sort"_s, SortOrder::newest), SortOrder::longestPath);
    EXPECT_EQ(storedChoice(settings, u"gallery.layout"_s, GalleryLayout::grid), GalleryLayout::map);
    // A stored name that is not accepted, or a missing key, gives the default passed in.
    EXPECT_EQ(storedChoice(settings, u"gallery.group"_s, GroupMode::day), GroupMode::day);
    EXPECT_EQ(storedChoice(settings, u"gallery.tod"_s, TimeOfDayFilter::all), TimeOfDayFilter::all);
}

} // namespace
