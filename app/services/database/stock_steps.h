#pragma once
#include <sqlite3.h>

#include <QString>
#include <optional>
#include <string_view>

#include "models/stock_adjustment.h"
#include "services/database/database_service.h"
#include "support/clock.h"

// Small steps shared by the receiving, conversion and production writes, run inside their
// transaction on top of the batch and movement building blocks of DatabaseService.
namespace stocksteps {

// Makes the item's open batches add up to its stock when that is above zero and to nothing
// otherwise: the excess is drawn oldest first, a shortfall opens a batch at the item's cost
// price. For writes that move stock and batches apart (a void). (database_stock.cpp)
void settleBatches(SqliteDb& db, qint64 itemId);

// A stored flag as the store reads it: the number 1 (integer or real).
inline bool isOneAt(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st, col) == 1;
    case SQLITE_FLOAT: return sqlite3_column_double(st, col) == 1.0;
    default: return false;
    }
}

// Auto-build also counts the text "1" as on (rows written by older clients).
inline bool autoBuildOnAt(sqlite3_stmt* st, int col) {
    if (sqlite3_column_type(st, col) == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return p && std::string_view(p) == "1";
    }
    return isOneAt(st, col);
}

// An item's name, running stock, cost price and the flags the sale engine decides by, as
// read before a step changes them.
struct ItemLevel {
    QString name;
    double stock = 0;
    double costPrice = 0;
    bool isService = false;
    bool isWeighted = false;
    bool autoBuild = false;
    bool allowUnderstock = false;
};

inline std::optional<ItemLevel> readItem(SqliteDb& db, qint64 itemId) {
    SqliteStatement st = db.cached(
        "SELECT name, stockQuantity, costPrice, isService, isWeighted, autoBuildEnabled, allowUnderstock "
        "FROM items WHERE id = ?");
    st.bind(1, itemId);
    if (!st.step()) return std::nullopt;
    sqlite3_stmt* h = st.handle();
    return ItemLevel{st.columnText(0), st.columnDouble(1), st.columnDouble(2), isOneAt(h, 3),
                     isOneAt(h, 4),    autoBuildOnAt(h, 5), isOneAt(h, 6)};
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
