#include "providers/store/money_format.h"

#include <algorithm>
#include <cmath>

#include "support/number_text.h"

double MoneyFormat::formatAmount(double amount) const {
    if (roundingRule == RoundingRule::none) return amount;
    // An interval of 0, below 0 or NaN falls back to one unit of the last decimal.
    const double step = roundingInterval > 0 ? roundingInterval : std::pow(10.0, -decimalPlaces);
    const double q = amount / step;
    double n = 0;
    switch (roundingRule) {
    case RoundingRule::nearest: n = std::round(q); break;  // half away from zero
    case RoundingRule::up: n = std::ceil(q); break;
    case RoundingRule::down: n = std::floor(q); break;
    case RoundingRule::none: break;
    }
    const double result = n * step;
    return result == 0 ? 0.0 : result;  // never a negative zero
}

QString MoneyFormat::formatMoney(double amount) const {
    double a = formatAmount(amount);
    if (a == 0) a = 0.0;  // negative zero is not below zero and prints without a sign
    return toFixed(a, decimalPlaces);
}

double MoneyFormat::shown(double amount) const {
    if (!std::isfinite(amount)) return amount;
    const int places = std::clamp(decimalPlaces, 0, 3);
    // Through the text the till prints, so the check and the screen round alike.
    const double value = toFixed(amount, places).toDouble();
    return value == 0 ? 0.0 : value;
}

QString formatQty(double quantity) {
    if (std::isfinite(quantity) && quantity == std::trunc(quantity)) {
        if (std::fabs(quantity) < 9007199254740992.0) return QString::number(static_cast<qint64>(quantity));
        QString text = numberText(quantity);
        if (text.endsWith(QLatin1String(".0"))) text.chop(2);
        return text;
    }
    QString text = toFixed(quantity, 3);
    // Drop the fraction's trailing zeros, and the point when nothing is left after it.
    if (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}
