#include <QDebug>
#include <map>

#include "models/map_read.h"
#include "models/pre_order.h"
#include "services/database/database_service.h"

namespace {

bool isFinalStatus(const QString& status) {
    return status == QLatin1String("Completed") || status == QLatin1String("Cancelled");
}

// The stored columns of an order; its cashier name and terminal id are not kept.
Json orderColumns(const PreOrder& o) {
    return Json{{"order_barcode", str(o.orderBarcode)},
                {"memberPhone", jsonOpt(o.memberPhone)},
                {"dateTime", str(o.dateTime.toIso())},
                {"totalAmount", o.totalAmount},
                {"paidAmount", o.paidAmount},
                {"status", str(o.status)},
                {"notes", jsonOpt(o.notes)},
                {"cashierId", jsonOpt(o.cashierId)},
                {"depositMethod", str(o.depositMethod)},
                {"depositReference", jsonOpt(o.depositReference)}};
}

void insertLines(SqliteDb& db, const std::optional<qint64>& orderId, const QList<PreOrderItem>& lines, bool reserve) {
    for (const PreOrderItem& line : lines) {
        db.insert("pre_order_items", line.toMap(orderId));
        // A line whose item is gone reserves nothing.
        if (reserve)
            db.execute("UPDATE items SET reservedQuantity = reservedQuantity + ? WHERE id = ?", {line.qty, line.itemId});
    }
}

// Lowers the reservations of the order's stored lines, never below 0.
void releaseLines(SqliteDb& db, qint64 orderId) {
    for (const Json& line : db.query("SELECT itemId, qty FROM pre_order_items WHERE preOrderId = ?", {orderId})) {
        db.execute("UPDATE items SET reservedQuantity = MAX(0, reservedQuantity - ?) WHERE id = ?",
                   {SqlValue(line["qty"]), SqlValue(line["itemId"])});
    }
}

PreOrder readOrder(const Json& row, const std::vector<Json>& lineRows) {
    QList<PreOrderItem> lines;
    lines.reserve(static_cast<qsizetype>(lineRows.size()));
    for (const Json& l : lineRows) lines.push_back(PreOrderItem::fromMap(l));
    return PreOrder::fromMap(row, std::move(lines));
}

}  // namespace

qint64 DatabaseService::insertPreOrder(const PreOrder& order) {
    return transaction([&](SqliteDb& db) -> qint64 {
        const Json existing =
            db.queryValue("SELECT id FROM pre_orders WHERE order_barcode = ? LIMIT 1", {order.orderBarcode});
        if (!existing.is_null()) {
            qDebug().noquote() << QStringLiteral("DatabaseService: Duplicate pre-order blocked gracefully for barcode: ") +
                                      order.orderBarcode;
            return existing.get<qint64>();
        }
        const qint64 id = db.insert("pre_orders", orderColumns(order));
        insertLines(db, id, order.items, !isFinalStatus(order.status));
        return id;
    });
}

void DatabaseService::updatePreOrder(const PreOrder& order) {
    transaction([&](SqliteDb& db) {
        // Only an active order holds reservations: a final one has released its lines already.
        const Json stored = db.queryValue("SELECT status FROM pre_orders WHERE id = ?", {order.id});
        const bool held = order.id && !(stored.is_string() && isFinalStatus(qstr(stored.get<std::string>())));
        if (held) {
            for (const Json& line : db.query("SELECT itemId, qty FROM pre_order_items WHERE preOrderId = ?", {order.id})) {
                db.execute("UPDATE items SET reservedQuantity = reservedQuantity - ? WHERE id = ?",
                           {SqlValue(line["qty"]), SqlValue(line["itemId"])});
            }
        }
        db.update("pre_orders", orderColumns(order), "id = ?", {order.id});
        db.execute("DELETE FROM pre_order_items WHERE preOrderId = ?", {order.id});
        insertLines(db, order.id, order.items, !isFinalStatus(order.status));
    });
}

void DatabaseService::updatePreOrderStatus(qint64 id, const QString& status) {
    transaction([&](SqliteDb& db) {
        const auto row = db.queryOne("SELECT status FROM pre_orders WHERE id = ?", {id});
        if (!row) return;
        const Json& s = (*row)["status"];
        const QString stored = s.is_string() ? qstr(s.get<std::string>()) : QStringLiteral("Pending");
        if (stored == status) return;
        // Only the first move into a final status releases; leaving one reserves nothing again.
        if (!isFinalStatus(stored) && isFinalStatus(status)) releaseLines(db, id);
        db.execute("UPDATE pre_orders SET status = ? WHERE id = ?", {status, id});
    });
}

QList<PreOrder> DatabaseService::getPreOrders(const QString& status, std::optional<int> newest) {
    SqliteDb& db = database();
    // SQLite reads a negative limit as none.
    const qint64 limit = newest ? std::max(0, *newest) : -1;
    const char* const orders = "SELECT * FROM pre_orders WHERE status = ? ORDER BY dateTime DESC LIMIT ?";
    const auto rows = db.query(orders, {status, limit});
    QList<PreOrder> out;
    if (rows.empty()) return out;
    // The lines of exactly those orders, in one query however many there are.
    std::map<qint64, std::vector<Json>> linesByOrder;
    for (Json& line : db.query("SELECT l.* FROM pre_order_items l WHERE l.preOrderId IN (SELECT id FROM pre_orders "
                               "WHERE status = ? ORDER BY dateTime DESC LIMIT ?) ORDER BY l.id ASC",
                               {status, limit})) {
        const qint64 orderId = line["preOrderId"].get<qint64>();
        linesByOrder[orderId].push_back(std::move(line));
    }
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const Json& r : rows) {
        auto it = linesByOrder.find(r["id"].get<qint64>());
        out.push_back(readOrder(r, it == linesByOrder.end() ? std::vector<Json>{} : it->second));
    }
    return out;
}

std::optional<PreOrder> DatabaseService::getPreOrderByBarcode(const QString& orderBarcode) {
    SqliteDb& db = database();
    const auto row = db.queryOne("SELECT * FROM pre_orders WHERE order_barcode = ? LIMIT 1", {orderBarcode});
    if (!row) return std::nullopt;
    return readOrder(*row, db.query("SELECT * FROM pre_order_items WHERE preOrderId = ? ORDER BY id ASC", {(*row)["id"]}));
}

// ---- Hub requests served ----

namespace {
// Rows past their time are dropped at most this often: the table stays a few minutes of
// requests while each request costs one small write.
constexpr qint64 kHubPruneEveryMs = 30000;
}  // namespace

bool DatabaseService::keepServedHubRequest(const QByteArray& signature, qint64 validUntilMs, qint64 nowMs) {
    return transaction([&](SqliteDb& db) {
        if (nowMs >= nextHubPruneMs_ || nowMs < nextHubPruneMs_ - kHubPruneEveryMs) {  // due, or the clock went back
            db.execute("DELETE FROM hub_served_requests WHERE validUntil < ?", {nowMs});
            nextHubPruneMs_ = nowMs + kHubPruneEveryMs;
        }
        // A row whose time is up stands for nothing any more and is taken over.
        return db.execute("INSERT INTO hub_served_requests (signature, validUntil) VALUES (?, ?) "
                          "ON CONFLICT (signature) DO UPDATE SET validUntil = excluded.validUntil WHERE validUntil < ?",
                          {QString::fromLatin1(signature), validUntilMs, nowMs})
                   .changes == 1;
    });
}
