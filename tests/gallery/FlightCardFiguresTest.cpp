/*
 * Checks FlightCardFigures::make, which turns one flight, its clip count, the unit choice, a title
 * and a time of day into the text of a gallery card: distance, height and speed in either unit
 * system, with a dash where a figure cannot be had, and the duration, model, clip, orientation and
 * time-of-day badges.
 */
#include "gallery/FlightCardFigures.h"
#include "GalleryTestSupport.h"

#include <cmath>
#include <limits>

using namespace GalleryTest;

namespace {

// Each case is traced by name; imperial figures truncate: 120 m is 393.7 ft and reads 393, 12345 m
// reads 7.67 mi, 10 m/s reads 22 mph or 36 km/h; NaN reads 0, and 1e300 or infinity clamp to the
// largest 64-bit integer.
TEST(FlightCardFiguresTest, FiguresInBothUnitSystemsWithDashesOnlyWhereDue)
{
    const double nan = std::nan("");
    const struct {
        const char* name;
        Flight flight;
        bool metric;
        QString distance, height, speed;
    } cases[] = {
        {"figures, imperial", FlightBuilder(u"a"_s).path(12345).altitude(120).speed(10), false, u"7.67 mi"_s,
         u"393 ft"_s, u"22 mph"_s},
        {"figures, metric", FlightBuilder(u"a"_s).path(12345).altitude(120).speed(10), true, u"12.35 km"_s, u"120 m"_s,
         u"36 km/h"_s},
        {"no samples, imperial", FlightBuilder(u"a"_s).path(500).altitude(30).speed(5).samples(0), false, u"– mi"_s,
         u"98 ft"_s, u"– mph"_s},
        {"no samples, metric", FlightBuilder(u"a"_s).samples(0), true, u"– km"_s, u"– m"_s, u"– km/h"_s},
        {"samples present", FlightBuilder(u"a"_s).path(500).samples(12), true, u"0.50 km"_s, u"– m"_s, u"0 km/h"_s},
        {"absent samples are not zero", FlightBuilder(u"a"_s), false, u"0.00 mi"_s, u"– ft"_s, u"0 mph"_s},
        {"height without max is zero", FlightBuilder(u"a"_s).altitude(std::nullopt), true, u"0.00 km"_s, u"0 m"_s,
         u"0 km/h"_s},
        {"not a number reads as zero", FlightBuilder(u"a"_s).path(nan).altitude(nan).speed(nan), true, u"0.00 km"_s,
         u"0 m"_s, u"0 km/h"_s},
        {"beyond an integer is clamped",
         FlightBuilder(u"a"_s).altitude(1e300).speed(std::numeric_limits<double>::infinity()), true, u"0.00 km"_s,
         u"9223372036854775807 m"_s, u"9223372036854775807 km/h"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No clips, a fixed title and a daytime time of day, so only the units and figures vary
        // across cases.
        const FlightCardFigures f = FlightCardFigures::make(c.flight, 0, c.metric, u"date"_s, TimeOfDayFilter::day);
        EXPECT_EQ(f.distance, c.distance);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.speed, c.speed);
    }
}

// 75.9 s reads 1:15, so seconds are truncated, not rounded; 3725 s reads 62:05, so minutes are not
// carried into hours.
TEST(FlightCardFiguresTest, BadgesTitleModelAndDuration)
{
    const FlightCardFigures plain =
        FlightCardFigures::make(FlightBuilder(u"a"_s).duration(75.9), 0, true, u"Unknown date"_s, TimeOfDayFilter::day);
    EXPECT_EQ(plain.title, u"Unknown date"_s);
    EXPECT_EQ(plain.model, u"DJI"_s);
    EXPECT_EQ(plain.duration, u"1:15"_s);
    EXPECT_EQ(plain.clipBadge, std::nullopt);
    EXPECT_EQ(plain.orientation, std::nullopt);
    EXPECT_EQ(plain.timeOfDayIcon, std::nullopt);

    // Three clips give the star badge, the model keeps its spaces, a vertical flight reads V, and
    // night gives a time-of-day icon where day gives none.
    const FlightCardFigures rich =
        FlightCardFigures::make(FlightBuilder(u"a"_s).duration(3725).model(u" Mini 4 "_s).vertical(true), 3, true,
                                u"d"_s, TimeOfDayFilter::night);
    EXPECT_EQ(rich.model, u" Mini 4 "_s);
    EXPECT_EQ(rich.duration, u"62:05"_s);
    EXPECT_EQ(rich.clipBadge, u"★ 3"_s);
    EXPECT_EQ(rich.orientation, u"V"_s);
    EXPECT_EQ(rich.timeOfDayIcon, TimeOfDayFilter::night);

    EXPECT_EQ(FlightCardFigures::make(FlightBuilder(u"a"_s).vertical(false), 0, true, {}, TimeOfDayFilter::golden)
                  .orientation,
              u"H"_s);
    // An unknown orientation shows no badge at all.
    EXPECT_EQ(FlightCardFigures::make(FlightBuilder(u"a"_s).vertical(std::nullopt), 0, true, {}, TimeOfDayFilter::day)
                  .orientation,
              std::nullopt);
}

} // namespace
