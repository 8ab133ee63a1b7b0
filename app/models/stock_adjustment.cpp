/*
 * Converts a stock adjustment between a row map and a record. The supplier's name comes from the
 * caller's join and is never written back. toMap writes the stored columns, including the signed
 * quantity and the balance before the movement.
 */
#include "stock_adjustment.h"

#include "models/map_read.h"

using namespace mapread;

StockAdjustment StockAdjustment::fromMap(const Json& row, std::optional<QString> supplierName) {
    requireMap(row, "a stock adjustment");
    StockAdjustment a;
    a.id = optInt(row, "id");
    a.itemId = requireInt(row, "itemId");
    a.itemName = requireText(row, "itemName");
    // Quantity, balance and cost fall back to 0 when absent, while itemName and reason are
    // required.
    a.quantity = readReal(row, "quantity", 0);
    a.balanceBefore = readReal(row, "balanceBefore", 0);
    a.costPrice = readReal(row, "costPrice", 0);
    a.reason = requireText(row, "reason");
    a.dateTime = requireDateTime(row, "dateTime");
    a.supplierId = optInt(row, "supplierId");
    a.supplierName = std::move(supplierName);
    a.cashierId = optInt(row, "cashierId");
    return a;
}

// supplierName is left out, so a record read with a joined name and then written loses only that
// field.
Json StockAdjustment::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"itemId", itemId},
                {"itemName", str(itemName)},
                {"quantity", quantity},
                {"balanceBefore", balanceBefore},
                {"costPrice", costPrice},
                {"reason", str(reason)},
                {"dateTime", str(dateTime.toIso())},
                {"supplierId", jsonOpt(supplierId)},
                {"cashierId", jsonOpt(cashierId)}};
}
