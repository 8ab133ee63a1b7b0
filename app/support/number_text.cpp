/*
 * Converts doubles to text and reads text back as a double. toFixed prints the magnitude with 20
 * guard digits through snprintf's %f, prints it again far longer only when those digits could hide
 * a tie, and rounds the decimal text by hand in roundDecimalText. numberText takes to_chars'
 * shortest scientific digits and lays them out in plain or exponent form. parseNumber accepts only
 * trimmed text that reads as a finite number.
 */
#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Rounds the decimal text "digits" (no sign, one '.') at `decimals` places, half away from zero.
std::string roundDecimalText(const std::string& text, int decimals) {
    const auto dot = text.find('.');
    std::string intPart = dot == std::string::npos ? text : text.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    bool roundUp = false;
    // Only the first dropped digit decides, and the caller makes sure that digit is exact on a
    // tie: "0.125" at 2 decimals keeps "12" and rounds up on the '5'.
    if (static_cast<int>(frac.size()) > decimals) {
        roundUp = frac[decimals] >= '5';
        frac.resize(decimals);
    }
    while (static_cast<int>(frac.size()) < decimals) frac.push_back('0');
    // Integer and fraction digits are joined so a carry crosses the dot: "9.99" at 1 decimal keeps
    // "99", carries to "00", gains a leading '1' and splits back into "10.0".
    std::string all = intPart + frac;
    if (roundUp) {
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0) {
            if (all[i] == '9') {
                all[i] = '0';
                --i;
            } else {
                ++all[i];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
    }
    const auto intLen = all.size() - static_cast<size_t>(decimals);
    std::string out = all.substr(0, intLen);
    if (decimals > 0) out += "." + all.substr(intLen);
    return out;
}

std::string exactDecimal(double magnitude, int precision) {
    // The buffer has room for the fraction digits plus the integer digits. If snprintf reports a
    // longer result, it prints again into a buffer of the reported size.
    std::string buf(static_cast<size_t>(precision) + 400, '\0');
    int n = std::snprintf(buf.data(), buf.size(), "%.*f", precision, magnitude);
    if (n >= static_cast<int>(buf.size())) {
        buf.resize(static_cast<size_t>(n) + 1);
        n = std::snprintf(buf.data(), buf.size(), "%.*f", precision, magnitude);
    }
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace

QString toFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // From 1e21 up, numberText's exponent text is returned instead of fixed digits.
    if (std::fabs(value) >= 1e21) return numberText(value);
    // signbit keeps the minus sign of -0.0 and of negative values that round to zero.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // A few guard digits decide almost every case; only a run of 4999.. or 5000.. right
    // after the cut can hide a tie, and then the full exact expansion is read.
    std::string text = exactDecimal(magnitude, decimals + 20);
    const auto dot = text.find('.');
    const std::string tail = text.substr(dot + 1 + static_cast<size_t>(decimals));
    const bool nearTie = (tail[0] == '4' && tail.find_first_not_of('9', 1) == std::string::npos) ||
                         (tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos);
    if (nearTie) text = exactDecimal(magnitude, 1100);
    std::string out = roundDecimalText(text, decimals);
    if (negative) out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString numberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Zero is settled here because the fabs call and the value < 0 test below would both drop the
    // sign of -0.0.
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exp10 = std::stoi(sci.substr(e + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;  // position of the decimal point relative to the digits

    std::string out;
    // 500 gives the scientific text "5e+02", so digits is "5" and n is 3, which yields "500.0".
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // 1.5 gives digits "15" and n 1, so "1.5".
        out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 1.23e-4 gives n -3, so "0.000123".
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        // Every other case takes exponent form: 1e21 gives "1e+21" and 1.5e-7 gives "1.5e-7".
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        const int shown = n - 1;
        out += shown >= 0 ? "e+" + std::to_string(shown) : "e" + std::to_string(shown);
    }
    if (value < 0) out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

double parseNumber(const QString& text, bool* ok) {
    bool good = false;
    const QString t = text.trimmed();
    // Blank text is not ok, and neither is a result that is not finite; 0 comes back whenever ok
    // is false.
    double v = t.isEmpty() ? 0 : t.toDouble(&good);
    good = good && std::isfinite(v);
    if (ok) *ok = good;
    return good ? v : 0;
}
