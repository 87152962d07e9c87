/*
 * Checks the readers that take a number from the start of a text and report how many characters
 * they used, and the repair of text that is not valid UTF-8. Results come back as optionals, empty
 * when no number can be read. Several tests take their expected value from strtod, which obeys the
 * process locale, so the one test that changes LC_NUMERIC has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "utils/text_reading.h"

using namespace mivo;

TEST(TextReading, NumberPrefixesAsTheCLocaleReadsThem) {
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    // The count includes leading blanks: "  -2e3abc" uses two blanks and four characters, 6 in
    // all. Hexadecimal and the words for infinity are accepted here, unlike in the decimal reader.
    const Case cases[] = {
        {"1.5", 1.5, 3},      {"  -2e3abc", -2000.0, 6}, {"0x10", 16.0, 4}, {"+.5;", 0.5, 3},
        {"inf", INFINITY, 3}, {"-Inf,", -INFINITY, 4},   {"7 8", 7.0, 1},
    };
    for (const auto& c : cases) {
        // No case uses 99 characters, so a count that was never written is noticed.
        std::size_t used = 99;
        const auto v = parse_double_prefix(c.text, &used);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
    }
    // NaN compares unequal to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*parse_double_prefix("nan")));
    EXPECT_FALSE(parse_double_prefix("abc").has_value());
    EXPECT_FALSE(parse_double_prefix("").has_value());
    // The exact reader allows blanks on both sides but no other leftover text.
    EXPECT_FALSE(parse_double_exact("1.5x").has_value());
    EXPECT_EQ(*parse_double_exact(" 1.5 "), 1.5);
}

TEST(TextReading, DecimalPrefixes) {
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    // An exponent without digits is left unread, so "2e" and "3e+" use one character. "0x10" stops
    // at the x and yields 0.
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
    // Overflow still counts as a number and gives a signed infinity, not an empty result.
    EXPECT_EQ(*parse_decimal_prefix("1e999"), INFINITY);
    EXPECT_EQ(*parse_decimal_prefix("-1e999"), -INFINITY);
    // Rounded as strtod rounds, subnormals and long mantissas included.
    for (const char* text : {"0.1", "1e-310", "4.9e-324", "1e-400", "2.2250738585072011e-308",
                             "9007199254740993", "123456789012345678901234567890e-20", "-0.0", "+7.25e2"})
    {
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(*parse_decimal_prefix(text), expected) << text;
        // 0.0 and -0.0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*parse_decimal_prefix(text)), std::signbit(expected)) << text;
    }
}

// Numbers at the edges of the exact short form (15 and 16 significant
// digits, powers of ten up to 22 and beyond, exponents of four and five
// digits, more than 19 digits with leading zeros) read bit for bit as strtod
// reads them, the whole text consumed.
TEST(TextReading, ShortDecimalsAsStrtodReadsThem) {
    for (const char* text :
         {"999999999999999",    "1000000000000000",   "9007199254740992",      "0.000000000000000000001",
          "123456789012345e7",  "123456789012345e8",  "1.5e22",                "1.5e23",
          "7e-22",              "7e-23",              "0.3e-21",               "-0.0e9999",
          "0e999",              "-8.5e0010",          "3.14159265358979",      "0.1e-20",
          "00000000000000000000000000012.5",          "-.000123",              "5.",
          "9.999999999999999e22"}) {
        const double expected = std::strtod(text, nullptr);
        std::size_t used = 0;
        const auto v = parse_decimal_prefix(text, &used);
        ASSERT_TRUE(v.has_value()) << text;
        // Comparing bytes also tells -0.0 from 0.0, which == would not.
        EXPECT_EQ(std::memcmp(&*v, &expected, sizeof expected), 0) << text << " " << *v << " " << expected;
        EXPECT_EQ(used, std::strlen(text)) << text;
        double fast = 0.0;
        // The short reader may decline a text by returning null. When it accepts one, it must give
        // the same bits as strtod and stop at the end.
        if (const char* stop = read_short_decimal(text, text + std::strlen(text), fast)) {
            EXPECT_EQ(std::memcmp(&fast, &expected, sizeof expected), 0) << text;
            EXPECT_EQ(stop, text + std::strlen(text)) << text;
        }
    }
    EXPECT_FALSE(parse_decimal_prefix("+-1").has_value());
    std::size_t used = 0;
    EXPECT_EQ(*parse_decimal_prefix("12e12345x", &used), INFINITY);
    // All five exponent digits are consumed although the value overflowed long before: 2 + 1 + 5 =
    // 8.
    EXPECT_EQ(used, 8u);
}

TEST(TextReading, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The string belongs to the C library and a later setlocale call may overwrite it, hence the
    // copy.
    std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
    // A reader bound to the German locale would stop at the point and give 1. EXPECT, not ASSERT,
    // lets the test go on to restore the locale after a failure.
    EXPECT_EQ(*parse_double_prefix("1.25"), 1.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextReading, IntegerPrefixes) {
    std::size_t used = 0;
    EXPECT_EQ(*parse_integer_prefix(" +42x", &used), 42);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(*parse_integer_prefix("-7"), -7);
    EXPECT_FALSE(parse_integer_prefix("x1").has_value());
    // Twenty nines exceed 64 bits; integers have no infinity to fall back on, so the result is
    // empty.
    EXPECT_FALSE(parse_integer_prefix("99999999999999999999").has_value());
    EXPECT_FALSE(parse_integer_prefix("+-1").has_value());
}

TEST(TextReading, Utf8IsKeptAndInvalidBytesAreReadAsLatin1) {
    EXPECT_EQ(repair_utf8("Bus \xc3\xa9"), "Bus \xc3\xa9");   // valid: byte for byte
    EXPECT_EQ(repair_utf8("Bus \xe9"), "Bus \xc3\xa9");       // Latin-1 e acute
    // The three bytes are converted one by one, each becoming a two-byte sequence: ed to c3 ad, a0
    // to c2 a0 and 80 to c2 80.
    EXPECT_EQ(repair_utf8("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");  // surrogate bytes
    EXPECT_EQ(repair_utf8("a\xc3"), "a\xc3\x83");             // truncated sequence
    EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));                  // overlong
}
