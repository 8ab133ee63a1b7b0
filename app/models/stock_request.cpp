/*
 * Reads stock requests and their lines from row maps and writes a request's own columns back.
 * Lines, the joined cashier name and the supplier name come from the caller. fromMap combines the
 * joined cashier name with the row's stored one, and toMap writes whichever name it kept.
 */
#include "stock_request.h"

#include "models/map_read.h"

using namespace mapread;

StockRequestItem StockRequestItem::fromMap(const Json& row) {
    requireMap(row, "a stock request line");
    StockRequestItem i;
    i.id = optInt(row, "id");
    // Unlike other line readers here, the parent key is kept and may be empty.
    i.requestId = optInt(row, "requestId");
    i.itemId = requireInt(row, "itemId");
    i.itemName = requireText(row, "itemName");
    i.orderedQty = requireReal(row, "orderedQty");
    // Dispatch quantity and cost default to 0, as lines not yet dispatched may lack them, but
    // receivedQty must be present.
    i.dispatchedQty = readReal(row, "dispatchedQty", 0);
    i.dispatchedCost = readReal(row, "dispatchedCost", 0);
    i.receivedQty = requireReal(row, "receivedQty");
    // Rows older than the return columns have none.
    i.returnedQty = readReal(row, "returnedQty", 0);
    i.returnReason = optText(row, "returnReason");
    return i;
}

StockRequest StockRequest::fromMap(const Json& row, QList<StockRequestItem> items, std::optional<QString> cashierName,
                                   std::optional<QString> supplierName) {
    requireMap(row, "a stock request");
    StockRequest r;
    r.id = optInt(row, "id");
    r.supplierId = optInt(row, "supplierId");
    r.supplierName = std::move(supplierName);
    r.dateTime = requireDateTime(row, "dateTime");
    r.status = requireText(row, "status");
    r.items = std::move(items);
    r.cashierId = optInt(row, "cashierId");
    const auto storedCashierName = optText(row, "cashierName");
    // A joined name given by the caller replaces the stored column. Without a joined name, the
    // column's value is used, which may itself be empty.
    r.cashierName = cashierName ? std::move(cashierName) : storedCashierName;
    // A row without a type is read as an "External" request.
    r.requestType = readText(row, "requestType", QStringLiteral("External"));
    r.sourceBranchId = optInt(row, "sourceBranchId");
    r.transferId = optInt(row, "transferId");
    r.deviceId = optText(row, "deviceId");
    return r;
}

// sourceBranchName and supplierName are neither read nor written here, so they survive only in
// memory.
Json StockRequest::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"supplierId", jsonOpt(supplierId)},
                {"dateTime", str(dateTime.toIso())},
                {"status", str(status)},
                {"cashierId", jsonOpt(cashierId)},
                {"cashierName", jsonOpt(cashierName)},
                {"requestType", str(requestType)},
                {"sourceBranchId", jsonOpt(sourceBranchId)},
                {"transferId", jsonOpt(transferId)},
                {"deviceId", jsonOpt(deviceId)}};
}
