/*
 * Tests the step that turns exiftool's JSON output into a flight record. Fixture files and
 * hand-written JSON go through TelemetryParser::parseExifToolJSON under one fixed source name. The
 * tests check the samples and metadata that come back, and the kind and message of each
 * TelemetryError thrown. The single-value readers (parseDMS, parseSeconds, parseNumber,
 * parseRawJSON, parseText) are checked directly against a table. Two tests use generated input: a
 * TelemetryFixtures flight written as exiftool JSON, and a real exiftool run on a generated video
 * that has no telemetry.
 */
#include "RunTask.h"
#include "TelemetryFixtures.h"
#include "TestPaths.h"
#include "VideoFixtures.h"
#include "media/ExifToolRunner.h"
#include "media/TelemetryParser.h"
#include "media/ToolLocator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The name every parse in this file is given; the expected meta.source and error names and
// messages are checked against it.
const QString sourceName = u"DJI_0001.MP4"_s;

// Reads a file from tests/fixtures/telemetry in the source tree. ADD_FAILURE does not end the
// test, so on a missing file the caller still parses whatever comes back and fails again on its
// own checks.
QByteArray fixture(const char* name)
{
    QFile file(TestSupport::sourceDir() + QStringLiteral("/tests/fixtures/telemetry/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

FlightData parse(const QByteArray& json)
{
    return TelemetryParser::parseExifToolJSON(json, sourceName);
}

// Returns the TelemetryError that a parse throws, or nullopt when the parse succeeds. Exceptions
// of any other type are not caught and pass through to the test.
std::optional<TelemetryError> errorOf(const QByteArray& json)
{
    try {
        parse(json);
    } catch (const TelemetryError& e) {
        return e;
    }
    return std::nullopt;
}

// A JSON value from its text; an empty text stands for a missing tag.
QJsonValue value(const char* json)
{
    // Undefined is the one value that no JSON text yields, so it stands for an absent tag in the
    // reader table.
    if (!*json)
        return QJsonValue(QJsonValue::Undefined);
    // Wrapping the text in brackets gives it a top-level array, and first() takes out the single
    // element, so scalars such as 47.5 or null can be written bare in the tables.
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().first();
}

TEST(ExifToolJson, RealisticOutput)
{
    const FlightData data = parse(fixture("exiftool-mini4pro.json"));
    ASSERT_EQ(data.track.size(), 3);
    EXPECT_EQ(data.meta.model, u"DJI Mini4Pro"); // from Main:Encoder: the documents carry no Model
    EXPECT_EQ(data.meta.duration, 2.5);
    EXPECT_EQ(data.meta.source, sourceName);
    const TelemetrySample& first = data.track[0];
    // Degrees, minutes and seconds fold into decimal degrees: 47°22'36.79" is 47 + 0.36667 +
    // 0.01022 ≈ 47.37689.
    EXPECT_DOUBLE_EQ(first.lat, (47 + 22.0 / 60) + 36.79 / 3600);
    EXPECT_DOUBLE_EQ(first.lon, (8 + 32.0 / 60) + 30.10 / 3600);
    EXPECT_EQ(first.relAlt, 1.2);
    EXPECT_EQ(first.absAlt, 433.7);
    EXPECT_EQ(first.yaw, 91.3);
    EXPECT_EQ(first.pitch, -2.1);
    EXPECT_EQ(first.roll, 0.4);
    EXPECT_EQ(first.gimbalYaw, 90.8);
    EXPECT_EQ(first.gimbalPitch, -15.0);
    EXPECT_EQ(first.iso, 100.0);
    EXPECT_EQ(first.fnum, 1.7);
    // Shutter is kept in the form exiftool wrote it: the text 1/1000 on the first sample, the
    // number 0.0008 on the third.
    EXPECT_EQ(first.shutter, RawJSON::string(u"1/1000"_s));
    EXPECT_EQ(data.track[2].shutter, RawJSON::number(0.0008));
    EXPECT_EQ(data.track[2].t, 2.0);
    // Speed and climb are checked within a tolerance rather than exactly.
    EXPECT_NEAR(data.track[1].speed, 5.54, 0.01);
    EXPECT_NEAR(data.track[1].climb, 1.5, 1e-9);
}

TEST(ExifToolJson, BadJSON)
{
    // Every input must give badJSON: no JSON at all, a top level that is not an array, an empty
    // array, a non-object element, or truncated text. [{}, 1] is refused even though its first
    // element is an object, so every element is checked, not only the one that is read.
    for (const char* json : {"", "not json", "{}", "[]", "[1]", "[{}, 1]", "[{\"a\": 1}", "\"text\"", "[[]]"}) {
        SCOPED_TRACE(json);
        const std::optional<TelemetryError> error = errorOf(json);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), TelemetryError::Kind::badJSON);
        EXPECT_EQ(error->message(), u"exiftool returned unparseable JSON");
    }
    // Only the first object is read.
    EXPECT_EQ(errorOf(R"([{}, {"Doc1:GPSLatitude": 1, "Doc1:GPSLongitude": 2}])")->kind(),
              TelemetryError::Kind::noTelemetry);
}

TEST(ExifToolJson, DocumentGrouping)
{
    // Numeric order, Doc01 is Doc1, a tag name may hold colons, numbers that do not fit or are not ASCII digits
    // name no document, and a document without a longitude gives no sample.
    const FlightData data = parse(R"([{
        "Doc10:GPSLatitude": 10, "Doc10:GPSLongitude": 1, "Doc10:SampleTime": "3 s",
        "Doc2:GPSLatitude": 2, "Doc2:GPSLongitude": 1, "Doc2:SampleTime": "1 s",
        "Doc9:GPSLatitude": 9, "Doc9:GPSLongitude": 1, "Doc9:SampleTime": "2 s",
        "Doc01:GPSLatitude": 1, "Doc1:GPSLongitude": 1, "Doc1:SampleTime": 0.5, "Doc1:Sub:ISO": 800,
        "Doc5:GPSLatitude": 5, "Doc5:SampleTime": 1.5, "Doc5:ISO": 200,
        "Doc99999999999999999999:GPSLatitude": 7, "Doc99999999999999999999:GPSLongitude": 7,
        "Doc٣:GPSLatitude": 3, "Doc٣:GPSLongitude": 3, "Doc٣:SampleTime": 1.7,
        "doc4:GPSLatitude": 4, "doc4:GPSLongitude": 4,
        "GPSLatitude": 6, "GPSLongitude": 6
    }])");
    // The latitudes identify which documents became samples and in what order.
    QList<double> lats;
    for (const TelemetrySample& s : data.track)
        lats.append(s.lat);
    // Doc2, Doc9 and Doc10 come after Doc1 in numeric rather than text order. Doc01's latitude
    // joins Doc1's longitude to make one sample. Doc5 has no longitude. The 20-digit number, the
    // Arabic-Indic digit, the lowercase doc4 and the ungrouped keys name no document.
    EXPECT_EQ(lats, (QList<double>{1, 2, 9, 10}));
    // Doc1:Sub:ISO is a tag named Sub:ISO rather than ISO, so the sample's iso stays empty.
    EXPECT_FALSE(data.track[0].iso);
}

TEST(ExifToolJson, SampleTimes)
{
    // Documents without a time all read 0: the derivation keeps the first.
    const FlightData untimed = parse(R"([{"Doc1:GPSLatitude": 1, "Doc1:GPSLongitude": 2,
                                          "Doc2:GPSLatitude": 3, "Doc2:GPSLongitude": 4}])");
    // Both documents read time 0, so only Doc1's sample, with latitude 1, is left, and the
    // duration falls back to that sample's time.
    ASSERT_EQ(untimed.track.size(), 1);
    EXPECT_EQ(untimed.track[0].t, 0);
    EXPECT_EQ(untimed.track[0].lat, 1);
    EXPECT_EQ(untimed.meta.duration, 0);

    // Negative times are read as they are; when none is later than -1 s nothing is left.
    const std::optional<TelemetryError> error =
        errorOf(R"([{"Doc1:GPSLatitude": 1, "Doc1:GPSLongitude": 2, "Doc1:SampleTime": -1,
                     "Doc2:GPSLatitude": 1, "Doc2:GPSLongitude": 2, "Doc2:SampleTime": "-5 s"}])");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TelemetryError::Kind::noTelemetry);
    // A single negative time on its own survives as a sample at -0.5 s.
    EXPECT_EQ(parse(R"([{"Doc1:GPSLatitude": 1, "Doc1:GPSLongitude": 2, "Doc1:SampleTime": "-0.5 s"}])").track[0].t,
              -0.5);
}

TEST(ExifToolJson, ValueReaders)
{
    // 37°46'29.64" in decimal degrees: 37 + 0.76667 + 0.00823 ≈ 37.7749.
    const double sf = (37 + 46.0 / 60) + 29.64 / 3600;
    // Each case gives the result expected from each of the three readers; an empty optional means
    // that reader finds no value.
    struct Case {
        const char* json;
        std::optional<double> dms, seconds, number;
    };
    // The number reader takes the leading token, so the DMS texts give 37. S and W make the angle
    // negative. 1.5s without a space reads nothing. In colon times empty fields drop out: 1::30 is
    // 1 min 30 s = 90, and a lone colon is 0. 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5. Hex text
    // such as 0x10 reads 16, while a decimal comma reads nothing.
    const Case cases[] = {
        {"", {}, {}, {}},
        {"null", {}, {}, {}},
        {"[1]", {}, {}, {}},
        {"{\"a\": 1}", {}, {}, {}},
        {"47.5", 47.5, 47.5, 47.5},
        {"-8", -8, -8, -8},
        {"true", 1, 1, 1},
        {"false", 0, 0, 0},
        {R"("37 deg 46' 29.64\" N")", sf, {}, 37},
        {R"("37 deg 46' 29.64\" S")", -sf, {}, 37},
        {R"("122deg25'9.9\"W")", -((122 + 25.0 / 60) + 9.9 / 3600), {}, {}},
        {R"("at 37 deg 46' 29.64\"   E today")", sf, {}, {}},
        {R"("37\u00a0deg\u200346' 29.64\"\u00a0N")", sf, {}, {}}, // no-break and em spaces are white space
        {R"("37\u180edeg 46' 29.64\" N")", {}, {}, {}},           // U+180E is not
        {R"("1.2.3 deg 4' 5\" N")", {}, {}, {}},
        {R"("-12.25 deg")", -12.25, {}, -12.25},
        {R"("+12.300")", 12.3, 12.3, 12.3},
        {R"("5 m")", 5, {}, 5},
        {R"("\t7\nm")", 7, {}, 7},
        {R"("\u00a07")", {}, 7, {}}, // a no-break space is trimmed but does not separate tokens
        {R"("")", {}, {}, {}},
        {R"("   ")", {}, {}, {}},
        {R"("12.5 s")", 12.5, 12.5, 12.5},
        {R"("1.5s")", {}, {}, {}},
        {R"("0:01:05")", {}, 65, {}},
        {R"("1:02:03.5")", {}, 3723.5, {}},
        {R"("1::30")", {}, 90, {}},
        {R"(":")", {}, 0, {}},
        {R"("1:x")", {}, {}, {}},
        {R"(" 5 s ")", 5, 5, 5},
        {R"("0x10")", 16, 16, 16},
        {R"("1,5")", {}, {}, {}},
    };
    // All three readers get the same value, so each row shows how they differ on one input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonValue v = value(c.json);
        EXPECT_EQ(TelemetryParser::parseDMS(v), c.dms);
        EXPECT_EQ(TelemetryParser::parseSeconds(v), c.seconds);
        EXPECT_EQ(TelemetryParser::parseNumber(v), c.number);
    }

    // Strings stay text and numbers stay numbers, with true becoming 1. Anything else, including
    // null and arrays, becomes its compact JSON text.
    EXPECT_EQ(TelemetryParser::parseRawJSON(value(R"("1/500")")), RawJSON::string(u"1/500"_s));
    EXPECT_EQ(TelemetryParser::parseRawJSON(value("0.002")), RawJSON::number(0.002));
    EXPECT_EQ(TelemetryParser::parseRawJSON(value("true")), RawJSON::number(1));
    EXPECT_EQ(TelemetryParser::parseRawJSON(value("null")), RawJSON::string(u"null"_s));
    EXPECT_EQ(TelemetryParser::parseRawJSON(value("[1, \"a\"]")), RawJSON::string(u"[1,\"a\"]"_s));

    // Numbers come back as their text; an empty string and a missing tag both give nullopt.
    EXPECT_EQ(TelemetryParser::parseText(value(R"("Mavic 3")")), u"Mavic 3"_s);
    EXPECT_EQ(TelemetryParser::parseText(value("3")), u"3"_s);
    EXPECT_EQ(TelemetryParser::parseText(value("1.5")), u"1.5"_s);
    EXPECT_EQ(TelemetryParser::parseText(value(R"("")")), std::nullopt);
    EXPECT_EQ(TelemetryParser::parseText(value("")), std::nullopt);
}

TEST(ExifToolJson, ModelAndDuration)
{
    // Every case appends this one position, a single sample at 4 s. A duration that falls back to
    // the last sample's time therefore reads 4.
    const QByteArray position = R"("Doc3:GPSLatitude": 1, "Doc3:GPSLongitude": 2, "Doc3:SampleTime": 4)";
    struct Case {
        const char* name;
        QByteArray keys;
        QString model;
        double duration;
    };
    // The model falls back from the lowest-numbered document's Model to Main:Encoder, then
    // Main:Model, then DJI; Main:Encoder is trimmed. Duration reads 12.5 s but not 0:01:05,
    // although parseSeconds reads that text as 65. An unreadable or null Main:Duration still
    // blocks the plain Duration key.
    const Case cases[] = {
        {"the lowest document's Model wins, with or without a position",
         R"("Doc2:Model": "FC8482", "Doc9:Model": "other", "Main:Encoder": "DJI Mini4Pro", "Main:Model": "M")",
         u"FC8482"_s, 4},
        {"then Main:Encoder", R"("Doc9:Model": "other", "Main:Encoder": " DJI Air3 ", "Main:Model": "M")",
         u"DJI Air3"_s, 4},
        {"an empty Model passes to the next choice", R"("Doc1:Model": "", "Main:Model": "M")", u"M"_s, 4},
        {"a blank one does not", R"("Doc1:Model": "   ", "Main:Model": "M")", u""_s, 4},
        {"a numeric model is its text", R"("Main:Model": 3)", u"3"_s, 4},
        {"nothing: DJI", R"("Model": "not a main key")", u"DJI"_s, 4},
        {"Main:Duration in seconds", R"("Main:Duration": "12.5 s", "Duration": 99)", u"DJI"_s, 12.5},
        {"Main:Duration unreadable wins over Duration", R"("Main:Duration": "0:01:05", "Duration": 99)", u"DJI"_s, 4},
        {"Main:Duration null wins too", R"("Main:Duration": null, "Duration": 99)", u"DJI"_s, 4},
        {"Duration alone", R"("Duration": "30.2 s")", u"DJI"_s, 30.2},
        {"a zero duration is the last sample's time", R"("Main:Duration": 0)", u"DJI"_s, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's keys and the position are spliced into a single top-level object.
        const FlightData data = parse("[{" + c.keys + ", " + position + "}]");
        EXPECT_EQ(data.meta.model, c.model);
        EXPECT_EQ(data.meta.duration, c.duration);
    }
}

TEST(ExifToolJson, UnknownProtocolOrNoTelemetry)
{
    const std::optional<TelemetryError> unknown = errorOf(fixture("exiftool-unknown-protocol.json"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind(), TelemetryError::Kind::unknownProtocol);
    // The protocol names are taken from the fixture's warnings and joined with a comma and space
    // in the message.
    EXPECT_EQ(unknown->protocols(), (QStringList{u"dvtm_ac203.proto"_s, u"dvtm_wm265e.proto"_s}));
    EXPECT_EQ(unknown->message(), u"DJI_0001.MP4: telemetry format dvtm_ac203.proto, dvtm_wm265e.proto is not "
                                  u"decoded by exiftool yet (new DJI model?)");

    // Warnings do not matter once a document gave a sample.
    const QByteArray warnedButRead =
        R"([{"Main:Warning": "Unknown protocol dvtm_ac203.proto", "Doc1:GPSLatitude": 1, "Doc1:GPSLongitude": 2}])";
    EXPECT_EQ(parse(warnedButRead).track.size(), 1);

    // An encoder-only file, an array-valued warning next to a latitude without a longitude, and a
    // warning naming an empty protocol all give noTelemetry rather than unknownProtocol.
    for (const char* json : {R"([{"Main:Encoder": "Lavf59.27.100", "Main:Duration": "2.00 s"}])",
                             R"([{"Main:Warning": ["Unknown protocol nested.proto"], "Doc1:GPSLatitude": 1}])",
                             R"([{"Main:Warning": "Unknown protocol .proto"}])"}) {
        SCOPED_TRACE(json);
        const std::optional<TelemetryError> none = errorOf(json);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->kind(), TelemetryError::Kind::noTelemetry);
        EXPECT_EQ(none->name(), sourceName);
    }
}

TEST(ExifToolJson, GeneratedOutputReadsLikeTheDroneFlew)
{
    const TelemetryFixtures::Flight flight;
    // 1200 generated samples over 40 s is 30 per second.
    const FlightData data = parse(TelemetryFixtures::exifToolJson(1200, flight)); // 40 s
    EXPECT_EQ(data.meta.model, u"DJI Mini4Pro");
    EXPECT_EQ(data.meta.duration, 39.0); // "0:11:06" does not read; the last sample is at 0:00:39
    // Past 30 s exiftool writes whole seconds: 30 samples share each time and the first of them is kept.
    ASSERT_EQ(data.track.size(), 900 + 10);
    EXPECT_EQ(data.meta.samples, 900 + 10);
    for (const TelemetrySample& s : data.track) {
        // The tolerance covers rounding in exiftool's printed seconds of arc.
        ASSERT_NEAR(s.lat, flight.lat(s.t), 3e-6); // 0.01 arc seconds
        ASSERT_NEAR(s.lon, flight.lon(s.t), 4e-6);
        ASSERT_TRUE(s.yaw && s.pitch && s.gimbalYaw && s.shutter);
    }
}

TEST(ExifToolJson, RealExifToolOnAVideoWithoutTelemetry)
{
    QTemporaryDir dir;
    TestSupport::VideoSpec spec;
    spec.duration = 1.0;
    const QString video = TestSupport::makeVideo(dir.path(), u"DJI_0002.MP4"_s, spec);
    ASSERT_FALSE(video.isEmpty());
    // A missing exiftool fails the test rather than skipping it.
    const std::optional<ToolLocator::ExifTool> exiftool = ToolLocator::exiftool();
    ASSERT_TRUE(exiftool) << "no exiftool found";
    const QByteArray json = TestSupport::runTask(ExifToolRunner::readMetadata(*exiftool, video));
    // A parse that succeeds is itself a failure; the printed JSON shows what exiftool returned.
    try {
        TelemetryParser::parseExifToolJSON(json, u"DJI_0002.MP4"_s);
        ADD_FAILURE() << "no error for " << json.constData();
    } catch (const TelemetryError& e) {
        EXPECT_EQ(e.kind(), TelemetryError::Kind::noTelemetry) << e.message().toStdString();
        EXPECT_EQ(e.message(), u"No GPS telemetry found in DJI_0002.MP4 — is this a DJI clip?");
    }
}

} // namespace
