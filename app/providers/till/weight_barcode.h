#pragma once
#include <QString>
#include <optional>

// A label barcode carrying an item key and a quantity: 13 characters starting "20" to "29",
// "60" or "61"; characters 0-6 are the item key (prefix included), 7-11 the quantity in
// thousandths (grams, or thousandths of a piece), 12 a check digit that is not verified.
struct WeightBarcode {
    QString itemKey;
    double thousandths = 0;  // always > 0

    double quantity() const { return thousandths / 1000.0; }

    // nullopt when the code is not a weight barcode, including a quantity field that is not a
    // positive number (such a code is looked up whole).
    static std::optional<WeightBarcode> parse(const QString& code);
};
