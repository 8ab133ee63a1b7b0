#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One line of a stock request (a row of "stock_request_items"). The request store writes the
// rows itself, so there is no toMap. When a line is handed to receiving or returning, its
// receivedQty or returnedQty holds that one step's quantity, not a running total.
class StockRequestItem {
public:
    std::optional<qint64> id;
    std::optional<qint64> requestId;
    qint64 itemId = 0;
    QString itemName;
    double orderedQty = 0;
    double dispatchedQty = 0;
    double dispatchedCost = 0;
    double receivedQty = 0;
    double returnedQty = 0;
    std::optional<QString> returnReason;

    static StockRequestItem fromMap(const Json& row);

    bool operator==(const StockRequestItem&) const = default;
};

// A request for stock from a supplier ("External") or a sister branch ("Internal"), with its lines
// (a row of "stock_requests"). Statuses: "Pending", "Partial", "Received", "Returned", and from the
// cloud "Dispatched" and "Finalized".
class StockRequest {
public:
    std::optional<qint64> id;
    std::optional<qint64> supplierId;
    std::optional<QString> supplierName;  // from a join; not stored
    DateTime dateTime;
    QString status;
    QList<StockRequestItem> items;
    std::optional<qint64> cashierId;
    std::optional<QString> cashierName;
    QString requestType = QStringLiteral("External");
    std::optional<qint64> sourceBranchId;
    std::optional<QString> sourceBranchName;  // for display; the stored row does not carry it
    std::optional<qint64> transferId;
    std::optional<QString> deviceId;

    // The joined cashier name wins; without one the row's own "cashierName" column is kept.
    static StockRequest fromMap(const Json& row, QList<StockRequestItem> items = {},
                                std::optional<QString> cashierName = {}, std::optional<QString> supplierName = {});
    // Without the lines and the supplier's name.
    Json toMap() const;

    bool operator==(const StockRequest&) const = default;
};
