#include "Text/NumberText.h"

#include "TestSupport.h"

#include <cmath>
#include <vector>

namespace {

struct ParseCase {
    const char* text;
    std::size_t consumed;
    double value;
};

std::vector<double> parseAll(const std::vector<ParseCase>& cases)
{
    std::vector<double> values;
    for (const auto& c : cases) {
        double value = -12345;
        EXPECT_EQ(NumberText::parseDouble(c.text, value), c.consumed) << c.text;
        values.push_back(value);
    }
    return values;
}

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
    EXPECT_FALSE(NumberText::toDouble("2.5 "));
    EXPECT_FALSE(NumberText::toDouble(""));
    EXPECT_TRUE(std::isnan(*NumberText::toFloat("nan")));
    EXPECT_EQ(NumberText::toInteger<int>("+42"), 42);
    EXPECT_EQ(NumberText::toInteger<int>("-7"), -7);
    EXPECT_FALSE(NumberText::toInteger<unsigned>("-7"));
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
