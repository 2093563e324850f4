/*
 * Checks the pure text functions the lightbox reads from: the visible and spoken info lines, the
 * time, altitude, speed and heading readout in both unit systems, how headings wrap, which track
 * sample a time picks, when a trim counts as changed, the badge, and the spoken name. Two helpers
 * build a PoolClip and a TrackSample with only the fields a test needs, leaving the rest at their
 * defaults so the fallbacks show. No widget is made; each test calls the function and compares the
 * exact string.
 */
#include "clips/LightboxReadout.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = LightboxReadout;

namespace {

// Label, place, date and why stay at their defaults, which is why clips made here read "Unknown
// place" and "(no label)".
PoolClip clip(const QString& flight, double start, double end, std::optional<QString> clipId = std::nullopt)
{
    PoolClip c;
    c.flightId = flight;
    c.clipId = clipId;
    c.start = start;
    c.end = end;
    return c;
}

// A field left as nullopt drops out of the readout rather than showing a placeholder, as the
// speed-only case below shows.
TrackSample at(double t, std::optional<double> alt, std::optional<double> speed, std::optional<double> yaw)
{
    TrackSample s;
    s.t = t;
    s.relAlt = alt;
    s.speed = speed;
    s.yaw = yaw;
    return s;
}

TEST(LightboxReadout, InfoLineNamesPlaceDayRangeFlightPositionAndPlayAll)
{
    PoolClip c = clip(u"A"_s, 12, 30);
    c.place = u"Lake Tahoe"_s;
    c.date = u"2024-05-01T10:20:00"_s;
    QList<PoolClip> shown;
    // Index 1 and, after the two overwrites, indexes 3 and 7 are flight A; so c at index 3 is the
    // second of three from its flight, and 3 + 1 gives 4/12.
    for (int i = 0; i < 12; ++i)
        shown << clip(i == 1 ? u"A"_s : u"B%1"_s.arg(i), i, i + 1);
    shown[3] = c;
    shown[7] = clip(u"A"_s, 50, 55);
    // The length is end minus start: 30 − 12 = 18, shown as 18.0s; passing false for the last
    // argument drops both counts.
    EXPECT_EQ(R::infoLine(c, shown, 3, true),
              u"Lake Tahoe · 2024-05-01 · 0:12–0:30 · 18.0s · 2 of 3 from this flight · 4/12"_s);
    EXPECT_EQ(R::infoLine(c, {c}, 0, false), u"Lake Tahoe · 2024-05-01 · 0:12–0:30 · 18.0s"_s);
    // Without place and date; an end before the start has no length.
    EXPECT_EQ(R::infoLine(clip(u"Z"_s, 9, 4), {}, 0, false), u"Unknown place ·  · 0:09–0:04 · 0.0s"_s);

    // Read out: the date and the length in words, no figures a reader would spell.
    EXPECT_EQ(R::spokenInfoLine(c, shown, 3, true),
              u"Lake Tahoe, May 1, 2024, from 0:12 to 0:30, 18 seconds, 2 of 3 from this flight, 4 of 12"_s);
    // A whole second is said in the singular.
    EXPECT_EQ(R::spokenInfoLine(clip(u"Z"_s, 9, 10), {}, 0, false), u"Unknown place, from 0:09 to 0:10, 1 second"_s);
    // The end shows as 0:09, yet the length keeps its fraction: 9.5 − 1 = 8.5 seconds.
    EXPECT_EQ(R::spokenInfoLine(clip(u"Z"_s, 1, 9.5), {}, 0, false),
              u"Unknown place, from 0:01 to 0:09, 8.5 seconds"_s);
}

TEST(LightboxReadout, ReadoutInBothUnitSystems)
{
    const std::optional<TrackSample> s = at(0, 120, 10, 47);
    // Time 14 in 10–28 is 0:04 of 0:18; 120 m is 394 ft; a speed of 10 reads 22 mph or 36 km/h;
    // 47° falls under NE.
    EXPECT_EQ(R::readout({10, 28}, 14, s, false), u"0:04 / 0:18 · 394 ft · 22 mph · NE 47°"_s);
    EXPECT_EQ(R::readout({10, 28}, 14, s, true), u"0:04 / 0:18 · 120 m · 36 km/h · NE 47°"_s);
    // A time outside the range is held to its nearer end.
    EXPECT_EQ(R::readout({10, 28}, 8, std::nullopt, false), u"0:00 / 0:18"_s);  // before the range
    EXPECT_EQ(R::readout({10, 28}, 40, std::nullopt, false), u"0:18 / 0:18"_s); // after it
    EXPECT_EQ(R::readout({10, 28}, 14, at(0, std::nullopt, 3, std::nullopt), true), u"0:04 / 0:18 · 11 km/h"_s);
    // A value beyond a 64-bit integer shows a dash instead of overflowing.
    EXPECT_EQ(R::readout({0, 1}, 0, at(0, 1e300, std::nullopt, std::nullopt), true), u"0:00 / 0:01 · — m"_s);
}

TEST(LightboxReadout, HeadingsComeIntoACircleWithTheirCompassPoint)
{
    // Each heading is wrapped into one turn before rounding, so −90 gives 270 and −1 gives 359,
    // while 359.6 rounds up to 360 after wrapping; 22.5 rounds up to 23.
    const std::pair<double, const char16_t*> cases[] = {{-90, u"W 270°"}, {359.6, u"N 360°"}, {22.5, u"NE 23°"},
                                                        {720, u"N 0°"},   {-1, u"N 359°"},    {180, u"S 180°"}};
    for (const auto& [yaw, text] : cases)
        EXPECT_EQ(R::headingText(yaw), QString::fromUtf16(text)) << yaw;
}

TEST(LightboxReadout, SampleIsTheOneAtOrBeforeTheTime)
{
    // An empty track has no sample to return.
    EXPECT_FALSE(R::sample({}, 3));
    const QList<TrackSample> track{at(0, 1, {}, {}), at(1, 2, {}, {}), at(2, 3, {}, {}), at(5, 4, {}, {})};
    // A time before the first sample still gets the first one; 4.9 takes the sample at 2, and
    // anything past 5 takes the last.
    const std::pair<double, double> cases[] = {{-1, 1}, {0, 1}, {1.5, 2}, {2, 3}, {4.9, 3}, {5, 4}, {50, 4}};
    for (const auto& [t, alt] : cases)
        EXPECT_EQ(R::sample(track, t)->relAlt, alt) << t;
}

TEST(LightboxReadout, ATrimCountsFromMoreThanAHundredthOfATenth)
{
    const PoolClip c = clip(u"A"_s, 10, 20);
    EXPECT_FALSE(R::trimChanged(c, std::nullopt));
    // Both ends moved by 0.05 is still the same trim; 0.06 at one end is a change.
    EXPECT_FALSE(R::trimChanged(c, ClipRange{10.05, 19.95}));
    EXPECT_TRUE(R::trimChanged(c, ClipRange{10.06, 20}));
    EXPECT_TRUE(R::trimChanged(c, ClipRange{10, 19.94}));

    PoolClip suggested = c;
    // A suggestion with no reason, or an empty one, reads just "suggested".
    EXPECT_EQ(R::badgeText(suggested), u"suggested"_s);
    suggested.why = u""_s;
    EXPECT_EQ(R::badgeText(suggested), u"suggested"_s);
    suggested.why = u"orbit"_s;
    EXPECT_EQ(R::badgeText(suggested), u"suggested · orbit"_s);
}

// What a screen reader says of the clip shown: the panel's title, place and day, then its place in the list.
TEST(LightboxReadout, SpokenNameSaysTitlePlaceDayAndPosition)
{
    PoolClip c = clip(u"A"_s, 1, 4);
    c.label = u"Lake"_s;
    c.place = u"Matterhorn"_s;
    c.date = u"2024-06-15T06:42:00"_s;
    // Index 1 reads as "2 of 4", and an ISO date is said as month, day and year.
    EXPECT_EQ(R::spokenName(c, 1, 4), u"Lake, Matterhorn, Jun 15, 2024, 2 of 4"_s);
    c.date = u"last summer"_s; // not a flight date: as it came
    EXPECT_EQ(R::spokenName(c, 0, 1), u"Lake, Matterhorn, last summer, 1 of 1"_s);
    // With no date the date part is left out altogether, not left blank.
    EXPECT_EQ(R::spokenName(clip(u"A"_s, 1, 4), 2, 3), u"(no label), Unknown place, 3 of 3"_s);
}

} // namespace
