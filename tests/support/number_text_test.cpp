/*
 * Checks the number-to-text helpers against fixed tables. toFixed writes a given count of
 * decimals, numberText writes the shortest text that reads back to the same double, and
 * parseNumber reads a whole string and reports success through its ok flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/number_text.h"

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

// Rounding goes by the exact binary value, not the decimal as typed. 1.005 and 2.675 are stored
// just below their decimal values, so they round down. 0.125 is exact, so it rounds half away from
// zero to "0.13". -0.4 keeps its sign and gives "-0".
TEST(NumberText, FixedRoundsExactBinaryValueHalfAwayFromZero) {
    const FixedCase cases[] = {
        {2.5, 0, "3"},         {0.125, 2, "0.13"},   {1.005, 2, "1.00"},    {-0.4, 0, "-0"},
        {-2.5, 0, "-3"},       {0.5, 0, "1"},        {1.5, 0, "2"},         {2.675, 2, "2.67"},
        {1232.5, 0, "1233"},   {9.995, 2, "9.99"},   {9.9951, 2, "10.00"},  {0.0, 2, "0.00"},
        {1500.0, 2, "1500.00"}, {123.456, 1, "123.5"}, {1e20, 0, "100000000000000000000"},
        {0.3, 20, "0.29999999999999998890"}, {-1.0, 3, "-1.000"}, {999.9999, 2, "1000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toFixed(c.value, c.decimals), QString::fromLatin1(c.expected)) << c.value << " @ " << c.decimals;
    }
}

// Whole values get ".0" added. Exponent form begins at 1e21 and below 1e-6, so 1e20 is written out
// in full and 1e-7 is not.
TEST(NumberText, ShortestRoundTripWithPointZeroOnWholeValues) {
    const std::pair<double, const char*> cases[] = {
        {500, "500.0"},      {-2.5, "-2.5"},     {0.1, "0.1"},          {1500, "1500.0"},
        {0, "0.0"},          {1e21, "1e+21"},    {1.5e22, "1.5e+22"},   {1e20, "100000000000000000000.0"},
        {1e-6, "0.000001"},  {1e-7, "1e-7"},     {1.25e-8, "1.25e-8"},  {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},      {-0.0, "-0.0"},        {150.0, "150.0"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(numberText(value), QString::fromLatin1(expected)) << value;
    EXPECT_EQ(numberText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(numberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST(NumberText, ParseNumberRejectsJunk) {
    bool ok = true;
    EXPECT_DOUBLE_EQ(parseNumber(" 12.5 ", &ok), 12.5);
    EXPECT_TRUE(ok);
    parseNumber("12abc", &ok);
    EXPECT_FALSE(ok);
    parseNumber("", &ok);
    EXPECT_FALSE(ok);
}
