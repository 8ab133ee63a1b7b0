#pragma once
#include <QString>
#include <optional>

#include "models/stock_adjustment.h"
#include "services/database/database_service.h"
#include "support/clock.h"

// Small steps shared by the receiving, conversion and production writes, run inside their
// transaction on top of the batch and movement building blocks of DatabaseService.
namespace stocksteps {

// An item's name, running stock and cost price as read before a step changes them.
struct ItemLevel {
    QString name;
    double stock = 0;
    double costPrice = 0;
};

inline std::optional<ItemLevel> readItem(SqliteDb& db, qint64 itemId) {
    SqliteStatement st = db.cached("SELECT name, stockQuantity, costPrice FROM items WHERE id = ?");
    st.bind(1, itemId);
    if (!st.step()) return std::nullopt;
    return ItemLevel{st.columnText(0), st.columnDouble(1), st.columnDouble(2)};
}

// One movement row dated now.
inline void writeMovement(SqliteDb& db, qint64 itemId, const QString& itemName, double quantity, double balanceBefore,
                          double costPrice, const QString& reason, std::optional<qint64> cashierId,
                          std::optional<qint64> supplierId = std::nullopt) {
    StockAdjustment m;
    m.itemId = itemId;
    m.itemName = itemName;
    m.quantity = quantity;
    m.balanceBefore = balanceBefore;
    m.costPrice = costPrice;
    m.reason = reason;
    m.dateTime = Clock::instance().now();
    m.cashierId = cashierId;
    m.supplierId = supplierId;
    DatabaseService::insertMovement(db, m);
}

}  // namespace stocksteps
