/*
 * Reads and writes barcode segments and rules as JSON, and composes a label barcode by walking a
 * rule's segments in order. Constants are appended as written; item code, barcode prefix, weight
 * and total price become fixed-width digit fields. An ean13Checksum segment anywhere in the rule
 * turns the result into twelve digits plus a GS1 check digit. The helpers in the anonymous
 * namespace keep digits, pad with zeros and scale numbers; reading fails with TypeError, composing
 * with BarcodeError.
 */
#include "barcode_rule.h"

#include <cmath>
#include <limits>

#include "models/map_read.h"

using namespace mapread;

namespace {

// Widths arrive as 64-bit integers, with 0 passed as the default. A value outside int is rejected
// rather than truncated, so 3000000000 throws TypeError.
int readWidth(const Json& map, const char* key) {
    const qint64 v = readInt(map, key, 0);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw TypeError(QStringLiteral("Type error: \"%1\" is out of range: %2").arg(QString::fromUtf8(key)).arg(v));
    return static_cast<int>(v);
}

QString digitsOnly(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

// An empty string counts as all digits, since zero digits are kept out of zero characters.
bool allDigits(const QString& text) { return digitsOnly(text).size() == text.size(); }

// Never shortens: text already at least length long comes back unchanged, so callers cut with left
// or right afterwards.
QString padLeft(const QString& text, int length) {
    return text.size() >= length ? text : QString(length - text.size(), QLatin1Char('0')) + text;
}

// The number scaled by 10^decimals, rounded half away from zero, in decimal digits.
QString scaledDigits(double number, int decimals, const char* key) {
    // A negative decimal count divides instead, so 1234 with -2 gives 12.34, which rounds to 12.
    const double scaled =
        decimals >= 0 ? number * std::pow(10.0, decimals) : number / std::pow(10.0, -static_cast<double>(decimals));
    const double rounded = std::round(scaled);
    // Negative, infinite and NaN values cannot be written as digits. A value such as -0.4 rounds
    // to -0, which is not below zero, so it passes and prints as 0.
    if (!std::isfinite(rounded) || rounded < 0)
        throw BarcodeError(QStringLiteral("Cannot put \"%1\" = %2 into a barcode").arg(QString::fromUtf8(key)).arg(number));
    // Below 9e18 the value fits qint64 and converts exactly.
    if (rounded < 9.0e18) return QString::number(static_cast<qint64>(rounded));
    return QString::number(rounded, 'f', 0);  // exact digits of the double
}

}  // namespace

BarcodeSegment BarcodeSegment::fromJson(const Json& map) {
    requireMap(map, "a barcode segment");
    BarcodeSegment s;
    s.type = enumFromStored<BarcodeSegmentType>(optInt(map, "type"));
    s.value = optText(map, "value");
    s.length = readWidth(map, "length");
    s.decimalPlaces = readWidth(map, "decimalPlaces");
    s.isCheck = readBool(map, "isCheck", false);
    return s;
}

Json BarcodeSegment::toJson() const {
    return Json{{"type", enumIndex(type)},
                {"value", jsonOpt(value)},
                {"length", length},
                {"decimalPlaces", decimalPlaces},
                {"isCheck", isCheck}};
}

BarcodeRule BarcodeRule::fromJson(const Json& map) {
    requireMap(map, "a barcode rule");
    BarcodeRule r;
    if (const Json* list = present(map, "segments")) {
        if (!list->is_array()) throw TypeError(QStringLiteral("Type error: \"segments\" must be a list"));
        for (const Json& s : *list) r.segments.push_back(BarcodeSegment::fromJson(s));
    }
    return r;
}

Json BarcodeRule::toJson() const {
    Json list = Json::array();
    for (const BarcodeSegment& s : segments) list.push_back(s.toJson());
    return Json{{"segments", std::move(list)}};
}

// Weighted items: a barcode of "400638133393" and a weight of 1.2345 give "2", then "400638", then
// 1234.5 rounded to "01235", then the check digit.
BarcodeRule BarcodeRule::defaultWeighted() {
    BarcodeRule r;
    r.segments = {BarcodeSegment{BarcodeSegmentType::constant, QStringLiteral("2"), 1, 0, false},
                  BarcodeSegment{BarcodeSegmentType::barcodePrefix, std::nullopt, 6, 0, false},
                  BarcodeSegment{BarcodeSegmentType::weight, std::nullopt, 5, 3, false},
                  BarcodeSegment{BarcodeSegmentType::ean13Checksum, std::nullopt, 1, 0, false}};
    // Padded to eight segments; the empty nullType slots add nothing to the code.
    for (int i = 0; i < 4; ++i) r.segments.push_back(BarcodeSegment{});
    return r;
}

BarcodeRule BarcodeRule::defaultPcs() {
    BarcodeRule r;
    for (int i = 0; i < 8; ++i) r.segments.push_back(BarcodeSegment{});
    return r;
}

QString BarcodeRule::generate(const Json& data) const {
    QString result;
    bool ean13 = false;
    for (const BarcodeSegment& s : segments) {
        if (s.type == BarcodeSegmentType::ean13Checksum) ean13 = true;
        // The EAN-13 flag is set before the skip, so the checksum segment's position does not
        // matter and it adds no characters itself.
        if (s.type == BarcodeSegmentType::nullType || s.type == BarcodeSegmentType::ean13Checksum) continue;
        if (s.type == BarcodeSegmentType::constant) {
            result += s.value.value_or(QString());
            continue;
        }
        // Zero-width field segments are skipped before the sign check; constants ignore the width
        // altogether.
        if (s.length == 0) continue;
        if (s.length < 0)
            throw BarcodeError(QStringLiteral("A barcode segment has the negative width %1").arg(s.length));
        QString field;
        switch (s.type) {
        case BarcodeSegmentType::itemCode:
            // Keeps the last digits: the item code "AB-12345" with length 4 gives "12345", then
            // "2345".
            field = padLeft(digitsOnly(jsonText(data, "itemCode")), s.length);
            field = field.right(s.length);
            break;
        case BarcodeSegmentType::barcodePrefix:
            // Keeps the first digits, padding short barcodes on the left: "123" with length 6
            // gives "000123".
            field = padLeft(digitsOnly(jsonText(data, "barcode")), s.length);
            field = field.left(s.length);
            break;
        case BarcodeSegmentType::totalPrice:
        case BarcodeSegmentType::weight: {
            const char* key = s.type == BarcodeSegmentType::weight ? "weight" : "totalPrice";
            field = padLeft(scaledDigits(jsonNumber(data, key).value_or(0.0), s.decimalPlaces, key), s.length);
            field = field.right(s.length);
            break;
        }
        // Any other type adds an empty field.
        default: break;
        }
        result += field;
    }
    if (!ean13) return result;

    // Shorter results are left-padded and longer ones keep their last 12 characters. In the
    // weighted example, "240063801235" has weighted sum 62, so the check digit is 8 and the code
    // is "2400638012358".
    const QString body = padLeft(result, 12).right(12);
    // A check digit over letters would print a code that no scanner accepts.
    if (!allDigits(body))
        throw BarcodeError(QStringLiteral("Cannot make an EAN-13 barcode from \"%1\": it holds characters that are not digits")
                               .arg(body));
    return body + _calculateEan13Checksum(body);
}

QString BarcodeRule::_calculateEan13Checksum(const QString& twelve) {
    // Only reached with exactly twelve digits from generate. A direct call with anything else
    // yields "0" instead of throwing.
    if (twelve.size() != 12 || !allDigits(twelve)) return QStringLiteral("0");
    int sum = 0;
    // Even positions weigh 1 and odd ones 3. The final modulo maps a sum ending in 0 to the digit
    // 0 rather than 10.
    for (int i = 0; i < 12; ++i) sum += (twelve[i].unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    return QString::number((10 - sum % 10) % 10);
}
