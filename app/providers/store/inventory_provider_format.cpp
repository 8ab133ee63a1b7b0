#include "providers/store/inventory_provider.h"

// The settings are read at every call: a change shows at once everywhere.

double InventoryProvider::formatAmount(double amount) const {
    return MoneyFormat{settings_.decimalPlaces, settings_.roundingRule, settings_.roundingInterval}.formatAmount(amount);
}

QString InventoryProvider::formatMoney(double amount) const {
    return MoneyFormat{settings_.decimalPlaces, settings_.roundingRule, settings_.roundingInterval}.formatMoney(amount);
}

QString InventoryProvider::formatQty(double quantity) const { return ::formatQty(quantity); }
