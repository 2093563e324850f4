/*
 * Widget tests for the timeline's parts. They check the jog bar's pure travel helpers and its drag
 * and keyboard signals, the altitude plot's key and scrub seeks, and that moving the playhead
 * leaves cached layers alone. Pixel checks confirm band tints and dashed outlines, and the
 * unit-dependent stats are checked too. The final test also writes screenshots of the timeline and
 * the active jog bar for each theme, built through `sampleValues()` and real widgets.
 */
#include "PlayerPartsTestSupport.h"
#include "Screenshots.h"
#include "core/Defaults.h"
#include "library/UnitsPref.h"
#include "player/AltitudePlot.h"
#include "player/FlightTimelineView.h"
#include "player/JogBarView.h"

#include <QKeySequence>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Members are built in declaration order: the directory, then the settings file in it, then the
// units that read it.
struct Units {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(u"Altivarden.conf"_s)};
    UnitsPref units{defaults};
};

// A 754 s flight with the playhead at 290 s and an in mark at 240 s. It has clip, suggested and
// moment bands in different places, so each kind is drawn.
FlightTimelineView::Values sampleValues()
{
    FlightTimelineView::Values v;
    v.points = PlayerTest::flightProfile(754);
    v.duration = 754;
    v.current = 290;
    v.markIn = 240;
    v.clipBands = {{60, 95}, {480, 520}};
    v.suggestedBands = {{150, 190}, {610, 640}};
    v.momentBands = {{330, 360}};
    v.peak = 380;
    v.dist = 1.6;
    v.speed = 24;
    v.title = u"FLIGHT TIMELINE"_s;
    v.subtitle = u"12:34"_s;
    return v;
}

TEST(JogBar, TravelAndDisplacement)
{
    struct Case {
        double translation, barHeight, expected;
    };
    // Displacement is translation over travel, held to [−1, 1]. On a 112 bar the travel is 40, so
    // 60 → 1, −10 → −0.25, −500 → −1. Short bars have a travel of 1, so 0.5 on 33 gives 0.5.
    const Case cases[] = {
        {60, 112, 1}, {-10, 112, -0.25}, {0, 112, 0}, {-500, 112, -1}, {5, 20, 1}, {0.5, 33, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.translation << " on " << c.barHeight);
        EXPECT_DOUBLE_EQ(JogBarView::displacementFor(c.translation, c.barHeight), c.expected);
    }
    EXPECT_EQ(JogBarView::travel(112), 40);
    EXPECT_EQ(JogBarView::travel(20), 1);
    // With the first argument true, a magnitude of 0.1 counts as active and 0.099 does not; with
    // it false, even 1 does not.
    EXPECT_FALSE(JogBarView::isActive(true, 0.099));
    EXPECT_TRUE(JogBarView::isActive(true, -0.1));
    EXPECT_FALSE(JogBarView::isActive(false, 1));
}

// A bar whose track is 112 points high, so that half the travel is 40.
std::unique_ptr<JogBarView> barWithTrack(double trackHeight)
{
    // Sizes the widget once to measure how much of its height is not the bar, then resizes it so
    // the bar is exactly `trackHeight`.
    auto bar = std::make_unique<JogBarView>();
    bar->resize(104, 300);
    const double rest = 300 - bar->barRect().height();
    bar->resize(104, int(rest + trackHeight));
    return bar;
}

TEST(JogBar, DragReportsBeginOnceThenEveryChangeAndSpringsBack)
{
    auto bar = barWithTrack(112);
    ASSERT_DOUBLE_EQ(bar->barRect().height(), 112);
    QSignalSpy began(bar.get(), &JogBarView::jogBegan);
    QSignalSpy jogged(bar.get(), &JogBarView::jogged);
    QSignalSpy ended(bar.get(), &JogBarView::jogEnded);
    const QPoint centre = bar->barRect().center().toPoint();

    // A press reports the start and a zero displacement, but the bar is not yet active.
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(began.count(), 1);
    ASSERT_EQ(jogged.count(), 1);
    EXPECT_EQ(jogged.last().at(0).toDouble(), 0); // a press alone reports the centre
    EXPECT_FALSE(bar->isActive());

    // 10 points up on a 40-point travel is −0.25: upward is negative, shown as ½× upwards.
    QTest::mouseMove(bar.get(), centre + QPoint(0, -10));
    EXPECT_DOUBLE_EQ(jogged.last().at(0).toDouble(), -0.25);
    EXPECT_TRUE(bar->isActive());
    EXPECT_EQ(bar->knobLabel(), u"½×▲"_s);
    EXPECT_EQ(bar->hintText(), u"Scrubbing"_s);

    // 60 points down is past the travel and held at 1, the 4× notch. Three `jogged` signals so
    // far: the press and two moves.
    QTest::mouseMove(bar.get(), centre + QPoint(0, 60));
    EXPECT_EQ(jogged.last().at(0).toDouble(), 1);
    EXPECT_EQ(bar->knobLabel(), u"4×▼"_s);
    EXPECT_EQ(began.count(), 1);
    EXPECT_EQ(jogged.count(), 3);
    EXPECT_EQ(ended.count(), 0);

    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, centre + QPoint(0, 60));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(bar->isDragging());
    EXPECT_FALSE(bar->isActive());
    EXPECT_EQ(bar->hintText(), u"Drag"_s);
    // Right after release the knob is still returning, so this is checked before `QTRY_COMPARE`
    // waits for the animation to reach 0.
    EXPECT_GT(bar->displacement(), 0); // on its way back, animated
    QTRY_COMPARE(bar->displacement(), 0.0);
    EXPECT_EQ(jogged.count(), 3); // the spring-back reports nothing
}

TEST(JogBar, PressOutsideTheBarStartsNoJog)
{
    auto bar = barWithTrack(112);
    QSignalSpy began(bar.get(), &JogBarView::jogBegan);
    // A point near the widget's top lies above the bar's rectangle.
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(52, 2)); // on the clock
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(52, 2));
    EXPECT_EQ(began.count(), 0);
}

// The keys hold the knob a notch at a time: the shuttle runs from the first notch off the centre until the keys
// bring it back, or the focus leaves; a jog ended elsewhere lets go of the knob without a word.
TEST(JogBar, TheKeysHoldTheKnobANotchAtATimeUntilTheyBringItBackOrTheFocusLeaves)
{
    auto bar = barWithTrack(112);
    QSignalSpy began(bar.get(), &JogBarView::jogBegan);
    QSignalSpy jogged(bar.get(), &JogBarView::jogged);
    QSignalSpy ended(bar.get(), &JogBarView::jogEnded);

    // Each key moves the knob a notch of 0.25. Right goes the same way as Down: one Down plus
    // three Rights reach 1, and the fourth Right reports nothing.
    QTest::keyClick(bar.get(), Qt::Key_Down);
    EXPECT_EQ(began.count(), 1);
    EXPECT_EQ(jogged.last().at(0).toDouble(), 0.25);
    EXPECT_EQ(bar->knobLabel(), u"½×▼"_s);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(bar.get(), Qt::Key_Right);
    EXPECT_EQ(bar->knobLabel(), u"4×▼"_s);
    EXPECT_EQ(jogged.count(), 4) << "no notch past the end";
    QTest::keyClick(bar.get(), Qt::Key_Home);
    EXPECT_EQ(jogged.last().at(0).toDouble(), -1);
    EXPECT_EQ(bar->knobLabel(), u"4×▲"_s);
    EXPECT_EQ(began.count(), 1);
    EXPECT_EQ(ended.count(), 0);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(bar.get(), Qt::Key_Down);
    // Four Downs from −1 return the knob to 0, which ends the jog.
    EXPECT_EQ(ended.count(), 1) << "back at the centre, the shuttle stops";
    EXPECT_EQ(bar->displacement(), 0);
    EXPECT_FALSE(bar->isActive());

    // Focus leaving mid-jog ends it, counted as the second end.
    QTest::keyClick(bar.get(), Qt::Key_Up);
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(bar.get(), &away);
    EXPECT_EQ(ended.count(), 2) << "a shuttle nobody hears about any more stops";
    EXPECT_EQ(bar->displacement(), 0);

    // `releaseKeys()` centres a knob moved by End without another `jogEnded`.
    QTest::keyClick(bar.get(), Qt::Key_End);
    bar->releaseKeys();
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(bar->displacement(), 0);
    EXPECT_FALSE(bar->isKeyHeld());
}

// Focused, the plot is a slider of the playhead: each key seeks as a scrub does, within the flight.
TEST(AltitudePlot, TheKeysSeekByStepsWithinTheFlight)
{
    // Right and Up step 5 s, Left −5 s, PageUp 30 s, PageDown −30 s; Home and End go to the ends.
    // Every seek is held within 0…300.
    AltitudePlot plot;
    plot.resize(346, 160);
    plot.setChart({PlayerTest::flightProfile(300), 300, {}, {}, {}, false});
    QSignalSpy seeks(&plot, &AltitudePlot::seekRequested);
    QSignalSpy stepped(&plot, &AltitudePlot::stepped);
    QSignalSpy ended(&plot, &AltitudePlot::seekEnded);
    const struct {
        double from;
        Qt::Key key;
        double to;
    } cases[] = {{100, Qt::Key_Right, 105},  {100, Qt::Key_Up, 105},      {100, Qt::Key_Left, 95},
                 {100, Qt::Key_PageUp, 130}, {100, Qt::Key_PageDown, 70}, {2, Qt::Key_Left, 0},
                 {298, Qt::Key_Right, 300},  {100, Qt::Key_Home, 0},      {100, Qt::Key_End, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " from " + std::to_string(c.from));
        plot.setCurrent(c.from);
        const qsizetype endedBefore = ended.count();
        QTest::keyPress(&plot, c.key);
        ASSERT_FALSE(seeks.isEmpty());
        EXPECT_EQ(seeks.last().at(0).toDouble(), c.to);
        EXPECT_EQ(stepped.last().at(0).toDouble(), c.to);
        EXPECT_EQ(ended.count(), endedBefore) << "the seek ends when the key is let go";
        QTest::keyRelease(&plot, c.key);
        EXPECT_EQ(ended.count(), endedBefore + 1);
    }
    const qsizetype seeksBefore = seeks.count();
    // A key the plot does not use seeks nothing.
    QTest::keyClick(&plot, Qt::Key_A);
    EXPECT_EQ(seeks.count(), seeksBefore);
}

TEST(AltitudePlot, ScrubSeeksFromThePressAndShadesTheElapsedPart)
{
    AltitudePlot plot;
    plot.resize(346, 160); // W = 300
    plot.setChart({PlayerTest::flightProfile(300), 300, {}, {}, {}, false});
    QSignalSpy seeks(&plot, &AltitudePlot::seekRequested);
    QSignalSpy ended(&plot, &AltitudePlot::seekEnded);

    // x = 10 is left of the plot, so the press itself seeks to 0. Then x = 190 is 150 s and x =
    // 345, past the right edge at 340, is held to 300.
    QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(10, 80));
    ASSERT_EQ(seeks.count(), 1); // before any movement
    EXPECT_EQ(seeks.last().at(0).toDouble(), 0);
    EXPECT_TRUE(plot.showsElapsed());
    QTest::mouseMove(&plot, QPoint(190, 80));
    EXPECT_DOUBLE_EQ(seeks.last().at(0).toDouble(), 150);
    QTest::mouseMove(&plot, QPoint(345, 80));
    EXPECT_EQ(seeks.last().at(0).toDouble(), 300);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, QPoint(345, 80));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(plot.showsElapsed());

    // Jogging alone also shows the elapsed shading.
    plot.setJogging(true);
    EXPECT_TRUE(plot.showsElapsed());
    plot.setJogging(false);
    EXPECT_FALSE(plot.showsElapsed());
}

TEST(AltitudePlot, FewPointsStillPlaceKnobAndChip)
{
    AltitudePlot plot;
    plot.resize(346, 160);
    // With no points the chip reads 0 and the knob sits on the bottom at 40 + 150, half the plot
    // for t = 50 of 100. With one point its 62.5 holds at every time.
    plot.setChart({{}, 100, {}, {}, {}, false});
    plot.setCurrent(50);
    EXPECT_EQ(plot.chipText(), u"0"_s);
    EXPECT_EQ(plot.knobCentre(), QPointF(40 + 150, plot.geometry().bottom()));
    plot.setChart({{{0, 10, 62.5}}, 100, {}, {}, {}, false});
    EXPECT_EQ(plot.chipText(), u"63"_s);
    EXPECT_DOUBLE_EQ(plot.knobCentre().y(), plot.geometry().y(62.5));
}

TEST(AltitudePlot, PlayheadMovesWithoutRedrawingTheCachedLayers)
{
    FlightTimelineView::Values values = sampleValues();
    AltitudePlot plot;
    plot.resize(600, 200);
    // `staticRenders()` counts redraws of the cached layers. 900 playhead moves (30 s at 30 per
    // second) must not change it, while new marks cost exactly one.
    plot.setChart({values.points, values.duration, values.clipBands, values.suggestedBands, values.momentBands, false});
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    plot.render(&image);
    const int first = plot.staticRenders();
    for (double t = 0; t < 30; t += 1.0 / 30) {
        plot.setCurrent(t);
        plot.render(&image);
    }
    EXPECT_EQ(plot.staticRenders(), first);
    plot.setMarks(100, std::nullopt);
    plot.render(&image);
    EXPECT_EQ(plot.staticRenders(), first + 1);
}

// Bands tint whole columns over the plot's height, overlapping ones adding up; a suggestion's outline is dashed
// 4 on, 3 off. The playhead and knob stand at 0, away from what is looked at.
TEST(AltitudePlot, BandsTintTheirColumnsAndSuggestionsAreDashed)
{
    AltitudePlot plot;
    plot.resize(440, 200);
    // Both altitudes are 0, so the curve lies along the bottom. Clip bands 20–40 and 30–50 overlap
    // on 30–40; the suggestion covers 70–90.
    plot.setChart({{{0, 0, 0}, {1, 100, 0}}, 100, {{20, 40}, {30, 50}}, {{70, 90}}, {}, false});
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    plot.render(&image);
    const TimelineGeometry g = plot.geometry();
    const int y = int(g.y(0) - g.plotHeight() / 3);
    // Grows as a pixel's red and green fall below white, measuring how much tint lies at time `t`
    // on that row.
    const auto ink = [&](double t, int row) {
        const QRgb pixel = image.pixel(int(g.x(t)), row);
        return 255 - qRed(pixel) + 255 - qGreen(pixel);
    };
    const int none = ink(10, y);
    EXPECT_GT(ink(25, y), none);
    EXPECT_GT(ink(35, y), ink(25, y)); // two bands over each other
    // The tint is the same 20 rows lower, as a band covers its whole column.
    EXPECT_EQ(ink(35, y), ink(35, y + 20));
    EXPECT_EQ(ink(60, y), none);

    // Down the suggestion's right edge: a dash and a gap every 7 pixels, the dashes longer than the gaps.
    int dashes = 0;
    int dashRows = 0;
    bool inked = false;
    // Four rows in from the top and bottom keep the scan off the plot's edges.
    const int top = int(g.y(0) - g.plotHeight()) + 4;
    const int bottom = int(g.y(0)) - 4;
    for (int row = top; row < bottom; ++row) {
        // Compared with the band's interior at t = 80, a row on the edge at t = 90 counts as dash
        // only when clearly darker. Counting rows where that starts gives the number of dashes.
        const bool now = ink(90, row) > ink(80, row) + 40;
        dashes += now && !inked ? 1 : 0;
        dashRows += now ? 1 : 0;
        inked = now;
    }
    EXPECT_NEAR(double(bottom - top) / dashes, 7.0, 0.5);
    EXPECT_NEAR(double(dashRows) / (bottom - top), 4.0 / 7, 0.08);
}

TEST(FlightTimelineView, StatsFollowTheUnitsAndScreenshots)
{
    // Distances show one decimal, so 1.55 reads 1.6.
    EXPECT_EQ(FlightTimelineView::stats(380, 1.55, 24, false)[1].value, u"1.6"_s);
    const auto metric = FlightTimelineView::stats(116, 2.5, 39, true);
    EXPECT_EQ(metric[0].label, u"PEAK"_s);
    EXPECT_EQ(metric[0].unit, u"m"_s);
    EXPECT_EQ(metric[1].unit, u"km"_s);
    EXPECT_EQ(metric[2].unit, u"km/h"_s);

    Units units;
    TestSupport::saveScreenshots(u"player"_s, u"timeline"_s, QSize(760, 330), [&](const Theme&) {
        auto* view = new FlightTimelineView(units.units);
        view->setValues(sampleValues());
        return view;
    });
    TestSupport::saveScreenshots(u"player"_s, u"timeline-range-jogging"_s, QSize(620, 300), [&](const Theme&) {
        auto* view = new FlightTimelineView(units.units);
        auto v = sampleValues();
        v.markOut = 262;
        v.isJogging = true;
        v.showStats = false;
        view->setValues(v);
        return view;
    });
    TestSupport::saveScreenshots(u"player"_s, u"timeline-empty"_s, QSize(620, 330), [&](const Theme&) {
        auto* view = new FlightTimelineView(units.units);
        auto v = sampleValues();
        v.points.clear();
        view->setValues(v);
        return view;
    });
    TestSupport::saveScreenshots(u"player"_s, u"jogbar-active"_s, QSize(104, 300), [&](const Theme&) {
        auto* bar = new JogBarView;
        bar->setTimes(75, 754);
        bar->resize(104, 300);
        // Pressed at the bar's centre and dragged 45 down, the bar is shown mid-jog.
        QTest::mousePress(bar, Qt::LeftButton, {}, bar->barRect().center().toPoint());
        QTest::mouseMove(bar, bar->barRect().center().toPoint() + QPoint(0, 45));
        return bar;
    });
}

} // namespace
