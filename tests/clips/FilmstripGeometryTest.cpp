#include "clips/FilmstripGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace G = FilmstripGeometry;

namespace {

TEST(FilmstripGeometry, WindowPadsTheSavedRangeWithinTheVideo)
{
    const double unknown = std::nan("");
    struct Case {
        ClipRange saved;
        double duration;
        ClipRange window;
    };
    const Case cases[] = {
        {{10, 14}, 100, {4, 20}},      // pad 6 s
        {{0, 30}, 100, {0, 45}},       // pad half the length; never before 0
        {{95, 99}, 100, {89, 99.95}},  // never past 0.05 s before the end
        {{10, 14}, unknown, {4, 20}},  // an unknown duration does not limit it
        {{0, 0.2}, 0.5, {0, 1}},       // at least 1 s long
        {{10, 14}, INFINITY, {4, 20}}, // a non-finite duration counts as unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.start);
        const ClipRange w = G::visibleRange(c.saved, c.duration);
        EXPECT_DOUBLE_EQ(w.start, c.window.start);
        EXPECT_DOUBLE_EQ(w.end, c.window.end);
    }
}

TEST(FilmstripGeometry, MapsTimeAndPositionClampedToTheStrip)
{
    const ClipRange w{10, 20};
    EXPECT_DOUBLE_EQ(G::x(15, w, 600), 300);
    EXPECT_DOUBLE_EQ(G::x(5, w, 600), 0);    // before the window: the leading edge
    EXPECT_DOUBLE_EQ(G::x(25, w, 600), 600); // after it: the trailing edge
    EXPECT_DOUBLE_EQ(G::x(10, {10, 10}, 600), 0);
    EXPECT_DOUBLE_EQ(G::time(300, w, 600), 15);
    EXPECT_DOUBLE_EQ(G::time(-40, w, 600), 10);
    EXPECT_DOUBLE_EQ(G::time(900, w, 600), 20);
    EXPECT_DOUBLE_EQ(G::time(0.5, w, 0), 15); // a strip without width reads x as the fraction
}

TEST(FilmstripGeometry, FrameCountFramesAndTheirIdentity)
{
    EXPECT_EQ(G::frameCount(600, 56), 7); // 600 / 99.6 is about 6.03
    EXPECT_EQ(G::frameCount(300, 56), 6);
    EXPECT_EQ(G::frameCount(1200, 56), 13);
    EXPECT_EQ(G::frameCount(600, 0), 0); // no height: nothing, and no division by zero
    EXPECT_EQ(G::frameCount(0, 56), 0);
    EXPECT_EQ(G::frameCount(-5, 56), 0);

    EXPECT_DOUBLE_EQ(G::frameTime(0, 6, {0, 12}), 1);
    EXPECT_DOUBLE_EQ(G::frameTime(5, 6, {0, 12}), 11);

    EXPECT_EQ(G::frameTaskIdentity(u"F1"_s, {12.34, 40}, 600.5), u"F1/123-400-600"_s);
    // A change of tenths or of whole points only makes a new identity.
    EXPECT_EQ(G::frameTaskIdentity(u"F1"_s, {12.36, 40.04}, 600.9), u"F1/123-400-600"_s);
}

TEST(FilmstripGeometry, APressNearAHandleDragsItElsewhereScrubs)
{
    const ClipRange w{0, 60};
    const ClipRange r{10, 20}; // in at 100, out at 200 on a 600-point strip
    struct Case {
        double x;
        std::optional<TrimPoint> drags;
    };
    const Case cases[] = {
        {100, TrimPoint::inPoint}, {82, TrimPoint::inPoint}, {81, std::nullopt},         {218, TrimPoint::outPoint},
        {219, std::nullopt},       {150, std::nullopt},      {182, TrimPoint::outPoint}, // 18 from out, 82 from in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(G::handleAt(c.x, r, w, 600), c.drags);
    }
    // Handles 36 points apart: the middle is a tie, and a tie drags the in point.
    EXPECT_EQ(G::handleAt(118, {10, 13.6}, w, 600), TrimPoint::inPoint);
    EXPECT_EQ(G::handleAt(119, {10, 13.6}, w, 600), TrimPoint::outPoint);
}

TEST(FilmstripGeometry, DraggedHandlesKeepTheMinimumAndTheVideo)
{
    const double unknown = std::nan("");
    struct Case {
        const char* name;
        TrimPoint point;
        double t;
        ClipRange shown;
        double minClip, duration;
        ClipRange result;
    };
    const Case cases[] = {
        {"in follows", TrimPoint::inPoint, 8, {10, 20}, 2, 100, {8, 20}},
        {"in stops short of out", TrimPoint::inPoint, 25, {10, 20}, 2, 100, {18, 20}},
        {"out follows", TrimPoint::outPoint, 30, {10, 20}, 0.5, 100, {10, 30}},
        {"out stops after in", TrimPoint::outPoint, 5, {10, 20}, 0.5, 100, {10, 10.5}},
        {"in never below 0", TrimPoint::inPoint, 0.5, {0.3, 1}, 2, 100, {0, 1}},
        {"out never past the video", TrimPoint::outPoint, 90, {99, 99.5}, 2, 100, {99, 100}},
        {"unknown length: the minimum holds", TrimPoint::outPoint, 5, {99, 99.5}, 2, unknown, {99, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipRange r = G::dragHandle(c.point, c.t, c.shown, c.minClip, c.duration);
        EXPECT_DOUBLE_EQ(r.start, c.result.start);
        EXPECT_DOUBLE_EQ(r.end, c.result.end);
    }
}

TEST(FilmstripGeometry, ScrubsStayInsideTheRange)
{
    EXPECT_DOUBLE_EQ(G::scrubTarget(5, {10, 20}), 10);
    EXPECT_DOUBLE_EQ(G::scrubTarget(25, {10, 20}), 19.95);
    EXPECT_DOUBLE_EQ(G::scrubTarget(12, {10, 20}), 12);
}

} // namespace
