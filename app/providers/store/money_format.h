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
    // The amount at the precision the till shows it (the decimal places, never finer than 0.001),
    // without the rounding rule. Money checks compare these, so the amount the cashier sees is
    // the amount that is checked; a double sum such as 0.1 + 0.2 does not fail a check.
    double shown(double amount) const;
};

// A quantity without needless decimals: 2 -> "2", 1.25 -> "1.25", 12.3456 -> "12.346".
QString formatQty(double quantity);
