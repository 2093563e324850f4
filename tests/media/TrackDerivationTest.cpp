#include "media/TelemetryParser.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TelemetrySample at(double t, double lat, double lon, std::optional<double> relAlt = std::nullopt)
{
    TelemetrySample s;
    s.t = t;
    s.lat = lat;
    s.lon = lon;
    s.relAlt = relAlt;
    return s;
}

FlightData derive(QList<TelemetrySample> samples, bool fillHeading = true, std::optional<double> duration = {})
{
    return TelemetryParser::buildFlightData(std::move(samples), u"DJI"_s, duration, u"a.mp4"_s, fillHeading);
}

TEST(TrackDerivation, SpeedAndHeadingOfOneStepOnTheEquator)
{
    const double metres = 111.19492664455875; // 0.001 degrees of a great circle
    struct Case {
        const char* name;
        double dLat, dLon;
        double speed, yaw;
    };
    const Case cases[] = {
        {"north", 0.001, 0, metres, 0},
        {"east", 0, 0.001, metres, 90},
        {"west", 0, -0.001, metres, -90},
        {"south", -0.001, 0, metres, 180},
        {"south-west", -0.001, -0.001, 157.25337, -135.00000000436333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightData data = derive({at(0, 0, 0), at(1, c.dLat, c.dLon)});
        ASSERT_EQ(data.track.size(), 2);
        EXPECT_EQ(data.track[0].speed, 0);
        EXPECT_NEAR(data.track[1].speed, c.speed, 1e-3);
        EXPECT_DOUBLE_EQ(*data.track[1].yaw, c.yaw);
        EXPECT_DOUBLE_EQ(*data.track[0].yaw, c.yaw); // the first sample takes the first heading found
        EXPECT_NEAR(data.meta.pathLength, c.speed, 1e-3);
        EXPECT_EQ(data.meta.maxSpeed, data.track[1].speed);
    }
    EXPECT_EQ(derive({at(0, 0, 0), at(1, 0.001, 0)}).track[1].speed, metres);
}

// The steps between samples are tiny angles, which the derivation works out by their series: from a tenth of a
// millimetre to a degree, at the equator and far north, the distance and heading must be the ones the formulas
// give with the C library's functions (within the last bit, where the library itself is not correctly rounded).
TEST(TrackDerivation, StepsOfEverySizeGiveTheLibrarysValues)
{
    const auto reference = [](double lat1, double lon1, double lat2, double lon2) {
        const double pi = 3.141592653589793;
        const double p1 = lat1 * pi / 180.0, p2 = lat2 * pi / 180.0;
        const double dPhi = (lat2 - lat1) * pi / 180.0, dLambda = (lon2 - lon1) * pi / 180.0;
        const double h =
            std::pow(std::sin(dPhi * 0.5), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dLambda * 0.5), 2);
        const double bearing =
            std::atan2(std::sin(dLambda) * std::cos(p2),
                       std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dLambda));
        return std::pair{std::asin(std::sqrt(h)) * 12742000.0, bearing * 180.0 / pi};
    };
    const auto ulps = [](double a, double b) { return std::abs(std::bit_cast<qint64>(a) - std::bit_cast<qint64>(b)); };
    for (const double lat : {0.0, 46.5, -78.25}) {
        for (const double step : {1e-9, 1e-7, 3e-6, 1e-4, 3.5e-3, 0.05, 1.0}) {
            for (const auto& [dLat, dLon] : {std::pair{step, 0.0}, {0.0, -step}, {step * 0.6, step * 1.7}}) {
                SCOPED_TRACE(testing::Message() << "lat " << lat << " step " << dLat << ", " << dLon);
                const FlightData data = derive({at(0, lat, 7.25), at(1, lat + dLat, 7.25 + dLon)});
                const auto [metres, heading] = reference(lat, 7.25, lat + dLat, 7.25 + dLon);
                EXPECT_LE(ulps(data.track[1].speed, metres), 1);
                EXPECT_LE(ulps(data.meta.pathLength, metres), 1);
                if (metres > 0.5) { // below that a step gives no heading
                    EXPECT_LE(ulps(*data.track[1].yaw, heading), 1);
                }
            }
        }
    }
}

// The reference sample shows in the climb: every sample has its own altitude, so the climb names it.
TEST(TrackDerivation, ReferenceSampleWindow)
{
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<int> references;
    };
    const Case cases[] = {
        {"every 0.2 s: two steps back from the third on", {0, 0.2, 0.4, 0.6, 0.8, 1.0}, {0, 0, 0, 1, 2, 3}},
        {"every 0.25 s: 0.5 s back is not inside the window", {0, 0.25, 0.5, 0.75, 1.0}, {0, 0, 1, 2, 3}},
        {"every second: the one before", {0, 1, 2, 3}, {0, 0, 1, 2}},
        {"uneven", {0, 0.1, 0.2, 0.3, 1.5, 1.6}, {0, 0, 0, 0, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TelemetrySample> samples;
        for (size_t k = 0; k < c.times.size(); ++k)
            samples.append(at(c.times[k], 0, 0, double(k * k * 7)));
        const FlightData data = derive(samples);
        ASSERT_EQ(data.track.size(), qsizetype(c.times.size()));
        EXPECT_EQ(data.track[0].climb, 0);
        for (size_t i = 1; i < c.times.size(); ++i) {
            const size_t r = size_t(c.references[i]);
            SCOPED_TRACE(i);
            EXPECT_EQ(data.track[qsizetype(i)].climb,
                      (double(i * i * 7) - double(r * r * 7)) / (c.times[i] - c.times[r]));
        }
    }
}

TEST(TrackDerivation, TimeFilterKeepsStrictlyIncreasingTimes)
{
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {"repeats and steps back are dropped", {0.5, 0.5, 0.3, 1.0, 0.9, 0.95, 2.0}, {0.5, 1.0, 2.0}},
        {"a first sample at -1 is dropped, at -0.5 kept", {-1, -0.5, 0}, {-0.5, 0}},
        {"all at 0: one sample", {0, 0, 0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TelemetrySample> samples;
        for (const double t : c.times)
            samples.append(at(t, 1, 2));
        const FlightData data = derive(samples);
        ASSERT_EQ(data.track.size(), qsizetype(c.kept.size()));
        EXPECT_EQ(data.meta.samples, qint64(c.kept.size()));
        for (size_t k = 0; k < c.kept.size(); ++k)
            EXPECT_EQ(data.track[qsizetype(k)].t, c.kept[k]);
    }
}

TEST(TrackDerivation, NothingLeftAfterTheFilterIsNoTelemetry)
{
    for (const QList<TelemetrySample>& samples : {QList<TelemetrySample>{}, QList{at(-1, 1, 2), at(-3, 1, 2)}}) {
        try {
            derive(samples);
            ADD_FAILURE() << "no error";
        } catch (const TelemetryError& e) {
            EXPECT_EQ(e.kind(), TelemetryError::Kind::noTelemetry);
            EXPECT_EQ(e.name(), u"a.mp4");
        }
    }
}

TEST(TrackDerivation, OneSampleTrack)
{
    struct Case {
        std::optional<double> duration;
        double expected;
    };
    for (const Case& c : {Case{std::nullopt, 7.5}, Case{0.0, 7.5}, Case{12.5, 12.5}}) {
        const FlightData data = derive({at(7.5, 46.5, 7.25)}, true, c.duration);
        const TelemetrySample& s = data.track.front();
        EXPECT_EQ(s.speed, 0);
        EXPECT_EQ(s.climb, 0);
        EXPECT_EQ(s.yaw, 0.0);
        EXPECT_EQ(data.meta.duration, c.expected);
        EXPECT_EQ(data.meta.samples, 1);
        EXPECT_EQ(data.meta.pathLength, 0);
        EXPECT_EQ(data.meta.maxSpeed, 0);
        ASSERT_TRUE(data.meta.bounds);
        EXPECT_EQ(data.meta.bounds->minLat, 46.5);
        EXPECT_EQ(data.meta.bounds->maxLat, 46.5);
        EXPECT_EQ(data.meta.bounds->minLon, 7.25);
        EXPECT_EQ(data.meta.bounds->maxLon, 7.25);
        ASSERT_TRUE(data.meta.centroid);
        EXPECT_EQ(data.meta.centroid->lat, 46.5);
        EXPECT_FALSE(data.meta.relAlt);
        EXPECT_FALSE(data.meta.created || data.meta.place || data.meta.video);
    }
}

TEST(TrackDerivation, HeadingFill)
{
    const auto yaws = [](const FlightData& data) {
        std::vector<std::optional<double>> out;
        for (const TelemetrySample& s : data.track)
            out.push_back(s.yaw);
        return out;
    };
    using Yaws = std::vector<std::optional<double>>;

    // East along the equator, then hovering: the hover keeps the last computed heading.
    EXPECT_EQ(yaws(derive({at(0, 0, 0), at(1, 0, 0.001), at(2, 0, 0.002), at(3, 0, 0.002), at(4, 0, 0.002)})),
              (Yaws{90.0, 90.0, 90.0, 90.0, 90.0}));
    // Never more than 0.5 m between a sample and its reference: every heading 0.
    EXPECT_EQ(yaws(derive({at(0, 0, 0), at(1, 0, 0.000004), at(2, 0, 0.000008)})), (Yaws{0.0, 0.0, 0.0}));
    // A heading the drone reported stays, and the hovering samples before it take it.
    QList<TelemetrySample> reported{at(0, 0, 0), at(1, 0, 0), at(2, 0, 0), at(3, 0, 0.001), at(4, 0, 0.002)};
    reported[2].yaw = 45.0;
    reported[4].yaw = 10.0;
    EXPECT_EQ(yaws(derive(reported)), (Yaws{45.0, 45.0, 45.0, 90.0, 10.0}));
    // Without the fill, absent headings stay absent and the summary does not change.
    const FlightData plain = derive(reported, false);
    EXPECT_EQ(yaws(plain), (Yaws{std::nullopt, std::nullopt, 45.0, std::nullopt, 10.0}));
    EXPECT_EQ(plain.meta.toJson(), derive(reported, true).meta.toJson());
}

TEST(TrackDerivation, Summary)
{
    // There and back within the window: the path follows consecutive samples, the speed the reference.
    QList<TelemetrySample> samples{at(0, 0, 0, 50), at(0.2, 0.001, 0), at(0.4, 0, 0, 10), at(1.4, -0.002, 0.003, 30)};
    const FlightData data = TelemetryParser::buildFlightData(samples, u" Mini 4 "_s, 12.5, u"DJI_0001.MP4"_s, false);
    const double step = 111.19492664455875;
    EXPECT_EQ(data.meta.model, u" Mini 4 "); // passed on unchanged
    EXPECT_EQ(data.meta.source, u"DJI_0001.MP4");
    EXPECT_EQ(data.meta.duration, 12.5);
    EXPECT_NEAR(data.meta.pathLength, step + step + 400.9, 0.1);
    EXPECT_EQ(data.track[1].climb, -250.0); // no altitude counts as 0
    EXPECT_EQ(data.track[2].speed, 0.0);    // back where the reference was
    EXPECT_NEAR(data.track[3].speed, 400.9, 0.1);
    EXPECT_EQ(data.meta.maxSpeed, data.track[1].speed); // 0.001 degrees in 0.2 s
    EXPECT_NEAR(data.meta.maxSpeed, step / 0.2, 1e-9);
    ASSERT_TRUE(data.meta.bounds && data.meta.centroid && data.meta.relAlt);
    EXPECT_EQ(data.meta.bounds->minLat, -0.002);
    EXPECT_EQ(data.meta.bounds->maxLat, 0.001);
    EXPECT_EQ(data.meta.bounds->minLon, 0);
    EXPECT_EQ(data.meta.bounds->maxLon, 0.003);
    EXPECT_EQ(data.meta.centroid->lat, (((0 + 0.001) + 0) + -0.002) / 4);
    EXPECT_EQ(data.meta.centroid->lon, 0.003 / 4);
    EXPECT_EQ(data.meta.relAlt->min, 10);
    EXPECT_EQ(data.meta.relAlt->max, 50);
    // Other fields keep the reader's values.
    samples[1].iso = 400;
    EXPECT_EQ(derive(samples).track[1].iso, 400.0);
    // A short duration stays even when the track runs far longer.
    EXPECT_EQ(derive({at(0, 0, 0), at(600, 0, 1)}, false, 12.5).meta.duration, 12.5);
}

TEST(TrackDerivation, ClimbAgainstAMissingAltitude)
{
    const FlightData data = derive({at(0, 0, 0, 50), at(1, 0, 0)});
    EXPECT_EQ(data.track[1].climb, -50);
}

} // namespace
