#include "core/Json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QJsonObject sample()
{
    return Json::parseObject(R"({"s":"text","i":42,"f":1.5,"b":true,"a":[1],"o":{},"n":null,"neg":-7})");
}

TEST(Json, RequiredReadersAcceptTheirTypes)
{
    const QJsonObject o = sample();
    EXPECT_EQ(Json::requireString(o, QLatin1StringView("s")), u"text");
    EXPECT_EQ(Json::requireInt(o, QLatin1StringView("i")), 42);
    EXPECT_EQ(Json::requireInt(o, QLatin1StringView("neg")), -7);
    EXPECT_DOUBLE_EQ(Json::requireDouble(o, QLatin1StringView("f")), 1.5);
    EXPECT_DOUBLE_EQ(Json::requireDouble(o, QLatin1StringView("i")), 42.0);
    EXPECT_TRUE(Json::requireBool(o, QLatin1StringView("b")));
    EXPECT_EQ(Json::requireArray(o, QLatin1StringView("a")).size(), 1);
    EXPECT_TRUE(Json::requireObject(o, QLatin1StringView("o")).isEmpty());
}

TEST(Json, RequiredReadersRefuseMissingNullAndWrongTypes)
{
    const QJsonObject o = sample();
    struct Case {
        const char* key;
        std::function<void()> read;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [&] { Json::requireString(o, QLatin1StringView("missing")); }, "missing key \"missing\""},
        {"null", [&] { Json::requireString(o, QLatin1StringView("n")); }, "key \"n\" is null, expected a string"},
        {"number as text", [&] { Json::requireString(o, QLatin1StringView("i")); }, "key \"i\" is a number, expected a string"},
        {"fraction as integer", [&] { Json::requireInt(o, QLatin1StringView("f")); }, "key \"f\" is a number, expected an integer"},
        {"text as number", [&] { Json::requireDouble(o, QLatin1StringView("s")); }, "key \"s\" is a string, expected a number"},
        {"number as bool", [&] { Json::requireBool(o, QLatin1StringView("i")); }, "key \"i\" is a number, expected a boolean"},
        {"object as array", [&] { Json::requireArray(o, QLatin1StringView("o")); }, "key \"o\" is an object, expected an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            c.read();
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
        EXPECT_EQ(e.message(), u"items[1]: key \"x\" is a string, expected an integer");
    }
}

TEST(Json, ParseRefusesBrokenDocumentsAndWrongTopLevel)
{
    EXPECT_THROW(Json::parseObject("{"), Json::DecodeError);
    EXPECT_THROW(Json::parseObject("[]"), Json::DecodeError);
    EXPECT_THROW(Json::parseArray("{}"), Json::DecodeError);
    EXPECT_THROW(Json::parseObject(""), Json::DecodeError);
}

TEST(Json, EncodingLeavesOutAbsentOptionalsAndRefusesNonFiniteNumbers)
{
    QJsonObject o;
    Json::putOptional(o, QLatin1StringView("place"), std::optional<QString>());
    Json::putOptional(o, QLatin1StringView("target"), std::optional<double>(30));
    EXPECT_EQ(Json::encode(o), QByteArray(R"({"target":30})"));

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        QJsonObject nested{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("in"), bad}}}}};
        EXPECT_THROW(Json::encode(nested), Json::EncodeError);
        EXPECT_THROW(Json::encode(QJsonArray{bad}), Json::EncodeError);
    }
}

} // namespace
