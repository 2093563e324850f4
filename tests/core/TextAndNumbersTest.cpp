/*
 * Tests the text and number helpers. trimSpacesAndTabs strips horizontal whitespace, Unicode
 * spaces included, but keeps line breaks. parseDouble accepts only one whole C-locale literal and
 * is checked again under a comma-decimal process locale. saturating truncates doubles to integers,
 * clamps at the type's ends and maps NaN to 0.
 */
#include "core/Numbers.h"
#include "core/Text.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

TEST(Text, TrimsSpacesAndTabsButKeepsLineBreaks)
{
    struct Case {
        QString in, out;
    };
    // All-blank input comes out as a null QString, the same as null input; only leading and
    // trailing blanks go.
    const Case cases[] = {
        {QStringLiteral("  a b\t"), QStringLiteral("a b")},
        {QStringLiteral("\n a \n"), QStringLiteral("\n a \n")},
        {QStringLiteral("\t\u00A0\u2003x\u3000"), QStringLiteral("x")}, // no-break, em and ideographic spaces
        {QStringLiteral(" \r\n"), QStringLiteral("\r\n")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Text::trimSpacesAndTabs(c.in), c.out);
    }
}

// Shared by two tests, so the same table runs under the default locale and under a comma-decimal
// one.
void expectStrtodRule()
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Hex, a leading plus, inf and a bare leading or trailing point all parse. Surrounding
    // whitespace, a comma as the decimal mark or any leftover character makes the whole text fail.
    const Case cases[] = {
        {"12.5", 12.5},       {"-0.25", -0.25},    {"+3", 3.0},         {"1e3", 1000.0},
        {"0x10", 16.0},       {".5", 0.5},         {"5.", 5.0},         {"inf", INFINITY},
        {"12,5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"N/A", std::nullopt}, {"\t2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Numbers::parseDouble(QString::fromLatin1(c.text));
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.value);
        }
    }
    // NaN is checked on its own because NaN never compares equal to itself.
    EXPECT_TRUE(std::isnan(*Numbers::parseDouble(QStringLiteral("nan"))));
    EXPECT_EQ(Numbers::format(12.5, 3), u"12.500");
}

TEST(Numbers, ReadsOneWholeCLocaleLiteral)
{
    expectStrtodRule();
}

TEST(Numbers, IgnoresACommaDecimalProcessLocale)
{
    // Copied into a string first, since a later setlocale call may overwrite the buffer it
    // returns.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    expectStrtodRule();
    // Puts the locale back so later tests in this process do not run under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Numbers, SaturatingTruncatesTowardZeroAndStopsAtTheEnds)
{
    constexpr qint64 max64 = std::numeric_limits<qint64>::max(), min64 = std::numeric_limits<qint64>::min();
    constexpr int maxInt = std::numeric_limits<int>::max(), minInt = std::numeric_limits<int>::min();
    struct Case {
        double in;
        qint64 wide;
        int narrow;
    };
    // 2.9 gives 2 and -2.9 gives -2, showing truncation toward zero; 2147483648.0 fits in qint64
    // but clamps to the largest int.
    const Case cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {NAN, 0, 0},
        {INFINITY, max64, maxInt},
        {-INFINITY, min64, minInt},
        {9223372036854775807.0, max64, maxInt}, // 2^63: one past the end as a double
        {-9223372036854775808.0, min64, minInt},
        {2147483647.9, 2147483647, maxInt},
        {2147483648.0, 2147483648, maxInt},
        {-2147483648.5, -2147483648, minInt},
        {-2147483649.0, -2147483649, minInt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Numbers::saturating<qint64>(c.in), c.wide);
        EXPECT_EQ(Numbers::saturating<int>(c.in), c.narrow);
    }
}

} // namespace
