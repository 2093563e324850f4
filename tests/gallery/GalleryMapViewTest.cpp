#include "gallery/GalleryMapView.h"
#include "GalleryTestSupport.h"
#include "LibraryFolder.h"
#include "RunTask.h"
#include "Screenshots.h"
#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "core/Defaults.h"
#include "gallery/GalleryModel.h"
#include "kit/Announce.h"
#include "kit/ThemedRoot.h"
#include "library/UnitsPref.h"
#include "platform/TileMapView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>

using namespace GalleryTest;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// One flight to write into the library. The identifier becomes the folder name, and a flight with
// no value in at gets no centroid.
struct Place {
    QString id; // carries the date
    QString name;
    // Latitude first and longitude second, as addFlights writes them into lat and lon.
    std::optional<std::pair<double, double>> at;
};

// The gallery's map over a stand-in library whose flights sit at known places, on tiles the stand-in draws.
class GalleryMapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<StandinLibrary>(dir.filePath(u"library"_s), StandinLibrary::Options{});
        server.setFallback([this](const ScriptedServer::Request& r) { return library->handle(r); });
        ASSERT_TRUE(server.start());
        // Kept so TearDown can restore the variable after the test points it at the scripted
        // server.
        savedTiles = qgetenv("ALTIVARDEN_TILES");
        // Tiles are asked for under /tiles on the scripted server, which is the prefix the theme
        // and refusal tests filter requests on.
        qputenv("ALTIVARDEN_TILES", (server.baseUrl() + u"/tiles"_s).toUtf8());
        defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
        units = std::make_unique<UnitsPref>(*defaults);
        // The client is made without a token, and the model's factory returns this same client on
        // every call.
        const auto client = APIClient::make(server.baseUrl(), std::nullopt);
        model = std::make_unique<GalleryModel>([client] { return client; }, *defaults, *units);
    }

    void TearDown() override { qputenv("ALTIVARDEN_TILES", savedTiles); }

    // Writing an identifier that already exists overwrites its flight.json, which is how the first
    // test moves a flight. Because an ASSERT inside a void helper returns only from the helper, a
    // failed write skips the remaining places while the test goes on.
    void addFlights(const QList<Place>& places)
    {
        for (const Place& place : places) {
            const QString folder = dir.filePath(u"library/flights/"_s + place.id);
            ASSERT_TRUE(QDir().mkpath(folder));
            QJsonObject meta{{"model"_L1, u"Mini 4 Pro"_s}, {"place"_L1, place.name}, {"duration"_L1, 120}};
            // A flight without a place gets no centroid, and the tests expect no marker for such a
            // flight, for example three markers for the four entries of fourPlaces.
            if (place.at)
                meta.insert("centroid"_L1, QJsonObject{{"lat"_L1, place.at->first}, {"lon"_L1, place.at->second}});
            ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/flight.json"_s, {{"meta"_L1, meta}}));
        }
    }

    // WA_DontShowOnScreen lets show() give the view real geometry without putting a window on
    // screen. The 900 by 600 size is the area that the fit checks measure against.
    std::unique_ptr<GalleryMapView> makeMap(const Theme& theme = Theme::light())
    {
        auto view = std::make_unique<GalleryMapView>(*model, nullptr, &loader);
        ThemedRoot::apply(view.get(), theme);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(900, 600);
        view->show();
        return view;
    }

    // Press and release go through sendEvent, which delivers at once without the event queue, so
    // whatever the click triggers has already run when this returns.
    static void click(QWidget& widget, QPointF at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(&widget, &release);
    }

    // Every marker lies inside the map less the fitting insets.
    static bool allInside(const TileMapView& map, QMargins insets)
    {
        // The hundredth-of-a-pixel slack lets a marker that projects exactly onto an inset edge
        // still count as inside, despite floating-point rounding.
        const QRectF area = QRectF(map.rect()).marginsRemoved(QMarginsF(insets)).adjusted(-0.01, -0.01, 0.01, 0.01);
        for (const TileMapView::Marker& marker : map.markers())
            if (!area.contains(map.toScreen(marker.coordinate)))
                return false;
        return true;
    }

    // Members are destroyed in reverse order, so the model goes before units, defaults, the server
    // and the library, and the temporary folder is removed last.
    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<GalleryModel> model;
    TileLoader loader{QString()};
    QByteArray savedTiles;
};

// Three flights with a place and one without, with identifiers on successive days so that the
// newest-first and oldest-first orders are known.
const QList<Place> fourPlaces = {
    {u"20240301_100000_bled"_s, u"Bled"_s, std::pair(46.3625, 14.0936)},
    {u"20240302_100000_piran"_s, u"Piran"_s, std::pair(45.5283, 13.5683)},
    {u"20240303_100000_nowhere"_s, u"Nowhere"_s, std::nullopt},
    {u"20240304_100000_dolomites"_s, u"Dolomites"_s, std::pair(46.5985, 11.7230)},
};

TEST_F(GalleryMapViewTest, OneMarkerPerVisibleFlightWithAPlaceRebuiltOnlyWhenTheOrderedIdsChange)
{
    addFlights(fourPlaces);
    runTask(model->load());
    auto view = makeMap();
    TileMapView& map = *view->map();
    // Three markers, because the flight without a place has none.
    EXPECT_EQ(map.markers().size(), 3);
    QStringList expected;
    // The expected marker order is the model's visible order with the placeless flight left out.
    for (const QString& id : idsAt(model->index(), model->visibleFlights()))
        if (!id.endsWith(u"nowhere"_s))
            expected.append(id);
    EXPECT_EQ(view->markerFlights(), expected);
    // The first fit keeps every marker within the fit insets and happens at once, without
    // animation.
    EXPECT_TRUE(allInside(map, GalleryMapView::fitInsets));
    EXPECT_FALSE(map.animating());
    // The tooltip is the flight's date text.
    const qsizetype first = model->visibleFlights().front();
    EXPECT_EQ(map.markers().front().toolTip, model->index().entries()[static_cast<std::size_t>(first)].dateText);
    EXPECT_NE(map.markers().front().toolTip, u"Unknown date"_s);

    // The same identifiers again, even with a moved flight, neither move the map nor rebuild the markers.
    map.setCentre({10, 10}, 4);
    const auto panned = map.camera();
    // The same identifier written with a new place: the set and order of identifiers stay the
    // same.
    addFlights({{u"20240301_100000_bled"_s, u"Bled"_s, std::pair(40.0, 3.0)}});
    runTask(model->load());
    // Emitted by hand so that the view is asked to update even if the reload did not announce.
    // Because the identifiers match, neither the camera nor the marker list changes.
    Q_EMIT model->visibleFlightsChanged();
    EXPECT_EQ(map.camera(), panned);
    EXPECT_EQ(view->markerFlights(), expected);

    // Another order rebuilds and refits without animation.
    model->setSort(model->settings().sort == SortOrder::newest ? SortOrder::oldest : SortOrder::newest);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(view->markerFlights(), expected);
    EXPECT_NE(map.camera(), panned);
    EXPECT_FALSE(map.animating());
    EXPECT_TRUE(allInside(map, GalleryMapView::fitInsets));

    // Only the flight without a place left: no markers, and the region stays.
    const auto fitted = map.camera();
    // The search leaves only the flight without a place. With no markers there is nothing to fit,
    // so the camera keeps the last fitted region.
    model->setSearch(u"nowhere"_s);
    EXPECT_TRUE(map.markers().isEmpty());
    EXPECT_EQ(map.camera(), fitted);
}

TEST_F(GalleryMapViewTest, AMarkerOpensItsFlightAndAClusterZoomsIn)
{
    // A and B are within 0.0005 degrees of latitude and 0.0004 of longitude, close enough to share
    // one hit target at the first fit, while C is far away on its own.
    addFlights({{u"20240301_100000_a"_s, u"A"_s, std::pair(46.3625, 14.0936)},
                {u"20240302_100000_b"_s, u"B"_s, std::pair(46.3630, 14.0940)},
                {u"20240303_100000_c"_s, u"C"_s, std::pair(40.0, 3.0)}});
    runTask(model->load());
    auto view = makeMap();
    TileMapView& map = *view->map();

    const auto cluster = map.hitTest(map.toScreen({46.3625, 14.0936}));
    ASSERT_TRUE(cluster);
    ASSERT_EQ(cluster->members.size(), 2);
    // A click on a cluster zooms the map without opening a flight.
    click(map, cluster->at);
    EXPECT_FALSE(model->opened());
    EXPECT_TRUE(map.animating());
    ASSERT_TRUE(waitUntil([&] { return !map.animating(); }));
    // The two now part, inside the cluster insets.
    const QRectF area = QRectF(map.rect()).marginsRemoved(QMarginsF(GalleryMapView::clusterInsets));
    const QPointF a = map.toScreen({46.3625, 14.0936}), b = map.toScreen({46.3630, 14.0940});
    EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(a) && area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(b));
    const auto single = map.hitTest(a);
    ASSERT_TRUE(single);
    ASSERT_GE(single->marker, 0);

    // A click on a single marker opens its flight in the model.
    click(map, a);
    ASSERT_TRUE(model->opened());
    EXPECT_EQ(model->opened()->id, u"20240301_100000_a"_s);
}

// Every announcement of the model, read as a listener reads it: the visible rows and their entries exist.
static void watchRows(GalleryModel& model, QObject* context, bool* allInside)
{
    const auto check = [&model, allInside] {
        for (const qsizetype position : model.visibleFlights())
            if (position < 0 || position >= model.flights().size() ||
                position >= qsizetype(model.index().entries().size()))
                *allInside = false;
    };
    for (const auto signal :
         {&GalleryModel::flightsChanged, &GalleryModel::hiddenIDsChanged, &GalleryModel::clipCountsChanged,
          &GalleryModel::modelOptionsChanged, &GalleryModel::selectedChanged, &GalleryModel::visibleFlightsChanged})
        QObject::connect(&model, signal, context, check);
}

TEST_F(GalleryMapViewTest, AReloadOrADeleteWithFewerFlightsAfterTheMapWasShown)
{
    addFlights(fourPlaces);
    addFlights({{u"20240305_100000_oia"_s, u"Oia"_s, std::pair(36.4618, 25.3753)},
                {u"20240306_100000_reine"_s, u"Reine"_s, std::pair(67.9322, 13.0895)}});
    runTask(model->load());
    auto view = makeMap();
    // Five of the six flights have a place.
    ASSERT_EQ(view->map()->markers().size(), 5);
    // A hidden view still hears the model's signals, so the reload below reaches it.
    view->hide(); // back to the grid; the map stays alive in the stack
    bool consistent = true;
    QObject context;
    watchRows(*model, &context, &consistent);

    for (const QString& id : {u"20240301_100000_bled"_s, u"20240302_100000_piran"_s, u"20240305_100000_oia"_s})
        ASSERT_TRUE(QDir(dir.filePath(u"library/flights/"_s + id)).removeRecursively());
    // A reload with three fewer flights: listeners must not read positions left from the
    // five-marker load.
    runTask(model->load());
    EXPECT_TRUE(consistent);
    EXPECT_EQ(model->flights().size(), 3);
    // The two flights left with a place, newest first; the placeless one stays without a marker.
    EXPECT_EQ(view->markerFlights(), (QStringList{u"20240306_100000_reine"_s, u"20240304_100000_dolomites"_s}));

    // A delete announces the same way.
    view->show();
    // The view is shown again first, so the delete is checked on a visible view. Removing a
    // deleted flight updates the model without a reload.
    model->removeDeleted(u"20240306_100000_reine"_s);
    EXPECT_TRUE(consistent);
    EXPECT_EQ(view->markerFlights(), QStringList{u"20240304_100000_dolomites"_s});
}

TEST_F(GalleryMapViewTest, TheBasemapFollowsTheTheme)
{
    addFlights(fourPlaces);
    runTask(model->load());
    auto view = makeMap(Theme::light());
    EXPECT_FALSE(view->map()->darkBasemap());
    ThemedRoot::apply(view.get(), Theme::dark());
    // The dark basemap flag follows whatever the dark theme sets, and the style changes with it.
    EXPECT_EQ(view->map()->darkBasemap(), Theme::dark().mapDarkBasemap);
    EXPECT_EQ(view->map()->style(), u"dark_all"_s);
    ASSERT_TRUE(waitUntil([&] { return view->map()->loadedTileCount() > 0 && view->map()->pendingTileCount() == 0; }));
    // The client was made without a token, and no tile request carries an authorization header.
    for (const ScriptedServer::Request& r : server.requests()) {
        if (r.path.startsWith(u"/tiles/"_s)) {
            EXPECT_FALSE(r.hasHeader(u"authorization"_s));
        }
    }
}

// Tiles the map server refuses do not leave a grey map without a word: the map says why over itself, in both
// palettes, and stops once the tiles on screen come.
TEST_F(GalleryMapViewTest, RefusedTilesAreSaidOverTheMap)
{
    addFlights(fourPlaces);
    runTask(model->load());
    // Shared ownership keeps the flag alive for as long as the server holds the fallback, and lets
    // the test turn the refusal off later.
    const auto refuse = std::make_shared<std::atomic<bool>>(true);
    server.setFallback([this, refuse](const ScriptedServer::Request& r) {
        if (*refuse && r.path.startsWith(u"/tiles/"_s))
            return ScriptedServer::Answer::withStatus(403);
        return library->handle(r);
    });
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        auto view = makeMap(*theme);
        auto* notice = view->findChild<QLabel*>(u"mapFailure"_s);
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
        EXPECT_EQ(notice->text(), u"The map could not be loaded. The map server refused to send it."_s);
        // The announcement widget's accessible name has to be the same text as the visible label.
        QWidget* said = Announce::notice(view.get());
        ASSERT_TRUE(said) << "a reader hears it too";
        EXPECT_EQ(said->accessibleName(), notice->text());
        // The label has to fit entirely within the map's rectangle.
        EXPECT_TRUE(view->map()->rect().contains(notice->geometry())) << "whole, over the map";
        TestSupport::saveScreenshot(u"gallery"_s, u"map-refused"_s, *view, *theme, view->size());
    }

    // A fresh view in the default light theme, which waits for the refusal notice before the
    // refusal is lifted.
    auto view = makeMap();
    auto* notice = view->findChild<QLabel*>(u"mapFailure"_s);
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    *refuse = false;
    // Elsewhere, at a level none of the refused tiles was on.
    view->map()->setCentre({-33.9, 18.4}, 4);
    // Both have to hold together: the notice is hidden and at least one new tile has arrived.
    ASSERT_TRUE(waitUntil([&] { return !notice->isVisible() && view->map()->loadedTileCount() > 0; }));
}

TEST_F(GalleryMapViewTest, Screenshots)
{
    addFlights({
        {u"20241005_072000_mv"_s, u"Monument Valley"_s, std::pair(36.98, -110.10)},
        {u"20240902_193845_moher"_s, u"Cliffs of Moher"_s, std::pair(52.9719, -9.4265)},
        {u"20240811_200530_oia"_s, u"Oia"_s, std::pair(36.4618, 25.3753)},
        {u"20240721_221403_reine"_s, u"Reine"_s, std::pair(67.9322, 13.0895)},
        {u"20240615_064210_bled"_s, u"Bled"_s, std::pair(46.3625, 14.0936)},
        {u"20240914_181502_seceda"_s, u"Seceda"_s, std::pair(46.5985, 11.7230)},
        {u"20240914_183310_seceda"_s, u"Seceda"_s, std::pair(46.5975, 11.7262)},
        {u"20241002_080145_tahoe"_s, u"Lake Tahoe"_s, std::pair(38.9543, -120.1007)},
    });
    runTask(model->load());
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        auto view = makeMap(*theme);
        view->resize(1100, 700);
        // Processing events lets the resize take effect before the map fits its markers.
        QApplication::processEvents();
        TileMapView& map = *view->map();
        // Refits to the coordinates of every marker within the fit insets.
        map.fitCoordinates(
            [&] {
                QList<TileMapView::GeoCoordinate> all;
                for (const TileMapView::Marker& m : map.markers())
                    all.append(m.coordinate);
                return all;
            }(),
            GalleryMapView::fitInsets, false);
        const auto visible =
            MapGeometry::visibleTiles(map.camera(), map.size(), MapGeometry::tileLevel(map.zoom(), 20));
        // Waiting until as many tiles are loaded as the camera shows keeps blank tiles out of the
        // screenshot.
        ASSERT_TRUE(waitUntil([&] { return map.loadedTileCount() >= visible.size(); }));
        ASSERT_TRUE(view->grab().save(TestSupport::screenshotPath(u"gallery"_s, u"map"_s, *theme)));
    }
}

} // namespace
