/*
 * Splits a 13-character label code into its item key and quantity. Any other length, a wrong
 * two-character prefix, or a quantity field that is not a positive finite number gives nullopt.
 */
#include "providers/till/weight_barcode.h"

#include <cmath>

#include "support/number_text.h"

std::optional<WeightBarcode> WeightBarcode::parse(const QString& code) {
    if (code.size() != 13) return std::nullopt;
    const QChar first = code.at(0);
    const QChar second = code.at(1);
    const bool prefix = (first == QLatin1Char('2') && second >= QLatin1Char('0') && second <= QLatin1Char('9')) ||
                        (first == QLatin1Char('6') && (second == QLatin1Char('0') || second == QLatin1Char('1')));
    if (!prefix) return std::nullopt;
    bool ok = false;
    // Characters 7 to 11 hold the quantity; character 12 is never read.
    const double thousandths = parseNumber(code.mid(7, 5), &ok);
    if (!ok || !std::isfinite(thousandths) || thousandths <= 0) return std::nullopt;
    return WeightBarcode{code.left(7), thousandths};
}
