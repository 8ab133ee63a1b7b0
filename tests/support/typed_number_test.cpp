/*
 * Checks TypedNumber against NumberRule bounds. read turns finished text into a value or nullopt,
 * and check classifies text still being typed as acceptable, partial or invalid. It also checks
 * that parseNumber, which reads stored numbers, still accepts exponents but refuses NaN, infinity
 * and overflow.
 */
#include <gtest/gtest.h>

#include <optional>

#include "support/number_text.h"
#include "support/typed_number.h"

namespace {

// Expected results for one text under two rules, where nullopt means refused. money refuses any
// sign and signedMoney takes a leading minus. Both refuse "1000000000.01" and read "1000000000".
struct ReadCase {
    const char* text;
    std::optional<double> money;   // read as a price, cost or amount paid
    std::optional<double> signedAmount;
};

}  // namespace

// Only ASCII digits with at most one point are read, after trimming surrounding spaces. Exponents,
// hex, a plus sign, commas, inner spaces and non-ASCII digits are refused.
TEST(TypedNumber, ReadsPlainDigitsWithOnePointWithinTheBoundAndNothingElse) {
    const ReadCase cases[] = {
        {"12.50", 12.5, 12.5},
        {" 7 ", 7.0, 7.0},
        {".5", 0.5, 0.5},
        {"7.", 7.0, 7.0},
        {"0", 0.0, 0.0},
        {"007", 7.0, 7.0},
        {"1000000000", 1e9, 1e9},
        {"-5", std::nullopt, -5.0},
        {"-0", std::nullopt, 0.0},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"abc-1e5", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"NaN", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-inf", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        // A grouping comma and a decimal comma look alike: "1,250" is refused, not guessed.
        {"12,50", std::nullopt, std::nullopt},
        {"1,250", std::nullopt, std::nullopt},
        {"1 000", std::nullopt, std::nullopt},
        {"1000000000.01", std::nullopt, std::nullopt},
        {"-1000000000.01", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"\u0661\u0662", std::nullopt, std::nullopt},  // Arabic-Indic digits
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TypedNumber::read(text, TypedNumber::money), c.money) << c.text;
        EXPECT_EQ(TypedNumber::read(text, TypedNumber::signedMoney), c.signedAmount) << c.text;
    }
}

// The seconds rule is read here as lowest value, highest value and decimals allowed. So "2.5" is
// refused for having decimals, "0" for being below 1, and "3601" for being above 3600. Quantities
// take 2.125 up to 1e6.
TEST(TypedNumber, QuantitiesStopAtAMillionAndRulesMayAskForWholeNumbers) {
    EXPECT_EQ(TypedNumber::read("1000000", TypedNumber::quantity), 1e6);
    EXPECT_EQ(TypedNumber::read("1000000.5", TypedNumber::quantity), std::nullopt);
    EXPECT_EQ(TypedNumber::read("2.125", TypedNumber::quantity), 2.125);
    const NumberRule seconds{1, 3600, 0};
    EXPECT_EQ(TypedNumber::read("30", seconds), 30.0);
    EXPECT_EQ(TypedNumber::read("2.5", seconds), std::nullopt);
    EXPECT_EQ(TypedNumber::read("0", seconds), std::nullopt);
    EXPECT_EQ(TypedNumber::read("3601", seconds), std::nullopt);
}

// Partial is text that more keystrokes can still make valid, such as "." for money, "-" for
// signedMoney, or "0" for seconds before more digits are typed. Empty text counts as acceptable.
// Text that no further keystroke can rescue is invalid: "0." where no decimals are allowed, or a
// value past the bound.
TEST(TypedNumber, WhatAFieldLetsTheCashierTypeOnTheWay) {
    using P = TypedNumber::Progress;
    const NumberRule seconds{1, 3600, 0};
    struct Case {
        const char* text;
        NumberRule rule;
        P progress;
    };
    const Case cases[] = {
        {"", TypedNumber::money, P::acceptable},       {"1", TypedNumber::money, P::acceptable},
        {"12.", TypedNumber::money, P::acceptable},    {".", TypedNumber::money, P::partial},
        {"-", TypedNumber::money, P::invalid},         {"-", TypedNumber::signedMoney, P::partial},
        {"-.", TypedNumber::signedMoney, P::partial},  {"a", TypedNumber::money, P::invalid},
        {"1e", TypedNumber::money, P::invalid},        {"1,", TypedNumber::money, P::invalid},
        {"10000000000", TypedNumber::money, P::invalid}, {"0", seconds, P::partial},
        {"0.", seconds, P::invalid},                   {"3601", seconds, P::invalid},
        {"101", TypedNumber::percentage, P::invalid},  {"100", TypedNumber::percentage, P::acceptable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedNumber::check(QString::fromLatin1(c.text), c.rule), c.progress) << c.text;
}

// For "nan", "inf", "-inf" and "1e400" (which overflows a double), parseNumber returns 0 and sets
// ok to false.
TEST(TypedNumber, StoredNumbersStillReadWithExponentsButNeverAsNanOrInfinity) {
    bool ok = false;
    EXPECT_DOUBLE_EQ(parseNumber("1e3", &ok), 1000);
    EXPECT_TRUE(ok);
    for (const char* text : {"nan", "inf", "-inf", "1e400"}) {
        ok = true;
        EXPECT_EQ(parseNumber(QString::fromLatin1(text), &ok), 0) << text;
        EXPECT_FALSE(ok) << text;
    }
}
