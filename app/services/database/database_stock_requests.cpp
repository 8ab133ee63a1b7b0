// Stock requests: storing and listing them, receiving and returning their lines.
#include <QHash>
#include <algorithm>

#include "models/map_read.h"
#include "models/stock_request.h"
#include "services/database/database_service.h"
#include "services/database/stock_steps.h"

using namespace stocksteps;

namespace {

// The cashier and supplier recorded on a request, passed to every stock movement its lines write;
// either may be absent.
struct RequestParties {
    std::optional<qint64> cashierId;
    std::optional<qint64> supplierId;
};

// An unknown request id yields two empty values, not an error, so receiving or returning still
// writes movements without parties.
RequestParties partiesOf(SqliteDb& db, qint64 requestId) {
    const auto row = db.queryOne("SELECT cashierId, supplierId FROM stock_requests WHERE id = ?", {requestId});
    if (!row) return {};
    return {mapread::optInt(*row, "cashierId"), mapread::optInt(*row, "supplierId")};
}

// The reference placed in movement texts, e.g. request 42 gives "(SR#42)".
QString requestTag(qint64 requestId) { return QStringLiteral("(SR#%1)").arg(requestId); }

}  // namespace

// Writes the header, then each line with requestId set to the id the header insert returned, all
// within one transaction callback, and returns that id. A request with no device id, or an empty
// one, takes the stored app_instance_id setting when one exists.
qint64 DatabaseService::insertStockRequest(const StockRequest& request) {
    std::optional<QString> deviceId = request.deviceId;
    if (!deviceId || deviceId->isEmpty()) {
        if (auto stored = getSystemConfig(QStringLiteral("app_instance_id"))) deviceId = std::move(stored);
    }
    return transaction([&](SqliteDb& db) {
        Json header = request.toMap();
        header["deviceId"] = jsonOpt(deviceId);
        // Zero marks the new request as not yet uploaded for the sync bookkeeping.
        header["isSynced"] = 0;
        const qint64 id = db.insert("stock_requests", header);
        for (const StockRequestItem& line : request.items) {
            db.insert("stock_request_items", Json{{"id", jsonOpt(line.id)},
                                                  {"requestId", id},
                                                  {"itemId", line.itemId},
                                                  {"itemName", str(line.itemName)},
                                                  {"orderedQty", line.orderedQty},
                                                  {"dispatchedQty", line.dispatchedQty},
                                                  {"dispatchedCost", line.dispatchedCost},
                                                  {"receivedQty", line.receivedQty},
                                                  {"returnedQty", line.returnedQty},
                                                  {"returnReason", jsonOpt(line.returnReason)}});
        }
        return id;
    });
}

// One page of at most 50 requests, newest first, each with its lines. No offset starts at the
// first request; offset 50 gives the second page.
QList<StockRequest> DatabaseService::getStockRequests(std::optional<int> offset) {
    SqliteDb& db = database();
    // The joined names replace the row's own cashierName: a cashier unknown here reads as none.
    // The id breaks ties of time, so that pages never repeat or skip a request.
    std::string sql =
        "SELECT sr.*, s.name AS supplierName, c.name AS cashierName FROM stock_requests sr "
        "LEFT JOIN suppliers s ON sr.supplierId = s.id LEFT JOIN cashiers c ON sr.cashierId = c.id "
        "ORDER BY sr.dateTime DESC, sr.id DESC LIMIT 50";
    // The offset is an int written as digits, so only a number reaches the SQL text.
    if (offset) sql += " OFFSET " + std::to_string(*offset);
    const std::vector<Json> rows = db.query(sql);
    // An empty page skips the line query entirely.
    if (rows.empty()) return {};
    // The page's lines in one query rather than one per request.
    std::string ids;
    for (const Json& row : rows) {
        if (!ids.empty()) ids += ',';
        ids += std::to_string(row["id"].get<qint64>());
    }
    // Lines grouped by request id, each group kept in line id order.
    QHash<qint64, QList<StockRequestItem>> lines;
    for (const Json& line : db.query("SELECT * FROM stock_request_items WHERE requestId IN (" + ids + ") ORDER BY id"))
        lines[line["requestId"].get<qint64>()].push_back(StockRequestItem::fromMap(line));
    QList<StockRequest> out;
    out.reserve(qsizetype(rows.size()));
    for (const Json& row : rows) {
        // take moves a request's lines out of the hash; a request without lines gets an empty
        // list.
        out.push_back(StockRequest::fromMap(row, lines.take(row["id"].get<qint64>()), mapread::optText(row, "cashierName"),
                                            mapread::optText(row, "supplierName")));
    }
    return out;
}

// Each given receivedQty is the amount arriving now, not a running total. It is added to the
// stored line, the item's stock and a new batch, and logged as a movement. Amounts of zero or
// below are skipped. The status is then recomputed from all stored lines of the request.
void DatabaseService::receiveStock(qint64 requestId, const QList<StockRequestItem>& lines) {
    transaction([&](SqliteDb& db) {
        const RequestParties parties = partiesOf(db, requestId);
        for (const StockRequestItem& line : lines) {
            const double q = line.receivedQty;
            if (q <= 0) continue;
            db.execute("UPDATE stock_request_items SET receivedQty = receivedQty + ? WHERE id = ?", {q, line.id});
            // A missing item is refused below by the foreign keys of the batch and the movement.
            const ItemLevel item = readItem(db, line.itemId).value_or(ItemLevel{});
            // A positive dispatched cost is used; otherwise the item's current cost price.
            const double unitCost = line.dispatchedCost > 0 ? line.dispatchedCost : item.costPrice;
            addToStock(db, line.itemId, q);
            insertBatch(db, line.itemId, q, unitCost);
            // item.stock was read before addToStock ran, so the movement gets the level from
            // before this receipt.
            writeMovement(db, line.itemId, line.itemName, q, item.stock, unitCost,
                          QStringLiteral("Stock Received ") + requestTag(requestId), parties.cashierId,
                          parties.supplierId);
        }
        // Received when every stored line has at least its ordered amount, Partial when some but
        // not all lines have, Pending when nothing has arrived. E.g. ordered 10 and 5, received 10
        // and 2, gives Partial. A request with no lines comes out Received.
        bool allIn = true;
        bool anyIn = false;
        for (const Json& l : db.query("SELECT orderedQty, receivedQty FROM stock_request_items WHERE requestId = ?",
                                      {requestId})) {
            const double received = l["receivedQty"].get<double>();
            if (received < l["orderedQty"].get<double>()) allIn = false;
            if (received > 0) anyIn = true;
        }
        const char* status = allIn ? "Received" : anyIn ? "Partial" : "Pending";
        db.execute("UPDATE stock_requests SET status = ?, isSynced = 0 WHERE id = ?", {status, requestId});
    });
}

// Returns amounts to the supplier line by line: each is removed from stock and batches, added to
// the line's returnedQty with its reason, and logged as a negative movement. Lines with no
// positive amount or an unknown item are skipped.
void DatabaseService::returnStock(qint64 requestId, const QList<StockRequestItem>& lines) {
    transaction([&](SqliteDb& db) {
        const RequestParties parties = partiesOf(db, requestId);
        for (const StockRequestItem& line : lines) {
            if (line.returnedQty <= 0) continue;
            const auto item = readItem(db, line.itemId);
            if (!item) continue;
            // Nothing goes back beyond what is on hand.
            const double a = std::min(line.returnedQty, item->stock);
            // E.g. a return of 5 with 3 on hand returns 3; with nothing on hand the line is
            // skipped.
            if (a <= 0) continue;
            db.execute("UPDATE stock_request_items SET returnedQty = returnedQty + ?, returnReason = ? WHERE id = ?",
                       {a, line.returnReason, line.id});
            addToStock(db, line.itemId, -a);
            drawFromBatches(db, line.itemId, a);
            writeMovement(db, line.itemId, line.itemName, -a, item->stock, item->costPrice,
                          QStringLiteral("Return to Supplier ") + requestTag(requestId) + QStringLiteral(": ") +
                              line.returnReason.value_or(QStringLiteral("N/A")),
                          parties.cashierId, parties.supplierId);
        }
        // The request is marked Returned even when every line was skipped.
        db.execute("UPDATE stock_requests SET status = 'Returned', isSynced = 0 WHERE id = ?", {requestId});
    });
}

// Changes only the status: no line, stock or batch is touched. Clearing isSynced queues the change
// for upload.
void DatabaseService::markRequestAsReceived(qint64 id) {
    database().execute("UPDATE stock_requests SET status = 'Received', isSynced = 0 WHERE id = ?", {id});
}
