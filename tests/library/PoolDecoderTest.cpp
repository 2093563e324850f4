// The fast clip-pool reader against the strict one (Qt's document model, then PoolClip::fromJson): the same
// records, or the same failure with the same message, for every input.

#include "library/PoolDecoder.h"
#include "DecoderTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace DecoderTest;

namespace {

// The reference reading: Qt's document model parses the answer, requireArray insists on a clips
// list, and decodeList reads each element with PoolClip::fromJson. This chain produces messages
// such as clips[2000]: key "place" ….
void expectSame(const QByteArray& bytes)
{
    const Reading expected = readWith<ClipPool>([&] {
        return Json::decodeList<PoolClip>(Json::requireArray(Json::parseObject(bytes), "clips"_L1), "clips"_L1,
                                          &PoolClip::fromJson);
    });
    // The reading under test; both sides are captured by readWith<ClipPool> so that records and
    // messages compare as text.
    const Reading actual = readWith<ClipPool>([&] { return PoolDecoder::decode(bytes); });
    EXPECT_EQ(actual.ok, expected.ok) << bytes.constData();
    EXPECT_EQ(actual.text.toStdString(), expected.text.toStdString()) << bytes.constData();
}

// Reports which route decodeFast took: fast for every clip, strict for some clips, or the whole
// answer left to the strict reader.
Path pathOf(const QByteArray& bytes)
{
    return DecoderTest::pathOf(bytes, &PoolDecoder::decodeFast);
}

// Wraps comma-separated clip objects in an answer with a clips list.
QByteArray withClips(const QByteArray& clips)
{
    return R"({"clips":[)" + clips + "]}";
}

// Each case states both the agreed result and the route it must take. The runs-and-repeats case
// gives several clips the same date, place and why values, to check that texts shared between
// clips do not leak from one clip into another.
TEST(PoolDecoder, ReadsWhatTheStrictReaderReads)
{
    const struct {
        const char* name;
        QByteArray json;
        Path path;
    } cases[] = {
        {"every field",
         withClips(R"({"flightId":"F1","clipId":"c1","in":12.5,"out":20,"label":"Orbit","thumb":"flights/F1/t.jpg",)"
                   R"("place":"Reine, Norway","date":"2024-05-01T10:20:30","p480":true,"vertical":false,)"
                   R"("auto":true,"why":"orbit","extra":{"deep":[1,null]}})"),
         Path::fast},
        {"nulls are absent",
         withClips(R"({"flightId":"F","in":0,"out":1,"label":"","clipId":null,"place":null,"auto":null})"), Path::fast},
        {"an empty pool", R"({"clips":[]})", Path::fast},
        // Texts shared between clips keep each clip's own value.
        {"runs and repeats",
         withClips(R"({"flightId":"A","in":0,"out":1,"label":"a","date":"d1","place":"P","why":"w"},)"
                   R"({"flightId":"A","in":1,"out":2,"label":"b","date":"d1","place":"Q"},)"
                   R"({"flightId":"B","in":2,"out":3,"label":"c","date":"d2","place":"P","why":"v"},)"
                   R"({"flightId":"A","in":3,"out":4,"label":"d","date":"d1","place":"","why":"w"})"),
         Path::fast},
        {"repeated key", withClips(R"({"flightId":"a","flightId":"b","in":1,"in":2,"out":3,"label":"x"})"), Path::fast},
        {"repeated key, last mistyped", withClips(R"({"flightId":"a","in":1,"out":3,"label":"x","in":"2"})"),
         Path::whole},
        {"escapes", withClips(R"({"flightId":"\u00e9\ud83d\ude81","in":1,"out":2,"label":"a\nb","place":"\u0000"})"),
         Path::fast},
        {"invalid byte", withClips("{\"flightId\":\"a\",\"in\":1,\"out\":2,\"label\":\"\xff\"}"), Path::whole},
        {"the strict reader's zero mark",
         withClips("{\"flightId\":\"a\",\"in\":1,\"out\":2,\"label\":\"\xef\xb7\x90-0.0\xef\xb7\x91\"}"), Path::whole},
        {"negative zero", withClips(R"({"flightId":"a","in":-0.0,"out":-0,"label":"x"})"), Path::fast},
        {"integers beyond 2^53 as seconds",
         withClips(R"({"flightId":"a","in":9007199254740993,"out":1e300,"label":"x"})"), Path::fast},
        {"underflow", withClips(R"({"flightId":"a","in":1e-400,"out":2,"label":"x"})"), Path::whole},
        {"huge exponent", withClips(R"({"flightId":"a","in":1e400,"out":2,"label":"x"})"), Path::whole},
        // Failures, each with the strict reader's message.
        {"missing clips", R"({"other":[]})", Path::whole},
        {"clips not a list", R"({"clips":{}})", Path::whole},
        {"not an object", withClips(R"({"flightId":"a","in":1,"out":2,"label":"x"},3)"), Path::whole},
        {"missing flightId", withClips(R"({"in":1,"out":2,"label":"x"})"), Path::whole},
        {"missing in", withClips(R"({"flightId":"a","out":2,"label":"x"})"), Path::whole},
        {"missing out", withClips(R"({"flightId":"a","in":1,"label":"x"})"), Path::whole},
        {"missing label", withClips(R"({"flightId":"a","in":1,"out":2})"), Path::whole},
        {"null label", withClips(R"({"flightId":"a","in":1,"out":2,"label":null})"), Path::whole},
        {"mistyped optional", withClips(R"({"flightId":"a","in":1,"out":2,"label":"x","auto":"yes"})"), Path::whole},
        {"seconds as text", withClips(R"({"flightId":"a","in":"1","out":2,"label":"x"})"), Path::whole},
        {"escaped key", withClips(R"({"flightId":"a","\u0069n":1,"out":2,"label":"x"})"), Path::fast},
        {"trailing garbage", withClips(R"({"flightId":"a","in":1,"out":2,"label":"x"})") + "]", Path::whole},
        {"empty", "", Path::whole},
    };
    // SCOPED_TRACE attaches the case name to every failure raised inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.json);
        EXPECT_EQ(pathOf(c.json), c.path);
    }
}

// A text without escapes is read where it stands in the answer, one with escapes is unescaped: each text in every
// kind of field (on its own, shared by a table, shared with the previous clip, in a key nobody reads), behind escaped
// keys, and written another way in the next clip, where it must be the same value and nothing else.
TEST(PoolDecoder, TextsWithEscapesReadAsTheStrictReaderReadsThem)
{
    const struct {
        const char* json;
        const char* otherWay;
        QString text;
    } cases[] = {
        {R"(a\nb\tc\r\b\f)", R"(\u0061\u000a\u0062\u0009c\u000D\u0008\u000c)", u"a\nb\tc\r\b\f"_s},
        {R"(say \"hi\")", R"(say \u0022hi\u0022)", u"say \"hi\""_s},
        {R"(\")", R"(\u0022)", u"\""_s},
        {R"(back\\slash\\)", R"(back\u005cslash\u005C)", u"back\\slash\\"_s},
        {R"(\\\")", R"(\u005c\u0022)", u"\\\""_s},
        {R"(\/flights\/F1)", "/flights/F1", u"/flights/F1"_s},
        {R"(\u00e9t\u00C9 \u0000)", "\xc3\xa9t\xc3\x89 \\u0000", u"étÉ "_s + QChar(u'\0')},
        {R"(\ud83d\ude81 heli)", "\xf0\x9f\x9a\x81 heli", u"🚁 heli"_s},
        {"Troms\xc3\xb8 \xe2\x9c\x88 \xf0\x9f\x9a\x81", R"(Troms\u00f8 \u2708 \uD83D\uDE81)", u"Tromsø ✈ 🚁"_s},
        {"Troms\xc3\xb8\\n\\u00f8", "Troms\\u00f8\\u000a\xc3\xb8", u"Tromsø\nø"_s},
        {"", "", QString()},
    };
    // Puts the same text into every string field, including note, which no reader keeps, so that
    // escapes are also checked in a key that is only skipped.
    const auto clipWith = [](const QByteArray& text) {
        return R"({"flightId":")" + text + R"(","clipId":")" + text + R"(","in":1,"out":2,"label":")" + text +
               R"(","thumb":")" + text + R"(","place":")" + text + R"(","date":")" + text + R"(","why":")" + text +
               R"(","note":")" + text + R"("})";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QByteArray escapedKeys = clipWith(c.json);
        escapedKeys.replace(R"("place":)", R"("pl\u0061ce":)").replace(R"("label":)", R"("l\u0061bel":)");
        // Three clips: the text as written, the text behind escaped keys, and the text spelled the
        // other way; all three must read fast and give the same value in every field checked
        // below.
        const QByteArray json = withClips(clipWith(c.json) + "," + escapedKeys + "," + clipWith(c.otherWay));
        expectSame(json);
        EXPECT_EQ(pathOf(json), Path::fast);
        const QList<PoolClip> clips = PoolDecoder::decode(json);
        ASSERT_EQ(clips.size(), 3);
        for (const PoolClip& read : clips) {
            EXPECT_EQ(read.flightId, c.text);
            EXPECT_EQ(read.label, c.text);
            EXPECT_EQ(read.place, c.text);
            EXPECT_EQ(read.date, c.text);
            EXPECT_EQ(read.why, c.text);
        }
    }
    // An escape the SIMD parser refuses leaves the clip to the strict reader, which takes "\x" as "x"; one neither
    // reads, even in a key nobody reads, fails the whole answer.
    const struct {
        const char* fields;
        Path path;
    } refused[] = {{R"("label":"a\x")", Path::record}, {R"("label":"x","note":"\u12")", Path::whole}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.fields);
        const QByteArray json = withClips(R"({"flightId":"a","in":1,"out":2,)" + QByteArray(c.fields) + "}");
        expectSame(json);
        EXPECT_EQ(pathOf(json), c.path);
    }
}

TEST(PoolDecoder, OnlyTheClipThatNeedsTheStrictReaderGoesThere)
{
    // 300 clips with an escaped place key and out written as 1e2, all read fast; only the last
    // clip, whose in is first the text "1" and then 3, goes to the strict reader.
    QByteArray json = R"({"clips":[)";
    for (int i = 0; i < 300; ++i)
        json += R"({"flightId":"F","in":)" + QByteArray::number(i) + R"(,"out":1e2,"label":"x","pl\u0061ce":"P"},)";
    json += R"({"flightId":"odd","in":"1","out":2,"label":"y","in":3}]})";
    expectSame(json);

    FastJsonReader::ListReading reading;
    const std::optional<QList<PoolClip>> clips = PoolDecoder::decodeFast(json, &reading);
    ASSERT_TRUE(clips.has_value());
    EXPECT_EQ(reading.fast, 300);
    EXPECT_EQ(reading.strict, 1);
    ASSERT_EQ(clips->size(), 301);
    // Clip 299 is the last of the fast clips; its place came through the escaped key.
    EXPECT_EQ(clips->at(299).place, u"P");
    EXPECT_EQ(clips->last().flightId, u"odd");
    // start holds the last in value, 3; the earlier mistyped "1" is overridden rather than failing
    // the answer.
    EXPECT_EQ(clips->last().start, 3);
}

// decodeRefs is compared against ClipsResponse::fromJson(...).clips. It reads clips whose keys are
// all optional, so entries without a flightId still read, while a mistyped flightId or an
// underflow anywhere fails.
TEST(PoolDecoder, ClipReferencesReadWhatTheGalleryReads)
{
    const struct {
        const char* name;
        QByteArray json;
        Path path;
    } cases[] = {
        {"flights, suggestions and other keys",
         R"({"clips":[{"flightId":"A","auto":true,"in":1},{"flightId":"A"},{"auto":null},)"
         R"({"fl\u0069ghtId":"B","auto":false,"x":[1,{"y":"\u00e9"}]}]})",
         Path::fast},
        {"a key repeated over a mistyped value", R"({"clips":[{"flightId":"A"},{"flightId":5,"flightId":"C"}]})",
         Path::record},
        {"a mistyped flight", R"({"clips":[{"flightId":"A"},{"flightId":5}]})", Path::whole},
        {"an underflow in another key", R"({"clips":[{"flightId":"A","in":1e-400}]})", Path::whole},
        {"clips not a list", R"({"clips":{}})", Path::whole},
        {"missing clips", R"({"other":[]})", Path::whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading expected =
            readWith<ClipsResponse>([&] { return ClipsResponse::fromJson(Json::parseObject(c.json)).clips; });
        FastJsonReader::ListReading reading;
        const Reading actual = readWith<ClipsResponse>([&] { return PoolDecoder::decodeRefs(c.json, &reading); });
        EXPECT_EQ(actual.ok, expected.ok);
        EXPECT_EQ(actual.text.toStdString(), expected.text.toStdString());
        // The route is worked out from the counters: nothing counted means the whole answer was
        // left to the strict reader, any strict count means record, and otherwise fast.
        const Path path = reading.fast + reading.strict == 0 ? Path::whole : reading.strict ? Path::record : Path::fast;
        EXPECT_EQ(path, c.path);
    }
}

TEST(PoolDecoder, AFailureNamesTheClipAndKeyAsBefore)
{
    // The bad clip follows 2000 clips that read fast; its message must still name the index 2000
    // and the key, worded as the strict reader words it.
    QByteArray json = R"({"clips":[)";
    for (int i = 0; i < 2000; ++i)
        json += R"({"flightId":"F","in":)" + QByteArray::number(i) + R"(,"out":1,"label":"x"},)";
    json += R"({"flightId":"F","in":1,"out":2,"label":"x","place":7}]})";
    try {
        PoolDecoder::decode(json);
        // Reached only if decode returns without throwing; a mistyped place must fail the whole
        // answer.
        ADD_FAILURE() << "read a mistyped place";
    } catch (const Json::DecodeError& e) {
        EXPECT_EQ(e.message(), uR"(clips[2000]: key "place" is a number, expected a string)"_s);
    }
}

// Random clips, each key present, null, mistyped, repeated or left out, against the strict reader.
TEST(PoolDecoder, AgreesOnRandomClips)
{
    // A fixed seed, so every run builds the same 400 inputs and a failure can be reproduced from
    // the traced JSON.
    QRandomGenerator random(27);
    const char* const keys[] = {"flightId", "clipId", "in",       "out",  "label", "thumb", "place",
                                "date",     "p480",   "vertical", "auto", "why",   "extra"};
    const auto ownValue = [&](const QByteArray& key) -> QByteArray {
        // in and out are seconds between 0 and 600, written with 17 significant digits so that
        // each double reads back exactly.
        if (key == "in" || key == "out")
            return QByteArray::number(random.generateDouble() * 600, 'g', 17);
        if (key == "p480" || key == "vertical" || key == "auto")
            return random.bounded(2) ? "true" : "false";
        // Few distinct texts, so that clips share them.
        return "\"" + key + QByteArray::number(random.bounded(3)) + "\"";
    };
    // Values of the wrong type for most keys, plus null, negative zero and an escaped text.
    const QByteArray others[] = {"null", "true", "-0.0", "12", R"("t\u00e9")", "[1]", R"({"a":1})"};
    int fastReads = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray json = R"({"clips":[)";
        const int count = 1 + random.bounded(4);
        for (int c = 0; c < count; ++c) {
            json += c ? ",{" : "{";
            bool first = true;
            for (const char* key : keys) {
                // One key in four is written twice, and each write is skipped one time in twelve.
                for (int repeat = random.bounded(4) == 0 ? 2 : 1; repeat > 0; --repeat) {
                    if (random.bounded(12) == 0)
                        continue;
                    // Five times in six the key's own kind of value, otherwise one of the others,
                    // which mistypes it or makes it null.
                    const QByteArray text = random.bounded(6) ? ownValue(key) : others[random.bounded(7)];
                    json += (first ? "\"" : ",\"") + QByteArray(key) + "\":" + text;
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
    // At least one round must take the fast route; otherwise only the strict reader would be
    // compared with itself.
    EXPECT_GT(fastReads, 0);
}

} // namespace
