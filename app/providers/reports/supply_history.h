#pragma once
#include <QList>
#include <vector>

#include "models/stock_adjustment.h"
#include "providers/backoffice/back_office_printing.h"
#include "support/number_text.h"

// One supplier's stock movements of one day: purchases add, returns (below 0) subtract.
namespace SupplyHistory {

inline double subtotal(const StockAdjustment& a) { return a.quantity * a.costPrice; }

inline double total(const QList<StockAdjustment>& day) {
    double sum = 0;
    for (const auto& a : day) sum += subtotal(a);
    return sum;
}

// The goods receipt note's lines, in list order.
inline std::vector<GoodsReceiptLine> noteLines(const QList<StockAdjustment>& day) {
    std::vector<GoodsReceiptLine> out;
    for (const auto& a : day) out.push_back({a.itemName, a.quantity, a.costPrice});
    return out;
}

inline QString money2(double v) { return QStringLiteral("KSh ") + toFixed(v, 2); }

}  // namespace SupplyHistory
