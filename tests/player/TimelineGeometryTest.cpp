/*
 * Checks `TimelineGeometry`, which turns a widget size, an altitude series and a duration into
 * plot coordinates. It covers the altitude ceiling and its labels, time labels fitted to the
 * width, time-to-x mapping for scrubs and bands, and placement of the in/out mark labels. It also
 * covers the altitude chip's position and text. From the sizes used, a 346-point-wide widget gives
 * a 300-point plot starting at x = 40, with its top at y = 6. The worked numbers below follow from
 * that layout.
 */
#include "player/TimelineGeometry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each point's index is its position in the list, counted as it is appended.
QList<AltPoint> series(std::initializer_list<std::pair<double, double>> points)
{
    QList<AltPoint> out;
    for (const auto& [t, alt] : points)
        out.append({out.size(), t, alt});
    return out;
}

TEST(TimelineGeometry, CeilingAndAltitudeLabels)
{
    struct Case {
        double highest;
        double ceiling;
        QStringList labels;
        bool metric;
    };
    // The ceiling is 100 at the least and steps up past the highest altitude: 100 stays 100, 100.5
    // goes to 200. The labels read top, half and zero, with the unit only on the zero label.
    const Case cases[] = {
        {0, 100, {u"100"_s, u"50"_s, u"0 ft"_s}, false},
        {100, 100, {u"100"_s, u"50"_s, u"0 ft"_s}, false},
        {100.5, 200, {u"200"_s, u"100"_s, u"0 ft"_s}, false},
        {350, 400, {u"400"_s, u"200"_s, u"0 m"_s}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        const TimelineGeometry g(QSizeF(346, 160), series({{0, 0}, {10, c.highest}}), 10);
        EXPECT_EQ(g.ceiling(), c.ceiling);
        QStringList texts;
        for (const auto& label : g.altitudeLabels(c.metric))
            texts << label.text;
        EXPECT_EQ(texts, c.labels);
        // The top label is centred on the plot's top edge (y = 6) and the zero label on its
        // bottom.
        EXPECT_DOUBLE_EQ(g.altitudeLabels(c.metric).first().centreY, 6);
        EXPECT_DOUBLE_EQ(g.altitudeLabels(c.metric).last().centreY, g.bottom());
    }
    EXPECT_EQ(TimelineGeometry::ceilingOf({}), 100);
}

TEST(TimelineGeometry, TimeLabelsByWidthWithTheirAnchors)
{
    const auto points = series({{0, 10}, {754, 20}});
    // 306 − 260 leaves 46 points of margin: the plot runs from x = 40, the first label's anchor,
    // to x = 300, the last label's anchor.
    const TimelineGeometry wide(QSizeF(306, 160), points, 754); // W = 260
    ASSERT_EQ(wide.plotWidth(), 260);
    const auto labels = wide.timeLabels();
    ASSERT_EQ(labels.size(), 5);
    EXPECT_EQ(labels.first().text, u"0:00"_s);
    EXPECT_EQ(labels.first().align, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(labels.first().anchorX, 40);
    EXPECT_EQ(labels[2].align, Qt::AlignHCenter);
    // The middle label is at half of 754 s, i.e. 377 s = 6:17; the ends are left- and
    // right-aligned so they stay within the plot.
    EXPECT_EQ(labels[2].text, u"6:17"_s);
    EXPECT_EQ(labels.last().text, u"12:34"_s);
    EXPECT_EQ(labels.last().align, Qt::AlignRight);
    EXPECT_DOUBLE_EQ(labels.last().anchorX, 300);

    // One point narrower than 306, there is room only for three labels.
    EXPECT_EQ(TimelineGeometry(QSizeF(305, 160), points, 754).timeLabels().size(), 3);
}

TEST(TimelineGeometry, SpanAndScrubMapping)
{
    // No duration, points to 0.5 s: one second of span.
    const TimelineGeometry g(QSizeF(346, 160), series({{0, 1}, {0.5, 2}}), 0);
    // The span is the larger of the duration and the last point's time, but at least 1. With
    // duration 0 and a last point at 0.5 s, it comes to 1.
    EXPECT_EQ(g.span(), 1);
    EXPECT_EQ(g.timeLabels().last().text, u"0:01"_s);
    // x = 346 lies past the plot's right end and x = 10 before its left, so both are held to the
    // span's ends; x = 190 is 150 of 300 points in, i.e. half the span.
    EXPECT_EQ(g.scrubTime(346), 1);
    EXPECT_EQ(g.scrubTime(10), 0);
    EXPECT_DOUBLE_EQ(g.scrubTime(40 + 150), 0.5);

    // A track that runs longer than the duration (900 s against 600 s) sets the span.
    EXPECT_EQ(TimelineGeometry(QSizeF(346, 160), series({{0, 1}, {900, 2}}), 600).span(), 900);
    EXPECT_EQ(TimelineGeometry(QSizeF(346, 160), {}, 0).span(), 1);
    // Degenerate sizes keep a 1-point plot.
    const TimelineGeometry tiny(QSizeF(10, 10), {}, 100);
    EXPECT_EQ(tiny.plotWidth(), 1);
    EXPECT_EQ(tiny.plotHeight(), 1);
    // The playhead is held to the span but not raised to 0.
    EXPECT_EQ(g.playheadTime(5), 1);
    EXPECT_EQ(g.playheadTime(-2), -2);
}

TEST(TimelineGeometry, BandsAreCutToThePlotAndAtLeastTwoPointsWide)
{
    // 300 points over 100 s is 3 points a second, so t = 10 lies at x = 40 + 30 = 70.
    const TimelineGeometry g(QSizeF(346, 160), series({{0, 1}, {100, 2}}), 100); // W = 300, 3 points a second
    struct Case {
        double lo, hi, left, width;
    };
    // A range is first cut to [0, span], then given at least 2 points. A range wholly past the
    // span collapses at the right edge (x = 340) to that 2-point width.
    const Case cases[] = {
        {10, 20, 70, 30},   // inside
        {50, 50, 190, 2},   // empty range
        {-30, 10, 40, 30},  // starts before 0
        {90, 400, 310, 30}, // ends after S
        {150, 200, 340, 2}, // wholly after S
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << "…" << c.hi);
        const QRectF r = g.bandRect(c.lo, c.hi);
        EXPECT_DOUBLE_EQ(r.left(), c.left);
        EXPECT_DOUBLE_EQ(r.width(), c.width);
        EXPECT_EQ(r.top(), 6);
        EXPECT_EQ(r.height(), g.plotHeight());
    }
}

// Each mark label centres 38 points from its line. The in label normally sits left of its line and
// the out label right, outside the range. Either flips inward when it would come within 71 points
// of the nearer plot edge.
TEST(TimelineGeometry, MarkLabelPlacement)
{
    // W = 300, S = 300: x(t) = 40 + t; the plot runs from x = 40 to 340.
    const TimelineGeometry g(QSizeF(346, 160), series({{0, 1}, {300, 2}}), 300);
    const double low = g.bottom() - 14;
    const double lifted = g.bottom() - 38;
    struct Case {
        std::optional<double> in, out;
        std::optional<QPointF> inCentre, outCentre;
    };
    // The in line at t = 71 is x = 111, centre 73. At t = 70 it flips to 110 + 38 = 148.
    const Case cases[] = {
        {71, std::nullopt, QPointF(73, low), std::nullopt},   // 71 into the plot: left of its line
        {70, std::nullopt, QPointF(148, low), std::nullopt},  // closer to the left edge: right of it
        {std::nullopt, 229, std::nullopt, QPointF(307, low)}, // 71 before the right edge: right of its line
        {std::nullopt, 230, std::nullopt, QPointF(232, low)}, // closer: left of it
        {100, 200, QPointF(102, low), QPointF(278, low)},     // far apart: both low
        {280, 290, QPointF(282, lifted), QPointF(292, low)},  // near the right edge: the in label goes up
        {20, 25, QPointF(98, lifted), QPointF(103, low)},     // near the left edge
        {20, 92, QPointF(98, low), QPointF(170, low)},        // exactly 72 apart: stays
        {20, 91, QPointF(98, lifted), QPointF(169, low)},     // 71 apart: lifted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.value_or(-1) << " " << c.out.value_or(-1));
        const auto labels = g.markLabelCentres(c.in, c.out);
        EXPECT_EQ(labels.in, c.inCentre);
        EXPECT_EQ(labels.out, c.outCentre);
    }
}

TEST(TimelineGeometry, ChipClampAndInterpolation)
{
    const TimelineGeometry g(QSizeF(346, 160), series({{0, 1}, {300, 2}}), 300); // W = 300
    // The argument comes back unchanged between 66 and 314, i.e. 26 points inside each plot edge,
    // and is held to those bounds outside them.
    EXPECT_EQ(g.chipCentreX(0), 66);
    EXPECT_EQ(g.chipCentreX(200), 200);
    EXPECT_EQ(g.chipCentreX(1000), 300 + 14);

    const auto points = series({{10, 100}, {20, 200}, {40, 0}, {40, 50}});
    struct Case {
        double t, alt;
    };
    // Before the first point, the first altitude holds; between points it is linear (15 → 150, 30
    // → 100). Of two points at t = 40 the later one wins, and past the end the last altitude
    // holds.
    const Case cases[] = {{0, 100}, {10, 100}, {15, 150}, {20, 200}, {30, 100}, {39.999, 0.01}, {40, 50}, {99, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(TimelineGeometry::altitudeAt(points, c.t), c.alt, 1e-9);
    }
    EXPECT_EQ(TimelineGeometry::altitudeAt({}, 5), 0);
    EXPECT_EQ(TimelineGeometry::altitudeAt(series({{5, 42}}), 100), 42);
    // Rounds halves away from zero, so ±12.5 become ±13.
    EXPECT_EQ(TimelineGeometry::chipText(12.5), u"13"_s);
    EXPECT_EQ(TimelineGeometry::chipText(-12.5), u"-13"_s);
    EXPECT_EQ(TimelineGeometry::chipText(12.49), u"12"_s);
}

} // namespace
