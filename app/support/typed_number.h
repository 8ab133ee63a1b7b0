#pragma once
#include <QString>
#include <optional>

// What one number field takes: plain digits with at most one '.' (an optional leading '-' only
// where the range goes below 0), between min and max, with at most maxDecimals after the point
// (-1: any). No exponents, no "nan" or "inf", no grouping commas: "1,250" could be read two ways.
struct NumberRule {
    double min = 0;
    double max = 0;
    int maxDecimals = -1;

    bool allowsNegative() const { return min < 0; }
};

namespace TypedNumber {

inline constexpr double kMaxMoney = 1e9;
inline constexpr double kMaxQuantity = 1e6;

// Prices, costs and amounts paid.
inline constexpr NumberRule money{0, kMaxMoney};
// Amounts that may be below zero (a quick expense may take money back in).
inline constexpr NumberRule signedMoney{-kMaxMoney, kMaxMoney};
// Pieces, kilograms and counts of stock.
inline constexpr NumberRule quantity{0, kMaxQuantity};
inline constexpr NumberRule percentage{0, 100};

// The value of the text (surrounding blanks ignored), or none when it is empty, not plain
// digits as above, or outside the rule.
std::optional<double> read(const QString& text, const NumberRule& rule);

// How far a text being typed is from one the rule takes, for the field's validator.
enum class Progress { invalid, partial, acceptable };
// "" is acceptable (whether a field may be left empty is its own rule); ".", "-" and a text
// below min are partial; a text that cannot become one the rule takes is invalid.
Progress check(const QString& text, const NumberRule& rule);

}  // namespace TypedNumber
