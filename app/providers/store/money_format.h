#pragma once
#include <QString>

#include "models/enums.h"

// The store's money formatter: the rounding rule and decimal places of the settings.
// InventoryProvider builds one from its current settings at every call.
struct MoneyFormat {
    int decimalPlaces = 0;
    RoundingRule roundingRule = RoundingRule::none;
    double roundingInterval = 0.01;

    // The amount rounded by the rule (unchanged when the rule is none).
    double formatAmount(double amount) const;
    // formatAmount written with exactly decimalPlaces decimals, no currency.
    QString formatMoney(double amount) const;
};

// A quantity without needless decimals: 2 -> "2", 1.25 -> "1.25", 12.3456 -> "12.346".
QString formatQty(double quantity);
