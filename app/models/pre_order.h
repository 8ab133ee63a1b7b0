#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One line of a pre-order (a row of "pre_order_items"). The order's id is not kept: the row key
// "preOrderId" is only checked on reading and given as an argument on writing.
class PreOrderItem {
public:
    std::optional<qint64> id;
    qint64 itemId = 0;
    QString itemName;
    double price = 0;  // per kilogram for a weighed item
    double qty = 0;
    bool isWeighted = false;
    QString uom = QStringLiteral("pcs");

    static PreOrderItem fromMap(const Json& map);
    // "id", "preOrderId", "itemId", "itemName", "price", "qty", "isWeighted" (1 or 0), "uom".
    Json toMap(const std::optional<qint64>& preOrderId) const;

    bool operator==(const PreOrderItem&) const = default;
};

// A customer's order taken ahead of collection (a row of "pre_orders"), with its lines.
// Statuses: "Pending", "Processing", "Ready for Collection" (active), "Completed", "Cancelled" (final).
class PreOrder {
public:
    std::optional<qint64> id;
    QString orderBarcode;
    std::optional<QString> memberPhone;
    DateTime dateTime;
    double totalAmount = 0;
    double paidAmount = 0;
    QString status = QStringLiteral("Pending");
    std::optional<QString> notes;
    std::optional<qint64> cashierId;
    std::optional<QString> cashierName;
    std::optional<QString> terminalId;
    QString depositMethod = QStringLiteral("Cash");
    std::optional<QString> depositReference;
    QList<PreOrderItem> items;

    // From a row map and the order's already-built lines.
    static PreOrder fromMap(const Json& map, QList<PreOrderItem> lines = {});
    // From a network map: the lines come from its list "items" (none without that key).
    static PreOrder fromMapWithItems(const Json& map);
    // The 13 columns of "pre_orders", in table order.
    Json toMap() const;
    // The row map plus "items": the lines' row maps, each with "preOrderId" the order's id or 0.
    Json toNetworkMap() const;

    bool operator==(const PreOrder&) const = default;
};
