#include "platform/TileMapView.h"
#include "LoopbackPeers.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "TestPaths.h"
#include "library/APIClient.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;
using GeoCoordinate = MapGeometry::GeoCoordinate;

namespace {

// Maps on tiles that the stand-in library draws, fetched by a loader without a disk cache so that every
// fetch reaches the server's log. Tile answers can be held back to see requests merge and go away.
class TileMapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<StandinLibrary>(dir.filePath(u"library"_s), StandinLibrary::Options{});
        server.setFallback([this](const ScriptedServer::Request& r) {
            ScriptedServer::Answer answer = library->handle(r);
            answer.hold = hold && r.path.startsWith(u"/tiles/"_s);
            return answer;
        });
        ASSERT_TRUE(server.start());
    }

    std::unique_ptr<TileMapView> makeMap(QSize size = {512, 512})
    {
        auto view = std::make_unique<TileMapView>(nullptr, &loader, TileSource{server.baseUrl() + u"/tiles/"_s, {}});
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(size);
        return view;
    }

    QStringList tileRequests() const
    {
        QStringList paths;
        for (const ScriptedServer::Request& r : server.requests())
            if (r.path.startsWith(u"/tiles/"_s))
                paths.append(r.path);
        return paths;
    }

    // The map's own screenshot, in the basemap's palette (the widgets above it take theirs from the theme).
    static void saveShot(QWidget& widget, const QString& palette)
    {
        const QString folder = TestSupport::buildDir() + u"/screenshots/platform"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(widget.grab().save(folder + u"/map-"_s + palette + u".png"_s));
    }

    static void click(QWidget& widget, QPointF at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(&widget, &release);
    }

    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedServer server;
    std::atomic<bool> hold = false;
    TileLoader loader{QString()};
};

TEST_F(TileMapViewTest, FetchesEachVisibleTileOnceMergingViewsThatAskAtTheSameTime)
{
    hold = true;
    auto first = makeMap();
    auto second = makeMap();
    for (auto* view : {first.get(), second.get()}) {
        view->setCamera({{0.5, 0.5}, 1});
        view->show();
    }
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 4; }));
    EXPECT_EQ(loader.pendingCount(), 4);
    hold = false;
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return first->loadedTileCount() == 4 && second->loadedTileCount() == 4; }));

    QStringList requests = tileRequests();
    requests.sort();
    EXPECT_EQ(requests, (QStringList{u"/tiles/light_all/1/0/0@2x.png"_s, u"/tiles/light_all/1/0/1@2x.png"_s,
                                     u"/tiles/light_all/1/1/0@2x.png"_s, u"/tiles/light_all/1/1/1@2x.png"_s}));
    // Panning within the loaded tiles asks for nothing more.
    first->setCamera({{0.45, 0.5}, 1});
    QApplication::processEvents();
    EXPECT_EQ(tileRequests().size(), 4);
    EXPECT_GT(first->grab().toImage().pixelColor(256, 256).lightness(), 180);
}

TEST_F(TileMapViewTest, DropsRequestsForTilesNoLongerVisible)
{
    hold = true;
    auto view = makeMap();
    view->setCamera({{0.5, 0.5}, 1});
    view->show();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 4; }));

    view->setCentre({46.36, 14.09}, 9);
    const int wanted = static_cast<int>(MapGeometry::visibleTiles(view->camera(), view->size(), 9).size());
    EXPECT_EQ(view->pendingTileCount(), wanted);
    EXPECT_EQ(loader.pendingCount(), wanted);

    hold = false;
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->loadedTileCount() == wanted; }));
    EXPECT_EQ(loader.pendingCount(), 0);
    QApplication::processEvents();
    EXPECT_EQ(view->loadedTileCount(), wanted); // the level-1 tiles never arrive
}

// Why the tiles on screen did not come is the map's to tell its host, as the same value every view words: a refusing
// status, no server at all, an answer that is no picture; tiles that come where the map moves take it away.
TEST_F(TileMapViewTest, SaysWhyTheTilesOnScreenDidNotCome)
{
    using Kind = ByteReader::Failure::Kind;
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    ScriptedServer::Answer notPicture = ScriptedServer::Answer::json("not a picture");
    notPicture.contentType = u"image/png"_s;
    const struct {
        const char* name;
        std::optional<ScriptedServer::Answer> answer; // to every tile of the world's first level; none: nobody listens
        Kind kind;
        int status;
    } cases[] = {
        {"refused", ScriptedServer::Answer::withStatus(403), Kind::Status, 403},
        {"missing", ScriptedServer::Answer::withStatus(404), Kind::Status, 404},
        {"not a picture", notPicture, Kind::BadAnswer, 0},
        {"nobody there", std::nullopt, Kind::Unreachable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            server.setFallback([this, answer = *c.answer](const ScriptedServer::Request& r) {
                return r.path.startsWith(u"/tiles/light_all/1/"_s) ? answer : library->handle(r);
            });
        const QString base = c.answer ? server.baseUrl() + u"/tiles/"_s : u"http://127.0.0.1:%1/tiles/"_s.arg(closed);
        TileMapView view(nullptr, &loader, TileSource{base, {}});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(512, 512);
        view.setCamera({{0.5, 0.5}, 1});
        QSignalSpy changed(&view, &TileMapView::tileFailureChanged);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.tileFailure().kind != Kind::None; }));
        EXPECT_EQ(view.tileFailure().kind, c.kind);
        EXPECT_EQ(view.tileFailure().status, c.status);
        EXPECT_EQ(changed.size(), 1);
        if (!c.answer)
            continue;
        view.setCentre({46.36, 14.09}, 9);
        ASSERT_TRUE(waitUntil([&] { return view.loadedTileCount() > 4; }));
        EXPECT_EQ(view.tileFailure().kind, Kind::None);
        EXPECT_EQ(changed.size(), 2);
    }
}

TEST_F(TileMapViewTest, ASwitchOfStyleReplacesTheTileLayerAndTheSameStyleKeepsIt)
{
    auto view = makeMap();
    view->setCamera({{0.5, 0.5}, 1});
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->loadedTileCount() == 4; }));
    saveShot(*view, u"light"_s);

    view->setDarkBasemap(true);
    EXPECT_EQ(view->style(), u"dark_all"_s);
    EXPECT_EQ(view->loadedTileCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return view->loadedTileCount() == 4; }));
    saveShot(*view, u"dark"_s);
    EXPECT_EQ(tileRequests().filter(u"/dark_all/1/"_s).size(), 4);
    EXPECT_LT(view->grab().toImage().pixelColor(256, 256).lightness(), 80);

    const qsizetype before = tileRequests().size();
    view->setDarkBasemap(true);
    QApplication::processEvents();
    EXPECT_EQ(view->loadedTileCount(), 4);
    EXPECT_EQ(tileRequests().size(), before);
}

TEST_F(TileMapViewTest, ClicksReachMarkersAndClustersButNotDrags)
{
    auto view = makeMap({800, 600});
    view->show();
    view->setMarkers({{{46.36, 14.09}, u"a"_s}, {{46.3601, 14.0901}, u"b"_s}, {{45.0, 10.0}, u"c"_s}});
    view->fitCoordinates({{46.36, 14.09}, {45.0, 10.0}}, QMargins(40, 60, 40, 40), false);
    QSignalSpy markers(view.get(), &TileMapView::markerClicked);
    QSignalSpy clusters(view.get(), &TileMapView::clusterClicked);

    const auto hit = view->hitTest(view->toScreen({46.36, 14.09}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->marker, -1);
    EXPECT_EQ(hit->members, (QList<int>{0, 1}));

    click(*view, view->toScreen({46.36, 14.09}) + QPointF(3, -2));
    ASSERT_EQ(clusters.size(), 1);
    EXPECT_EQ(clusters.at(0).at(0).value<QList<int>>(), (QList<int>{0, 1}));
    click(*view, view->toScreen({45.0, 10.0}));
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.at(0).at(0).toInt(), 2);
    click(*view, {5, 5});
    EXPECT_EQ(markers.size() + clusters.size(), 2);

    // A drag that starts on a marker pans and clicks nothing.
    const QPointF start = view->toScreen({45.0, 10.0});
    const auto before = view->camera();
    QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &press);
    QMouseEvent move(QEvent::MouseMove, start + QPointF(60, 20), start, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, start + QPointF(60, 20), start, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(view.get(), &release);
    EXPECT_EQ(markers.size(), 1);
    EXPECT_NE(view->camera(), before);
    const QPointF moved = view->toScreen({45.0, 10.0});
    EXPECT_NEAR(moved.x(), start.x() + 60, 1e-6);
    EXPECT_NEAR(moved.y(), start.y() + 20, 1e-6);

    // Zoomed far in, the two close markers part.
    view->setCentre({46.36005, 14.09005}, 19);
    const auto apart = view->hitTest(view->toScreen({46.3601, 14.0901}));
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->marker, 1);
}

// Tab reaches the map and puts the keyboard on its leftmost marker; the arrows walk the markers and clusters on
// screen, and Return or Space opens one as a click does. To a screen reader the marker has the focus, not the map.
TEST_F(TileMapViewTest, TheKeyboardWalksTheMarkersAndOpensThemAsAClickDoes)
{
    auto view = makeMap({800, 600});
    view->show();
    view->setMarkers({{{46.36, 14.09}, u"a"_s}, {{46.3601, 14.0901}, u"b"_s}, {{45.0, 10.0}, u"c"_s}});
    view->fitCoordinates({{46.36, 14.09}, {45.0, 10.0}}, QMargins(40, 60, 40, 40), false);
    QSignalSpy markers(view.get(), &TileMapView::markerClicked);
    QSignalSpy clusters(view.get(), &TileMapView::clusterClicked);
    QApplication::setActiveWindow(view.get());
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(view->keyMarker(), QList<int>{2}) << "the leftmost first";

    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(map);
    QAccessibleInterface* focused = map->focusChild();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(QAccessible::Name), u"c"_s);
    EXPECT_TRUE(focused->state().focusable);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_FALSE(map->state().focused);

    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->keyMarker(), (QList<int>{0, 1}));
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->keyMarker(), (QList<int>{0, 1})) << "the last stays";
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_EQ(clusters.size(), 1);
    EXPECT_EQ(clusters.at(0).at(0).value<QList<int>>(), (QList<int>{0, 1}));
    QTest::keyClick(view.get(), Qt::Key_Left);
    QTest::keyClick(view.get(), Qt::Key_Space);
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.at(0).at(0).toInt(), 2);
}

TEST_F(TileMapViewTest, FitsCentresZoomsAndKeepsTheWheelsAnchor)
{
    auto view = makeMap({800, 600});
    // A fit before the view has its size waits for it.
    view->fitCoordinates({{46.36, 14.09}}, QMargins(40, 60, 40, 40), false);
    view->show();
    EXPECT_DOUBLE_EQ(view->zoom(), 15);
    const QPointF single = view->toScreen({46.36, 14.09});
    EXPECT_NEAR(single.x(), 400, 1e-6); // the middle of the area inside the insets
    EXPECT_NEAR(single.y(), 310, 1e-6);

    // No coordinates: the camera stays.
    const auto before = view->camera();
    view->fitCoordinates({}, QMargins(40, 60, 40, 40), true);
    EXPECT_FALSE(view->animating());
    EXPECT_EQ(view->camera(), before);

    view->centreOn({46.0, 14.5}, true);
    EXPECT_TRUE(view->animating());
    ASSERT_TRUE(waitUntil([&] { return !view->animating(); }));
    EXPECT_DOUBLE_EQ(view->zoom(), 15);
    EXPECT_NEAR(view->centre().lat, 46.0, 1e-9);
    EXPECT_NEAR(view->centre().lon, 14.5, 1e-9);

    const QPointF anchor(200, 150);
    const auto world = MapGeometry::toWorld(view->camera(), view->size(), anchor);
    QWheelEvent wheel(anchor, view->mapToGlobal(anchor), {}, {0, -240}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &wheel);
    EXPECT_DOUBLE_EQ(view->zoom(), 14);
    const QPointF after = MapGeometry::toScreen(view->camera(), view->size(), world);
    EXPECT_NEAR(after.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(after.y(), anchor.y(), 1e-6);

    view->setZoomLimits(3, 12);
    EXPECT_DOUBLE_EQ(view->zoom(), 12);
    view->setCentre({0, 0}, 1);
    EXPECT_DOUBLE_EQ(view->zoom(), 3);

    // Going out stops where the world fills the width, never a strip repeated across the view; a wider view
    // stops sooner.
    view->setZoomLimits(0, 19);
    for (int i = 0; i < 12; ++i)
        QApplication::sendEvent(view.get(), &wheel);
    EXPECT_NEAR(MapGeometry::scale(view->zoom()), 800, 1e-6);
    view->resize(1600, 600);
    EXPECT_NEAR(MapGeometry::scale(view->zoom()), 1600, 1e-6);
}

TEST_F(TileMapViewTest, DrawsPolylinesAndReplaceableImageMarkers)
{
    auto view = makeMap({400, 300});
    view->setBackground(Qt::white);
    view->show();
    view->setCentre({0, 179.9}, 6);
    // Across the antimeridian: drawn as one short line, not one around the world.
    const int line = view->addPolyline({{0, 179}, {0, -179}}, QColor(255, 0, 0), 7);
    QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(255, 0, 0));
    view->setPolylineStyle(line, QColor(0, 0, 255), 4);
    EXPECT_EQ(view->grab().toImage().pixelColor(200, 150), QColor(0, 0, 255));
    view->removePolyline(line);
    EXPECT_EQ(view->polylineCount(), 0);

    QImage puck(34, 34, QImage::Format_ARGB32_Premultiplied);
    puck.fill(QColor(0, 200, 0));
    const int marker = view->addImageMarker(puck, std::nullopt);
    EXPECT_EQ(view->grab().toImage().pixelColor(200, 150), QColor(Qt::white));
    view->setImageMarkerCoordinate(marker, GeoCoordinate{0.5, -179.5});
    const QPoint at = view->toScreen({0.5, -179.5}).toPoint();
    EXPECT_EQ(view->grab().toImage().pixelColor(at), QColor(0, 200, 0));
    // A soft shadow just outside the image.
    EXPECT_LT(view->grab().toImage().pixelColor(at + QPoint(18, 0)).lightness(), 255);
    puck.fill(QColor(200, 0, 200));
    view->setImageMarkerImage(marker, puck);
    EXPECT_EQ(view->grab().toImage().pixelColor(at), QColor(200, 0, 200));
}

// Tiles released while their refused requests end, as when a view moves on at once: some have their failure already,
// the failures of others are on their way from the network thread. None gets a second failure on top, which Qt
// takes for an internal fault.
TEST(TileLoaderTest, ReleasingInBurstsNeverFailsAReplyTwice)
{
    static QStringList warnings;
    warnings.clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg)
            warnings.append(message);
        previous(type, context, message);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

    TileLoader loader{QString()};
    const TileSource refused{u"http://127.0.0.1:9/"_s, {}};
    for (int burst = 0; burst < 3; ++burst) {
        SCOPED_TRACE(burst);
        QList<QUrl> urls;
        for (int y = 0; y < 4; ++y) {
            urls.append(refused.url(u"light_all"_s, 2, burst, y));
            // Two views ask for each, and both let go.
            loader.request(urls.last());
            loader.request(urls.last());
        }
        // The first failure lets go of them all.
        for (QNetworkReply* reply : loader.findChildren<QNetworkReply*>())
            if (urls.contains(reply->request().url()))
                QObject::connect(reply, &QNetworkReply::errorOccurred, &loader, [&loader, urls] {
                    for (const QUrl& url : urls) {
                        loader.release(url);
                        loader.release(url);
                    }
                });
        ASSERT_TRUE(waitUntil([&] { return loader.pendingCount() == 0; }));
        ASSERT_TRUE(waitUntil([&] { return loader.findChildren<QNetworkReply*>().isEmpty(); }));
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(warnings.join(u'\n').contains(u"must only be called once"_s)) << warnings.join(u'\n').toStdString();
}

// Tiles take the way to their server that the library's reads take to it: straight to a host that no_proxy names,
// through the proxy to any other.
TEST(TileLoaderTest, TilesHonourNoProxyAsTheLibraryDoes)
{
    TestSupport::PeerProcess proxy(u"proxy-peer.py"_s, {});
    ASSERT_TRUE(proxy.started());
    ScriptedServer tiles;
    tiles.setFallback([](const ScriptedServer::Request&) {
        ScriptedServer::Answer answer;
        answer.body = QByteArray("\x89PNG", 4);
        answer.contentType = u"image/png"_s;
        return answer;
    });
    ASSERT_TRUE(tiles.start());
    const QByteArray saved[] = {qgetenv("http_proxy"), qgetenv("no_proxy")};
    const auto restore = qScopeGuard([&] {
        qputenv("http_proxy", saved[0]);
        qputenv("no_proxy", saved[1]);
    });
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
    qputenv("no_proxy", "library.test");

    const struct {
        QString host;
        bool proxied;
    } cases[] = {{u"library.test"_s, false}, {u"tiles.test"_s, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const QString base = u"http://%1:%2/"_s.arg(c.host).arg(tiles.port());
        const QUrl url = TileSource{base, {}}.url(u"light_all"_s, 3, 1, 2);
        // The library's client decides so for the server.
        const auto client = APIClient::make(base.chopped(1), std::nullopt);
        EXPECT_EQ(client->endpoint(QUrl(base)).proxy.type() != QNetworkProxy::NoProxy, c.proxied);

        TileLoader loader{QString()};
        QSignalSpy loaded(&loader, &TileLoader::loaded);
        QSignalSpy failed(&loader, &TileLoader::failed);
        loader.request(url);
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty() || !failed.isEmpty(); }));
        // library.test resolves only inside the proxy: straight there, the tile fails; through it, it loads.
        EXPECT_EQ(loaded.size(), c.proxied ? 1 : 0);
        EXPECT_EQ(proxy.linesStartingWith(u"forward GET "_s + url.toString()).size(), c.proxied ? 1 : 0)
            << proxy.lines().join(u'\n').toStdString();
    }
}

} // namespace
