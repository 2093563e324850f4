// The fast library-index reader against the strict one (Qt's document model, then the record readers): the same
// records, or the same failure with the same message, for every input.

#include "library/ManifestDecoder.h"
#include "DecoderTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace DecoderTest;

namespace {

// The reference reading: Qt's document model parses the whole answer, then Manifest::fromJson
// builds the records, and readWith captures either the result or the failure message as a Reading.
Reading strict(const QByteArray& bytes)
{
    return readWith<Manifest>([&] { return Manifest::fromJson(Json::parseObject(bytes)); });
}

// The reading under test, taken through the same readWith so that both Readings can be compared
// field by field.
Reading fast(const QByteArray& bytes)
{
    return readWith<Manifest>([&] { return ManifestDecoder::decode(bytes); });
}

// Both the ok flag and the text must match, so a failure has to carry the strict reader's exact
// message. The texts are compared as std::string so that gtest prints them readably, and the input
// is printed with each mismatch.
void expectSame(const QByteArray& bytes)
{
    const Reading expected = strict(bytes);
    const Reading actual = fast(bytes);
    EXPECT_EQ(actual.ok, expected.ok) << bytes.constData();
    EXPECT_EQ(actual.text.toStdString(), expected.text.toStdString()) << bytes.constData();
}

// Reports which route decodeFast took for these bytes: every flight read fast, some flights handed
// to the strict reader, or the whole answer left to it.
Path pathOf(const QByteArray& bytes)
{
    return DecoderTest::pathOf(bytes, &ManifestDecoder::decodeFast);
}

// Puts one or more comma-separated flight objects into a version 2 library with a flights list.
QByteArray withFlight(const QByteArray& flight)
{
    return R"({"version":2,"flights":[)" + flight + "]}";
}

// Each case states both the agreed result and the route it must take. For example, a repeated key
// whose first value is mistyped sends only that flight to the strict reader (record), while a
// mistyped last value decides the failure of the whole answer.
TEST(ManifestDecoder, ReadsWhatTheStrictReaderReads)
{
    const struct {
        const char* name;
        QByteArray json;
        Path path;
    } cases[] = {
        {"every field",
         withFlight(R"({"id":"DJI_1","date":"2024-05-01T10:20:30","model":" Mini 4 Pro","duration":312.5,)"
                    R"("pathLength":800,"maxSpeed":12.25,"relAlt":{"min":-3.5,"max":120},"centroid":{"lat":67.9,)"
                    R"("lon":-13.1},"place":"Reine, Norway","video":{"w":3840,"h":2160,"vertical":false},)"
                    R"("samples":18000,"p480":true,"unknown":{"deep":[1,[2,{"x":null}],"s",true]}})"),
         Path::fast},
        {"nulls are absent", withFlight(R"({"id":"a","date":null,"relAlt":null,"video":{"w":null},"p480":null})"),
         Path::fast},
        {"an empty library", R"({"flights":[]})", Path::fast},
        // Repeated keys: the last one counts, also over an earlier value of the wrong type.
        {"repeated id", withFlight(R"({"id":"first","id":"last"})"), Path::fast},
        {"repeated key, first mistyped", withFlight(R"({"id":"a","samples":"x","samples":5})"), Path::record},
        {"repeated key, last mistyped", withFlight(R"({"id":"a","samples":5,"samples":"x"})"), Path::whole},
        {"repeated nested key", withFlight(R"({"id":"a","centroid":{"lat":1,"lon":2,"lat":3}})"), Path::fast},
        {"repeated flights", R"({"flights":[{"id":"a"}],"flights":[{"id":"b"},{"id":"c"}]})", Path::fast},
        // Invalid UTF-8 anywhere fails the whole answer.
        {"invalid byte", withFlight("{\"id\":\"a\",\"place\":\"\xff\xfe\"}"), Path::whole},
        {"overlong form", withFlight("{\"id\":\"a\",\"place\":\"\xc0\xaf\"}"), Path::whole},
        {"encoded surrogate", withFlight("{\"id\":\"a\",\"place\":\"\xed\xa0\x80\"}"), Path::whole},
        {"invalid key", withFlight("{\"id\":\"a\",\"pl\xff\":1}"), Path::whole},
        {"escapes and a pair", withFlight(R"({"id":"\u00e9\ud83d\ude81\n\"\\\/","place":"\u0000"})"), Path::fast},
        {"escaped key", withFlight(R"({"\u0069d":"a","x":{"\u0069d":1}})"), Path::fast},
        {"escaped quote and brace in keys", withFlight(R"({"id":"a","x\"}{":1,"pl\u0061ce":"P"})"), Path::fast},
        {"odd flight nested as deep as allowed",
         withFlight(R"({"id":"a","samples":"x","samples":1,"x":)" + QByteArray(1021, '[') + QByteArray(1021, ']') +
                    "}"),
         Path::record},
        {"odd flight nested too deep",
         withFlight(R"({"id":"a","samples":"x","samples":1,"x":)" + QByteArray(1022, '[') + QByteArray(1022, ']') +
                    "}"),
         Path::whole},
        {"lone escaped surrogate", withFlight(R"({"id":"a","place":"\ud800"})"), Path::record},
        {"raw control character", withFlight("{\"id\":\"a\",\"place\":\"x\x01y\tz\"}"), Path::whole},
        {"the strict reader's zero mark", withFlight("{\"id\":\"a\",\"place\":\"\xef\xb7\x90-0.0\xef\xb7\x91\"}"),
         Path::whole},
        {"byte order mark", "\xef\xbb\xbf" + withFlight(R"({"id":"a"})"), Path::whole},
        // Integers keep all 64 bits; beyond them an integer field fails, a real field rounds.
        {"beyond 2^53", withFlight(R"({"id":"a","samples":9007199254740993,"duration":9007199254740993})"), Path::fast},
        {"largest", withFlight(R"({"id":"a","samples":9223372036854775807,"video":{"w":-9223372036854775808}})"),
         Path::fast},
        {"beyond 2^63", withFlight(R"({"id":"a","samples":9223372036854775808})"), Path::whole},
        {"beyond 2^63 as real", withFlight(R"({"id":"a","duration":18446744073709551615})"), Path::fast},
        {"below -2^63", withFlight(R"({"id":"a","samples":-9223372036854775809})"), Path::record},
        {"beyond 2^64", withFlight(R"({"id":"a","duration":123456789012345678901234567890})"), Path::fast},
        {"beyond 2^64 as integer", withFlight(R"({"id":"a","samples":123456789012345678901234567890})"), Path::whole},
        {"integral real", withFlight(R"({"id":"a","samples":4.0,"video":{"w":1e3}})"), Path::fast},
        {"fractional integer", withFlight(R"({"id":"a","samples":4.5})"), Path::whole},
        {"huge exponent", withFlight(R"({"id":"a","duration":1e400})"), Path::whole},
        {"underflow", withFlight(R"({"id":"a","duration":1e-400})"), Path::whole},
        {"underflow in an unknown key", withFlight(R"({"id":"a","x":[2e-324]})"), Path::whole},
        {"underflow by zeros", withFlight("{\"id\":\"a\",\"x\":0." + QByteArray(330, '0') + "1}"), Path::whole},
        {"smallest subnormal", withFlight(R"({"id":"a","duration":4.9e-324,"maxSpeed":1e-320})"), Path::fast},
        {"small but normal", withFlight(R"({"id":"a","duration":2.5e-12,"maxSpeed":0.000001})"), Path::fast},
        {"deepest unknown value", withFlight(R"({"id":"a","x":)" + QByteArray(1021, '[') + QByteArray(1021, ']') + "}"),
         Path::fast},
        {"too deep", withFlight(R"({"id":"a","x":)" + QByteArray(1022, '[') + QByteArray(1022, ']') + "}"),
         Path::whole},
        // Negative zero keeps its sign.
        {"negative zero real", withFlight(R"({"id":"a","duration":-0.0,"relAlt":{"min":-0e3}})"), Path::fast},
        {"negative zero integer", withFlight(R"({"id":"a","duration":-0,"samples":-0})"), Path::fast},
        // Failures, each with the strict reader's message.
        {"missing flights", R"({"version":2})", Path::whole},
        {"null flights", R"({"flights":null})", Path::whole},
        {"flights not a list", R"({"flights":{}})", Path::whole},
        {"not an object", R"({"flights":[{"id":"a"},3]})", Path::whole},
        {"missing id", withFlight(R"({"date":"2024-05-01T10:20:30"})"), Path::whole},
        {"null id", withFlight(R"({"id":null})"), Path::whole},
        {"mistyped optional", withFlight(R"({"id":"a","date":5})"), Path::whole},
        {"missing nested key", withFlight(R"({"id":"a","centroid":{"lat":1}})"), Path::whole},
        {"mistyped nested key", withFlight(R"({"id":"a","video":{"w":1,"vertical":"yes"}})"), Path::whole},
        {"a list at the top", R"([{"id":"a"}])", Path::whole},
        {"trailing garbage", withFlight(R"({"id":"a"})") + " x", Path::whole},
        {"missing comma", withFlight(R"({"id":"a" "date":"b"})"), Path::whole},
        {"leading zero in an unknown key", withFlight(R"({"id":"a","x":01})"), Path::whole},
        {"bad literal in an unknown key", withFlight(R"({"id":"a","x":[tru]})"), Path::whole},
        {"empty", "", Path::whole},
    };
    // SCOPED_TRACE attaches the case name to every failure raised inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.json);
        EXPECT_EQ(pathOf(c.json), c.path);
    }
}

// The bad flight comes after 3000 flights that read fast, so its message must still carry the list
// index and the nested key path, exactly as the strict reader words them.
TEST(ManifestDecoder, AFailureNamesTheKeyAsBefore)
{
    QByteArray flights = R"({"flights":[)";
    for (int i = 0; i < 3000; ++i)
        flights += R"({"id":"F)" + QByteArray::number(i) + R"(","samples":)" + QByteArray::number(i) + "},";
    // This is flight 3000, since the loop wrote flights 0 to 2999; its lat is a string where a
    // number is expected.
    flights += R"({"id":"F3000","centroid":{"lat":"north","lon":1}}]})";
    const Reading reading = fast(flights);
    EXPECT_FALSE(reading.ok);
    EXPECT_EQ(reading.text, R"(flights[3000]: centroid: key "lat" is a string, expected a number)");
}

// Each of the 300 regular flights has a place with an escaped quote and braces, and a duration of
// 0. followed by twenty zeros and a 1. These still read fast, so fast is 300 plus the final plain
// flight, 301.
TEST(ManifestDecoder, OnlyTheFlightThatNeedsTheStrictReaderGoesThere)
{
    QByteArray json = R"({"flights":[)";
    for (int i = 0; i < 300; ++i)
        json += R"({"id":"F)" + QByteArray::number(i) + R"(","place":"a\"}{b","duration":0.)" + QByteArray(20, '0') +
                R"(1},)";
    // A key the fast reader cannot take as it stands, repeated with a value it can: only the strict reader knows.
    json += R"({"id":"odd","samples":"many","place":"}\"{","samples":7},{"id":"last"}]})";
    expectSame(json);

    FastJsonReader::ListReading reading;
    const std::optional<Manifest> manifest = ManifestDecoder::decodeFast(json, &reading);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(reading.fast, 301);
    EXPECT_EQ(reading.strict, 1);
    ASSERT_EQ(manifest->flights.size(), 302);
    // The flight read by the strict reader keeps its place in the list at index 300, between the
    // flights read fast.
    EXPECT_EQ(manifest->flights[300].id, u"odd");
    EXPECT_EQ(manifest->flights[300].samples, 7);
    EXPECT_EQ(manifest->flights[300].place, u"}\"{");
    EXPECT_EQ(manifest->flights[301].id, u"last");
}

// Random flights, each key present, null, mistyped, repeated or left out, against the strict reader.
TEST(ManifestDecoder, AgreesOnRandomFlights)
{
    // A fixed seed, so every run builds the same 400 inputs and a failure can be reproduced from
    // the traced JSON.
    QRandomGenerator random(19);
    const char* const keys[] = {"id",       "date",  "model", "duration", "pathLength", "maxSpeed", "relAlt",
                                "centroid", "place", "video", "samples",  "p480",       "extra"};
    const auto value = [&](const QByteArray& key) -> QByteArray {
        // Mostly a value of the key's own type, so that many answers are read without the strict reader.
        if (random.bounded(5)) {
            if (key == "date" || key == "model" || key == "place")
                return R"("text \u00e9 \ud83d\ude81")";
            if (key == "relAlt")
                return R"({"min":-0.0,"max":120.5,"min":3})";
            if (key == "centroid")
                return R"({"lat":67.25,"lon":-13})";
            if (key == "video")
                return R"({"w":3840,"h":2160.0,"vertical":null})";
            if (key == "samples")
                return QByteArray::number(qint64(random.generate64()) >> random.bounded(64));
            if (key == "p480")
                return random.bounded(2) ? "true" : "false";
            if (key != "extra")
                return QByteArray::number(random.generateDouble() * 1e6 - 5e5, 'g', 17);
        }
        // Any of twelve shapes, most of them the wrong type for most keys, including null, a list,
        // and an integer just beyond 2^53.
        switch (random.bounded(12)) {
        case 0:
            return "null";
        case 1:
            return random.bounded(2) ? "true" : "false";
        case 2:
            return QByteArray::number(qint64(random.generate64()) >> random.bounded(64));
        case 3:
            return QByteArray::number(random.generateDouble() * 1e6 - 5e5, 'g', 17);
        case 4:
            return "-0.0";
        case 5:
            return R"("text \u00e9")";
        case 6:
            return R"({"min":1.5,"max":-2})";
        case 7:
            return R"({"lat":1.5,"lon":-2})";
        case 8:
            return R"({"w":1920,"h":1080.0,"vertical":true})";
        case 9:
            return "[1,2]";
        case 10:
            return "9007199254740993";
        default:
            return R"("2024-05-01T10:20:30")";
        }
    };
    int fastReads = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray json = R"({"flights":[)";
        const int count = 1 + random.bounded(3);
        for (int f = 0; f < count; ++f) {
            json += f ? ",{" : "{";
            bool first = true;
            for (const char* key : keys) {
                // One key in three is written twice, to exercise repeated keys.
                for (int repeat = random.bounded(3) == 0 ? 2 : 1; repeat > 0; --repeat) {
                    // Each write is skipped one time in four, so a key may be written once instead
                    // of twice, or left out entirely.
                    if (random.bounded(4) == 0)
                        continue;
                    json += (first ? "\"" : ",\"") + QByteArray(key) + "\":" +
                            (QByteArray(key) == "id" && random.bounded(8) ? R"("id)" + QByteArray::number(f) + '"'
                                                                          : value(key));
                    first = false;
                }
            }
            json += '}';
        }
        json += "]}";
        SCOPED_TRACE(json.constData());
        expectSame(json);
        fastReads += pathOf(json) == Path::fast ? 1 : 0;
    }
    // At least one round must take the fast route; otherwise the comparisons would only check the
    // strict reader against itself.
    EXPECT_GT(fastReads, 0);
}

} // namespace
