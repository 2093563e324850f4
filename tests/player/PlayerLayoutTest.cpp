#include "player/PlayerLayout.h"

#include <gtest/gtest.h>

using PlayerLayout::Kind;

namespace {

PlayerLayout::Input input(qreal w, qreal h, bool range = false, bool path = true, bool alt = true)
{
    PlayerLayout::Input in;
    in.window = QSizeF(w, h);
    in.hasRange = range;
    in.hasPath = path;
    in.hasAltPoints = alt;
    in.marksRow = 84;
    in.clipStrip = 180;
    in.timeline = 300;
    in.rangeChips = 58;
    in.nameCard = 142;
    return in;
}

TEST(PlayerLayout, KindFollowsTheRangeAndTheWindowShape)
{
    struct Case {
        qreal w, h;
        bool range;
        Kind kind;
    };
    for (const Case& c : {Case{900, 900, false, Kind::stacked}, Case{901, 900, false, Kind::sideBySide},
                          Case{700, 1200, false, Kind::stacked}, Case{1400, 800, true, Kind::range},
                          Case{700, 1200, true, Kind::range}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " range " << c.range);
        EXPECT_EQ(PlayerLayout::kindFor(QSizeF(c.w, c.h), c.range), c.kind);
    }
}

TEST(PlayerLayout, VideoHeightByLayout)
{
    struct Case {
        qreal w, h;
        bool range;
        qreal videoWidth, videoHeight;
    };
    const Case cases[] = {
        {900, 1000, false, 868, 420},         // 0.42 × H under (W − 32) × 9 / 16 = 488.25
        {600, 1000, false, 568, 319.5},       // the width's 16:9 under 0.42 × H
        {1200, 800, false, 756, 400},         // L = 756: 0.5 × H under 425.25
        {1000, 800, false, 556, 312.75},      // L × 9 / 16
        {1000, 700, true, 456, 256.5},        // the range column at its 456 limit
        {700, 900, true, 385, 216.5625},      // 0.55 × W
        {829, 600, true, 455.95, 256.471875}, // just under the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " range " << c.range);
        const PlayerLayout::Frames f = PlayerLayout::compute(input(c.w, c.h, c.range));
        EXPECT_NEAR(f.video.width(), c.videoWidth, 1e-9);
        EXPECT_NEAR(f.video.height(), c.videoHeight, 1e-9);
        EXPECT_EQ(f.video.topLeft(), QPointF(16, 76)) << "under the 64-point header, 12 apart, 16 in";
    }
}

TEST(PlayerLayout, StackedRowShareAndTimelineWidth)
{
    const PlayerLayout::Frames f = PlayerLayout::compute(input(900, 1000));
    EXPECT_EQ(f.kind, Kind::stacked);
    EXPECT_EQ(f.marksRow, QRectF(16, 76 + 420 + 12, 868, 84));
    // The strip ends on the 12-point bottom padding and the row takes what is left.
    EXPECT_EQ(f.clipStrip.bottom(), 1000 - 12);
    const qreal rowTop = f.marksRow.bottom() + 12;
    EXPECT_EQ(f.map, QRectF(16, rowTop, 868 - 12 - 380, f.clipStrip.top() - 12 - rowTop));
    EXPECT_EQ(f.timeline.width(), 380) << "min((W − 44) × 0.48, 380)";
    EXPECT_EQ(f.timeline.right(), 884);

    const PlayerLayout::Frames narrow = PlayerLayout::compute(input(600, 1000));
    EXPECT_NEAR(narrow.timeline.width(), (600 - 44) * 0.48, 1e-9);
}

TEST(PlayerLayout, WhatAFlightWithoutTrackOrProfileShows)
{
    // Profile but no path: the timeline alone, at full width.
    PlayerLayout::Frames f = PlayerLayout::compute(input(900, 1000, false, false, true));
    EXPECT_TRUE(f.map.isNull());
    EXPECT_EQ(f.timeline.width(), 868);
    // Neither: no row at all, the strip follows the marks.
    f = PlayerLayout::compute(input(900, 1000, false, false, false));
    EXPECT_TRUE(f.map.isNull());
    EXPECT_TRUE(f.timeline.isNull());
    EXPECT_EQ(f.clipStrip.top(), f.marksRow.bottom() + 12);
    // Side by side without a side column: the main column takes the width, the video still counts L.
    f = PlayerLayout::compute(input(1200, 800, false, false, false));
    EXPECT_TRUE(f.timeline.isNull());
    EXPECT_EQ(f.video.width(), 1168);
    EXPECT_EQ(f.video.height(), 400);
    f = PlayerLayout::compute(input(1000, 800, false, false, false));
    EXPECT_EQ(f.video.width(), 968);
    EXPECT_NEAR(f.video.height(), (1000 - 444) * 9.0 / 16, 1e-9);
    // Range without a path: the right column is the timeline alone, at the top.
    f = PlayerLayout::compute(input(1000, 700, true, false, true));
    EXPECT_TRUE(f.map.isNull());
    EXPECT_EQ(f.rangeTimeline, QRectF(16 + 456 + 12, 76, 1000 - 32 - 456 - 12, 242));
}

TEST(PlayerLayout, SideBySideAndRangeColumns)
{
    PlayerLayout::Frames f = PlayerLayout::compute(input(1200, 800));
    EXPECT_EQ(f.map, QRectF(1200 - 16 - 400, 76, 400, 800 - 76 - 12 - 12 - 300));
    EXPECT_EQ(f.timeline, QRectF(1200 - 16 - 400, 800 - 12 - 300, 400, 300));
    EXPECT_EQ(f.clipStrip.width(), 756);

    f = PlayerLayout::compute(input(1000, 700, true));
    EXPECT_EQ(f.rangeChips.top(), 76 + 256.5 + 12);
    EXPECT_EQ(f.nameCard, QRectF(16, 700 - 12 - 142, 456, 142)) << "the naming card sits at the column's foot";
    EXPECT_EQ(f.rangeTimeline, QRectF(484, 700 - 12 - 242, 500, 242));
    EXPECT_EQ(f.map, QRectF(484, 76, 500, 700 - 88 - 12 - 242));
    EXPECT_TRUE(f.marksRow.isNull());
    EXPECT_TRUE(f.clipStrip.isNull());
    EXPECT_TRUE(f.timeline.isNull());
}

} // namespace

TEST(PlayerLayout, TheVideoGivesWayToTheTimelineAndTheStrip)
{
    struct Case {
        qreal w, h;
        Kind kind;
    };
    for (const Case& c :
         {Case{900, 1000, Kind::stacked}, Case{1200, 800, Kind::sideBySide}, Case{1000, 1000, Kind::stacked}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        PlayerLayout::Input in = input(c.w, c.h);
        in.clipStrip = 260;
        in.timeline = 360;
        in.timelineMin = 330;
        const PlayerLayout::Frames f = PlayerLayout::compute(in);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_GE(f.timeline.height(), in.timelineMin);
        if (c.kind == Kind::stacked) {
            EXPECT_EQ(f.video.height(), 0.42 * c.h) << "the video keeps its height; the sections scroll";
            EXPECT_LE(f.clipStrip.bottom(), f.scrolled.top() + f.scrolledHeight - PlayerLayout::bottomPadding);
        } else {
            EXPECT_GT(f.video.height(), 150);
            EXPECT_LE(f.clipStrip.bottom(), c.h - PlayerLayout::bottomPadding);
        }
    }

    // At the least window of each layout every section is whole, the marks row's buttons and chips too. The least
    // width is the stacked layout's, so a window can always be made taller than wide; one too narrow for two
    // columns is stacked whatever its shape. Stacked, the part under the video scrolls: the video gives way to
    // its least so that it is tall enough to show the tallest section the pilot acts in (the marks row, the clip
    // strip) whole, and the sections, the timeline at its least too, fit the height it scrolls through.
    PlayerLayout::Input in = input(0, 0);
    in.clipStrip = 260;
    in.timeline = 360;
    in.timelineMin = 330;
    in.marksRowWidth = 560;
    const qreal twoColumns = PlayerLayout::sideBySideWidth(in);
    in.window = QSizeF(900, 1000);
    const QSizeF stacked = PlayerLayout::minimumWindow(in);
    EXPECT_EQ(stacked.width(), 2 * PlayerLayout::sidePadding + in.marksRowWidth);
    // The video at its least and the clip strip whole under it: lower than at 0.42 of the height.
    EXPECT_NEAR(stacked.height(), 64 + 12 + 12 + 260 + 12 + 180, 1);
    EXPECT_LT(stacked.height(), (64 + 12 + 12 + 260 + 12) / 0.58);
    in.window = QSizeF(1200, 800);
    const QSizeF sideBySide = PlayerLayout::minimumWindow(in);
    EXPECT_EQ(sideBySide.width(), stacked.width());
    struct Least {
        QSizeF window;
        Kind kind;
    };
    for (const Least& c : {Least{QSizeF(stacked.width(), stacked.height()), Kind::stacked},
                           Least{QSizeF(twoColumns, sideBySide.height()), Kind::sideBySide},
                           Least{QSizeF(twoColumns - 1, stacked.height()), Kind::stacked}}) {
        SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height());
        in.window = c.window;
        const PlayerLayout::Frames f = PlayerLayout::compute(in);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_GE(f.timeline.height(), in.timelineMin - 1e-9);
        EXPECT_GE(f.marksRow.width(), in.marksRowWidth);
        if (c.kind == Kind::stacked) {
            EXPECT_EQ(f.video.height(), 180);
            EXPECT_EQ(f.scrolled.top(), f.video.bottom() + PlayerLayout::stackedSeam) << "apart from the video";
            EXPECT_EQ(f.scrolled.bottom(), c.window.height());
            EXPECT_GE(f.scrolled.height(), 12 + in.clipStrip);
            EXPECT_GT(f.scrolledHeight, f.scrolled.height()) << "too low for all: it scrolls";
            EXPECT_EQ(f.clipStrip.bottom(), f.scrolled.top() + f.scrolledHeight - PlayerLayout::bottomPadding);
        } else {
            EXPECT_TRUE(f.scrolled.isNull());
            EXPECT_GE(f.video.height(), 180);
            EXPECT_LE(f.clipStrip.bottom(), c.window.height() - PlayerLayout::bottomPadding);
        }
    }
}
