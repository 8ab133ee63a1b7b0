#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/enums.h"
#include "support/app_error.h"
#include "support/json.h"

// A rule that cannot compose a valid barcode for the given values (a negative or unwritable number,
// a negative width, or an EAN-13 code with a character that is not a digit).
class BarcodeError : public AppError {
public:
    using AppError::AppError;
};

// One segment of a label barcode rule.
class BarcodeSegment {
public:
    BarcodeSegmentType type = BarcodeSegmentType::nullType;
    std::optional<QString> value;  // the fixed text of a constant segment
    int length = 0;                // width of a field segment
    int decimalPlaces = 0;         // for totalPrice and weight
    bool isCheck = false;          // shown and stored by the rule editor only

    // A present key of the wrong kind is a TypeError, a type outside the enumeration a RangeError.
    static BarcodeSegment fromJson(const Json& map);
    // {"type", "value", "length", "decimalPlaces", "isCheck"}.
    Json toJson() const;

    bool operator==(const BarcodeSegment&) const = default;
};

// An ordered list of segments that composes the barcode printed on an item label.
class BarcodeRule {
public:
    QList<BarcodeSegment> segments;

    // {"segments": [...]}; without "segments" a rule with no segments. Any unreadable segment fails the rule.
    static BarcodeRule fromJson(const Json& map);
    Json toJson() const;

    // "2", the item barcode's first 6 digits, the weight in grams over 5 digits, EAN-13 check digit.
    static BarcodeRule defaultWeighted();
    // Eight empty slots: composes nothing.
    static BarcodeRule defaultPcs();

    // Composes the barcode from "itemCode", "barcode", "weight" (kilograms) and "totalPrice";
    // missing values count as "" and 0. With an ean13Checksum segment anywhere the result is the
    // last 12 characters (left-padded with "0") followed by the check digit. Throws BarcodeError
    // rather than give a code that cannot be valid.
    QString generate(const Json& data) const;

    // GS1 check digit of twelve digits; "0" for anything else.
    static QString _calculateEan13Checksum(const QString& twelve);

    bool operator==(const BarcodeRule&) const = default;
};
