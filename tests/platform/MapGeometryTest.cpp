/*
 * Checks the map's geometry helpers, marker clustering and tile addressing, mostly through tables
 * of cases that name themselves with SCOPED_TRACE. Projection maps latitude and longitude to a
 * unit-square world, where x grows eastward from longitude −180 and y grows southward from the top
 * edge. The camera helpers convert between that world and screen pixels. visibleTiles, tileLevel
 * and fit decide what to draw and where to look. MarkerClustering groups world points, and
 * TileSource builds tile addresses from a base URL or the environment.
 */
#include "platform/MapGeometry.h"
#include "platform/MarkerClustering.h"
#include "platform/TileLoader.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace MapGeometry;

namespace {

TEST(MapGeometryTest, ProjectsAndUnprojects)
{
    struct Case {
        GeoCoordinate at;
        QPointF world;
    };
    // Worked example: longitude 90 gives x = (90 + 180) / 360 = 0.75, and longitude −0.1276 gives
    // 179.8724 / 360 ≈ 0.4996456; times 1024 that is 511.6, tile column 511 at level 10.
    const Case cases[] = {
        {{0, 0}, {0.5, 0.5}},
        {{0, -180}, {0, 0.5}},
        {{0, 180}, {0, 0.5}}, // the same meridian wraps to the western edge
        {{0, 90}, {0.75, 0.5}},
        {{maxLatitude, 0}, {0.5, 0}},
        {{-maxLatitude, 0}, {0.5, 1}},
        {{90, 0}, {0.5, 0}},                       // beyond the projection: clamped
        {{51.5, -0.1276}, {0.4996456, 0.3325585}}, // tile 511/340 at level 10
        {{-33.8688, 151.2093}, {0.9200258, 0.6000923}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.lat << ", " << c.at.lon);
        const QPointF world = project(c.at);
        EXPECT_NEAR(world.x(), c.world.x(), 1e-6);
        EXPECT_NEAR(world.y(), c.world.y(), 1e-6);
        // Only invertible cases round-trip: latitudes past maxLatitude are clamped, and longitude
        // 180 comes back as −180.
        if (std::abs(c.at.lat) <= maxLatitude && c.at.lon < 180) {
            const GeoCoordinate back = unproject(world);
            EXPECT_NEAR(back.lat, c.at.lat, 1e-9);
            EXPECT_NEAR(back.lon, c.at.lon, 1e-9);
        }
    }
}

TEST(MapGeometryTest, ScreenAndWorldAreInverseAndTheVerticalEdgeIsKept)
{
    const Camera camera{{0.3, 0.4}, 3.5};
    const QSizeF size(1280, 800);
    const QPointF screen(100, 700);
    const QPointF back = toScreen(camera, size, toWorld(camera, size, screen));
    EXPECT_NEAR(back.x(), screen.x(), 1e-9);
    EXPECT_NEAR(back.y(), screen.y(), 1e-9);
    // The camera's centre lands in the middle of the viewport, at half of 1280 × 800.
    EXPECT_EQ(toScreen(camera, size, camera.centre), QPointF(640, 400));

    // Panned above the top of the world: the top edge stays at the viewport's top.
    const Camera above = constrained({{1.2, 0.01}, 3}, size);
    EXPECT_NEAR(above.centre.x(), 0.2, 1e-12);
    EXPECT_NEAR(toScreen(above, size, {0.2, 0}).y(), 0, 1e-9);
    // Zoomed out so far that the world is shorter than the viewport: centred.
    EXPECT_EQ(constrained({{0.5, 0.1}, 1}, size).centre.y(), 0.5);
}

TEST(MapGeometryTest, VisibleTilesCoverTheViewportNearestFirst)
{
    struct Case {
        const char* name;
        Camera camera;
        QSizeF size;
        int level;
        QList<TileKey> expected; // in any order, x wrapped
    };
    // Antimeridian worked example: at zoom 2 the world is 1024 pixels, and a 256-pixel view around
    // x 0 spans world x −0.125..0.125. That is columns −1 and 0, so keys 3 and 0, with rows 1 and
    // 2 from y 0.5 ± 0.125.
    const Case cases[] = {
        {"whole world", {{0.5, 0.5}, 0}, {256, 256}, 0, {{0, 0, 0}}},
        {"level 1 in 512", {{0.5, 0.5}, 1}, {512, 512}, 1, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}},
        {"centre quartet", {{0.5, 0.5}, 2}, {256, 256}, 2, {{2, 1, 1}, {2, 2, 1}, {2, 1, 2}, {2, 2, 2}}},
        {"across the antimeridian", {{0, 0.5}, 2}, {256, 256}, 2, {{2, 3, 1}, {2, 0, 1}, {2, 3, 2}, {2, 0, 2}}},
        {"one tile exactly", {{0.375, 0.375}, 2}, {256, 256}, 2, {{2, 1, 1}}},
        {"rows clipped at the poles", {{0.5, 0.5}, 0}, {256, 800}, 0, {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<VisibleTile> tiles = visibleTiles(c.camera, c.size, c.level);
        QList<TileKey> keys;
        for (const VisibleTile& t : tiles)
            keys.append(t.key);
        // A set comparison ignores order; the size check below catches a tile listed twice.
        EXPECT_EQ(QSet<TileKey>(keys.begin(), keys.end()), QSet<TileKey>(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(keys.size(), c.expected.size());
    }

    // A wide viewport: the world repeats, each copy drawn at its own column; the nearest tile comes first.
    const QList<VisibleTile> wide = visibleTiles({{0.5, 0.5}, 1}, {1280, 800}, 1);
    // At zoom 1 the world is 512 pixels, so 1280 pixels around x 256 span world pixels −384..896,
    // which is columns −2..3. Six columns times two rows gives 12.
    EXPECT_EQ(wide.size(), 12);
    EXPECT_EQ(wide.front().key.z, 1);
    const QRectF first = tileRect({{0.5, 0.5}, 1}, {1280, 800}, 1, wide.front().column, wide.front().key.y);
    // The one-pixel slack lets the screen centre sit on a tile edge.
    EXPECT_TRUE(first.adjusted(-1, -1, 1, 1).contains(QPointF(640, 400)));
}

TEST(MapGeometryTest, TileLevelIsTheNearestWithinLimits)
{
    // The zoom rounds to the nearest level, then is clamped to 0 and the given maximum.
    EXPECT_EQ(tileLevel(2.4, 19), 2);
    EXPECT_EQ(tileLevel(2.6, 19), 3);
    EXPECT_EQ(tileLevel(-1, 19), 0);
    EXPECT_EQ(tileLevel(21.2, 19), 19);
}

// Every point inside the area less the insets; tight unless the zoom limit holds.
void expectFitted(const QList<GeoCoordinate>& points, const Camera& camera, QSizeF size, QMarginsF insets,
                  double maxZoom)
{
    const QRectF area = QRectF(QPointF(0, 0), size).marginsRemoved(insets);
    bool touches = false;
    for (const GeoCoordinate& p : points) {
        QPointF world = project(p);
        // Takes the copy of the point nearest the camera, so points across the antimeridian are
        // measured on the side shown.
        world.setX(nearestCopy(world.x(), camera.centre.x()));
        const QPointF screen = toScreen(camera, size, world);
        EXPECT_GE(screen.x(), area.left() - 1e-6);
        EXPECT_LE(screen.x(), area.right() + 1e-6);
        EXPECT_GE(screen.y(), area.top() - 1e-6);
        EXPECT_LE(screen.y(), area.bottom() + 1e-6);
        // A point within 0.01 pixels of any inset edge shows the fit is tight.
        touches = touches || std::abs(screen.x() - area.left()) < 0.01 || std::abs(screen.x() - area.right()) < 0.01 ||
                  std::abs(screen.y() - area.top()) < 0.01 || std::abs(screen.y() - area.bottom()) < 0.01;
    }
    // At the zoom limit the points may sit well inside the area.
    EXPECT_TRUE(touches || camera.zoom == maxZoom);
}

TEST(MapGeometryTest, FitsCoordinatesWithInsets)
{
    const QSizeF size(800, 600);
    // With no points there is nothing to fit, so no camera comes back.
    EXPECT_FALSE(fit(QList<GeoCoordinate>{}, size, {}, 0, 15));

    struct Case {
        const char* name;
        QList<GeoCoordinate> points;
        QMarginsF insets;
        double expectedZoom; // < 0: not checked
    };
    const Case cases[] = {
        {"one point gets the maximum zoom", {{46.36, 14.09}}, {40, 60, 40, 40}, 15},
        {"two points", {{46.36, 14.09}, {45.8, 15.9}}, {40, 60, 40, 40}, -1},
        {"many points, no insets", {{10, 10}, {-20, 40}, {35, -5}, {0, 0}, {12, 22}}, {}, -1},
        {"cluster insets", {{46.36, 14.09}, {46.37, 14.10}, {46.35, 14.11}}, {60, 80, 60, 60}, -1},
        {"across the antimeridian", {{-17, 179}, {-18, -179}, {-16.5, 178.5}}, {40, 60, 40, 40}, -1},
        {"a whole hemisphere", {{0, -90}, {0, 90}, {60, 0}}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto camera = fit(c.points, size, c.insets, 0, 15);
        ASSERT_TRUE(camera);
        if (c.expectedZoom >= 0) {
            EXPECT_DOUBLE_EQ(camera->zoom, c.expectedZoom);
        }
        expectFitted(c.points, *camera, size, c.insets, 15);
    }

    // The short way across the antimeridian: 2° of longitude, not 358°.
    const auto pacific = fit(QList<GeoCoordinate>{{0, 179}, {0, -179}}, size, {}, 0, 15);
    ASSERT_TRUE(pacific);
    EXPECT_GT(pacific->zoom, 7);
    EXPECT_NEAR(nearestCopy(pacific->centre.x(), 0), 0, 1e-9);

    // Insets wider than the view still give a usable camera within the limits.
    const auto squeezed = fit(QList<GeoCoordinate>{{1, 1}, {2, 2}}, size, {500, 400, 500, 400}, 2, 15);
    ASSERT_TRUE(squeezed);
    EXPECT_GE(squeezed->zoom, 2);
    EXPECT_TRUE(std::isfinite(squeezed->centre.x()) && std::isfinite(squeezed->centre.y()));
}

TEST(MapGeometryTest, ClustersByGridCell)
{
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        int level;
        int expectedClusters;
    };
    // At level 5 (8192 points across) b lies about 0.0008 points from a and shares its cell. At
    // level 22 it is about 107 points away, more than a 56-point cell.
    const QPointF a(0.5, 0.5), b(0.5 + 1e-7, 0.5 - 1e-7), far(0.1, 0.9);
    // At level 10 (262144 points across) the edge between 56-point cells 2340 and 2341, and 10 points either side.
    const double point = 1.0 / 262144, edge = 2341 * 56 * point;
    const QPointF left(edge - 10 * point, 0.5 + 28 * point), right(edge + 10 * point, 0.5 + 28 * point);
    // Left and apart are 50 points apart, across the same cell edge.
    const QPointF apart(edge + 40 * point, 0.5 + 28 * point);
    const Case cases[] = {
        {"nothing", {}, 3, 0},
        {"one", {a}, 3, 1},
        {"the same spot thrice", {a, a, a}, 12, 1},
        {"near ones merge, far ones do not", {a, b, far}, 5, 2},
        {"near ones part at a high level", {a, b, far}, 22, 3},
        {"all merge at level 0", {a, far, {0.9, 0.1}, {0.2, 0.2}}, 0, 4},
        {"overlapping across a cell's edge merge", {left, right}, 10, 1},
        {"neighbouring cells half a cell apart stay apart", {left, apart}, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerClustering::Clusters result = MarkerClustering::cluster(c.points, c.level, 56);
        EXPECT_EQ(static_cast<int>(result.clusters.size()), c.expectedClusters);
        // Each marker is a member of exactly one cluster, and a cluster sits at its members' mean.
        std::vector<int> seen;
        for (const MarkerClustering::Cluster& cluster : result.clusters) {
            QPointF sum;
            for (int m : result.membersOf(cluster)) {
                seen.push_back(m);
                sum += c.points[static_cast<std::size_t>(m)];
            }
            EXPECT_NEAR(cluster.world.x(), sum.x() / cluster.count, 1e-12);
            EXPECT_NEAR(cluster.world.y(), sum.y() / cluster.count, 1e-12);
        }
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(c.points.size());
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(seen, all);
    }

    // A dense grid: one cluster per occupied cell.
    std::vector<QPointF> grid;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j)
            grid.emplace_back((i + 0.5) / 100, (j + 0.5) / 100);
    // At level 0 the world is 256 points, so a 256-point cell holds all of it, and 64-point cells
    // make a 4 × 4 grid of 16. At level 10 the 0.01 spacing is about 2621 points, far over 56, so
    // each point stands alone.
    EXPECT_EQ(MarkerClustering::cluster(grid, 0, 256).clusters.size(), 1u);
    EXPECT_EQ(MarkerClustering::cluster(grid, 0, 64).clusters.size(), 16u);
    EXPECT_EQ(MarkerClustering::cluster(grid, 10, 56).clusters.size(), 10000u);
}

TEST(MapGeometryTest, TileAddressesEndTheBaseWithASlash)
{
    EXPECT_EQ(TileSource::normalisedBase(u"http://127.0.0.1:9/tiles"_s), u"http://127.0.0.1:9/tiles/"_s);
    EXPECT_EQ(TileSource::normalisedBase(u"http://127.0.0.1:9/tiles/"_s), u"http://127.0.0.1:9/tiles/"_s);
    const TileSource source{u"http://127.0.0.1:9/t/"_s, {}};
    // The address is the base, then the style, then z/x/y, with a @2x.png suffix.
    EXPECT_EQ(source.url(u"dark_all"_s, 3, 4, 5).toString(), u"http://127.0.0.1:9/t/dark_all/3/4/5@2x.png"_s);

    // The variable is saved and put back so later tests see the process's own environment.
    const QByteArray saved = qgetenv("ALTIVARDEN_TILES");
    qputenv("ALTIVARDEN_TILES", "http://127.0.0.1:9/tiles");
    EXPECT_EQ(TileSource::fromEnvironment().base, u"http://127.0.0.1:9/tiles/"_s);
    // A base from the environment carries no attribution, while the built-in fallback has one.
    EXPECT_TRUE(TileSource::fromEnvironment().attribution.isEmpty());
    qunsetenv("ALTIVARDEN_TILES");
    const TileSource fallback = TileSource::fromEnvironment();
    qputenv("ALTIVARDEN_TILES", saved);
    EXPECT_TRUE(fallback.base.startsWith(u"https://"_s) && fallback.base.endsWith(u'/'));
    EXPECT_FALSE(fallback.attribution.isEmpty());
}

} // namespace
