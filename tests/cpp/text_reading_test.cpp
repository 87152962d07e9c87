#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "utils/text_reading.h"

using namespace mivo;

TEST(TextReading, NumberPrefixesAsTheCLocaleReadsThem) {
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"1.5", 1.5, 3},      {"  -2e3abc", -2000.0, 6}, {"0x10", 16.0, 4}, {"+.5;", 0.5, 3},
        {"inf", INFINITY, 3}, {"-Inf,", -INFINITY, 4},   {"7 8", 7.0, 1},
    };
    for (const auto& c : cases) {
        std::size_t used = 99;
        const auto v = parse_double_prefix(c.text, &used);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
    }
    EXPECT_TRUE(std::isnan(*parse_double_prefix("nan")));
    EXPECT_FALSE(parse_double_prefix("abc").has_value());
    EXPECT_FALSE(parse_double_prefix("").has_value());
    EXPECT_FALSE(parse_double_exact("1.5x").has_value());
    EXPECT_EQ(*parse_double_exact(" 1.5 "), 1.5);
}

TEST(TextReading, DecimalPrefixes) {
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    const Case cases[] = {{" -1.5e3x", -1500.0, 7}, {".5", 0.5, 2}, {"7.", 7.0, 2}, {"0x10", 0.0, 1},
                          {"2e", 2.0, 1},          {"3e+", 3.0, 1}, {"+4E-1,", 0.4, 5}};
    for (const auto& c : cases) {
        std::size_t used = 99;
        const auto v = parse_decimal_prefix(c.text, &used);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
    }
    for (const char* none : {"inf", "nan", "-Infinity", ".", "-", "e5", ""})
        EXPECT_FALSE(parse_decimal_prefix(none).has_value()) << none;
    EXPECT_EQ(*parse_decimal_prefix("1e999"), INFINITY);
    EXPECT_EQ(*parse_decimal_prefix("-1e999"), -INFINITY);
}

TEST(TextReading, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(*parse_double_prefix("1.25"), 1.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextReading, IntegerPrefixes) {
    std::size_t used = 0;
    EXPECT_EQ(*parse_integer_prefix(" +42x", &used), 42);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(*parse_integer_prefix("-7"), -7);
    EXPECT_FALSE(parse_integer_prefix("x1").has_value());
    EXPECT_FALSE(parse_integer_prefix("99999999999999999999").has_value());
    EXPECT_FALSE(parse_integer_prefix("+-1").has_value());
}

TEST(TextReading, Utf8IsKeptAndInvalidBytesAreReadAsLatin1) {
    EXPECT_EQ(repair_utf8("Bus \xc3\xa9"), "Bus \xc3\xa9");   // valid: byte for byte
    EXPECT_EQ(repair_utf8("Bus \xe9"), "Bus \xc3\xa9");       // Latin-1 e acute
    EXPECT_EQ(repair_utf8("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");  // surrogate bytes
    EXPECT_EQ(repair_utf8("a\xc3"), "a\xc3\x83");             // truncated sequence
    EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));                  // overlong
}
