/*
 * Checks that numbers are read and written the same way whatever the C locale, and that reading
 * matches std::from_chars bit for bit. The parse functions report how many characters they used,
 * while the whole-text conversions fail if anything is left over. The locale tests run the same
 * work twice, first as the process stands and then under French, where the decimal separator is a
 * comma, and compare the results.
 */
#include "Text/NumberText.h"

#include "TestSupport.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// consumed counts the characters read, sign included. It is 0 when no number starts the text, and
// value is then the untouched starting value.
struct ParseCase {
    const char* text;
    std::size_t consumed;
    double value;
};

std::vector<double> parseAll(const std::vector<ParseCase>& cases)
{
    std::vector<double> values;
    for (const auto& c : cases) {
        // A marker no valid case yields: if parsing fails, it must still be there, which the rows
        // expecting -12345 verify.
        double value = -12345;
        EXPECT_EQ(NumberText::parseDouble(c.text, value), c.consumed) << c.text;
        values.push_back(value);
    }
    return values;
}

// In "-0.25e2 rest" the number takes 7 characters and gives -25; the space ends it and the rest is
// ignored.
const std::vector<ParseCase> parseCases = {
    {"1.5", 3, 1.5},
    {"-0.25e2 rest", 7, -25.0},
    {"+3.75", 5, 3.75},
    {".5", 2, 0.5},
    {"1,5", 1, 1.0},        // a comma ends the number, whatever the locale
    {"1e400", 5, INFINITY}, // overflow reads as infinity
    {"-INF", 4, -INFINITY},
    {"abc", 0, -12345},
    {"", 0, -12345},
    {"+", 0, -12345},
};

} // namespace

TEST(NumberText, ParsesTheSameUnderEveryLocale)
{
    const std::vector<double> inC = parseAll(parseCases);
    for (std::size_t i = 0; i < parseCases.size(); ++i)
        EXPECT_EQ(inC[i], parseCases[i].value) << parseCases[i].text;

    std::vector<double> inFrench;
    // The result is false when the locale could not be set. Without the assertion below, a missing
    // locale would go unnoticed as the cause.
    const bool french = TestSupport::withCLocale("fr_FR.UTF-8", [&] { inFrench = parseAll(parseCases); });
    ASSERT_TRUE(french) << "fr_FR.UTF-8 is installed by the set-up script";
    EXPECT_EQ(inFrench, inC);
}

TEST(NumberText, FormatsTheSameUnderEveryLocale)
{
    auto format = [] {
        return NumberText::shortest(0.1) + "|" + NumberText::fixed(3.14159, 3) + "|" + NumberText::shortest(-2.5f)
            + "|" + NumberText::shortest(1e20);
    };
    const std::string inC = format();
    EXPECT_EQ(inC, "0.1|3.142|-2.5|1e+20");
    std::string inFrench;
    ASSERT_TRUE(TestSupport::withCLocale("fr_FR.UTF-8", [&] { inFrench = format(); }));
    EXPECT_EQ(inFrench, inC);
}

TEST(NumberText, WholeTextConversions)
{
    EXPECT_EQ(NumberText::toDouble("2.5"), 2.5);
    // One trailing space is enough to fail, where parseDouble would simply stop before it.
    EXPECT_FALSE(NumberText::toDouble("2.5 "));
    EXPECT_FALSE(NumberText::toDouble(""));
    EXPECT_TRUE(std::isnan(*NumberText::toFloat("nan")));
    EXPECT_EQ(NumberText::toInteger<int>("+42"), 42);
    EXPECT_EQ(NumberText::toInteger<int>("-7"), -7);
    EXPECT_FALSE(NumberText::toInteger<unsigned>("-7"));
    // 256 is one above the largest 8-bit value, so it is refused and not wrapped to 0.
    EXPECT_FALSE(NumberText::toInteger<std::uint8_t>("256"));
    EXPECT_FALSE(NumberText::toInteger<int>("++1"));
    EXPECT_FALSE(NumberText::toInteger<int>("12a"));
}

TEST(NumberText, ShortestTextReadsBackExactly)
{
    for (float value : {0.1f, 1.0f / 3.0f, 123456.789f, -1e-30f, 3.4e38f}) {
        const auto text = NumberText::shortest(value);
        EXPECT_EQ(NumberText::toFloat(text), value) << text;
    }
}

// Plain decimals are read without from_chars when the result is exact by construction: the
// value and the characters read must be from_chars's own, bit for bit, for the shapes files
// hold (exponent and fixed notation, signs, many digits, scales at and beyond the exact range)
// and around them ("1.", "1e", "1e+", "1.5.3", "0x10").
TEST(NumberText, PlainDecimalsReadExactlyAsFromChars)
{
    // 16777217 is 2^24 + 1 and 9007199254740993 is 2^53 + 1, the first whole numbers a float and a
    // double cannot hold, so they must be rounded.
    std::vector<std::string> texts{"1.", "1e", "1e+", "1.5.3", "0x10", "-0.000000e+00", "16777216", "16777217",
                                   "9007199254740993", "1e10", "1e11", "1e-10", "1e-11", "123456789012345678901",
                                   "1.5e0010", "7e22", "7e23", "7e-22", "7e-23", "00012.50", "-1.5E+3x", "1e99999"};
    // A fixed start value repeats the sequence, so a failing text comes back on the next run. The
    // unsigned product wraps by definition.
    std::uint64_t state = 12345;
    auto next = [&state] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 20000; ++i) {
        // The shift keeps 53 bits, which ldexp scales into 0 to 1 (1 excluded). The power of ten
        // runs from -12 to 17.
        const double magnitude = std::ldexp(double(next() >> 11), -53) * std::pow(10.0, int(next() % 30) - 12);
        const double value = next() % 2 ? -magnitude : magnitude;
        char buffer[64];
        const int precision = int(next() % 12);
        std::snprintf(buffer, sizeof buffer, next() % 2 ? "%.*e" : "%.*f", precision, value);
        texts.emplace_back(buffer);
    }
    for (const std::string& text : texts) {
        const bool negative = text.front() == '-';
        // from_chars rejects a leading plus, so either sign is skipped here and a minus is put
        // back on the expected value later. Reading front() requires that no text is empty.
        const char* digits = text.data() + (negative || text.front() == '+');
        float expectedFloat = 0;
        double expectedDouble = 0;
        const auto f = std::from_chars(digits, text.data() + text.size(), expectedFloat);
        const auto d = std::from_chars(digits, text.data() + text.size(), expectedDouble);
        if (f.ec == std::errc::result_out_of_range || d.ec == std::errc::result_out_of_range)
            continue; // read as infinity or zero, like strtod: not a plain decimal
        float readFloat = -1;
        double readDouble = -1;
        // The count starts at the beginning of the text, so it includes the sign that from_chars
        // was not given.
        EXPECT_EQ(NumberText::parseFloat(text, readFloat), std::size_t(f.ptr - text.data())) << text;
        EXPECT_EQ(NumberText::parseDouble(text, readDouble), std::size_t(d.ptr - text.data())) << text;
        // Comparing bits tells -0.0 from 0.0, which == would treat as equal; "-0.000000e+00"
        // depends on this.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(readFloat), std::bit_cast<std::uint32_t>(negative ? -expectedFloat : expectedFloat))
            << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(readDouble), std::bit_cast<std::uint64_t>(negative ? -expectedDouble : expectedDouble))
            << text;
    }
}
