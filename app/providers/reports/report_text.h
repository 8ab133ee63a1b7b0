#pragma once
#include <QString>
#include <cmath>

#include "support/number_text.h"

// Number texts of the report pages.
namespace ReportText {

// Rounded to a whole number, no separators ("-0" reads as "0").
inline QString whole(double value) {
    QString t = toFixed(value, 0);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}
// Money on the profits and reconciliation pages: the amount as the store formats it, a loss
// with its minus before the currency ("-KSh 200", as the profit figures read).
template <typename Format>
QString money(double value, Format&& format) {
    return (value < 0 ? QStringLiteral("-KSh ") : QStringLiteral("KSh ")) + format(std::abs(value));
}
// "KSh " and the whole number.
inline QString shillings(double value) { return QStringLiteral("KSh ") + whole(value); }
// A sold quantity: three decimals for a weighed item, else whole, or up to three decimals
// without trailing zeros.
inline QString quantity(double qty, bool weighed) {
    if (weighed) return toFixed(qty, 3);
    QString t = toFixed(qty, 3);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

}  // namespace ReportText
