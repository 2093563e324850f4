/*
 * Tests the JSON form of FlightData: encoding and decoding round-trip every double bit for bit,
 * and absent values are either written as null or left out. Malformed input is refused with
 * Json::DecodeError and exact messages, the output bytes match a fixed text, and non-finite reals
 * fail to encode. fullSample and fullRecord build records with awkward doubles, such as 0.1 + 0.2,
 * tiny exponents and negative zero. RawJSON equality and the wording of TelemetryError messages
 * are also tested here.
 */
#include "media/FlightData.h"
#include "core/Json.h"
#include "media/TelemetryError.h"

#include <QJsonArray>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

TelemetrySample fullSample()
{
    TelemetrySample s;
    s.t = 0.1 + 0.2; // not 0.3: must come back bit for bit
    // This literal is written back as 47.123456789012344, the shortest text that still reads to
    // the same double.
    s.lat = 47.123456789012345;
    s.lon = -8.5e-7;
    s.relAlt = 12.5;
    // The very small magnitudes check exponent output: -8.5e-07 and 1e-300 in the expected bytes.
    s.absAlt = 1e-300;
    s.yaw = -179.9;
    s.pitch = 2;
    // Negative zero must keep its sign through encoding, where it is written as -0.0.
    s.roll = -0.0;
    s.gimbalYaw = 90;
    s.gimbalPitch = -45.25;
    s.iso = 100;
    s.shutter = RawJSON::number(0.004);
    s.fnum = 1.7;
    s.speed = 11.119492664455873;
    s.climb = -50;
    return s;
}

FlightData fullRecord()
{
    FlightData data;
    data.meta.model = u"DJI Mini4Pro"_s;
    data.meta.duration = 12.5;
    data.meta.samples = 2;
    data.meta.bounds = FlightBounds{-1.5, 2.25, 8.5, 9.75};
    data.meta.centroid = FlightCentroid{0.375, 9.125};
    data.meta.relAlt = FlightRelAlt{-3, 120.5};
    data.meta.maxSpeed = 15.2;
    data.meta.pathLength = 1234.5678;
    data.meta.source = u"DJI_0001.MP4"_s;
    data.meta.created = u"2024-05-01T10:20:30.000000Z"_s;
    data.meta.place = u"Zürich · Seefeld"_s;
    data.meta.video = FlightVideo{3840, 2160, false};
    TelemetrySample srt; // as the subtitle reader leaves it: only some optionals, shutter as text
    srt.t = 1;
    srt.lat = 10.5;
    srt.lon = -20.25;
    srt.relAlt = 10;
    srt.shutter = RawJSON::string(u"1/100"_s);
    // The full sample comes first and the sparse one second; the tests index the track by this
    // order.
    data.track = {fullSample(), srt};
    return data;
}

TEST(FlightData, RoundTripKeepsEveryValueBitForBit)
{
    const FlightData original = fullRecord();
    const QByteArray bytes = original.encode();
    const FlightData back = FlightData::decode(bytes);

    // The whole JSON trees are compared first, then individual fields of each kind are
    // spot-checked.
    EXPECT_EQ(back.toJson(), original.toJson());
    EXPECT_EQ(back.meta.model, u"DJI Mini4Pro");
    EXPECT_EQ(back.meta.place, u"Zürich · Seefeld"_s);
    ASSERT_TRUE(back.meta.video);
    EXPECT_EQ(back.meta.video->w, 3840);
    EXPECT_EQ(back.meta.samples, 2);
    ASSERT_EQ(back.track.size(), 2);
    const TelemetrySample& s = back.track[0];
    EXPECT_EQ(s.t, 0.1 + 0.2);
    EXPECT_EQ(s.lat, 47.123456789012345);
    EXPECT_EQ(s.lon, -8.5e-7);
    EXPECT_EQ(s.absAlt, 1e-300);
    EXPECT_EQ(s.speed, 11.119492664455873);
    EXPECT_EQ(s.shutter, RawJSON::number(0.004));
    EXPECT_EQ(back.track[1].shutter, RawJSON::string(u"1/100"_s));
    EXPECT_FALSE(back.track[1].yaw);

    // Integers are written as JSON integers, the text shutter as a string, the numeric one as a number.
    EXPECT_TRUE(bytes.contains("\"samples\":2,") || bytes.contains("\"samples\":2}")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"w\":3840")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"shutter\":\"1/100\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"shutter\":0.004")) << bytes.constData();

    // A negative zero is written as -0.0 and reads back with its sign.
    FlightData zeros = original;
    zeros.track[1].lat = -0.0;
    zeros.track[1].relAlt = -0.0;
    const QByteArray zeroBytes = zeros.encode();
    EXPECT_TRUE(zeroBytes.contains("\"lat\":-0.0,")) << zeroBytes.constData();
    EXPECT_TRUE(zeroBytes.contains("\"relAlt\":-0.0,")) << zeroBytes.constData();
    // The roll of -0.0 comes from fullSample, on track[0].
    EXPECT_TRUE(zeroBytes.contains("\"roll\":-0.0,")) << zeroBytes.constData();
    const FlightData zerosBack = FlightData::decode(zeroBytes);
    EXPECT_TRUE(std::signbit(zerosBack.track[1].lat));
    ASSERT_TRUE(zerosBack.track[1].relAlt);
    EXPECT_TRUE(std::signbit(*zerosBack.track[1].relAlt));
    ASSERT_TRUE(zerosBack.track[0].roll);
    EXPECT_TRUE(std::signbit(*zerosBack.track[0].roll));
    // srt's default climb of 0 must not come back negative.
    EXPECT_FALSE(std::signbit(zerosBack.track[1].climb)); // a plain zero stays plain
    // Re-encoding the decoded record reproduces the same bytes.
    EXPECT_EQ(zerosBack.encode(), zeroBytes);
}

TEST(FlightData, AbsentFieldsAreNullOrLeftOutAsTheFormatSays)
{
    FlightData empty; // what the pipeline writes for a video without readable telemetry
    empty.meta.model = u"DJI"_s;
    empty.meta.source = u"clip.mp4"_s;
    const QJsonObject meta = Json::parseObject(empty.encode()).value("meta"_L1).toObject();
    // bounds, centroid and relAlt are written as null when empty, while created, place and video
    // are left out entirely.
    for (const char* key : {"bounds", "centroid", "relAlt"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(meta.contains(QLatin1StringView(key)));
        EXPECT_TRUE(meta.value(QLatin1StringView(key)).isNull());
    }
    for (const char* key : {"created", "place", "video"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(meta.contains(QLatin1StringView(key)));
    }
    EXPECT_EQ(meta.value("samples"_L1).toInteger(-1), 0);
    EXPECT_EQ(meta.value("maxSpeed"_L1).toDouble(-1), 0);
    EXPECT_EQ(meta.value("pathLength"_L1).toDouble(-1), 0);
    EXPECT_TRUE(Json::parseObject(empty.encode()).value("track"_L1).isArray());

    TelemetrySample bare;
    const QJsonObject sample = bare.toJson();
    for (const char* key :
         {"relAlt", "absAlt", "yaw", "pitch", "roll", "gimbalYaw", "gimbalPitch", "iso", "shutter", "fnum"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(sample.contains(QLatin1StringView(key)));
        EXPECT_TRUE(sample.value(QLatin1StringView(key)).isNull());
    }
    // 5 required keys (t, lat, lon, speed, climb) plus the 10 optional ones make 15, all of them
    // always written.
    EXPECT_EQ(sample.size(), 15);
}

// Builds a sample's JSON with the given raw shutter text, optionally leaving out climb.
QByteArray sampleJson(const char* shutter, bool withClimb = true)
{
    return QByteArray(R"({"t":1,"lat":2,"lon":3,"speed":0,)") + (withClimb ? R"("climb":0,)" : "") + R"("shutter":)" +
           shutter + "}";
}

TEST(FlightData, ReadingTable)
{
    const QByteArray meta = R"({"model":"M","duration":3,"samples":1,"maxSpeed":0,"pathLength":0,"source":"a.mp4")";
    struct Case {
        const char* name;
        QByteArray json;
        bool sample; // read as a TelemetrySample, else as a FlightMeta
        bool ok;
    };
    // A null model, a fractional count or width, a text duration, and bounds missing a field are
    // all refused. 1e19 is above the 64-bit signed maximum of about 9.22e18. A null shutter is
    // accepted, but a missing climb is not.
    const Case cases[] = {
        {"meta without bounds", meta + "}", false, true},
        {"meta with null bounds and unknown keys", meta + R"(,"bounds":null,"extra":[1]})", false, true},
        {"meta with a null model",
         R"({"model":null,"duration":3,"samples":1,"maxSpeed":0,"pathLength":0,"source":"a"})", false, false},
        {"meta with a fractional sample count",
         R"({"model":"M","duration":3,"samples":1.5,"maxSpeed":0,"pathLength":0,"source":"a"})", false, false},
        {"meta with a text duration",
         R"({"model":"M","duration":"3","samples":1,"maxSpeed":0,"pathLength":0,"source":"a"})", false, false},
        {"meta with bounds missing a field", meta + R"(,"bounds":{"minLat":1,"maxLat":2,"minLon":3}})", false, false},
        {"meta with a fractional video width", meta + R"(,"video":{"w":1.5,"h":2,"vertical":true}})", false, false},
        // Out of range or not finite: refused before any conversion to an integer.
        {"meta with a sample count beyond 64 bits",
         R"({"model":"M","duration":3,"samples":1e19,"maxSpeed":0,"pathLength":0,"source":"a"})", false, false},
        {"meta with a huge video height", meta + R"(,"video":{"w":1,"h":1e300,"vertical":true}})", false, false},
        {"sample with shutter true", sampleJson("true"), true, false},
        {"sample with shutter as an array", sampleJson("[1]"), true, false},
        {"sample without climb", sampleJson("null", false), true, false},
        {"sample with null shutter", sampleJson("null"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject object = Json::parseObject(c.json);
        if (c.ok) {
            // The void casts give both branches of the conditional the same type, since the two
            // fromJson calls return different types.
            EXPECT_NO_THROW(c.sample ? (void)TelemetrySample::fromJson(object) : (void)FlightMeta::fromJson(object));
        } else {
            EXPECT_THROW(c.sample ? (void)TelemetrySample::fromJson(object) : (void)FlightMeta::fromJson(object),
                         Json::DecodeError);
        }
    }

    // Infinity cannot be written in JSON text, so the object is built directly to test it.
    EXPECT_THROW(FlightVideo::fromJson(QJsonObject{
                     {"w"_L1, 1}, {"h"_L1, std::numeric_limits<double>::infinity()}, {"vertical"_L1, true}}),
                 Json::DecodeError);
    // A null bounds key reads as an empty optional.
    EXPECT_FALSE(FlightMeta::fromJson(Json::parseObject(meta + R"(,"bounds":null})")).bounds);
    EXPECT_EQ(TelemetrySample::fromJson(Json::parseObject(sampleJson("0.004"))).shutter, RawJSON::number(0.004));
    EXPECT_EQ(TelemetrySample::fromJson(Json::parseObject(sampleJson(R"("1/8")"))).shutter, RawJSON::string(u"1/8"_s));
    // A whole record fails on one bad sample, and a top level that is not an object fails.
    EXPECT_THROW(FlightData::decode("{\"meta\":" + meta + "},\"track\":[" + sampleJson("true") + "]}"),
                 Json::DecodeError);
    EXPECT_THROW(FlightData::decode("[]"), Json::DecodeError);
}

// Files written by earlier versions of the application stay byte for byte what this one writes, and a bad file is
// refused with the same words.
TEST(FlightData, WritesAndRefusesExactlyAsTheFileFormatIsKept)
{
    // One default sample, so the expected bytes show every optional sample field as null.
    FlightData empty;
    empty.meta.model = u"DJI"_s;
    empty.meta.source = u"clip.mp4"_s;
    empty.track = {TelemetrySample{}};
    const struct {
        const char* name;
        FlightData data;
        QByteArray bytes;
    } written[] = {
        {"every key", fullRecord(),
         R"({"meta":{"bounds":{"maxLat":2.25,"maxLon":9.75,"minLat":-1.5,"minLon":8.5},"centroid":{"lat":0.375,"lon":9.125},)"
         R"("created":"2024-05-01T10:20:30.000000Z","duration":12.5,"maxSpeed":15.2,"model":"DJI Mini4Pro",)"
         R"("pathLength":1234.5678,"place":"Zürich · Seefeld","relAlt":{"max":120.5,"min":-3},"samples":2,)"
         R"("source":"DJI_0001.MP4","video":{"h":2160,"vertical":false,"w":3840}},"track":[{"absAlt":1e-300,)"
         R"("climb":-50,"fnum":1.7,"gimbalPitch":-45.25,"gimbalYaw":90,"iso":100,"lat":47.123456789012344,)"
         R"("lon":-8.5e-07,"pitch":2,"relAlt":12.5,"roll":-0.0,"shutter":0.004,"speed":11.119492664455873,)"
         R"("t":0.30000000000000004,"yaw":-179.9},{"absAlt":null,"climb":0,"fnum":null,"gimbalPitch":null,)"
         R"("gimbalYaw":null,"iso":null,"lat":10.5,"lon":-20.25,"pitch":null,"relAlt":10,"roll":null,)"
         R"("shutter":"1/100","speed":0,"t":1,"yaw":null}]})"},
        {"nothing optional", empty,
         R"({"meta":{"bounds":null,"centroid":null,"duration":0,"maxSpeed":0,"model":"DJI","pathLength":0,)"
         R"("relAlt":null,"samples":0,"source":"clip.mp4"},"track":[{"absAlt":null,"climb":0,"fnum":null,)"
         R"("gimbalPitch":null,"gimbalYaw":null,"iso":null,"lat":0,"lon":0,"pitch":null,"relAlt":null,"roll":null,)"
         R"("shutter":null,"speed":0,"t":0,"yaw":null}]})"},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.name);
        // Comparing as QString makes a mismatch print as readable text in the failure output.
        EXPECT_EQ(QString::fromUtf8(c.data.encode()), QString::fromUtf8(c.bytes));
    }

    const QByteArray meta = R"({"model":"M","duration":3,"samples":1,"maxSpeed":0,"pathLength":0,"source":"a.mp4")";
    const struct {
        QByteArray json;
        QString message;
    } refused[] = {
        {"{\"meta\":" + meta + "},\"track\":[" + sampleJson("true") + "]}", u"track[0]: key \"shutter\": expected a string or a number"_s},
        {"{\"meta\":" + meta + R"(,"bounds":{"minLat":1}},"track":[]})", u"meta: bounds: missing key \"maxLat\""_s},
        {R"({"meta":{"model":"M"},"track":[]})", u"meta: missing key \"duration\""_s},
        {"{\"meta\":" + meta + R"(},"track":{}})", u"key \"track\" is an object, expected an array"_s},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.json.constData());
        try {
            (void)FlightData::decode(c.json);
            ADD_FAILURE() << "read";
        } catch (const Json::DecodeError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// NaN and infinity must fail on encode, both in an optional sample field and in a required meta
// field.
TEST(FlightData, WritingANonFiniteRealFails)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        FlightData data = fullRecord();
        data.track[1].yaw = bad;
        EXPECT_THROW(data.encode(), Json::EncodeError);
        // A fresh record, so the second check fails only because of the duration.
        data = fullRecord();
        data.meta.duration = bad;
        EXPECT_THROW(data.encode(), Json::EncodeError);
    }
}

// RawJSON compares the case first and then the value: the text "2" differs from the number 2.
// Numbers compare as doubles, so 0.0 equals -0.0, while text compares exactly.
TEST(RawJSON, EqualityNeedsTheSameCase)
{
    EXPECT_NE(RawJSON::string(u"2"_s), RawJSON::number(2));
    EXPECT_EQ(RawJSON::number(2), RawJSON::number(2.0));
    EXPECT_EQ(RawJSON::number(0.0), RawJSON::number(-0.0));
    EXPECT_NE(RawJSON::string(u"1/100"_s), RawJSON::string(u"1/100.0"_s));
}

TEST(TelemetryError, MessagesAndPayloads)
{
    const TelemetryError none = TelemetryError::noTelemetry(u"DJI_0001.MP4"_s);
    EXPECT_EQ(none.kind(), TelemetryError::Kind::noTelemetry);
    EXPECT_EQ(none.message(), u"No GPS telemetry found in DJI_0001.MP4 — is this a DJI clip?");

    const TelemetryError fix = TelemetryError::noGPSFix(u"a b.mp4"_s, 12345);
    EXPECT_EQ(fix.kind(), TelemetryError::Kind::noGPSFix);
    EXPECT_EQ(fix.samples(), 12345);
    // The sample count is included in the message.
    EXPECT_EQ(fix.message(),
              u"No GPS fix for the whole flight in a b.mp4 — all 12345 samples read 0,0 (indoor flight?).");

    const TelemetryError proto =
        TelemetryError::unknownProtocol(u"x.MP4"_s, {u"dvtm_ac203.proto"_s, u"dvtm_wm265e.proto"_s});
    EXPECT_EQ(proto.kind(), TelemetryError::Kind::unknownProtocol);
    EXPECT_EQ(proto.protocols().size(), 2);
    EXPECT_EQ(proto.message(), u"x.MP4: telemetry format dvtm_ac203.proto, dvtm_wm265e.proto is not decoded by "
                               u"exiftool yet (new DJI model?)");
    // With one protocol there is no separator in the list.
    EXPECT_EQ(TelemetryError::unknownProtocol(u"y"_s, {u"one.proto"_s}).message(),
              u"y: telemetry format one.proto is not decoded by exiftool yet (new DJI model?)");

    const TelemetryError bad = TelemetryError::badJSON();
    EXPECT_EQ(bad.kind(), TelemetryError::Kind::badJSON);
    EXPECT_EQ(bad.message(), u"exiftool returned unparseable JSON");
    // what() gives the same text as message().
    EXPECT_STREQ(bad.what(), "exiftool returned unparseable JSON");
}

} // namespace
