/*
 * Table-checks formatClock and formatClockTenths for minute:second text. The whole-second form
 * truncates (59.96 gives 0:59), while the tenths form rounds to tenths and carries into the next
 * second or minute (59.96 gives 1:00.0). Minutes are never folded into hours (3725 gives 62:05),
 * and negative values, NaN and minus infinity all give zero.
 */
#include "app/ClockFormat.h"

#include <gtest/gtest.h>
#include <limits>

TEST(ClockFormat, WholeSecondsPassedAndRoundedTenthsWithoutHours)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* clock;
        const char* tenths;
    } cases[] = {
        {0, "0:00", "0:00.0"},
        {5.04, "0:05", "0:05.0"},
        {59.9, "0:59", "0:59.9"},
        {59.96, "0:59", "1:00.0"},
        {119.97, "1:59", "2:00.0"},
        {61.27, "1:01", "1:01.3"},
        {125.5, "2:05", "2:05.5"},
        {3725, "62:05", "62:05.0"},
        // The last frame of a 30-frame video: its second is not full yet.
        {299.967, "4:59", "5:00.0"},
        {80.9697, "1:20", "1:21.0"},
        {80.94, "1:20", "1:20.9"},
        {0.3, "0:00", "0:00.3"},
        {6000, "100:00", "100:00.0"},
        {-3, "0:00", "0:00.0"},
        {-0.01, "0:00", "0:00.0"},
        {nan, "0:00", "0:00.0"},
        {-inf, "0:00", "0:00.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatClock(c.seconds).toStdString(), c.clock);
        EXPECT_EQ(formatClockTenths(c.seconds).toStdString(), c.tenths);
    }
    // Beyond whole seconds: a text, never an overflow.
    EXPECT_FALSE(formatClock(inf).isEmpty());
    EXPECT_FALSE(formatClockTenths(1e300).isEmpty());
}
