#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One signed movement of one item's stock (a row of "stock_adjustments").
class StockAdjustment {
public:
    std::optional<qint64> id;
    qint64 itemId = 0;
    QString itemName;
    double quantity = 0;  // positive adds stock, negative removes it
    double balanceBefore = 0;
    double costPrice = 0;
    QString reason;
    DateTime dateTime;
    std::optional<qint64> supplierId;
    std::optional<QString> supplierName;  // only from a query that joins the supplier; never stored
    std::optional<qint64> cashierId;

    static StockAdjustment fromMap(const Json& row, std::optional<QString> supplierName = {});
    // Without the supplier's name; the writers add "isSynced".
    Json toMap() const;

    bool operator==(const StockAdjustment&) const = default;
};
