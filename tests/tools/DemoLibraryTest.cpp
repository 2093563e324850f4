/*
 * Checks that DemoLibrary builds a demo on an empty home folder, and that the result reads back as
 * a pilot would see it. fill and writeCard run first. The library folder is then served by a
 * StandinLibrary on a ScriptedServer with token auth, and every check on flights, clips, stories,
 * shares, music and geocoding goes through the API client. The card is read straight from disk:
 * each recording is matched with its SRT telemetry and probed with ffprobe.
 */
#include "DemoLibrary.h"
#include "StandinTestSupport.h"
#include "media/FlightIDs.h"

#include <QDirIterator>

using namespace StandinTest;

namespace {

// What scripts/run makes on a clean home folder, with every recording shortened.
TEST(DemoLibraryTest, FillsAHomeFolderWithALibraryAndACard)
{
    // The temporary folder is the home folder, and the demo's library and card both lie beneath
    // it, so nothing outside the test is touched.
    QTemporaryDir home;
    const QString demo = home.filePath(u".local/share/Altivarden-demo"_s);
    const QString root = demo + u"/library"_s;
    const QString card = demo + u"/SD card"_s;
    DemoLibrary::Options quick;
    quick.timeScale = 0.03;
    // An empty QString from fill or writeCard means success; anything else is the error text.
    ASSERT_EQ(DemoLibrary::fill(root, quick), QString());
    ASSERT_EQ(DemoLibrary::writeCard(card, quick), QString());
    // Once fill returns, no sibling folder ending in ".partial" may be left next to the library.
    EXPECT_FALSE(QFileInfo::exists(root + u".partial"_s));
    EXPECT_FALSE(DemoLibrary::fill(root, quick).isEmpty()) << "a library that is there is left alone";

    StandinLibrary::Options options;
    options.auth = StandinLibrary::Options::Auth::token;
    options.token = u"demo"_s;
    // The client's "Bearer demo" header must match options.token, or every request below is
    // refused.
    StandinLibrary library(root, options);
    ScriptedServer server;
    library.serveOn(server);
    ASSERT_TRUE(server.start());
    const auto c = APIClient::make(server.baseUrl(), u"Bearer demo"_s);

    const Manifest manifest = runTask(c->fetchManifest());
    ASSERT_EQ(manifest.flights.size(), 5);
    int vertical = 0;
    int reduced = 0;
    for (const Flight& f : manifest.flights) {
        SCOPED_TRACE(f.id.toStdString());
        EXPECT_TRUE(f.place && f.date && f.centroid && f.duration && f.relAlt && f.maxSpeed);
        EXPECT_GT(*f.maxSpeed, 1.0);
        EXPECT_LT(*f.maxSpeed, 25.0) << "a plausible drone speed";
        // The flight id, with its ninth character removed and wrapped as a DJI file name, must
        // parse back to the same id.
        EXPECT_EQ(FlightIDs::parse(u"DJI_"_s + QString(f.id).remove(8, 1) + u".MP4"_s).id, f.id);
        // A bool adds as 0 or 1, so these count the flights whose video is vertical and those with
        // p480 set; the totals are checked against the five flights below.
        vertical += f.video && f.video->vertical.value_or(false);
        reduced += f.p480.value_or(false);
        // A Range request for bytes 0 to 7 must get a partial answer (206), with the MP4 "ftyp"
        // box type at bytes 4 to 7.
        const Raw proxy = raw(*c, "GET", u"flights/%1/proxy.mp4"_s.arg(f.id), {}, {{"Range", "bytes=0-7"}});
        EXPECT_EQ(proxy.status, 206);
        EXPECT_EQ(proxy.body.mid(4, 4), "ftyp");
        // The thumbnail must start with the JPEG start-of-image marker.
        EXPECT_EQ(raw(*c, "GET", u"flights/%1/thumb.jpg"_s.arg(f.id)).body.left(2), "\xff\xd8");
        EXPECT_FALSE(runTask(c->fetchTrack(f.id)).isEmpty());
        EXPECT_FALSE(runTask(c->fetchMoments(f.id)).isEmpty());
    }
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(reduced, 2);

    const QList<PoolClip> pool = runTask(c->fetchPool());
    // Suggested clips are those with isAuto set; the pool must hold some, and others besides.
    const auto suggested = std::count_if(pool.begin(), pool.end(), [](const PoolClip& p) { return p.isAuto == true; });
    EXPECT_GT(suggested, 0);
    EXPECT_GT(pool.size(), suggested) << "the pilot's own clips too";
    for (const PoolClip& clip : pool) {
        ASSERT_TRUE(clip.thumb);
        EXPECT_EQ(raw(*c, "GET", *clip.thumb).status, 200);
    }

    const QList<ProjectSummary> stories = runTask(c->fetchProjects());
    ASSERT_EQ(stories.size(), 1);
    EXPECT_GE(stories.first().count, 4);
    const RenderStatus render = runTask(c->fetchRenderStatus(stories.first().id));
    EXPECT_EQ(render.status, u"done"_s);
    ASSERT_TRUE(render.url);
    EXPECT_EQ(raw(*c, "GET", *render.url).body.mid(4, 4), "ftyp");
    EXPECT_EQ(runTask(c->fetchShares()).size(), 1);
    EXPECT_EQ(runTask(c->fetchMusicTracks()).size(), 3);
    EXPECT_EQ(runTask(c->fetchSamples()).count, 2);
    EXPECT_EQ(runTask(c->fetchEDL(stories.first().id)).items.first().source.value_or(QString()).left(4), u"DJI_"_s);

    // The card: DJI-named recordings, each with its telemetry beside it.
    QStringList videos;
    // The card's recordings are found by a recursive search under DCIM for .MP4 files.
    QDirIterator it(card + u"/DCIM"_s, {u"*.MP4"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        videos.append(it.next());
    ASSERT_EQ(videos.size(), 3);
    for (const QString& video : videos) {
        SCOPED_TRACE(video.toStdString());
        const FlightIDs::Named named = FlightIDs::parse(video);
        EXPECT_TRUE(named.date);
        // The telemetry has the video's path with ".MP4" replaced by ".SRT".
        QFile srt(video.chopped(4) + u".SRT"_s);
        ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
        const FlightData data =
            TelemetryParser::parseSRT(QString::fromUtf8(srt.readAll()), std::nullopt, std::nullopt, u"x.MP4"_s);
        EXPECT_GT(data.meta.samples, 10);
        EXPECT_GT(data.meta.pathLength, 10.0);
        ASSERT_TRUE(data.meta.relAlt);
        EXPECT_GT(data.meta.relAlt->max, 20.0);
        // With csv=p=0, ffprobe prints only the number; output that doesn't parse becomes 0 and
        // fails the comparison.
        const double seconds =
            TestSupport::runTool(TestSupport::ffprobePath(), {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                                              u"format=duration"_s, u"-of"_s, u"csv=p=0"_s, video})
                .trimmed()
                .toDouble();
        EXPECT_NEAR(seconds, data.meta.duration, 0.2) << "telemetry covers the whole recording";
        // The drone names itself as the encoder, as on a real card, so an import shows its model.
        const QString encoder =
            TestSupport::runTool(TestSupport::ffprobePath(), {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                                              u"format_tags=encoder"_s, u"-of"_s, u"csv=p=0"_s, video})
                .trimmed();
        EXPECT_TRUE(encoder.startsWith(u"DJI "_s)) << encoder.toStdString();

        // The stand-in names the place of the card's first fix, as the geocoder the import asks would.
        ASSERT_FALSE(data.track.isEmpty());
        const TelemetrySample& first = data.track.first();
        // The first fix's coordinates go into the reverse-geocoding query with six decimals.
        const Raw place =
            raw(*c, "GET",
                u"reverse?lat=%1&lon=%2&format=jsonv2&zoom=16&addressdetails=1"_s.arg(first.lat, 0, 'f', 6)
                    .arg(first.lon, 0, 'f', 6));
        EXPECT_FALSE(place.json()["address"_L1].toObject().isEmpty()) << place.body.toStdString();
    }
    // A point with no address must get the geocoder's error object rather than an empty answer.
    EXPECT_EQ(raw(*c, "GET", u"reverse?lat=0&lon=-30&format=jsonv2"_s).json(),
              QJsonObject({{"error"_L1, u"Unable to geocode"_s}}))
        << "the open sea has no name";
}

} // namespace
