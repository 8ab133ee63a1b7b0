#pragma once
// Small pre-orders for the hub and pre-order tests: lines of price 500, orders of total 1000.
#include "models/pre_order.h"
#include "support/date_time.h"

namespace pre_order_samples {

inline PreOrderItem line(qint64 itemId, double qty, bool weighed = false) {
    PreOrderItem l;
    l.itemId = itemId;
    l.itemName = QStringLiteral("Item %1").arg(itemId);
    l.price = 500;
    l.qty = qty;
    l.isWeighted = weighed;
    l.uom = weighed ? QStringLiteral("kg") : QStringLiteral("pcs");
    return l;
}

inline PreOrder order(const QString& number, QList<PreOrderItem> lines, DateTime when = DateTime::local(2024, 3, 5, 9)) {
    PreOrder o;
    o.orderBarcode = number;
    o.dateTime = when;
    o.totalAmount = 1000;
    o.items = std::move(lines);
    return o;
}

}  // namespace pre_order_samples
