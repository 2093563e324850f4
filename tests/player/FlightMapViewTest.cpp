/*
 * Tests the flight map widget's bookkeeping: when it draws the track and a highlighted stretch,
 * how it fits its camera to the track, how the position puck turns and is redrawn, and how a
 * recentre token is spent. Each map is built hidden against a tile loader whose server never
 * answers, then driven through apply with a fresh Inputs value; the counters and accessors the
 * widget exposes show what it drew and where its camera stands.
 */
#include "player/FlightMapView.h"
#include "RunTask.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

using Geo = MapGeometry::GeoCoordinate;

namespace {

// Tiles from a port where nothing listens: the map draws its lines and puck over the empty background.
class FlightMapTest : public ::testing::Test {
protected:
    FlightMapView::Inputs inputs() const
    {
        // Only the two colours are set; every other input keeps its default, so no position,
        // heading or highlight is given.
        FlightMapView::Inputs in;
        in.trackColor = QColor(255, 140, 0);
        in.puckColor = QColor(0, 120, 255);
        return in;
    }

    std::unique_ptr<FlightMapView> make(const QList<Geo>& path, const FlightMapView::Inputs& in)
    {
        // The tile source points at localhost port 9, where no server answers.
        auto map = std::make_unique<FlightMapView>(path, in, nullptr, &loader, TileSource{"http://127.0.0.1:9/", {}});
        map->resize(400, 300);
        // The widget goes through show, layout and resize events without a window on screen;
        // processEvents then lets those events reach it before the caller looks at the camera.
        map->setAttribute(Qt::WA_DontShowOnScreen);
        map->show();
        QApplication::processEvents();
        return map;
    }

    static QList<Geo> line(int n, double from = 0, double step = 0.001)
    {
        QList<Geo> path;
        // Points run diagonally from 46.36, 14.09, both coordinates growing by step; line(3, 4,
        // 0.01) gives 46.40/14.13, 46.41/14.14 and 46.42/14.15.
        for (int i = 0; i < n; ++i)
            path.append({46.36 + (from + i) * step, 14.09 + (from + i) * step});
        return path;
    }

    TileLoader loader{QString()};
};

TEST_F(FlightMapTest, TrackIsDrawnAndFittedOnlyFromTwoPoints)
{
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        const auto map = make(line(n), inputs());
        EXPECT_FALSE(map->trackLine().has_value());
        EXPECT_EQ(map->polylineCount(), 0);
        // One puck draw comes from building the map, before any position is applied.
        EXPECT_EQ(map->puckDraws(), 1) << "the marker is there all the same";
    }
    // Four steps of 0.01° span about 4.4 km north and a little less east.
    const QList<Geo> path = line(5, 0, 0.01); // kilometres long: fitted below the zoom limit
    const auto map = make(path, inputs());
    ASSERT_TRUE(map->trackLine().has_value());
    EXPECT_FALSE(map->animating()) << "fitted at once";
    // Both ends of the track lie inside the 24-point padding, and one of them touches it.
    const QPointF first = map->toScreen(path.first());
    const QPointF last = map->toScreen(path.last());
    // Half a point of slack allows for rounding in the projection.
    for (const QPointF& p : {first, last}) {
        EXPECT_GE(p.x(), 24 - 0.5);
        EXPECT_LE(p.x(), 400 - 24 + 0.5);
        EXPECT_GE(p.y(), 24 - 0.5);
        EXPECT_LE(p.y(), 300 - 24 + 0.5);
    }
    // The nearest edge distance of either end must equal the padding: the fit grows until one axis
    // is full.
    const qreal margin = std::min(
        {first.x(), last.x(), first.y(), last.y(), 400 - first.x(), 400 - last.x(), 300 - first.y(), 300 - last.y()});
    EXPECT_NEAR(margin, 24, 1.0);
}

// The least distance from these points to the map's edges.
qreal edgeRoom(const FlightMapView& map, const QList<Geo>& points)
{
    // With no points the huge start value is returned unchanged.
    qreal least = 1e9;
    for (const Geo& g : points) {
        const QPointF p = map.toScreen(g);
        least = std::min({least, p.x(), p.y(), map.width() - p.x(), map.height() - p.y()});
    }
    return least;
}

// A marked stretch is drawn over the track the map shows: a short one must not zoom the map to a few metres.
TEST_F(FlightMapTest, StaysFittedToTheWholeTrackWithAStretchMarkedUntilThePilotMovesIt)
{
    const QList<Geo> path = line(9, 0, 0.01);
    const auto map = make(path, inputs());
    map->resize(900, 700);
    QApplication::processEvents();
    EXPECT_NEAR(edgeRoom(*map, path), 24, 1.0) << "the track fills the larger map";
    const MapGeometry::Camera whole = map->camera();

    FlightMapView::Inputs in = inputs();
    // Two adjacent points 0.01° apart, taken from the middle of the nine-point track.
    const QList<Geo> stretch = line(3, 4, 0.01).mid(0, 2); // two close points, as a short range has
    in.highlight = stretch;
    in.coord = stretch.first();
    map->apply(in);
    ASSERT_TRUE(map->highlightLine().has_value());
    // The camera stays the one fitted to the whole track; the stretch does not refit it.
    EXPECT_EQ(map->camera().zoom, whole.zoom);
    EXPECT_NEAR(edgeRoom(*map, path), 24, 1.0) << "the whole track stays in view";
    map->resize(500, 400);
    QApplication::processEvents();
    EXPECT_NEAR(edgeRoom(*map, path), 24, 1.0);

    // The pilot zooms: the map stays where the pilot put it, through resizes and a range that ends.
    QWheelEvent wheel(QPointF(250, 200), map->mapToGlobal(QPointF(250, 200)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // One wheel notch (120 eighths of a degree) counts as the pilot moving the map.
    QApplication::sendEvent(map.get(), &wheel);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !map->animating(); }));
    const MapGeometry::Camera moved = map->camera();
    map->resize(600, 400);
    QApplication::processEvents();
    EXPECT_EQ(map->camera().zoom, moved.zoom);
    in.highlight.clear();
    map->apply(in);
    EXPECT_EQ(map->camera().zoom, moved.zoom);
}

TEST_F(FlightMapTest, HighlightIsReplacedOnlyWhenItsLengthChanges)
{
    const auto map = make(line(10), inputs());
    FlightMapView::Inputs in = inputs();
    in.highlight = line(5);
    map->apply(in);
    const std::optional<int> five = map->highlightLine();
    ASSERT_TRUE(five.has_value());
    // Two lines: the track and the stretch.
    EXPECT_EQ(map->polylineCount(), 2);

    in.highlight = line(5, 3); // moved, same length
    map->apply(in);
    // The id of the stretch's line stays the same, so a stretch of equal length is updated in
    // place.
    EXPECT_EQ(map->highlightLine(), five);

    in.highlight = line(1);
    map->apply(in);
    EXPECT_FALSE(map->highlightLine().has_value()) << "one point draws no stretch";
    EXPECT_EQ(map->polylineCount(), 1);

    in.highlight = line(5, 2);
    map->apply(in);
    EXPECT_TRUE(map->highlightLine().has_value());
    // After it was removed, a stretch of the same length is a new line with a new id.
    EXPECT_NE(map->highlightLine(), five);
}

TEST_F(FlightMapTest, PuckTurnsInTwoDegreeSteps)
{
    struct Case {
        double heading;
        int bucket;
    };
    // Every case matches rounding half the heading to the nearest whole number, halves away from
    // zero: 1.0 gives 0.5 and so 1, −1.0 gives −1, 359 gives 179.5 and so 180.
    for (const Case& c : {Case{0.9, 0}, Case{1.0, 1}, Case{3.0, 2}, Case{-1.0, -1}, Case{-0.9, 0}, Case{359, 180}}) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(FlightMapView::headingBucket(c.heading), c.bucket);
    }

    const auto map = make(line(3), inputs());
    FlightMapView::Inputs in = inputs();
    in.coord = line(3).at(1);
    in.heading = 0;
    map->apply(in);
    EXPECT_EQ(map->puckDraws(), 2) << "the first position always draws the heading";
    EXPECT_EQ(map->puckCoordinate(), in.coord);
    in.heading = 1.1;
    map->apply(in);
    EXPECT_EQ(map->shownHeadingBucket(), 1);
    const int draws = map->puckDraws();
    // 2.9 halves to 1.45 and rounds to 1, the bucket 1.1 already gave.
    in.heading = 2.9;
    in.coord = line(3).at(2);
    map->apply(in);
    EXPECT_EQ(map->puckDraws(), draws) << "same bucket: only the position moves";
    EXPECT_EQ(map->puckCoordinate(), in.coord);

    // A new palette redraws the puck at the heading it shows.
    in.puckColor = QColor(200, 0, 0);
    map->apply(in);
    EXPECT_EQ(map->puckDraws(), draws + 1);
    EXPECT_EQ(map->shownHeadingBucket(), 1);
}

TEST_F(FlightMapTest, PuckImageHasTheArrowTurnedByTheHeading)
{
    // Both pucks are 34 points across; 17, 17 is the centre and 17, 11 lies six points above it,
    // where the north arrow's tip is white.
    const QImage up = FlightMapView::drawPuck(Qt::blue, 34, 0, 1);
    const QImage right = FlightMapView::drawPuck(Qt::blue, 34, 90, 1);
    // The arrow's tip lies at the top when pointing north and at the right when turned by 90°.
    EXPECT_EQ(up.pixelColor(17, 11), QColor(Qt::white));
    EXPECT_NE(up.pixelColor(22, 17), QColor(Qt::white));
    EXPECT_EQ(right.pixelColor(22, 17), QColor(Qt::white));
    EXPECT_EQ(up.pixelColor(17, 28).blue(), 255) << "the fill below the notch";
    const QPolygonF arrow = FlightMapView::arrowPath(34);
    EXPECT_EQ(arrow.at(1), QPointF(24.48, 25.16));
}

TEST_F(FlightMapTest, RecenterTokenIsUsedOnceAndNeverCarriedOver)
{
    const QList<Geo> path = line(50);
    const auto map = make(path, inputs());
    const Geo fitted = map->centre();
    FlightMapView::Inputs in = inputs();
    in.coord = path.first();
    map->apply(in);
    // Construction already spent token 0, so giving a position with it moves nothing.
    EXPECT_FALSE(map->animating()) << "token 0 is the one already used";
    in.coord.reset();

    // A new token with no position is spent anyway, so the position given next does not recentre
    // the map.
    in.recenterToken = 1; // position unknown: used up without moving
    map->apply(in);
    in.coord = path.last();
    map->apply(in);
    EXPECT_FALSE(map->animating());
    EXPECT_NEAR(map->centre().lat, fitted.lat, 1e-9);

    in.recenterToken = 2;
    map->apply(in);
    EXPECT_TRUE(map->animating()) << "recentring animates";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !map->animating(); }));
    EXPECT_NEAR(map->centre().lat, path.last().lat, 1e-6);
    EXPECT_NEAR(map->centre().lon, path.last().lon, 1e-6);
}

} // namespace
