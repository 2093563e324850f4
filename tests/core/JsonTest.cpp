/*
 * Tests the Json helpers. Strict readers throw DecodeError naming the key and the type found, and
 * optional readers let missing or null through. List decoding prefixes the element index, parsing
 * refuses broken or wrongly shaped documents, and encoding drops absent optionals, refuses
 * non-finite numbers and keeps the sign of negative zero.
 */
#include "core/Json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QJsonObject sample()
{
    // One key per JSON type plus a negative integer, so each reader can meet both a matching and a
    // mismatched value.
    return Json::parseObject(R"({"s":"text","i":42,"f":1.5,"b":true,"a":[1],"o":{},"n":null,"neg":-7})");
}

TEST(Json, RequiredReadersAcceptTheirTypes)
{
    const QJsonObject o = sample();
    EXPECT_EQ(Json::requireString(o, QLatin1StringView("s")), u"text");
    EXPECT_EQ(Json::requireInt(o, QLatin1StringView("i")), 42);
    EXPECT_EQ(Json::requireInt(o, QLatin1StringView("neg")), -7);
    EXPECT_DOUBLE_EQ(Json::requireDouble(o, QLatin1StringView("f")), 1.5);
    // An integral number also reads as a double: 42 gives 42.0.
    EXPECT_DOUBLE_EQ(Json::requireDouble(o, QLatin1StringView("i")), 42.0);
    EXPECT_TRUE(Json::requireBool(o, QLatin1StringView("b")));
    EXPECT_EQ(Json::requireArray(o, QLatin1StringView("a")).size(), 1);
    EXPECT_TRUE(Json::requireObject(o, QLatin1StringView("o")).isEmpty());
}

TEST(Json, RequiredReadersRefuseMissingNullAndWrongTypes)
{
    const QJsonObject o = sample();
    // Each case pairs a failing read with its exact message, so any change in wording shows up
    // here.
    struct Case {
        const char* key;
        std::function<void()> read;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [&] { Json::requireString(o, QLatin1StringView("missing")); }, "missing key \"missing\""},
        {"null", [&] { Json::requireString(o, QLatin1StringView("n")); }, "key \"n\" is null, expected a string"},
        {"number as text", [&] { Json::requireString(o, QLatin1StringView("i")); },
         "key \"i\" is a number, expected a string"},
        {"fraction as integer", [&] { Json::requireInt(o, QLatin1StringView("f")); },
         "key \"f\" is a number, expected an integer"},
        {"text as number", [&] { Json::requireDouble(o, QLatin1StringView("s")); },
         "key \"s\" is a string, expected a number"},
        {"number as bool", [&] { Json::requireBool(o, QLatin1StringView("i")); },
         "key \"i\" is a number, expected a boolean"},
        {"object as array", [&] { Json::requireArray(o, QLatin1StringView("o")); },
         "key \"o\" is an object, expected an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            c.read();
            // Reached only if the read returned without throwing; an exception of another type
            // escapes the catch and fails the test on its own.
            ADD_FAILURE() << "no error";
        } catch (const Json::DecodeError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

TEST(Json, OptionalReadersTreatMissingAndNullAsAbsentButRefuseWrongTypes)
{
    const QJsonObject o = sample();
    EXPECT_FALSE(Json::optString(o, QLatin1StringView("missing")).has_value());
    EXPECT_FALSE(Json::optString(o, QLatin1StringView("n")).has_value());
    EXPECT_EQ(Json::optInt(o, QLatin1StringView("i")), 42);
    // Only absence is forgiven: a present value of the wrong type still throws.
    EXPECT_THROW(Json::optBool(o, QLatin1StringView("s")), Json::DecodeError);
}

TEST(Json, OneBadListElementFailsTheWholeListNamingIt)
{
    const QJsonArray array = Json::parseArray(R"([{"x":1},{"x":"two"},{"x":3}])");
    try {
        Json::decodeList<qint64>(array, QLatin1StringView("items"),
                                 [](const QJsonObject& o) { return Json::requireInt(o, QLatin1StringView("x")); });
        FAIL() << "no error";
    } catch (const Json::DecodeError& e) {
        // The bracketed index is zero-based, so the second element gives items[1] and the message
        // after the colon is the element's own error.
        EXPECT_EQ(e.message(), u"items[1]: key \"x\" is a string, expected an integer");
    }
}

TEST(Json, ParseRefusesBrokenDocumentsAndWrongTopLevel)
{
    EXPECT_THROW(Json::parseObject("{"), Json::DecodeError);
    EXPECT_THROW(Json::parseObject("[]"), Json::DecodeError);
    EXPECT_THROW(Json::parseArray("{}"), Json::DecodeError);
    // Empty input is refused as well, not read as an empty object.
    EXPECT_THROW(Json::parseObject(""), Json::DecodeError);
}

TEST(Json, EncodingLeavesOutAbsentOptionalsAndRefusesNonFiniteNumbers)
{
    QJsonObject o;
    Json::putOptional(o, QLatin1StringView("place"), std::optional<QString>());
    Json::putOptional(o, QLatin1StringView("target"), std::optional<double>(30));
    // The absent place leaves no key at all, and 30 is written without a fraction.
    EXPECT_EQ(Json::encode(o), QByteArray(R"({"target":30})"));

    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // The bad value sits two levels down, so encode must search nested arrays and objects, not
        // only the top level.
        QJsonObject nested{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("in"), bad}}}}};
        EXPECT_THROW(Json::encode(nested), Json::EncodeError);
        EXPECT_THROW(Json::encode(QJsonArray{bad}), Json::EncodeError);
    }
}

TEST(Json, ANegativeZeroKeepsItsSignBothWays)
{
    QJsonObject o{{QStringLiteral("a"), Json::real(-0.0)}, {QStringLiteral("b"), Json::real(0.0)}};
    Json::putOptional(o, QLatin1StringView("c"), std::optional<double>(-0.0));
    // Json::real(-0.0) and an optional -0.0 both write -0.0, while a plain 0.0 writes 0.
    EXPECT_EQ(Json::encode(o), QByteArray(R"({"a":-0.0,"b":0,"c":-0.0})"));
    EXPECT_EQ(Json::encode(QJsonArray{Json::real(-0.0), Json::real(-1.5)}), QByteArray("[-0.0,-1.5]"));

    // Every spelling of a negative zero reads as one; a text that looks like one stays a text.
    const QJsonObject back = Json::parseObject(
        R"({"a":-0.0,"b":-0,"c":-0.000e5,"d":-0.5,"e":0,"x":8.5e-07,"s":"-0.0 \" -0","i":-0,"l":[-0E1]})");
    // The spellings -0.0, -0 and -0.000e5 must all read with the sign bit set.
    for (const char* key : {"a", "b", "c"}) {
        SCOPED_TRACE(key);
        const double value = Json::requireDouble(back, QLatin1StringView(key));
        EXPECT_EQ(value, 0.0);
        EXPECT_TRUE(std::signbit(value));
        // A negative zero is stored as a number, so reading it as text fails.
        EXPECT_THROW(Json::requireString(back, QLatin1StringView(key)), Json::DecodeError);
    }
    EXPECT_EQ(Json::requireDouble(back, QLatin1StringView("d")), -0.5);
    EXPECT_EQ(Json::requireDouble(back, QLatin1StringView("x")), 8.5e-07);
    EXPECT_FALSE(std::signbit(*Json::optDouble(back, QLatin1StringView("e"))));
    EXPECT_EQ(Json::requireString(back, QLatin1StringView("s")), QStringLiteral(R"(-0.0 " -0)"));
    // -0 read as an integer gives plain 0.
    EXPECT_EQ(Json::requireInt(back, QLatin1StringView("i")), 0);
    EXPECT_TRUE(
        std::signbit(Json::toDouble(Json::requireArray(back, QLatin1StringView("l")).at(0), QLatin1StringView("l"))));
}

} // namespace
