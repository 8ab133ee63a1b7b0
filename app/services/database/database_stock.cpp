// Stock movements and cost batches: the FIFO draw and new batches that every stock-changing
// write uses, manual adjustments, the movement and batch lists, shrinkage, suppliers.
#include <algorithm>
#include <string>

#include "models/map_read.h"
#include "models/stock_adjustment.h"
#include "models/supplier.h"
#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "services/database/stock_steps.h"
#include "support/search_text.h"
#include "support/clock.h"

namespace {

double realOr(const Json& row, const char* key, double fallback) {
    const Json* v = mapread::present(row, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

// " LIMIT n OFFSET m" as the list queries page; an offset alone still needs a LIMIT clause.
std::string pageClause(const std::optional<int>& limit, const std::optional<int>& offset) {
    std::string s;
    if (limit) s += " LIMIT " + std::to_string(*limit);
    if (offset) {
        // SQLite accepts OFFSET only after a LIMIT, and LIMIT -1 sets no bound, so an offset of 40
        // with no limit gives " LIMIT -1 OFFSET 40".
        if (!limit) s += " LIMIT -1";
        s += " OFFSET " + std::to_string(*offset);
    }
    return s;
}

// A purchase's cost becomes the item's cost price, and the row is marked unsynced along with it.
void setPurchaseCost(SqliteDb& db, qint64 itemId, double cost) {
    SqliteStatement st = db.cached("UPDATE items SET costPrice = ?, isSynced = 0 WHERE id = ?");
    st.bind(1, cost).bind(2, itemId).run();
}

}  // namespace

// ---- Building blocks inside a transaction ----

std::vector<DatabaseService::BatchDraw> DatabaseService::drawFromBatches(SqliteDb& db, qint64 itemId, double quantity,
                                                                         double stopAt, double salePrice) {
    // Walks open batches oldest first and takes from each until what is left reaches stopAt: with
    // batches 5 at 2 and 10 at 3, drawing 8 empties the first and leaves 7 in the second,
    // returning draws of 5 at 2 and 3 at 3. Stock beyond all open batches is not drawn, so the
    // draws can sum to less than quantity. Each taken unit adds salePrice to its batch's
    // saleValue.
    std::vector<BatchDraw> draws;
    if (quantity <= stopAt) return draws;
    // Ties on the time text go to the older row, so draws are repeatable.
    std::vector<BatchDraw> open;
    {
        SqliteStatement st = db.cached(
            "SELECT id, quantity, costPrice FROM stock_batches WHERE itemId = ? AND quantity > 0 "
            "ORDER BY dateTime ASC, id ASC");
        st.bind(1, itemId);
        while (st.step()) open.push_back({st.columnInt(0), st.columnDouble(1), st.columnDouble(2)});
    }
    // With no open batches the whole quantity is left uncovered and the caller prices it through
    // costOfDraws.
    if (open.empty()) return draws;
    // The profit report reads each batch's sale value off its row: summed from the links at
    // report time it cost seconds over a few months of batches.
    SqliteStatement update = db.cached("UPDATE stock_batches SET quantity = ?, saleValue = saleValue + ? WHERE id = ?");
    double remaining = quantity;
    for (const BatchDraw& batch : open) {
        // Stopping at stopAt rather than zero leaves that much of the quantity undrawn.
        if (remaining <= stopAt) break;
        const double take = std::min(remaining, batch.quantity);
        update.bind(1, batch.quantity - take).bind(2, take * salePrice).bind(3, batch.batchId).run();
        // The cached statement is reset before it is bound again for the next batch.
        update.reset();
        remaining -= take;
        draws.push_back({batch.batchId, take, batch.costPrice});
    }
    return draws;
}

// Prices the draws at their batch costs and the part they didn't cover at uncoveredUnitCost: draws
// 5 at 2 and 3 at 3 for a quantity of 10 cost 10 + 9 + 2 × 4 = 27 when the uncovered cost is 4.
double DatabaseService::costOfDraws(const std::vector<BatchDraw>& draws, double quantity, double uncoveredUnitCost) {
    double remaining = quantity;
    double cost = 0;
    for (const BatchDraw& d : draws) {
        remaining -= d.quantity;
        cost += d.costPrice * d.quantity;
    }
    // Only a shortfall adds cost; draws are never more than quantity, so remaining doesn't go
    // below zero here.
    if (remaining > 0) cost += remaining * uncoveredUnitCost;
    return cost;
}

namespace {

// A batch's sale value from its links: what each line of a sale not voided took, at the line's price.
const std::string kBatchSaleValue =
    "COALESCE((SELECT SUM(l.quantityTaken * si.price) FROM sale_item_batch_links l "
    "JOIN sale_items si ON si.id = l.saleItemId JOIN sales s ON s.id = si.saleId "
    "WHERE l.batchId = stock_batches.id AND s.isVoided IS NOT 1), 0)";

}  // namespace

// Replaces every batch's running saleValue with the sum recounted from its links.
void DatabaseService::recountBatchSaleValues(SqliteDb& db) {
    db.exec("UPDATE stock_batches SET saleValue = " + kBatchSaleValue);
}

// Puts quantity back on the batch and recounts its saleValue from the links instead of subtracting
// a price, so the value matches whatever links and void flags stand when this runs.
void DatabaseService::giveBackToBatch(SqliteDb& db, qint64 batchId, double quantity) {
    // Static, so the text joined with kBatchSaleValue is built once and the cached statement sees
    // the same SQL each call.
    static const std::string sql =
        "UPDATE stock_batches SET quantity = quantity + ?, saleValue = " + kBatchSaleValue + " WHERE id = ?";
    SqliteStatement st = db.cached(sql);
    st.bind(1, quantity).bind(2, batchId).run();
}

namespace {

// Below this a batch is dust left by floating-point sums.
constexpr double kBatchDust = 1e-9;

// The item's running stock and what its open batches hold.
std::pair<double, double> stockAndBatches(SqliteDb& db, qint64 itemId) {
    // Only batches with quantity above zero count as open. An item that isn't found reads as no
    // stock and no batches.
    SqliteStatement st = db.cached(
        "SELECT i.stockQuantity, (SELECT COALESCE(SUM(quantity), 0) FROM stock_batches "
        "WHERE itemId = i.id AND quantity > 0) FROM items i WHERE i.id = ?");
    st.bind(1, itemId);
    if (!st.step()) return {0.0, 0.0};
    return {st.columnDouble(0), st.columnDouble(1)};
}

}  // namespace

// Brings what open batches hold in line with running stock, floored at zero. With stock 7 and
// batches holding 10, 3 is drawn oldest first. With stock -4, everything open is drawn. With stock
// 8 and 5 open, a batch of 3 is opened at the item's cost. Gaps within kBatchDust are left alone.
void stocksteps::settleBatches(SqliteDb& db, qint64 itemId) {
    const auto [stock, open] = stockAndBatches(db, itemId);
    const double target = std::max(0.0, stock);
    if (open > target + kBatchDust) {
        DatabaseService::drawFromBatches(db, itemId, open - target);
    } else if (open < target - kBatchDust) {
        // An item cost that is missing or not a number opens the batch at 0.
        const auto cost = db.queryValue("SELECT costPrice FROM items WHERE id = ?", {itemId});
        DatabaseService::insertBatch(db, itemId, target - open, cost.is_number() ? cost.get<double>() : 0.0);
    }
}

// A batch never covers more than the stock left uncovered by open batches, so stock coming
// back from below zero opens a batch of what is on hand (-76 + 99 opens 23).
qint64 DatabaseService::insertBatch(SqliteDb& db, qint64 itemId, double quantity, double costPrice) {
    // Running stock is read here, so callers must add to stock before inserting the batch. If
    // stock is 10 with 10 in batches and 5 arrive, adding first leaves room for 5; inserting first
    // would leave room for none.
    const auto [stock, open] = stockAndBatches(db, itemId);
    quantity = std::min(quantity, std::max(0.0, stock) - open);
    // Returns 0 when nothing was inserted; markBatchMaker relies on this.
    if (quantity <= kBatchDust) return 0;
    SqliteStatement st = db.cached(
        "INSERT INTO stock_batches (itemId, initialQuantity, quantity, costPrice, dateTime) VALUES (?, ?, ?, ?, ?)");
    // The time stamp written here is what drawFromBatches orders batches by.
    st.bind(1, itemId).bind(2, quantity).bind(3, quantity).bind(4, costPrice).bind(5, Clock::instance().now().toIso());
    st.run();
    return db.lastInsertId();
}

void DatabaseService::markBatchMaker(SqliteDb& db, qint64 batchId, BatchMaker maker, qint64 makerId) {
    // 0 is insertBatch's answer when no batch was opened, so there is nothing to tag.
    if (batchId == 0) return;
    // Any maker other than conversion is written to valueAdditionId.
    SqliteStatement st = db.cached(maker == BatchMaker::conversion
                                       ? "UPDATE stock_batches SET conversionId = ? WHERE id = ?"
                                       : "UPDATE stock_batches SET valueAdditionId = ? WHERE id = ?");
    st.bind(1, makerId).bind(2, batchId).run();
}

// Takes first from open batches that this conversion or value addition made, lowest id first. Any
// rest is then drawn from the item's open batches in the usual order. The first part changes only
// quantity; saleValue is left as it was.
std::vector<DatabaseService::BatchDraw> DatabaseService::drawBackFromBatches(SqliteDb& db, qint64 itemId,
                                                                             double quantity, BatchMaker maker,
                                                                             qint64 makerId) {
    std::vector<BatchDraw> made;
    {
        SqliteStatement st = db.cached(
            maker == BatchMaker::conversion
                ? "SELECT id, quantity, costPrice FROM stock_batches WHERE itemId = ? AND conversionId = ? "
                  "AND quantity > 0 ORDER BY id"
                : "SELECT id, quantity, costPrice FROM stock_batches WHERE itemId = ? AND valueAdditionId = ? "
                  "AND quantity > 0 ORDER BY id");
        st.bind(1, itemId).bind(2, makerId);
        while (st.step()) made.push_back({st.columnInt(0), st.columnDouble(1), st.columnDouble(2)});
    }
    std::vector<BatchDraw> draws;
    double remaining = quantity;
    SqliteStatement update = db.cached("UPDATE stock_batches SET quantity = ? WHERE id = ?");
    for (const BatchDraw& batch : made) {
        // Batches made by this maker are skipped once the quantity is covered.
        if (remaining <= 0) break;
        const double take = std::min(remaining, batch.quantity);
        update.bind(1, batch.quantity - take).bind(2, batch.batchId).run();
        update.reset();
        remaining -= take;
        draws.push_back({batch.batchId, take, batch.costPrice});
    }
    for (const BatchDraw& d : drawFromBatches(db, itemId, remaining)) draws.push_back(d);
    return draws;
}

// Delta may be negative, and nothing here stops stock going below zero.
void DatabaseService::addToStock(SqliteDb& db, qint64 itemId, double delta) {
    SqliteStatement st = db.cached("UPDATE items SET stockQuantity = stockQuantity + ?, isSynced = 0 WHERE id = ?");
    st.bind(1, delta).bind(2, itemId).run();
}

// Every movement is written unsynced; the returned id is the new row's rowid.
qint64 DatabaseService::insertMovement(SqliteDb& db, const StockAdjustment& m) {
    SqliteStatement st = db.cached(
        "INSERT INTO stock_adjustments (id, itemId, itemName, quantity, balanceBefore, costPrice, reason, dateTime, "
        "supplierId, cashierId, isSynced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    st.bind(1, m.id)
        .bind(2, m.itemId)
        .bind(3, m.itemName)
        .bind(4, m.quantity)
        .bind(5, m.balanceBefore)
        .bind(6, m.costPrice)
        .bind(7, m.reason)
        .bind(8, m.dateTime.toIso())
        .bind(9, m.supplierId)
        .bind(10, m.cashierId);
    st.run();
    return db.lastInsertId();
}

// ---- Manual movements ----

qint64 DatabaseService::insertAdjustment(const StockAdjustment& adjustment) {
    // The stock change, batch work and movement row commit together. The result is 0 for an
    // unknown item or a refused return.
    return transaction([&](SqliteDb& db) -> qint64 {
        const auto item =
            db.queryOne("SELECT stockQuantity, costPrice, isService FROM items WHERE id = ?", {adjustment.itemId});
        if (!item) return 0;
        const double before = realOr(*item, "stockQuantity", 0);
        const double itemCost = realOr(*item, "costPrice", 0);

        // For a service, no stock is added and no batch is opened or drawn.
        if (mapread::readFlag(*item, "isService")) {
            // A service keeps no stock: only the record of the movement is kept.
            StockAdjustment row = adjustment;
            row.balanceBefore = 0;
            return insertMovement(db, row);
        }

        double q = adjustment.quantity;
        // Only reasons starting with "Return" are clamped. With 6 on hand, a return of 10 becomes
        // 6, and with nothing on hand no movement is written at all.
        if (q < 0 && adjustment.reason.startsWith(QLatin1String("Return"))) {
            // Nothing can go back to a supplier beyond what is on hand.
            if (before <= 0) return 0;
            if (-q > before) q = -before;
        }

        // Stock goes up before insertBatch, since insertBatch caps new batches by the stock it
        // reads.
        addToStock(db, adjustment.itemId, q);
        if (q > 0) {
            if (adjustment.reason == QLatin1String("Purchase") && adjustment.costPrice > 0)
                setPurchaseCost(db, adjustment.itemId, adjustment.costPrice);
            // Without a cost of its own, an incoming batch is opened at the item's cost price as
            // read before this change.
            insertBatch(db, adjustment.itemId, q, adjustment.costPrice > 0 ? adjustment.costPrice : itemCost);
        } else if (q < 0) {
            drawFromBatches(db, adjustment.itemId, -q);
        }

        StockAdjustment row = adjustment;
        row.quantity = q;
        row.balanceBefore = before;
        // Outgoing rows without a cost are stored at the item's cost price, so reports price them
        // later at the cost of that day.
        if (q < 0 && adjustment.costPrice == 0) row.costPrice = itemCost;
        return insertMovement(db, row);
    });
}

// Every row shares one transaction. Rows for unknown items are skipped. Each row's quantity is
// applied as given, with no service check and no return clamp.
void DatabaseService::insertBulkAdjustments(const QList<StockAdjustment>& adjustments) {
    transaction([&](SqliteDb& db) {
        for (const StockAdjustment& a : adjustments) {
            const auto item = db.queryOne("SELECT stockQuantity, costPrice FROM items WHERE id = ?", {a.itemId});
            if (!item) continue;
            const double before = realOr(*item, "stockQuantity", 0);
            const double itemCost = realOr(*item, "costPrice", 0);
            // As in insertAdjustment, stock changes before the batch is opened, so the batch cap
            // sees the new stock.
            addToStock(db, a.itemId, a.quantity);
            if (a.quantity > 0) {
                if (a.reason == QLatin1String("Purchase") && a.costPrice > 0) setPurchaseCost(db, a.itemId, a.costPrice);
                insertBatch(db, a.itemId, a.quantity, a.costPrice > 0 ? a.costPrice : itemCost);
            } else if (a.quantity < 0) {
                // Stock that leaves is costed first in, first out, as everywhere else.
                drawFromBatches(db, a.itemId, -a.quantity);
            }
            StockAdjustment row = a;
            row.balanceBefore = before;
            if (a.quantity < 0 && a.costPrice == 0) row.costPrice = itemCost;
            insertMovement(db, row);
        }
    });
}

// ---- Lists and reports ----

QList<StockAdjustment> DatabaseService::getAdjustments(const AdjustmentQuery& query) {
    return StoreReads::adjustments(database(), query);
}

// The date range applies only when both start and end are set. Newest movements come first, and
// the page is cut after ordering.
QList<StockAdjustment> StoreReads::adjustments(SqliteDb& db, const AdjustmentQuery& query) {
    std::string sql =
        "SELECT a.*, s.name AS supplierName, i.costPrice AS itemCostPrice FROM stock_adjustments a "
        "LEFT JOIN suppliers s ON a.supplierId = s.id LEFT JOIN items i ON a.itemId = i.id";
    SqlParams params;
    if (query.start && query.end) {
        sql += " WHERE a.dateTime BETWEEN ? AND ?";
        params = {query.start->toIso(), query.end->toIso()};
    }
    sql += " ORDER BY a.dateTime DESC" + pageClause(query.limit, query.offset);

    QList<StockAdjustment> out;
    for (const Json& row : db.query(sql, params)) {
        StockAdjustment a = StockAdjustment::fromMap(row, mapread::optText(row, "supplierName"));
        // Movements stored without a cost are shown at the item's cost today.
        if (a.costPrice == 0) a.costPrice = realOr(row, "itemCostPrice", 0);
        out.push_back(std::move(a));
    }
    return out;
}

// Rows come back without a supplier name and keep the cost they were stored with, without the
// item-cost fallback.
QList<StockAdjustment> DatabaseService::getSupplierAdjustments(qint64 supplierId, const DateTime& start,
                                                               const DateTime& end) {
    QList<StockAdjustment> out;
    for (const Json& row : database().query(
             "SELECT * FROM stock_adjustments WHERE supplierId = ? AND dateTime BETWEEN ? AND ? ORDER BY dateTime DESC",
             {supplierId, start.toIso(), end.toIso()}))
        out.push_back(StockAdjustment::fromMap(row));
    return out;
}

// Open batches come back in the same order drawFromBatches takes them.
std::vector<Json> DatabaseService::getItemBatches(qint64 itemId) {
    return database().query(
        "SELECT * FROM stock_batches WHERE itemId = ? AND quantity > 0 ORDER BY dateTime ASC, id ASC", {itemId});
}

std::vector<Json> DatabaseService::getBatchReport(const DateTime& start, const DateTime& end) {
    return StoreReads::batchReport(database(), start, end);
}

// Batches are picked by the time they were opened. batchRevenue is recounted from the links of
// sales not voided. Without COALESCE, a batch with no links gets null rather than 0.
std::vector<Json> StoreReads::batchReport(SqliteDb& db, const DateTime& start, const DateTime& end) {
    return db.query(
        "SELECT b.*, i.name AS itemName, "
        "(SELECT SUM(l.quantityTaken * si.price) FROM sale_item_batch_links l "
        "JOIN sale_items si ON si.id = l.saleItemId JOIN sales s ON s.id = si.saleId "
        "WHERE l.batchId = b.id AND s.isVoided IS NOT 1) AS batchRevenue "
        "FROM stock_batches b INNER JOIN items i ON b.itemId = i.id "
        "WHERE b.dateTime BETWEEN ? AND ? ORDER BY b.dateTime DESC",
        {start.toIso(), end.toIso()});
}

double DatabaseService::getTotalShrinkageCost(const DateTime& start, const DateTime& end) {
    return StoreReads::totalShrinkageCost(database(), start, end);
}

// Only outgoing movements with the listed reasons count, each at its own cost when above zero and
// otherwise at the item's cost today. SUM over no rows is null, which comes back as 0.
double StoreReads::totalShrinkageCost(SqliteDb& db, const DateTime& start, const DateTime& end) {
    const Json total = db.queryValue(
        "SELECT SUM(ABS(a.quantity) * CASE WHEN a.costPrice > 0 THEN a.costPrice ELSE i.costPrice END) "
        "FROM stock_adjustments a INNER JOIN items i ON a.itemId = i.id "
        "WHERE a.dateTime BETWEEN ? AND ? AND a.quantity < 0 AND ("
        "a.reason LIKE 'Spoilage%' OR a.reason LIKE 'Stocktake%' OR "
        "a.reason IN ('Expired', 'Damaged', 'Spillage', 'Lost', 'Stocktake Discrepancy'))",
        {start.toIso(), end.toIso()});
    return total.is_number() ? total.get<double>() : 0.0;
}

// ---- Suppliers ----

QList<Supplier> DatabaseService::getSuppliers(const QString& query, std::optional<int> offset) {
    // An empty query lists every supplier. Otherwise the search text is matched anywhere in name
    // or phone. Results come in pages of kSupplierPageSize, ordered by name.
    std::string sql = "SELECT * FROM suppliers";
    SqlParams params;
    if (!query.isEmpty()) {
        const QString pattern = QLatin1Char('%') + searchTextOf(query) + QLatin1Char('%');
        sql += " WHERE name LIKE ? OR phone LIKE ?";
        params = {pattern, pattern};
    }
    sql += " ORDER BY name ASC" + pageClause(kSupplierPageSize, offset);
    QList<Supplier> out;
    for (const Json& row : database().query(sql, params)) out.push_back(Supplier::fromMap(row));
    return out;
}

qint64 DatabaseService::insertSupplier(const Supplier& supplier) {
    // Inserts and updates both mark the supplier unsynced.
    Json row = supplier.toMap();
    row["isSynced"] = 0;
    return database().insert("suppliers", row);
}

qint64 DatabaseService::updateSupplier(const Supplier& supplier) {
    Json row = supplier.toMap();
    row["isSynced"] = 0;
    return database().update("suppliers", row, "id = ?", {supplier.id});
}
