/*
 * Checks MoneyFormat, built from a number of decimals, a rounding rule and an interval. A case
 * table compares the exact double that formatAmount returns and the text that formatMoney writes.
 * Two smaller tests cover the sign of a rounded zero, the text form of non-finite values and
 * formatQty's trimming of decimals. With rule none, the amount comes back unchanged and only the
 * text is rounded. For example, 2.675 at two decimals prints "2.67", because its binary value lies
 * just below 2.675.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "providers/store/money_format.h"
#include "support/number_text.h"

namespace {

// The amountResult field is compared exactly, so it holds the double that the rounding arithmetic
// yields, not a tidied decimal.
struct MoneyCase {
    double amount;
    int decimals;
    RoundingRule rule;
    double interval;
    double amountResult;
    const char* money;
};

TEST(MoneyFormatTest, RoundsAndWritesMoneyByTheRuleTable) {
    using R = RoundingRule;
    // The rows pin the rules down. Nearest with interval 5 sends ties away from zero (1232.5 →
    // 1235, -1232.5 → -1235). Up goes toward plus infinity (-1231 → -1230). Down goes toward minus
    // infinity (-1231 → -1235). An interval of 0 or -1 rounds to the decimals, so 12.345 → 12.35.
    const MoneyCase cases[] = {
        {1587.5, 0, R::none, 0.01, 1587.5, "1588"},
        {1587.49, 0, R::none, 0.01, 1587.49, "1587"},
        {-2.5, 0, R::none, 0.01, -2.5, "-3"},
        {-0.4, 0, R::none, 0.01, -0.4, "-0"},
        {10, 2, R::none, 0.01, 10, "10.00"},
        {0.125, 2, R::none, 0.01, 0.125, "0.13"},
        {2.675, 2, R::none, 0.01, 2.675, "2.67"},
        {1232.5, 0, R::nearest, 5, 1235, "1235"},
        {1232.4, 0, R::nearest, 5, 1230, "1230"},
        {-1232.5, 0, R::nearest, 5, -1235, "-1235"},
        {1231, 0, R::up, 5, 1235, "1235"},
        {-1231, 0, R::up, 5, -1230, "-1230"},
        {1238, 0, R::down, 5, 1235, "1235"},
        {-1231, 0, R::down, 5, -1235, "-1235"},
        {-0.3, 0, R::nearest, 1, 0, "0"},
        {99.5, 0, R::nearest, 0, 100, "100"},
        {12.345, 2, R::nearest, 0, 12.35, "12.35"},
        {2.675, 2, R::nearest, -1, 2.68, "2.68"},
        {12.33, 2, R::nearest, 0.05, 12.350000000000001, "12.35"},
        {12.31, 2, R::up, 0.05, 12.350000000000001, "12.35"},
        {12.34, 2, R::down, 0.05, 12.3, "12.30"},
        {1587.56, 1, R::nearest, 0, 1587.6000000000001, "1587.6"},
        {7.25, 1, R::nearest, 0.5, 7.5, "7.5"},
        {-0.001, 2, R::none, 0.01, -0.001, "-0.00"},
        {-0.0, 0, R::none, 0.01, -0.0, "0"},
        {1e21, 2, R::none, 0.01, 1e21, "1e+21"},
    };
    for (const auto& c : cases) {
        const MoneyFormat f{c.decimals, c.rule, c.interval};
        SCOPED_TRACE(testing::Message() << c.amount << " d=" << c.decimals << " rule=" << int(c.rule)
                                        << " interval=" << c.interval);
        EXPECT_EQ(f.formatAmount(c.amount), c.amountResult);
        EXPECT_EQ(f.formatMoney(c.amount), QString::fromLatin1(c.money));
    }
}

// Rounding -0.3 to the nearest 1 must give +0, while rule none keeps -0.4 negative and writes
// "-0".
TEST(MoneyFormatTest, ZeroAfterRoundingIsPositiveAndNonFiniteValuesUseTheirTextForm) {
    const MoneyFormat nearest{0, RoundingRule::nearest, 1};
    EXPECT_FALSE(std::signbit(nearest.formatAmount(-0.3)));
    const MoneyFormat none{2, RoundingRule::none, 0.01};
    EXPECT_EQ(none.formatMoney(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(none.formatMoney(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(none.formatMoney(std::nan("")), "NaN");
}

// Quantities keep at most three decimals with trailing zeros dropped. For example, 12.3456 →
// "12.346" and 2.9996 → "3", while -0.0004 keeps its sign as "-0".
TEST(MoneyFormatTest, QuantitiesLoseNeedlessDecimals) {
    const std::pair<double, const char*> cases[] = {
        {2.0, "2"},      {-3.0, "-3"},       {0.5, "0.5"},   {1.25, "1.25"},
        {10.1, "10.1"},  {12.3456, "12.346"}, {1.2345, "1.234"}, {2.9996, "3"},
        {1.0004, "1"},   {0.30000000000000004, "0.3"}, {0.0004, "0"}, {-0.0004, "-0"},
        {-0.0, "0"},     {100.0001, "100"},  {-2.5, "-2.5"},
    };
    for (const auto& [qty, text] : cases) EXPECT_EQ(formatQty(qty), QString::fromLatin1(text)) << qty;
}

}  // namespace
