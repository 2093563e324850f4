#include "StandinTestSupport.h"
#include "TestPaths.h"
#include "core/Defaults.h"
#include "kit/ThemedRoot.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "platform/MpvPlayer.h"
#include "player/FlightPlayerView.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

class PlayerVideo : public StandinTest::StandinFixture {};

// How many of the image's pixels in the rectangle are not near black.
int litPixels(const QImage& image, const QRect& area)
{
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4)
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
    return lit;
}

TEST_F(PlayerVideo, ProxyVideoShowsItsPicturesInThePanel)
{
    const QString id = u"DJI_20240601101500_0001_D"_s;
    addFlight(id, u"Bled, Slovenia"_s, true);
    Defaults defaults(scratch() + u"/Altivarden.conf"_s);
    UnitsPref units(defaults);
    PlaybackQuality quality(defaults);
    Flight flight;
    // Picks the flight from the served manifest. If none matches, the default `Flight` keeps an id
    // that fails the assert below.
    for (const Flight& f : runTask(client()->fetchManifest()).flights)
        if (f.id == id)
            flight = f;
    ASSERT_EQ(flight.id, id);

    FlightPlayerOptions options;
    options.makePlayer = [] { return std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}); };
    options.context.units = &units;
    options.context.quality = &quality;
    options.tileSource = TileSource{u"http://127.0.0.1:9/"_s, {}};
    FlightPlayerView view(flight, client(), options);
    ThemedRoot::apply(&view, Theme::dark());
    view.resize(1200, 800);
    view.show();
    // Allows up to 60 s for playback to start; on failure it prints the player's error, time,
    // playing state and duration.
    ASSERT_TRUE(waitUntil([&] { return view.model().current() > 0.5; }, std::chrono::seconds(60)))
        << "playback runs: " << view.model().player().errorMessage().toStdString() << " at "
        << view.model().player().currentTime() << " playing " << view.model().player().isPlaying() << " duration "
        << view.model().player().duration();
    EXPECT_TRUE(view.model().player().isPlaying());

    const QImage shot = view.grab().toImage();
    const QRect panel = view.videoPanel()->geometry();
    // The middle of the panel, away from the read-out chips and the controls.
    const QRect middle = panel.adjusted(panel.width() / 4, panel.height() / 4, -panel.width() / 4, -panel.height() / 4);
    EXPECT_GT(litPixels(shot, middle), 50) << "the test picture is colourful, not black";
    shot.save(TestSupport::buildDir() + QStringLiteral("/screenshots/player/video-frame.png"));

    view.hide();
    // Hiding the view must stop playback.
    EXPECT_FALSE(view.model().player().isPlaying()) << "closing the screen silences it";
}

} // namespace
